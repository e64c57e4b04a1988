#pragma once

// The trigger programming of the main form's pre-capture check: the trigger of the signal
// manager's mode, compiled by the master of the connected analyser into its driver.

#include "app/appcontext.h"
#include "app/appservices.h"

#include <memory>

namespace kel {

class TtrigMaster;

class TTriggerProgrammer : public TTriggerService
{
public:
    TTriggerProgrammer();
    ~TTriggerProgrammer() override;
    int32_t ProgramTrigger(TKMobj *Controller, const TTriggerRequest &Request,
                           QString &Error) override;
    // The master of the analyser programmed last (nullptr before the first programming).
    TtrigMaster *Master() const { return FMaster.get(); }

private:
    std::unique_ptr<TtrigMaster> FMaster;
    uint32_t FHardwareId = 0;
};

// Makes the main form program the trigger before every capture.
void InstallTriggerProgramming(TAppContext &Ctx);

} // namespace kel
