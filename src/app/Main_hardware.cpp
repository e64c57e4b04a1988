// The analyser's driver object, its LED bar and the count of attached analysers.

#include "acquisition/hwfactory.h"
#include "acquisition/hwif_controller.h"
#include "app/Main.h"
#include "app/hwLEDobj.h"
#include "app/usbcounts.h"
#include "core/LAData.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "core/timespans.h"
#include "coreui/animateman.h"

#include <QLabel>
#include <QLayout>
#include <QLoggingCategory>

namespace kel {

Q_LOGGING_CATEGORY(lcHardware, "kel.hardware")

namespace {

// A decimal integer, or hexadecimal after "$"; 0 for anything else.
int64_t parseNumber(const QString &Text)
{
    // Trimming first lets the "$" test see past leading blanks: " $1F " gives 31, while "12x"
    // fails the conversion and gives 0.
    const QString t = Text.trimmed();
    bool ok = false;
    const int64_t v = t.startsWith(u'$') ? t.mid(1).toLongLong(&ok, 16) : t.toLongLong(&ok);
    return ok ? v : 0;
}

} // namespace

// Replaces the current driver and capture store with those for the given model and mode. The old
// driver is disconnected and removed first, then the store is freed, and only then are the new
// ones built and wired to the form. Returns false when there is no FKMobj, the model is unknown or
// a std::exception was caught.
bool TForm1::CreateHardware(const QString &IdText, const QString &ModeText)
{
    if (!FKMobj)
        return false;
    const uint32_t id = static_cast<uint32_t>(parseNumber(IdText));
    // The first generation has one mode.
    const int32_t mode = id == HWID_KMA ? 1 : static_cast<int32_t>(parseNumber(ModeText));
    bool result = false;
    try {
        // Cleared before anything is torn down, so BuildLedBar and the USB handlers treat the
        // driver as absent until the new one is in place.
        HardwareReady = false;
        try {
            if (TKMHW *old = FKMobj->Driver()) {
                old->Disconnect();
                FSettings->ClearAnalyzerOptions();
                FKMobj->SetDriver(nullptr);
            }
        } catch (...) {
            // The slot is emptied even if disconnecting threw. The rethrow takes a std::exception
            // to the outer handler, which reports it and returns false.
            FKMobj->SetDriver(nullptr);
            FLAData->FreeBuffer();
            LabConfigType->setText(QStringLiteral("Error"));
            throw;
        }
        FLAData->FreeBuffer();
        // Stands until the model name replaces it further down, so an early exit leaves "Error" on
        // the label.
        LabConfigType->setText(QStringLiteral("Error"));
        LastRunState = 0;

        std::unique_ptr<TKMHW> driver = CreateHardwareDriver(id, mode);
        if (!driver) {
            // An unknown model keeps an empty capture store, so its readers never find none.
            FLAData->CreateBuffer(HWID_FIRSTCOUNTED);
            // HardwareReady is still false here, so this only removes the old LEDs.
            BuildLedBar();
            return false;
        }
        TLADataBuff *buffer = FLAData->CreateBuffer(id);
        if (!buffer)
            buffer = FLAData->CreateBuffer(HWID_FIRSTCOUNTED);
        driver->LADataBuff = buffer;
        if (IsFifthGeneration(id))
            driver->setMode(static_cast<uint8_t>(mode));
        // The raw pointer is taken before the move, because the unique_ptr may not be used
        // afterwards.
        TKMHW *d = driver.get();
        FKMobj->SetDriver(std::move(driver));

        CurrentHardwareId = id;
        CurrentHwMode = mode;
        QString model, modeName;
        d->GetModelName(model);
        d->GetModeName(static_cast<uint8_t>(mode), modeName);
        HardwareLabel = model + QStringLiteral(" (") + modeName + QStringLiteral(")");
        LabConfigType->setText(HardwareLabel);
        d->ApplyModeSettings();
        // Attached only after ApplyModeSettings, so the state is passed on once by hand at the end
        // of the block.
        d->OnStateChanged = [this](uint16_t Bits, uint8_t State) { DoHWstateChanged(Bits, State); };
        CaptureFirstTime = 0;
        CaptureLastTime = 0;
        CaptureDataValid = false;
        result = true;
        // Must be true before BuildLedBar, which otherwise returns with an empty bar.
        HardwareReady = true;
        BuildLedBar();
        buffer->OnChanged = [this](TLADataBuff &) { DataRangeChanged(); };
        FSettings->AttachHardwareOptions();
        RecomputeOtherModelId(id);
        DoHWstateChanged(d->StatusBits, d->State);
    } catch (const std::exception &e) {
        qCWarning(lcHardware) << "driver creation failed:" << e.what();
        // The store is emptied but kept, so no part of a failed setup shows as captured data.
        if (TLADataBuff *b = FLAData->Buffer())
            b->Clear();
        if (FAniman)
            FAniman->MessageDlg(QStringLiteral("Error creating Hardware and Buffer Access for ") +
                                    HardwareLabel,
                                mtError, mbOK);
        result = false;
    }
    return result;
}

void TForm1::BuildLedBar()
{
    // The LEDs are deleted at once, not later, so the width sum below counts only the new ones.
    for (THWled *led : LedBar->findChildren<THWled *>(Qt::FindDirectChildrenOnly))
        delete led;
    TKMHW *driver = FKMobj ? FKMobj->Driver() : nullptr;
    if (!HardwareReady || !driver)
        return;
    // Runs from the highest index down to 0: with four LEDs the order is 3, 2, 1, 0. The first one
    // that CreateLed refuses ends the loop.
    for (int32_t n = driver->GetLedCount() - 1; n >= 0; --n) {
        QString letter, name;
        uint16_t bit = 0;
        driver->GetLedInfo(n, letter, bit, name);
        if (!CreateLed(LedBar, letter, name, bit))
            break;
    }
    int width = 0;
    for (THWled *led : LedBar->findChildren<THWled *>(Qt::FindDirectChildrenOnly))
        width += led->width();
    LedBar->setMinimumWidth(width);
}

void TForm1::DataRangeChanged()
{
    SetTimeSpanTime(3, -1, 0, CaptureFirstTime);
    SetTimeSpanTime(3, -1, 1, CaptureLastTime);
}

// An id of 0 stands for "no driver in use" in the call to AnalyzerArrived; USBRemoval does the
// same.
void TForm1::USBArrival(uint32_t Id)
{
    TKMHW *driver = FKMobj ? FKMobj->Driver() : nullptr;
    AnalyzerArrived(Id, HardwareReady && driver ? driver->GetDeviceId() : 0);
}

void TForm1::USBRemoval(uint32_t Id)
{
    TKMHW *driver = FKMobj ? FKMobj->Driver() : nullptr;
    AnalyzerRemoved(Id, HardwareReady && driver ? driver->GetDeviceId() : 0);
}

void TForm1::BuffPosLabelClick()
{
    TKMHW *driver = FKMobj ? FKMobj->Driver() : nullptr;
    // States below HWS_HALTED leave the configuration alone. Above that, the zero checksum and the
    // dirty mark are set together, as in the REQ_FORCECONFIG handler.
    if (HardwareReady && driver && driver->State >= HWS_HALTED) {
        driver->SetConfigChecksum(0);
        driver->ConfigDirty = 1;
    }
}

// The handlers look the driver up when they run, not when they are registered, because
// CreateHardware may have replaced it in between.
void TForm1::RegisterHardwareRequests()
{
    TRequestTable &t = FRequests;
    t.Register(REQ_FORCECONFIG, [this](TRequerecord &, int32_t) {
        TKMHW *driver = FKMobj ? FKMobj->Driver() : nullptr;
        if (driver && driver->State >= HWS_HALTED) {
            driver->SetConfigChecksum(0);
            driver->ConfigDirty = 1;
        }
    });
    t.Register(REQ_SETCHANSELHDR, [](TRequerecord &Req, int32_t) {
        // A request without an object keeps the present receiver.
        if (Req.Obj)
            LiveLevelsReceiver = Req.Obj;
    });
    t.Register(REQ_RELEASECAPTURE, [this](TRequerecord &, int32_t) { FKMobj->ReleaseCapture(); });
    t.Register(REQ_RESUMEPOLLING, [this](TRequerecord &, int32_t) { FKMobj->ResumePolling(); });
    t.Register(REQ_RESETHW, [this](TRequerecord &, int32_t) { FKMobj->Command(RUNCMD_RESET); });
}

} // namespace kel
