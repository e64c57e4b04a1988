#pragma once

// JPEG files written through libjpeg: the one writer of the program (window images, printed
// pages, template previews).

#include "platform/exception.h"

#include <QImage>
#include <QString>

namespace kel {

// Raised when an image cannot be encoded or written. Stage tells which step failed.
class EJpegError : public Exception
{
public:
    enum class TStage
    {
        Create, // the encoder could not be set up (empty image, no memory)
        Encode, // encoding or writing the file failed
    };
    EJpegError(TStage Stage, const QString &Message) : Exception(Message), Stage(Stage) {}
    TStage Stage;
};

struct TJpegOptions
{
    int Quality = 100;       // 1..100
    bool Progressive = true; // progressive scans instead of one baseline scan
    int Smoothing = 0;       // 0 (off) .. 100
};

// Encodes Image (any format; alpha is dropped) and writes it to Path, replacing an existing
// file only after the whole image was written. Throws EJpegError.
void SaveJpeg(const QImage &Image, const QString &Path, const TJpegOptions &Options = {});

// The same into memory.
QByteArray EncodeJpeg(const QImage &Image, const TJpegOptions &Options = {});

} // namespace kel
