#pragma once

// Hardware option records: how a driver publishes its user-adjustable settings to the
// hardware option pages. A page edits a copy of a record and writes it back with
// AssignFrom/AssignTo before calling one of the record's callbacks.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kel {

// Record kinds; the option page picks the frame that edits a record by its kind.
enum : uint8_t
{
    HWO_RANGE = 0,
    HWO_RANGEHINT = 1,
    HWO_RANGECHECK = 2,
    HWO_TIMELIMIT = 3,
    HWO_PLAIN = 4,
    HWO_PLAIN2 = 5,
    HWO_THRESHOLD = 6,
    HWO_RADIO = 7,
    HWO_CHECKSLIDER = 8,
    HWO_CHANNELS = 9,
    HWO_MEMBUFFER = 10,
};

// Group kinds (kind 4 is not used).
enum : int32_t
{
    HWG_BUFFER = 0,
    HWG_THRESHOLDS = 1,
    HWG_CHANNELS = 2,
    HWG_GLITCH = 3,
    HWG_SAMPLING = 5,
    HWG_GENERAL = 6,
};

// Units in which the option frames show a value; other codes show the bare number.
enum : uint8_t
{
    HWU_PERCENT = 3, // "%"
    HWU_MHZ = 4,     // " MHz"
    HWU_SAMPLES = 5, // " Sa"
    HWU_PS = 6,      // " ps"
    HWU_NS = 7,      // " ns"
    HWU_VOLTS = 8,   // thresholds: the frame shows volts
    HWU_COUNT = 9,   // a count with thousands suffix
};

// Callback of an option record: (group, index).
using THWOptionCallback = std::function<void(int32_t Group, int32_t Index)>;

class THWOptionRecClass
{
public:
    explicit THWOptionRecClass(uint8_t Kind = HWO_PLAIN) : Kind(Kind) {}
    virtual ~THWOptionRecClass() = default;

    // The base copies every base field, callbacks included; each kind copies only its
    // own value fields (and nothing when Source is of another class).
    virtual void AssignFrom(const THWOptionRecClass &Source);
    virtual void AssignTo(THWOptionRecClass &Dest) const;

    THWOptionCallback OnImmediateChange; // thresholds: the driver's ThresholdChanged
    THWOptionCallback OnApply;           // the driver's OptionChanged
    int32_t Index = 0;                   // position in its group
    int32_t Group = 0;                   // index of its group in the driver's list
    uint8_t Kind;
    uint8_t Unit = 0;
    QString Caption;
    uint8_t Enabled = 1;
};

// Kind 0.
class ThwoRangeRec : public THWOptionRecClass
{
public:
    ThwoRangeRec() : THWOptionRecClass(HWO_RANGE) {}
    void AssignFrom(const THWOptionRecClass &Source) override;

    int32_t Min = 0;
    int32_t Max = 0;
    int32_t Step = 0;
    int32_t Value = 0;

protected:
    explicit ThwoRangeRec(uint8_t Kind) : THWOptionRecClass(Kind) {}
};

// Kind 1.
class ThwoRangeHintRec : public ThwoRangeRec
{
public:
    ThwoRangeHintRec() : ThwoRangeRec(HWO_RANGEHINT) {}
    void AssignFrom(const THWOptionRecClass &Source) override;

    QString Hint;
    int32_t HintValue1 = 0;
    int32_t HintValue2 = 0;
};

// Kind 2: a range with a check box whose state also switches the caption.
class ThwoRangeCheckRec : public ThwoRangeRec
{
public:
    ThwoRangeCheckRec() : ThwoRangeRec(HWO_RANGECHECK) {}
    void AssignFrom(const THWOptionRecClass &Source) override;

    QString CheckedText;
    QString UncheckedText;
    QString CheckCaption;
    uint8_t Checked = 0;
};

// Kind 3: the capture time limit.
class ThwoBuffTORec : public THWOptionRecClass
{
public:
    ThwoBuffTORec() : THWOptionRecClass(HWO_TIMELIMIT) {}
    void AssignFrom(const THWOptionRecClass &Source) override;

    // Index into BuffTOUnitNames.
    int32_t TimeUnit = 0;
    int32_t UnitValue = 0;
    int32_t Seconds = 0;
};

// "Seconds", "Minutes", "Hours", "Days".
const QStringList &BuffTOUnitNames();

// Kind 6: a threshold of one cable, in units of 10 mV.
class ThwoThreshAdjRec : public THWOptionRecClass
{
public:
    ThwoThreshAdjRec() : THWOptionRecClass(HWO_THRESHOLD) {}
    void AssignFrom(const THWOptionRecClass &Source) override;

    int32_t Min = 0;
    int32_t Max = 0;
    int32_t PageStep = 0;
    int32_t LineStep = 0;
    int32_t Value = 0;
    int32_t FirstChannel = 0;
    int32_t LastChannel = 0;
};

// Kind 7.
class ThwoRadialRec : public THWOptionRecClass
{
public:
    ThwoRadialRec() : THWOptionRecClass(HWO_RADIO) {}
    void AssignFrom(const THWOptionRecClass &Source) override;

    const QStringList *Choices = nullptr; // not owned
    int32_t Selected = 0;
};

// Kind 8.
class ThwoChkSlideRec : public THWOptionRecClass
{
public:
    ThwoChkSlideRec() : THWOptionRecClass(HWO_CHECKSLIDER) {}
    void AssignFrom(const THWOptionRecClass &Source) override;

