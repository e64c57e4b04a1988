/*
 * Turns a trigger request into the driver's configuration by handing it to the trigger master that
 * matches the connected analyser's device id. The master is built on first use and kept until a
 * request arrives for another id. Each failure path returns a nonzero result and leaves a sentence
 * in Error for the user. InstallTriggerProgramming gives such a programmer to the application's
 * services.
 */
#include "trigger/trigprogram.h"

#include "acquisition/hwif.h"
#include "acquisition/hwif_controller.h"
#include "core/cfgclass.h"
#include "trigger/trigmaster.h"

namespace kel {

TTriggerProgrammer::TTriggerProgrammer() = default;
TTriggerProgrammer::~TTriggerProgrammer() = default;

int32_t TTriggerProgrammer::ProgramTrigger(TKMobj *Controller, const TTriggerRequest &Request,
                                           QString &Error)
{
    Error.clear();
    TKMHW *driver = Controller ? Controller->Driver() : nullptr;
    if (!driver) {
        Error = QStringLiteral("No analyser is connected to take the trigger.");
        return 1;
    }
    const uint32_t id = driver->GetDeviceId();
    if (!FMaster || id != FHardwareId) {
        FMaster = CreateTriggerMaster(id);
        FHardwareId = id;
        if (FMaster)
            FMaster->AttachAndRestore(nullptr, FMaster->Name, nullptr, Tcfg());
    }
    if (!FMaster) {
        Error = QStringLiteral("This analyser has no trigger to program.");
        return 1;
    }
    // Set on every call, since a kept master may meet another controller whose analyser has the
    // same id.
    FMaster->Capture = Controller;
    int result = 1;
    switch (Request.Mode) {
    case 0:
        result = FMaster->ProgramAlwaysTrigger(Request.ChannelMask);
        break;
    case 1:
        result = FMaster->ProgramNeverTrigger(Request.ChannelMask);
        break;
    case 2:
        result = FMaster->ProgramSimpleTrigger(Request.ChannelMask, Request.SmplIG, Request.SmplHL,
                                               Request.SmplEE, Request.SmplTM);
        break;
    // Returns at once, because after a break the check of result below would replace this text.
    case 3:
        Error = QStringLiteral("The advanced trigger is designed in the project settings.");
        return 1;
    default:
        break;
    }
    if (result != 0) {
        Error = TriggerProgramError(FMaster.get());
        if (Error.isEmpty())
            Error = QStringLiteral("This analyser does not take this trigger mode.");
    }
    return result;
}

void InstallTriggerProgramming(TAppContext &Ctx)
{
    Ctx.Services->SetTriggerService(std::make_unique<TTriggerProgrammer>());
}

} // namespace kel
