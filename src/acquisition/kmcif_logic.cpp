// Logic loading of the third generation: one image of the logic file in the program
// folder, clocked into the FPGA over JTAG, one byte of the JTAG pipe per clock.

#include "acquisition/kmcif.h"

#include "acquisition/devicestatus.h"
#include "acquisition/logicfile.h"
#include "core/dialogtypes.h"
#include "core/foldermacros.h"

#include <QFile>

namespace kel {

namespace {

void warn(const QString &Text, TMsgDlgType Type = mtWarning)
{
    DeviceMessage(Text, Type, mbOK, mrOk);
}

const QString reinstall = QStringLiteral("Please Disconnect USB cable and re-install Software.");

} // namespace

void TKMC::JtagPut(uint8_t Byte)
{
    FJtag[FJtagLength++] = Byte;
    if (FJtagLength == FJtag.size()) {
        FUsb->WritePipe(KmcPipeJtag, FJtagLength, FJtag.data());
        FJtagLength = 0;
    }
}

void TKMC::JtagFlush()
{
    if (FJtagLength > 0)
        FUsb->WritePipe(KmcPipeJtag, FJtagLength, FJtag.data());
    FJtagLength = 0;
}

void TKMC::JtagReset()
{
    for (int i = 0; i < 5; ++i)
        JtagPut(Clock(true, false));
    JtagPut(Clock(false, false));
}

void TKMC::JtagShiftIR(int32_t Bits, uint32_t Value)
{
    JtagGotoShiftIR();
    for (int32_t i = 0; i < Bits - 1; ++i)
        JtagPut(Clock(false, (Value >> i) & 1));
    JtagPut(Clock(true, (Value >> (Bits - 1)) & 1));
    JtagPut(Clock(true, false));
    JtagPut(Clock(false, false));
}

void TKMC::JtagGotoShiftDR()
{
    JtagPut(Clock(true, false));
    JtagPut(Clock(false, false));
    JtagPut(Clock(false, false));
}

void TKMC::JtagGotoShiftIR()
{
    JtagPut(Clock(true, false));
    JtagPut(Clock(true, false));
    JtagPut(Clock(false, false));
    JtagPut(Clock(false, false));
}

void TKMC::JtagShiftBits(int32_t Count, uint8_t Byte)
{
    for (int32_t i = 0; i < Count; ++i)
        JtagPut(Clock(false, (Byte >> (7 - i)) & 1));
}

void TKMC::JtagShiftLast(int32_t Count, uint8_t Byte)
{
    if (Count > 1)
        JtagShiftBits(Count - 1, Byte);
    JtagPut(Clock(true, Byte & 1));
    JtagPut(Clock(true, false));
    JtagPut(Clock(false, false));
}

void TKMC::JtagIdleClocks(int32_t Count)
{
    for (int32_t i = 0; i < Count; ++i)
        JtagPut(Clock(false, false));
}

void TKMC::LogicPrelude()
{
    for (uint8_t b : {0, 0, 16, 16})
        JtagPut(b);
}

void TKMC::LogicStartup()
{
    JtagShiftIR(5, 12);
    JtagGotoShiftDR();
    JtagShiftBits(8, 0);
    JtagShiftLast(8, 0);
    JtagFlush();
    Pause(1000);
    JtagPut(16);
    JtagFlush();
    DrainInput();
}

int32_t TKMC::ReadImagePosition(const QString &Path, uint32_t &Offset, uint32_t &Length)
{
    return FindLogicFileImage(Path, ImageIndex, Offset, Length);
}

bool TKMC::LoadLogic()
{
    ConfigDirty = 1;
    if (FRevisionImages && HardwareRevision == QStringLiteral("2")) {
        LogicLength = 180252;
        if (ImageIndex == 1)
            ImageIndex = 3;
        else if (ImageIndex == 2)
            ImageIndex = 4;
    }
    QString model;
    QString mode;
    GetModelName(model);
    GetModeName(Mode, mode);
    TDeviceStatusHook *status = DeviceStatus();
    const int32_t progress =
        status
            ? status->Open(skBar, 0, static_cast<int32_t>(LogicLength), 0,
                           QStringLiteral("Initializing:  ") + model + QStringLiteral(" @ ") + mode,
                           QString())
            : 0;
    auto closeProgress = [&] {
        if (status && progress)
            status->Close(progress, 500);
    };

    const QString path = ExpandFolderMacros(QStringLiteral("{EXE}") + LogicFile);
    uint32_t offset = 0;
    uint32_t length = 0;
    int32_t found = 0;
    try {
        found = ReadImagePosition(path, offset, length);
    } catch (...) {
        closeProgress();
        throw;
    }
    if (found != 0 || (FCheckImageLength && length != LogicLength)) {
        if (FCheckImageLength)
            warn(QStringLiteral("File appears to be incorrect or corrupt: \r") + path +
                 QStringLiteral("\r\r") + reinstall);
        closeProgress();
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset)) {
        warn(QStringLiteral("Error Opening File: \r") + path, mtError);
        closeProgress();
        return false;
    }
    // An entry pointing past the end of the file is a damaged file, not a read to attempt.
    if (length == 0 || qint64{offset} + length > file.size()) {
        warn(QStringLiteral("Required file appears damaged:\r") + path + QStringLiteral("\r\r") +
             reinstall);
        closeProgress();
        return false;
    }
    try {
        const QByteArray image = file.read(length);
        if (static_cast<uint32_t>(image.size()) != length)
            throw EUSBIF(QStringLiteral("ReadFile ERROR: the image is shorter than its entry"));
        LogicPrelude();
        JtagReset();
        JtagShiftIR(FIrLength, 5);
        JtagGotoShiftDR();
        for (uint32_t i = 0; i + 1 < length; ++i) {
            JtagShiftBits(8, static_cast<uint8_t>(image[i]));
            if ((i + 1) % 2048 == 0 && status && progress)
                status->SetValue(progress, svPosition, static_cast<int32_t>(i + 1), true);
        }
        JtagShiftLast(8, static_cast<uint8_t>(image[length - 1]));
        LogicStartup();
    } catch (...) {
        file.close();
        warn(QStringLiteral("Unknown USB or File Access Error.\r\rPlease Check USB cable "
                            "connection.\rTry reconnecting USB cable or rebooting the "
                            "system.\rIf problem persists, try re-installing the software."));
        closeProgress();
        if (FLogicErrorsPropagate)
            throw;
        return false;
    }
    file.close();
    if (status && progress)
        status->SetValue(progress, svPosition, static_cast<int32_t>(LogicLength), false);
    closeProgress();
    return true;
}

} // namespace kel
