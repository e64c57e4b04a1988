#include "core/jpegwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <vector>

namespace kel {
namespace {

struct TDecoded
{
    bool Ok = false;
    int Width = 0, Height = 0;
    bool Progressive = false;
    std::vector<uint8_t> Rgb;
};

struct TDecodeErr
{
    jpeg_error_mgr Pub;
    std::jmp_buf Jump;
};

void decodeExit(j_common_ptr Info)
{
    std::longjmp(reinterpret_cast<TDecodeErr *>(Info->err)->Jump, 1);
}

// Decodes with libjpeg itself, so the check does not depend on an image plug-in.
TDecoded decode(const QByteArray &Bytes)
{
    TDecoded d;
    jpeg_decompress_struct info;
    TDecodeErr err;
    info.err = jpeg_std_error(&err.Pub);
    err.Pub.error_exit = decodeExit;
    if (setjmp(err.Jump)) {
        jpeg_destroy_decompress(&info);
        d.Ok = false;
        return d;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(Bytes.constData()),
                 static_cast<unsigned long>(Bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    d.Width = int(info.output_width);
    d.Height = int(info.output_height);
    d.Progressive = info.progressive_mode;
    d.Rgb.resize(size_t(d.Width) * size_t(d.Height) * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = d.Rgb.data() + size_t(info.output_scanline) * size_t(d.Width) * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    d.Ok = true;
    return d;
}

TEST(JpegWriter, WrittenFileDecodesToTheImageSizeAndScanKind)
{
    struct Case
    {
        QSize Size;
        QImage::Format Format;
        bool Progressive;
    } cases[] = {
        {{640, 480}, QImage::Format_RGB32, true},
        {{3, 1}, QImage::Format_ARGB32, true},
        {{17, 33}, QImage::Format_RGB888, false},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Size.width());
        QImage img(c.Size, c.Format);
        img.fill(QColor(200, 40, 40));
        const QString path = dir.filePath(QStringLiteral("img.jpg"));
        TJpegOptions o;
        o.Progressive = c.Progressive;
        SaveJpeg(img, path, o);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const TDecoded d = decode(bytes);
        ASSERT_TRUE(d.Ok);
        EXPECT_EQ(d.Width, c.Size.width());
        EXPECT_EQ(d.Height, c.Size.height());
        EXPECT_EQ(d.Progressive, c.Progressive);
        // A progressive frame header (SOF2) is in the file exactly when asked for.
        EXPECT_EQ(bytes.contains(QByteArray("\xFF\xC2", 2)), c.Progressive);
        // Quality 100 keeps a flat colour within a few steps.
        EXPECT_NEAR(d.Rgb[0], 200, 4);
        EXPECT_NEAR(d.Rgb[1], 40, 4);
        EXPECT_NEAR(d.Rgb[2], 40, 4);
    }
}

TEST(JpegWriter, FailuresNameTheirStageAndKeepTheOldFile)
{
    EXPECT_THROW(
        {
            try {
                EncodeJpeg(QImage());
            } catch (const EJpegError &e) {
                EXPECT_EQ(e.Stage, EJpegError::TStage::Create);
                throw;
            }
        },
        EJpegError);

    QTemporaryDir dir;
    // A folder in place of the file: nothing can be written there.
    const QString path = dir.filePath(QStringLiteral("taken"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken")));
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::blue);
    try {
        SaveJpeg(img, path);
        ADD_FAILURE() << "no error";
    } catch (const EJpegError &e) {
        EXPECT_EQ(e.Stage, EJpegError::TStage::Encode);
    }
    EXPECT_TRUE(QFileInfo(path).isDir());
}

} // namespace
} // namespace kel
