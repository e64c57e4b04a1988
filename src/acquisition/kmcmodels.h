#pragma once

// The seven third-generation models: hardware id, name, modes, capture geometry, logic
// image and the hardware options. TKMC10 and TKMC50 bring their own upload, thresholds
// and logic loader; the others inherit them.

#include "acquisition/kmcif.h"

namespace kel {

// The option groups and texts every model shares.
class TKMCModel : public TKMC
{
public:
    explicit TKMCModel(int32_t StartMode) : TKMC(StartMode) {}

    void GetModelName(QString &Name) const override { Name = FModelName; }
    uint32_t GetDeviceId() const override { return ModelId; }
    // Returns the position of the first longest line among the added ones.
    int32_t GetInfoLines(QStringList &Lines, int32_t Width) const override;
    void BuildOptions() override;
    void LoadOptions(const Tcfg &Cfg) override;
    void SaveOptions(Tcfg &Cfg) override;
    void OptionChanged(int32_t Group, int32_t Index) override;
    void ThresholdChanged(int32_t Group, int32_t Index) override;

protected:
    // Fills the model's identity and modes, sets the mode and the common settings.
    void Setup(uint32_t Id, const char *Name, std::vector<TKmcMode> Modes, int32_t StartMode,
               uint8_t ClearSuspend, uint32_t Depth);
    // The threshold records of the current mode.
    virtual void BuildThresholds(THWGroupRecClass &Group);
    // The second threshold exists (and is applied in mode 1).
    virtual bool HasSecondThreshold() const { return false; }
    QString FModelName;
    QString FCompression =
        QStringLiteral(" Real-time in hardware, Tri-mode, Dynamic cycle-by-cycle mode selection");
};

class TKMC40 : public TKMCModel
{
public:
    explicit TKMC40(int32_t StartMode);

protected:
    void BuildThresholds(THWGroupRecClass &Group) override;
    bool HasSecondThreshold() const override { return true; }
};

class TKMC10 : public TKMCModel
{
public:
    explicit TKMC10(int32_t StartMode);
    bool SendThresholds(int32_t Threshold1, int32_t Threshold2) override;

protected:
    // Used by the descendants: their own table.
    TKMC10(int32_t StartMode, uint32_t Id, const char *Name, std::vector<TKmcMode> Modes);
    bool UploadWalk(int32_t &Trigger) override;
    void LogicPrelude() override;
    void LogicStartup() override;

private:
    void setupFamily();
};

class TKMC20 : public TKMC10
{
public:
    explicit TKMC20(int32_t StartMode);
};

class TKMC19 : public TKMC10
{
public:
    explicit TKMC19(int32_t StartMode);

protected:
    TKMC19(int32_t StartMode, uint32_t Id, const char *Name, std::vector<TKmcMode> Modes)
        : TKMC10(StartMode, Id, Name, std::move(Modes))
    {}
};

class TKMC29 : public TKMC19
{
public:
    explicit TKMC29(int32_t StartMode);
};

class TKMC49 : public TKMC19
{
public:
    explicit TKMC49(int32_t StartMode);
};

class TKMC50 : public TKMCModel
{
public:
    explicit TKMC50(int32_t StartMode);
    bool SendThresholds(int32_t Threshold1, int32_t Threshold2) override;
    void JtagShiftIR(int32_t Bits, uint32_t Value) override;
    void BuildOptions() override;
    void LoadOptions(const Tcfg &Cfg) override;
    void OptionChanged(int32_t Group, int32_t Index) override;

protected:
    bool UploadWalk(int32_t &Trigger) override;
    void LogicPrelude() override;
    void LogicStartup() override;
    void BuildThresholds(THWGroupRecClass &Group) override;
    bool HasSecondThreshold() const override { return true; }
};

} // namespace kel