    int32_t Checked = 0;
    int32_t Min = 0;
    int32_t Max = 0;
    int32_t Step = 0;
    int32_t Value = 0;
};

// One input of a channel's virtual logic.
struct Tphyscon
{
    uint8_t TrueMask = 0; // bit p: product term p takes this input true
    uint8_t InvMask = 0;  // bit p: product term p takes it inverted
    int32_t Channel = 0;  // the physical channel of the input
    QString Label;

    bool operator==(const Tphyscon &) const = default;
};

// Gate symbols of the virtual logic, in the order of the symbol list.
enum : uint8_t
{
    VCG_AND = 0,
    VCG_OR = 1,
    VCG_NAND = 2,
    VCG_NOR = 3,
};

// Byte K (0..3, 0 lowest) of a four-byte product-term entry.
constexpr uint8_t QuadByte(uint32_t Quad, int K)
{
    return static_cast<uint8_t>(Quad >> (8 * K));
}
constexpr void SetQuadByte(uint32_t &Quad, int K, uint8_t Value)
{
    Quad = (Quad & ~(0xFFu << (8 * K))) | (uint32_t(Value) << (8 * K));
}

// The settings of one channel of a channel-options record: Value1 channel number, Value2 skew
// (ns), Value3 filter (ns), Text1 physical ID, Text2 virtual ID, Flag1 virtual (its logic
// differs from the record's defaults). The virtual logic: Inputs (five physical inputs), Terms
// (five product terms: byte 0 inputs taken true, byte 1 inputs taken inverted, byte 2 bit 0
// feeds the sum, byte 3 symbol), the sum gate's input mask (bit p: term p) and symbol. Every
// wire is stored at both of its ends.
struct Tvdata
{
    int32_t Value1 = 0;
    int32_t Value2 = 0;
    int32_t Value3 = 0;
    uint16_t SumMask = 0;
    uint8_t SumSymbol = 0;
    uint16_t Word2 = 0;
    QString Text1;
    QString Text2;
    QString Text3;
    uint8_t Flag1 = 0;
    uint8_t Flag2 = 0;
    std::vector<uint32_t> Terms;
    std::vector<uint32_t> Array2;
    std::vector<Tphyscon> Inputs;

    bool operator==(const Tvdata &) const = default;
};

// Kind 9: per-channel settings.
class ThwoCHANRec : public THWOptionRecClass
{
public:
    ThwoCHANRec() : THWOptionRecClass(HWO_CHANNELS) {}
    // Deep copy: the destination gets ChannelCount channels, copied from the source
    // where it has them (default channels beyond its array); the source is unchanged.
    // The defaults are not copied.
    void AssignFrom(const THWOptionRecClass &Source) override;

    int32_t Value1 = 0; // first channel number
    int32_t Value2 = 0; // last channel number
    int32_t ChannelCount = 0;
    std::vector<Tvdata> Channels;

    // The virtual logic of a channel that is not virtual: what clearing a channel restores
    // (the inputs' masks and label prefix) and what its network is compared with.
    uint16_t DefaultSumMask = 0;
    uint8_t DefaultSumSymbol = VCG_AND;
    std::vector<uint32_t> DefaultTerms;
    std::vector<Tphyscon> DefaultInputs;
};

// Kind 10: the memory buffer allocation.
class ThwoMemBuffRec : public THWOptionRecClass
{
public:
    ThwoMemBuffRec() : THWOptionRecClass(HWO_MEMBUFFER) {}
    void AssignFrom(const THWOptionRecClass &Source) override;

    int32_t Setting = 0;
    int32_t Min = 0;
    int32_t Max = 0;
    int32_t Step = 0;
    int32_t Goal = 0;
    int32_t Allocation = 0;
};

// Records that several models share, with their captions, ranges and defaults; Apply becomes
// the record's apply callback.
// "Prefill:" 0..100 %, 50, with "Enforce Prefill" unchecked.
std::unique_ptr<ThwoRangeCheckRec> NewPrefillOption(THWOptionCallback Apply);
// "Capture Time Limit:" 99 days.
std::unique_ptr<ThwoBuffTORec> NewTimeLimitOption(THWOptionCallback Apply);
// "Glitch Filter:" on, 4..32 samples, 10.
std::unique_ptr<ThwoChkSlideRec> NewGlitchOption(THWOptionCallback Apply);

// A group of option records shown together on the option page.
class THWGroupRecClass;

// Brings a record's values into its own range, as stored values are taken when a driver loads
// them: a value outside Min..Max takes the nearer end, a check flag is 0 or 1, a choice names
// one of its entries, and the time limit's unit names one of BuffTOUnitNames, its count and
// its seconds are at least 1.
void ClampOption(THWOptionRecClass &Rec);
// Every record of the groups, and no group's stored option index below 0.
void ClampOptions(std::vector<std::unique_ptr<THWGroupRecClass>> &Groups);

class THWGroupRecClass
{
public:
    THWGroupRecClass(int32_t Position, int32_t Kind) : Position(Position), Kind(Kind) {}

    // Appends a record, sets its group and index, and returns it.
    template <class T> T *AddOption(std::unique_ptr<T> Rec)
    {
        T *raw = Rec.get();
        raw->Group = Position;
        raw->Index = static_cast<int32_t>(Options.size());
        Options.push_back(std::move(Rec));
        return raw;
    }

    int32_t Position;
    int32_t Kind;
    // The option index stored per group ("OpIndex" + position) by the models.
    int32_t OpIndex = 0;
    std::vector<std::unique_ptr<THWOptionRecClass>> Options;
};

} // namespace kel
