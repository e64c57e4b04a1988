#pragma once

// Notes on this unit:
//
// TParsedSignal is the decoded signal kind (type code 8). RegisterParsedSignalKind() puts it into
// the signal factory; its loader copies the project entry and runs LoadAndUpgrade, which rewrites
// the keys of older versions (option-format version 1, the old I2C/ASYNC/SYNC/STATE kinds) in that
// copy before reading the option records.
//
// Split by concern: sigtypeparse.cpp (life cycle, binding, option lines and values), _groups.cpp
// (channel groups, masks, state clock), _persist.cpp (keys, version-1 upgrade), _legacy.cpp (the
// old dedicated kinds).
//
// Binding makes the decoder through the protected virtual CreateDecoder (tests hand in fakes). A
// bad option line leaves the option records as they were, so saved values survive a decoder that
// fails to bind.
//
// Reading a project clamps a stored value count to 1024, so a damaged entry cannot demand an
// unbounded allocation.
//
// The property editor lives in the window layer and registers through SetParsedSignalEditor.
//
// State mode needs a selected device model and a driver that reports state-mode capability; the
// signal asks SignalHooks.DriverHasStateMode (signals/sighooks.h), never the driver.
//
// The record store (sigtypeparse_store.h, TParsedStore) is its own class so its merging rules and
// memory budget are tested without a decoder; records live in reserved chunks of 262,144 and a
// chunk is only added when the chunks hold no room, so a run stopped by the budget never leaves an
// empty chunk behind. sigtypeparse_decode.cpp holds the run, built in or through a plug-in (RAW
// pre-parser: every transition of the plug-in channels; other pre-parsers: their sample records,
// merged in time order with the plug-in channels' transitions, a transition first at equal times).
// A plug-in run that stops before the end-of-data answer ends the plug-in (a clean pipe next run).
//
// REQ_PARSERINFO is posted without an object (signals are not QObjects); its text is the signal
// name, ": " and the load error text.

#include "decoding/parserdesc.h"
#include "decoding/parserman.h"
#include "decoding/sigtypeparse_store.h"
#include "signals/signaltypes.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace kel {

class TParsedSignal;
class TExportText;
class TExportTimeFormat;

// Cached field and frame statistics of one measurement record, for the span they were made for.
struct TParsedMeasure
{
    struct TDurations
    {
        int64_t count = 0; // items whose end lies in the span
        int64_t sum = 0;
        int64_t nonZero = 0; // durations above 0
        int64_t longest = NoValue, longestAt = NoValue;
        int64_t shortest = NoValue, shortestAt = NoValue;
        int64_t Average() const { return nonZero > 0 ? sum / nonZero : NoValue; }
    };
    int64_t from = TimeAfterData;
    int64_t to = NoValue;
    TDurations fields, frames;
    int64_t valueCount = 0;
    int64_t average = NoValue;
    int64_t highest = NoValue, highestAt = NoValue;
    int64_t lowest = NoValue, lowestAt = NoValue;
};

// The option editor of a decoded signal; it lives in the window layer and registers itself.
// Returns whether the edit was accepted; Changed is both the initial and the final modified
// state. Empty: EditProperties opens nothing.
using TParsedSignalEditor =
    std::function<bool(TParsedSignal &Signal, QWidget *Owner, bool &Changed, int32_t X, int32_t Y)>;
void SetParsedSignalEditor(TParsedSignalEditor Editor);

using TParamArray = QStringList;

// Search kind of decoded signals: the protocol search.
constexpr uint8_t SRCHKIND_PARSEDSEQ = 6;

// Makes SIGTYPE_DECODED signals parsed signals (call once at start-up).
void RegisterParsedSignalKind();

// A signal whose values are the fields and frames a protocol decoder finds in the capture.
// It names its decoder by TypeName, keeps the decoder's option values as option records
// and derives its channel groups and channel mask from the channel options among them.
class TParsedSignal : public TSignal
{
public:
    TParsedSignal(const QString &DecoderName, bool HasPlots);
    ~TParsedSignal() override;

    void SetEnabled(bool Flag) override;
    void SaveToCfg(Tcfg &Cfg, const QString &Prefix) override;
    void LoadFromCfg(const Tcfg &Cfg, const QString &Prefix, int64_t ChannelMask) override;
    bool EditProperties(QWidget *Owner, bool &Changed, int32_t X, int32_t Y) override;
    // Type code 8: the signal manager makes a decoded signal of a saved entry by this code.
    uint8_t GetSigType() override;
    uint8_t IsDecoded() override { return 1; }

