#pragma once

// The trigger masters of each hardware generation: the fixed schematic they build and the
// compilers that turn it, or the simple, never and always trigger, into the driver's trigger
// configuration.
//
// Notes on this unit:
//
// trigger/trigmaster.h: every programming operation returns 0 when the configuration was
// programmed and 1 when it was not; LastError then says why in a line the pre-capture check can
// show (a missing driver, an erroneous match unit, a duration or count the analyser cannot
// hold). The third and fifth generations write the driver's TKMCCFG, the first generation the
// driver's trigger masks. A duration count above 20 bits or a sequencer count outside 1 to
// 1,048,575 fails the compile; nothing is cut to its low bits. A failed compile of the schematic
// leaves the driver's configuration as it was.

#include "trigger/matchunit.h"
#include "trigger/sequencer.h"
#include "trigger/trigOutGroup.h"
#include "trigger/triggerman.h"
#include "trigger/triggerterm.h"

#include <memory>

namespace kel {

class TKMCCFG;
class TKMA;

// Third and fifth generations.

class TtrigMatchColKMC : public TtrigColumn
{
public:
    explicit TtrigMatchColKMC(const QString &Name = QString());
    void CreateContents() override;
};

class TtrigTermColKMC : public TtrigColumn
{
public:
    explicit TtrigTermColKMC(const QString &Name = QString());
    void CreateContents() override;
};

// The pass-through on the "Direct" tab (mode 3), the sequencer on the "Sequencer" tab (mode 4).
class TtrigSeqColKMC : public TtrigColumn
{
public:
    explicit TtrigSeqColKMC(const QString &Name = QString());
    void CreateContents() override;
    void OnModeChange(int Mode, bool FromMaster, bool IsVisible) override;
};

class TtrigOutputColKMC : public TtrigColumn
{
public:
    explicit TtrigOutputColKMC(const QString &Name = QString());
    void CreateContents() override;
};

class TtrigKMCMaster : public TtrigMaster
{
public:
    // DurationUnit: the model's duration counter period in ns.
    explicit TtrigKMCMaster(const QString &Name = QStringLiteral("TC1"), int64_t Unit = 5);

    void CreateContents() override;
    int ProgramAdvancedTrigger(uint64_t ChannelMask) override;
    int ProgramSimpleTrigger(uint64_t ChannelMask, uint64_t SmplIG, uint64_t SmplHL,
                             uint64_t SmplEE, uint64_t SmplTM) override;
    int ProgramNeverTrigger(uint64_t ChannelMask) override;
    int ProgramAlwaysTrigger(uint64_t ChannelMask) override;
    // Builds the configuration from the schematic for the channels of ChannelMask.
    virtual int CompileSchematic(uint64_t ChannelMask);

    // The trigger configuration of the capture controller's driver, or nullptr.
    TKMCCFG *Config() const;
    // The schematic compiled into Cfg; 0 or 1 as the programming operations.
    int CompileInto(TKMCCFG &Cfg, uint64_t ChannelMask);

