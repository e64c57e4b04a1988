// Logic loading of the fifth generation: the bridge's GPIO lines put the FPGA into
// programming mode, the image of the logic file goes bit by bit through the out pipe, and
// the started logic gets its configuration.

#include "acquisition/kmeif.h"

#include "acquisition/devicestatus.h"
#include "acquisition/kmewords.h"
#include "acquisition/logicfile.h"
#include "core/dialogtypes.h"
#include "core/foldermacros.h"

#include <QFile>
#include <QtGlobal>

namespace kel {

using namespace d3xx;

namespace {

constexpr uint32_t GpioMask = 3;
constexpr uint32_t Piece = 4096;

// A failed load whose message was already shown.
class EQuietLoadFailure
{};

void check(FT_STATUS Status, const char *Message)
{
    if (FTFailed(Status))
        throw EFTDI(FTDIMessage(QString::fromLatin1(Message), Status));
}

} // namespace

int32_t TKME::FindLogicImage(const QString &Path, uint32_t &Offset, uint32_t &Length)
{
    return FindLogicFileImage(Path, ImageIndex, Offset, Length);
}

bool TKME::LoadLogic()
{
    if (!FHandle)
        return false;
    try {
        LoadLogicSteps();
        FLastLogicError.clear();
        return true;
    } catch (const Exception &e) {
        FLastLogicError = e.message();
        qWarning("logic load failed: %s", qPrintable(e.message()));
    } catch (const EQuietLoadFailure &) {
        FLastLogicError = QStringLiteral("logic file");
    } catch (...) {
        FLastLogicError = QStringLiteral("logic load failed");
    }
    return false;
}

void TKME::LoadLogicSteps()
{
    ConfigDirty = 1;
    Idle = 1;
    check(Lib->FT_EnableGPIO(FHandle, GpioMask, 1), "EnableGPIO (load) failed: ");
    check(Lib->FT_WriteGPIO(FHandle, GpioMask, 1), "WriteGPIO (load) failed: ");

    // Waits until the lines read Want: true when they did within Tries reads.
    auto waitLines = [this](uint32_t Want, int Tries, int32_t GapMs, const char *Failed,
                            FT_STATUS &Last) {
        for (int i = 0; i < Tries; ++i) {
            if (i > 0 && GapMs > 0)
                Pause(GapMs);
            uint32_t lines = 0;
            Last = Lib->FT_ReadGPIO(FHandle, lines);
            check(Last, Failed);
            if ((lines & GpioMask) == Want)
                return true;
        }
        return false;
    };
    FT_STATUS last = FT_OK;
    if (!waitLines(3, 4, 0, "ReadGPIO (load) failed: ", last))
        throw EFTDI(QStringLiteral("CPLD failed to enter RESET state."));
    check(Lib->FT_WriteGPIO(FHandle, GpioMask, 0), "Release CPLD Reset failed: ");
    if (!waitLines(0, 11, 10, "Wait for PRG state failed: ", last))
        throw EFTDI(QStringLiteral("Wait for PRG state timed out."));

    const QString path = ExpandFolderMacros(QStringLiteral("{EXE}") + LogicFile);
    uint32_t offset = 0;
    uint32_t length = 0;
    if (FindLogicImage(path, offset, length) != 0)
        throw EQuietLoadFailure();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset)) {
        DeviceMessage(QStringLiteral("Error Opening File: \r") + path, mtError, mbOK, mrOk);
        throw EQuietLoadFailure();
    }
    TKMEWordBuffer words(*Lib, FHandle);
    const QString full = QStringLiteral("Sendbits failed: ");
    for (uint32_t left = length; left > 0;) {
        const QByteArray piece = file.read(std::min(left, Piece));
        // The file ends before its image does: a damaged file.
        if (piece.isEmpty())
            throw EFTDI(QStringLiteral("Logic image ends early: ") + path);
        for (const char byte : piece)
            words.AddLogicByte(uint8_t(byte), full);
        left -= uint32_t(piece.size());
    }
    file.close();
    words.AddLogicByte(0xFF, full);
    words.AddLogicByte(0xFF, full);
    words.Flush(QStringLiteral("Flushdata failed: "));

    if (!waitLines(2, 50, 10, "PRG DONE RD failed: ", last))
        throw EFTDI(FTDIMessage(QStringLiteral("PRG DONE timed out: "), last));
    check(Lib->FT_EnableGPIO(FHandle, GpioMask, 3), "EnableGPIO (IDLE) failed: ");
    check(Lib->FT_WriteGPIO(FHandle, GpioMask, 0), "WriteGPIO (IDLE) failed: ");
    check(Lib->FT_WriteGPIO(FHandle, GpioMask, 2), "WriteGPIO (start) failed: ");
    check(Lib->FT_EnableGPIO(FHandle, GpioMask, 1), "EnableGPIO (start) failed: ");

    // The started logic reports at once; the wait is armed before the configuration goes
    // out so its first packet counts.
    Watchdog = -2;
    BeginWait(KMEWAIT_ANY);
    try {
        SendConfig();
    } catch (...) {
        EndWait(0);
        throw;
    }
    if (!EndWait(500))
        throw EFTDI(QStringLiteral("Logic is not sending status"));
    Clear();
}

} // namespace kel
