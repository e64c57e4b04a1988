/*
 * Turns a QImage into JPEG bytes with libjpeg, in memory, and can write the result to disk.
 * EncodeJpeg converts the pixels to packed RGB, lets encode drive the library, and turns a
 * returned message into an EJpegError. SaveJpeg encodes completely before it touches the file, so
 * an encoding failure leaves the path alone.
 */
#include "core/jpegwriter.h"

#include "core/textfile.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace kel {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return: jump back to the
// encoder's frame (exceptions cannot cross the C library).
struct TErrorMgr
{
    // Must stay the first member: errorExit casts libjpeg's pointer to it back to the whole
    // TErrorMgr.
    jpeg_error_mgr Pub;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

void errorExit(j_common_ptr Info)
{
    auto *err = reinterpret_cast<TErrorMgr *>(Info->err);
    (*Info->err->format_message)(Info, err->Message);
    std::longjmp(err->Jump, 1);
}

void noOutput(j_common_ptr) {}

// Runs the encoder; returns an empty text on success, else libjpeg's message. Kept free of
// C++ objects with destructors, since a longjmp leaves this frame.
const char *encode(const QImage &Rgb, const TJpegOptions &Options, unsigned char **Out,
                   unsigned long *OutSize, TErrorMgr &Err)
{
    jpeg_compress_struct info;
    // Fills in the default handlers, so the overrides below must come after it.
    info.err = jpeg_std_error(&Err.Pub);
    Err.Pub.error_exit = errorExit;
    Err.Pub.output_message = noOutput;
    Err.Message[0] = 0;
    // Zero on the direct call; nonzero when errorExit jumps back here from any libjpeg call below.
    if (setjmp(Err.Jump)) {
        jpeg_destroy_compress(&info);
        return Err.Message[0] ? Err.Message : "JPEG encoder error";
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, Out, OutSize);
    info.image_width = JDIMENSION(Rgb.width());
    info.image_height = JDIMENSION(Rgb.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Derives its defaults from in_color_space and overwrites earlier settings, so it sits between
    // the two.
    jpeg_set_defaults(&info);
    // Clamps to 1..100, so 0 becomes 1 and 150 becomes 100; TRUE keeps the quantization tables
    // within baseline's 8 bits.
    jpeg_set_quality(&info,
                     Options.Quality < 1     ? 1
                     : Options.Quality > 100 ? 100
                                             : Options.Quality,
                     TRUE);
    info.smoothing_factor = Options.Smoothing < 0     ? 0
                            : Options.Smoothing > 100 ? 100
                                                      : Options.Smoothing;
    if (Options.Progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (info.next_scanline < info.image_height) {
        // libjpeg takes non-const rows; it only reads them.
        JSAMPROW row = const_cast<JSAMPROW>(Rgb.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return nullptr;
}

} // namespace

QByteArray EncodeJpeg(const QImage &Image, const TJpegOptions &Options)
{
    if (Image.isNull() || Image.width() <= 0 || Image.height() <= 0)
        throw EJpegError(EJpegError::TStage::Create, QStringLiteral("No image to encode"));
    // Three bytes a pixel, matching input_components. QImage pads rows to four bytes (5 pixels
    // take 16, not 15), hence the row-by-row feed.
    const QImage rgb = Image.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        throw EJpegError(EJpegError::TStage::Create,
                         QStringLiteral("Not enough memory for the image"));
    unsigned char *out = nullptr;
    unsigned long size = 0;
    // Lives here because the returned failure may point into its Message.
    TErrorMgr err;
    const char *failure = encode(rgb, Options, &out, &size, err);
    QByteArray bytes;
    if (!failure && out)
        bytes = QByteArray(reinterpret_cast<const char *>(out), qsizetype(size));
    std::free(out);
    if (failure)
        throw EJpegError(EJpegError::TStage::Encode, QString::fromLocal8Bit(failure));
    return bytes;
}

void SaveJpeg(const QImage &Image, const QString &Path, const TJpegOptions &Options)
{
    const QByteArray bytes = EncodeJpeg(Image, Options);
    QString error;
    // Write failures carry the Encode stage too; only the text tells them apart.
    if (!WriteFileAtomically(Path, bytes, &error))
        throw EJpegError(EJpegError::TStage::Encode,
                         QStringLiteral("Cannot write %1: %2").arg(Path, error));
}

} // namespace kel