    // Channel groups: the channel options among the option records
    int32_t GetBitCount() override;
    void SetStateMode(bool Flag) override;
    int32_t GetChanGroupCount() override;
    void UpdateStateClock() override;
    void StoreChanGroupBitCount(int32_t Group, int32_t Count) override;
    int32_t GetStoredChanGroupBitCount(int32_t Group) override;
    int32_t GetMinBits() override;
    int32_t GetMaxBits() override;
    void GetChanGroupName(int32_t Group, QString &Text) override;
    int32_t FindChanGroup(const QString &Text) override;
    int32_t GetChanGroupBitCount(int32_t Group) override;
    int32_t GetChanGroupMaxBits(int32_t Group) override;
    int32_t GetChanGroupMinBits(int32_t Group) override;
    int64_t GetChanGroupMask(int32_t Group) override;
    bool IsChanGroupBus(int32_t Group) override;
    void GetChanGroupTypeName(int32_t Group, QString &Text) override;
    bool IsChanGroupInverted(int32_t Group) override;
    bool IsChanGroupIgnored(int32_t Group) override;
    bool IsChanGroupClocked(int32_t Group) override;
    void SetChanGroupFlags(int32_t Group, int32_t Flags) override;

    // Decoder binding
    bool BindDecoder(bool DecodeNow);
    void ReleaseDecoder();
    bool IsBound() const { return Decoder != nullptr; }
    void GetOptionLines(QStringList &List);
    void GetFieldFormatLines(QStringList &List);
    void GetLookupTableLines(QStringList &List);
    void GetParserDescription(QStringList &List);

    // Option records
    void GetOption(int32_t Index, uint8_t &Kind, TValArray &Values, QString &OptionName) const;
    void SetOptionValues(int32_t Index, const TValArray &Values);
    static void GetOptionParams(const QString &Line, TParamArray &Params);
    int32_t OptionCount() const { return int32_t(CfgRecords.size()); }
    void SetOptionCount(int32_t N) { CfgRecords.resize(size_t(std::max(0, N))); }
    const TCfgRecord &Option(int32_t Index) const { return CfgRecords.at(size_t(Index)); }
    void RebuildChannelMask();
    int32_t OptionOfGroup(int32_t Group) const;

    // Persistence
    void ReadOptionRecords(const Tcfg &Cfg, const QString &Prefix);
    void LoadAndUpgrade(Tcfg &Cfg, const QString &Prefix, uint8_t StoredKind, uint8_t LoadedKind,
                        int64_t ChannelMask);
    void UpgradeOptionKinds(Tcfg &Cfg, const QString &Prefix);
    void ConvertLegacyKeys(Tcfg &Cfg, const QString &Prefix, uint8_t StoredKind,
                           int64_t ChannelMask);
    void MarkOptionsCurrent(Tcfg &Cfg, const QString &Prefix);

    // Identity
    uint8_t GetSearchKind() override;
    void GetSearchKindName(QString &Text) override;
    void GetTypeChar(QChar &Ch) override;
    int32_t GetRadixCount() override;

    // Navigation over fields (Level != 0) or frames (Level 0)
    int64_t GetIndexTime(int32_t Index, int32_t Level, bool Clamp) override;
    int32_t GetIndexAtTime(int32_t Level, bool Clamp, int64_t Time) override;
    int32_t GetIndexCount(int32_t Level) override;
    void StepBack(int32_t &Index, int32_t Count, int32_t Level) override;
    void StepForward(int32_t &Index, int32_t Count, int32_t Level) override;
    int64_t GetFirstEdgeTime() override;
    int64_t FindEdge(int32_t Direction, int64_t Time) override;
    int64_t JumpEdge(int32_t Direction, int64_t Time) override;
    // Kind != 0 counts fields, 0 frames.
    void SkipEdges(int32_t Kind, int32_t Count, int64_t &EndTime, int64_t &Time) override;
    // "Any", then every text of the lookup table in index order.
    void GetLookupTableItems(int32_t Table, QStringList &List) const;
    // The sum of the record's data slices; false when it has none.
    bool GetFieldNumericValue(const TParsedRecord &Record, int64_t &Value) const;
    // The first record from Record up to Last whose slices 0..High all hold Ops[i] against
    // Values[i] (format Format, or any when below 0). Ops: 0 any, 1 >, 2 <, 3 >=, 4 <=, 5 =,
    // 6 <>, 1000 + t lookup table t with Values[i] - 1 its entry (0 any entry).
    bool FindFieldMatch(int32_t &Record, int32_t Last, std::span<const int64_t> Values,
                        int32_t High, std::span<const int32_t> Ops, int32_t Format);
    bool FindFieldMatch(int32_t &Record, int32_t Last, std::span<const int32_t> Values,
                        int32_t High, std::span<const int32_t> Ops, int32_t Format);
    // The same test from Record back to First: the last such record at or before Record.
    bool FindFieldMatchBack(int32_t &Record, int32_t First, std::span<const int64_t> Values,
                            int32_t High, std::span<const int32_t> Ops, int32_t Format);
    // The records of a frame; -1 and -1 for an invalid frame number.
    void GetFrameRecords(int32_t Frame, int32_t &First, bool IncludeEnd, int32_t &Last) const;
    // Items around a time at one level (sigtypeparse_around.cpp).
    void GetIndexesAround(int32_t Shift, int32_t CentreRow, std::vector<int32_t> &Indexes,
                          std::vector<int64_t> &Times, int32_t Count, int32_t Level,
                          int64_t Centre) override;
    // The data records from First to Last (both included); First moves to the first of
    // them. 0 for a range outside the records.
    int32_t CountFieldsInRange(int32_t &First, int32_t Last) const;