    const int64_t DurationUnit;
    QString LastError;

protected:
    // Reset of every unit keeping the capture parameters, both channel masks ChannelMask.
    static void ResetKeepingCapture(TKMCCFG &Cfg, uint64_t ChannelMask);
    // Config() or 1 with LastError set.
    TKMCCFG *Target();
};

// The models differ only in their duration unit (Model tells the classes apart).
template <int Model, int64_t Unit> class TtrigKMCModelMaster : public TtrigKMCMaster
{
public:
    explicit TtrigKMCModelMaster(const QString &Name = QStringLiteral("TC1"))
        : TtrigKMCMaster(Name, Unit)
    {}
};
using TtrigKMC1Master = TtrigKMCModelMaster<0x1002, 10>;
using TtrigKMC2Master = TtrigKMCModelMaster<0x1003, 5>;
using TtrigKMC49Master = TtrigKMCModelMaster<0x1004, 5>;
using TtrigKMC29Master = TtrigKMCModelMaster<0x1005, 5>;
using TtrigKMC19Master = TtrigKMCModelMaster<0x1006, 10>;
using TtrigKMC5Master = TtrigKMCModelMaster<0x1007, 4>;

// The fifth generation (never created itself).
class TtrigKMEMaster : public TtrigKMCMaster
{
public:
    explicit TtrigKMEMaster(const QString &Name = QStringLiteral("TC1")) : TtrigKMCMaster(Name, 4)
    {}
};
template <int Model> class TtrigKMEModelMaster : public TtrigKMEMaster
{
public:
    using TtrigKMEMaster::TtrigKMEMaster;
};
using TtrigKME09Master = TtrigKMEModelMaster<0x1008>;
using TtrigKME18Master = TtrigKMEModelMaster<0x1009>;

// First generation: a pattern unit and an edge unit, one AND term, the trigger output.

class TtrigKMATerms : public TtrigTerms
{
public:
    using TtrigTerms::TtrigTerms;
    void CreateContents() override;
};

class TtrigTermKMAGroup : public TtrigTermGroup
{
public:
    explicit TtrigTermKMAGroup(const QString &Name = QString());
    void CreateContents() override;
    const int TermCount = 1;
    const int SpacerCount = 6;
};

class TtrigTermKMAIn : public Ttrigport
{
public:
    explicit TtrigTermKMAIn(const QString &Name = QString());
    void CreatePin(int PinIndex, TtrigBaseObj *&Pin) override;
};

class TtrigTermKMAOut : public Ttrigport
{
public:
    explicit TtrigTermKMAOut(const QString &Name = QString());
    void CreatePin(int PinIndex, TtrigBaseObj *&Pin) override;
};

// The term's input: the term's output follows it to the trigger output.
class TtrigTermKMAInPin : public TtrigPin
{
public:
    explicit TtrigTermKMAInPin(const QString &Name = QString());
    void ConnectVeto(TtrigBaseObj *Other, bool &Ok) override;
    void RestoreContents(const QString &Prefix, const Tcfg &Cfg) override;
};

class TtrigTermKMAPinOut : public TtrigPin
{
public:
    explicit TtrigTermKMAPinOut(const QString &Name = QString());
    void ConnectVeto(TtrigBaseObj *Other, bool &Ok) override;
};

class TFinalTrigKMA : public TFinalTrig
{
public:
    using TFinalTrig::TFinalTrig;
    void CreateContents() override;
};

class TFinalTrigKMAIn : public Ttrigport
{
public:
    explicit TFinalTrigKMAIn(const QString &Name = QString());
    void CreatePin(int PinIndex, TtrigBaseObj *&Pin) override;
};

class TFinalTrigKMAInPin : public TtrigPin
{
public:
    explicit TFinalTrigKMAInPin(const QString &Name = QString());
    void ConnectVeto(TtrigBaseObj *Other, bool &Ok) override;
};

class TtrigOutKMAGroup : public TtrigOutGroup
{
public:
    using TtrigOutGroup::TtrigOutGroup;

protected:
    std::unique_ptr<TtrigBaseObj> MakeBlock(const QString &BlockName) override;
};

class TtrigKMAMaster : public TtrigMaster
{
public:
    explicit TtrigKMAMaster(const QString &Name = QStringLiteral("TC1"));
    void CreateContents() override;
    int ProgramAdvancedTrigger(uint64_t ChannelMask) override;

    // The driver of the capture controller when it is a first-generation one.
    TKMA *Driver() const;
    QString LastError;
};

// The master of a hardware id (nullptr for an id no master serves).
std::unique_ptr<TtrigMaster> CreateTriggerMaster(uint32_t HardwareId,
                                                 const QString &Name = QStringLiteral("TC1"));
// The reason the last programming of Master failed (empty when it did not).
QString TriggerProgramError(const TtrigMaster *Master);

} // namespace kel