    // Value texts; Column != 0 asks for prefixed values
    void GetDecodedTextAt(int32_t Radix, int32_t Column, QString &Text, int64_t Time) override;
    void FormatFieldValue(const TParsedRecord &Record, int32_t Format, QString &Text,
                          bool Prefixed) const;
    void GetFieldInfo(const TParsedRecord &Record, bool Prefixed, TFieldInfoRecord &Info) const;

    // Plots: record r of the plot map is stored record r
    void GetPlotValue(int32_t Index, int32_t Slice, bool Raw, int64_t &Value, int64_t &Time,
                      int32_t Series) override;
    void BuildPlotMap() override;
    void GetPlotFields(QStringList &Names, std::vector<std::vector<int32_t>> &Slices) override;

    // Export: one row per field (ExFieldMode) or per frame
    void ExportData(int32_t Zoom, bool Exporting, int64_t From, int64_t Stop, int64_t Limit,
                    bool &Abort) override;
    void ExportExample(bool &Abort, int32_t Zoom, int64_t LineCount, int64_t To,
                       int64_t From) override;
    int32_t ExParsedRadix = 0; // 0 hex, 1 decimal, 2 binary, 3 octal, 4 ASCII
    bool ExFieldMode = true;
    bool ExFieldNames = false;

    // Measurements
    bool ComputeTransitionCount(int32_t Record, int64_t From, int64_t To) override;
    void FormatParsedMeasure(int32_t A, int32_t B, int64_t Start, int64_t End, int64_t Span,
                             uint8_t Id, int64_t Mask, int32_t Record, bool &Done, QString &Text,
                             int64_t &MarkTime) override;
    int32_t QuickMeasureAt(int64_t &T1, QString &Text, int64_t &T3, int64_t &T2, int64_t Range,
                           int64_t Time) override;
    int32_t GetQuickMeasureCount() override;
    void GetQuickMeasureText(int32_t Record, int32_t ItemId, QString &Text, int64_t From,
                             int64_t To) override;
    int32_t GetQuickMeasureId(int32_t Index) override;
    std::array<TParsedMeasure, 5> ParsedMeasures;

    // Painting
    void DrawTypeIcon(QPainter &Canvas, const QRect &Rect) override;
    void DrawWave(const QRect &Row, QPainter &Canvas, const TWaveDrawParams &Params) override;

    // Decode run: rebuilds the record store from the current capture. True also when the run
    // stopped for lack of memory or at the preview limit.
    virtual bool Decode();
    void ProcessCapture() override;
    void ClearData() override;
    // Enters one decoder or plug-in output record; false ends the run.
    bool StoreRecord(const TParsedRecord &Record);

    QWidget *PropertyEditor = nullptr;
    int64_t PreParserMask = 0;
    int64_t PluginMask = 0;
    // The decoded records (with their search start steps)
    TParsedStore Store;
    std::unique_ptr<Tbaseparser> Decoder;
    std::vector<TCfgRecord> CfgRecords;
    std::vector<TCfgRecord> PrevCfgRecords;
    int32_t parsercfghigh = -1;
    QString LoadError;

    static constexpr int32_t NoOption = std::numeric_limits<int32_t>::max();
    static constexpr int32_t MaxStoredOptions = 1000;

protected:
    // The decoder of TypeName; null when none can be made.
    virtual std::unique_ptr<Tbaseparser> CreateDecoder();

private:
    bool HasRecords() const;
    // The statistics of a measurement record over the span clamped to the data; null when
    // nothing can be measured (no data, fewer than 3 records, no such record).
    const TParsedMeasure *MeasureSpan(int32_t Record, int64_t From, int64_t To);
    void ExportItemRow(TExportText &Row, const TExportTimeFormat &Times, int32_t Item,
                       int32_t Level, int64_t LineNo, char Separator);
    // The level edges use: fields without frames, else as SnapToFrames says, SHIFT swapping.
    int32_t EdgeLevel() const;
    void CarryOverOptionValues();
    void ApplyClockMode();
    void SelectPlugin();
    const TCfgRecord *GroupRecord(int32_t Group) const;
    TCfgRecord *GroupRecord(int32_t Group);
    bool BindSteps(bool DecodeNow);
    void StartDecoder(const TLADataBuff &Buffer);
    void SendPluginConfiguration(const TLADataBuff &Buffer);
    bool SendToPlugin(const TParsedRecord &Record);
    void DecodeBuiltIn(const TLADataBuff &Buffer, int32_t Limit, int64_t &LastTime);
    void DecodePlugin(const TLADataBuff &Buffer, int32_t Limit, int64_t &LastTime);
};

// True for the channel option kinds (the channel groups).
bool IsChannelOption(uint8_t Kind);
// Bits set in a channel option's mask words; 0 for the other kinds.
int32_t SelectedCountOf(const TCfgRecord &Record);
int64_t OptionMask(const TCfgRecord &Record);

} // namespace kel
