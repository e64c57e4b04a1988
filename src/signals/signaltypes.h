#pragma once

// Notes on this unit:
//
// signaltypes.h declares TSignal with its virtual operations in slot order and the fields every
// kind shares (public, as the windows, searches, editors and project code read them). Its
// implementation is split by concern: signaltypes.cpp (creation, status, flags, persistence, type
// icon), signaltypes_chan.cpp (channel groups, channel table, value packing),
// signaltypes_values.cpp (values, edges, index navigation, previews, row messages),
// signaltypes_measure.cpp (measurements), signaltypes_plot.cpp (plot series, plot map, point
// queries), signaltypes_plotdraw.cpp (plot drawing and value tags), signaltypes_plotmeasure.cpp
// (plot series measurements), signaltypes_export.cpp (export rows). The kinds (TBoolSig, TBusSig,
// TMergedSig, and TParsedSignal of decoding/sigtypeparse.h) override only what they change.
//
// The operations every kind must replace (JumpEdge, DrawWave) raise EAbstractError in the base, so
// the base class stays constructible for tests and for rows.
//
// TWaveDrawParams carries what the waveform view hands a row drawing; the view may add fields.
//
// sighooks.h: SignalHooks holds the upper services a signal opens (property editor, export
// dialog); the shell fills them, tests fake them.
//
// Loading a signal never fails on a damaged value: a Boolean key that is not an integer takes its
// default. A loaded "lccount" is kept to 0..64 (a signal has at most one group per channel), so a
// damaged count cannot make the group loops of loading and validation run billions of times.
//
// Values, edges and index navigation (signaltypes_values.cpp) read the capture store's queries;
// the SHIFT key is read through platform/keyboard.h (ShiftKeyDown, the key state at the moment of
// the call; SetKeyboardModifierSource lets tests hold keys down). GetIndexesAround treats a centre
// row outside the rows like a disabled signal (every row empty).
//
// Export rows (exportrows.h): one row engine serves the signal export and the merged export; the
// kinds differ only in their value columns (TExportColumns) and options (TExportLayout). Rows are
// formatted as UTF-8 bytes straight into one reusable buffer (numbers by std::to_chars, radix
// digits from byte tables), the value texts once per state; the changes are found a block of
// entries at a time. Exported rows go in blocks of about 128 KB to the signal's ExportSink (the
// dialog), else one by one to OnExportRow with the row in ExportRow. The line-number column of
// step mode is sized from the steps plus the transitions up to the end, so every row's numbers
// fit their columns. A zoom below 1 is taken as 1. Time texts with TimeScale 2 are formed in
// integer arithmetic (exact halves). Delta times saturate at the ends of the 64-bit range (a
// reversed project range).
// bench/bench_export.cpp measures rows per second over ten million transitions.
//
// Display index (sigtypebool.h: BuildDisplayIndex, shared by Boolean and bus signals;
// sigtypebool_index.cpp): the index is cleared before every build, so a signal that is not ready,
// or a machine short of memory, never keeps the previous capture's index. The memory budget is the
// smaller of free physical memory and free address space less the 75 MiB reserve (the address
// space alone never limits on 64-bit), read through the injectable memory status; a machine that
// reports no status sets no limit. The final entry is not entered twice when the last transition
// lies on the last capture entry. Progress is reported from the second block of 2,097,152 entries
// on, so small captures open no status window.
//
// Row drawing (displaywalk.h): TRowScale holds the time-to-x rule, TDisplayWalk walks the index (a
// dense stretch is skipped by galloping search to its last entry within two pixels and the row's
// end, so the walk meets every change from the entry before it exactly as an entry-by-entry walk
// does; hidden transitions stepped only for entries that stand apart), so a row costs time in
// proportion to its width at any density. A dense block starts at the x of the transition before
// it (a skip may land far beyond). Rows draw on the QPainter through TCanvas (exclusive right and
// bottom), and so do the type icons (their line ends are not drawn, as TCanvas::LineTo). Time
// distances in the walk are taken in 128 bits: a capture may span the whole 64-bit range.
//
// sigtypemerged.h: TMergedSig (type 10, registered in sigfactory.cpp) implements TMergedRows for
// its list. Its rows are stamped like the signal export's (the time at which a value starts).
// Without a capture its export writes the single row "!- No Capture Data -!" and aborts, like a
// signal that is not ready; hex columns use the merged signal's hex width.
//
// bench/bench_display_index.cpp: index build and one 1000-pixel row of a Boolean and a bus signal
// over 10 and 100 million transitions (full zoom-out and 10 ticks per pixel).
//
// Bus rows (sigtypebus_draw.cpp): the value text's radix is TWaveDrawParams::Radix. A dense block
// is hatched from the last crossing before it; the box after it starts at its end. The plot series
// of a plot-shown bus's quick measurement is the anchor series the view sets (QuickAnchorSeries):
// the declared QuickMeasureAt carries no series argument.
//
// Measurements (signaltypes_measure.cpp, measureitems.h): measureitems.h holds the ids 0-41
// (MM_*), their names and source-kind sets, the list the shell's measurement item table is filled
// from. Each signal has five TSignalMeasureData records (Measures; the type is the capture
// store's) and one level and one cycle record per plot series (PlotLevels, PlotCycles,
// plotstats.h). Every computation caches its result for the span clamped to the capture; another
// span clears the record's resume flag, and an interrupted store scan resumes through the record's
// loop state. TSignal::ProcessCapture clears all records and plot statistics, since a cached
// result belongs to the capture it was measured on. An id a kind does not handle reads "?" even
// when the span holds no transition. A span wider than the 64-bit range saturates.
//
// The transition count is the exact number of the signal's changes among the capture entries after
// the one at the span's start up to the one at its end, summed over the display index: each entry
// but the final stands for its hidden transitions plus itself; the final entry stands for the open
// group's transitions, or is a lone last transition (run count 0), or repeats the entry before.
// Only the stretches before the first and after the last index entry of the span are scanned.
// bench/bench_measure.cpp compares it with counting entry by entry over ten million entries.
//
// Plots (signaltypes_plot*.cpp, plotpoints.h): for a plain signal record r of the plot map is
// capture entry r (every entry is fed, record kind 0). A plain signal compiles only the first
// series' sequence and all four series show its points (PlotMapSeries); a decoded signal has one
// sequence per series. Point lookups go through the virtual GetIndexAtTime (field level, clamped: a
// decoded signal's map records are its stored records) and GetPlotValue, so the decoded signal's
// records serve the same drawing, texts and measurements. A series whose first point lies after the
// start of the visible range is drawn from that point. Plot durations and periods are shown in
// nanoseconds (divided by TimeScale) like every other duration. The level analysis weighs each
// sample by the time its value holds inside the span, and compares top and base candidates by the
// exact product of distance and weight; a span without a cycle is cached like any other result. The
// value tag colours are PlotTagColor and PlotTagFontColor. No plot measurement, cached or not, is
// shown while a capture is processed. A series without points draws nothing (no base line, no
// marker). Offset sign conversion saturates at the 64-bit range, and a stored gain that is no
// number draws values on the zero line.
//
// Markers (marker.h, persistence in marker_persist.cpp): the window manager is reached through
// MarkerWindowHooks (all windows; the waveform views), filled by the shell. The link groups'
// active marker index is written with TLinkMan::SetActiveMarkerIndex, which tells no member (the
// markers send WM_KM_ACTIVEMARKER themselves). A loaded "active" outside -1..6, and a negative
// index given to ActivateMarker, mean no active marker; saved signal numbers outside the manager's
// signals attach nothing. A marker on a child row keeps it across other signals' changes while
// some list still shows that row (the freed-row callback detaches it when the row goes). Joining a
// disabled active marker in NotifyMarkersChanged sends its marker-changed message and one refresh,
// not two. ActivateMarker re-attaches a marker on a signal without scrolling the views. Marker
// times and distances saturate at the ends of the 64-bit range, so extreme project values cannot
// overflow. The markers leave their manager's list with SetSigMan(nullptr); the destructor does
// not touch the manager (the shell frees the manager first).
//
// plot.h: TplotMap, the plot sequence compiler and player. Each sequence keeps its own repeat
// counters; a sequence needing more than 256 codes (its 8-bit indexes) and a repeat count of 0 are
// refused with a message, and a count directly after a count is not accepted.

#include "core/signalmeasure.h"
#include "core/tcolor.h"
#include "platform/exception.h"
#include "signals/fieldformat.h"
#include "signals/plot.h"
#include "signals/plotseries.h"
#include "signals/plotstats.h"
#include "signals/sighooks.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <vector>

class QPainter;
class QImage;
class QWidget;

namespace kel {

class Tcfg;
class TLAData;
class TLADataBuff;
class TExportSink;

// Row callbacks between a signal and the export dialog: time in and out, abort in and out.
using TSigCDatOut = std::function<void(int64_t &Time, bool &Abort)>;
using TSigCDatShow = std::function<void(int64_t &Time, bool &Abort)>;

// Status codes of a signal, in the order UpdateStatus tests them.
enum : int32_t
{
    SIGSTAT_READY = 0,
    SIGSTAT_NOCAPTURE = 1,
    SIGSTAT_DATAINVALID = 2,
    SIGSTAT_SIGNALERROR = 3,
    SIGSTAT_PARSEERROR = 4,
    SIGSTAT_PARSERCFGERROR = 5,
    SIGSTAT_DISABLED = 6,
    SIGSTAT_IGNORED = 7,
    SIGSTAT_DEFINITIONERROR = 8,
};

// Raised when an operation that every kind must replace is called on the base class.
class EAbstractError : public Exception
{
public:
    using Exception::Exception;
};

// One entry of a signal's channel table: how the channels of one channel group are used.
struct TChanTableEntry
{
    bool ignored = false;
    bool inverted = false;
    bool isClockGroup = false;
    bool clocked = false;
    int16_t mode = -1; // channel mode word the capture must have used, -1 = any
};

// What the waveform view hands a signal when it draws a row: the visible time range and
// where it lies in the row.
struct TWaveDrawParams
{
    int32_t XOffset = 0;        // x of the range start inside the row
    int64_t TimeSpan = 0;       // time of the visible range
    int64_t StartTime = 0;      // time at the left edge of the range
    int32_t SelectedSeries = 0; // selected plot series
    int32_t Radix = 0;          // Tcformattype of the value texts in bus rows
};

// Base class of every signal and of the rows that windows show: a name plus a channel
// mask over the capture store, with one virtual interface for values, edges, status,
// measurements, drawing, export and persistence. The virtual operations are declared in
// their slot order.
class TSignal
{
public:
    TSignal(const QString &TypeName, bool HasPlots);
    virtual ~TSignal();
    TSignal(const TSignal &) = delete;
    TSignal &operator=(const TSignal &) = delete;

    // Measurements
    virtual bool ComputeValueStats(int32_t Record, int64_t From, int64_t To);
    virtual bool ComputeTransitionCount(int32_t Record, int64_t From, int64_t To);
    virtual bool ComputeDurationStats(int32_t Record, int64_t From, int64_t To);
    virtual bool ComputeCycleMinMax(int32_t Record, int64_t From, int64_t To);
    // Flags
    virtual void SetParserCfgError(bool Flag);
    virtual void SetParseError(bool Flag);
    virtual void SetSignalError(bool Flag);
    virtual void SetIgnored(bool Flag);
    virtual void SetEnabled(bool Flag);
    virtual void SetDataValid(bool Flag);
    virtual void SetMeasureCount(int32_t N);
    virtual void SetHasMeasure(bool Flag);
    virtual void SampleToText(int32_t Radix, QString &Text, int64_t Sample);
    virtual void GetPlotValue(int32_t Index, int32_t Slice, bool Raw, int64_t &Value, int64_t &Time,
                              int32_t Series);
    // Persistence (the virtual constructor is the class constructor plus the factory of
    // the signal manager)
    virtual void SaveToCfg(Tcfg &Cfg, const QString &Prefix);
    virtual void LoadFromCfg(const Tcfg &Cfg, const QString &Prefix, int64_t ChannelMask);
    virtual void ClearData();
    // Edges and processing
    virtual int64_t GetFirstEdgeTime();
    virtual void SkipEdges(int32_t Kind, int32_t Count, int64_t &EndTime, int64_t &Time);
    virtual void GetPreviewRange(int64_t &First, int64_t &PreviewEnd, bool &ProcessNow,
                                 int32_t &LastIndex);
    virtual void ProcessCapture();
    virtual bool EditProperties(QWidget *Owner, bool &Changed, int32_t X, int32_t Y);
    virtual int64_t FindEdge(int32_t Direction, int64_t Time);
    virtual int64_t JumpEdge(int32_t Direction, int64_t Time);
    virtual bool FindPattern(int32_t Direction, int64_t &FoundTime, int64_t &Duration,
                             int32_t &Index, int64_t From);
    // The masked state FindPattern looks for (Value within Care); false when there is no
    // capture to search.
    virtual bool PatternMasks(int64_t &Care, int64_t &Value) const;
    virtual bool Reserved26();
    virtual bool Reserved27();
    virtual bool Reserved28();
    // Radixes
    virtual int32_t GetRadixCount();
    virtual void GetRadixName(int32_t Index, QString &Text);
    virtual int32_t RadixFromName(const QString &Text);
    // Drawing
    virtual void DrawTypeIcon(QPainter &Canvas, const QRect &Rect);
    virtual void DrawWave(const QRect &Row, QPainter &Canvas, const TWaveDrawParams &Params);
    virtual bool GetValuesAround(int32_t Shift, int32_t Count, std::vector<int64_t> &Values,
                                 std::vector<int64_t> &Times, int64_t Centre, int64_t Step);
    virtual bool GetValueTextsAround(int32_t Shift, int32_t Count, QStringList &Lines,
                                     std::vector<int64_t> &Times, int64_t Centre);
    virtual bool Reserved36();
    // Export
    virtual void ExportData(int32_t Zoom, bool Exporting, int64_t From, int64_t Stop, int64_t Limit,
                            bool &Abort);
    virtual void OpenExport();
    virtual void ShowExportDialog(QString &Path, const QString &ExportName);
    virtual void ExportExample(bool &Abort, int32_t Zoom, int64_t LineCount, int64_t To,
                               int64_t From);
    // Values
    virtual void GetValueTextAt(QString &Text, int64_t Time);
    virtual int64_t GetValueAt(int64_t Time);
    // Channel groups
    virtual int32_t GetBitCount();
    virtual int16_t GetChanGroupMode(int32_t Group);
    virtual bool UsesChannelMode(int16_t Mode);
    virtual void SetStateMode(bool Flag);
    virtual int32_t GetChanGroupCount();
    virtual void MergeChannelModes(std::span<uint16_t> Modes);
    virtual void UpdateStateClock();
    virtual void StoreChanGroupBitCount(int32_t Group, int32_t Count);
    virtual int32_t GetStoredChanGroupBitCount(int32_t Group);
    virtual int32_t GetMinBits();
    virtual int32_t GetMaxBits();
    virtual void RebuildChannelTable();
    virtual void GetChanGroupName(int32_t Group, QString &Text);
    virtual int32_t FindChanGroup(const QString &Text);
    virtual void GetFullName(QString &Text);
    virtual int32_t GetChanGroupBitCount(int32_t Group);
    virtual int32_t GetChanGroupMaxBits(int32_t Group);
    virtual int32_t GetChanGroupMinBits(int32_t Group);
    virtual int64_t GetChanGroupMask(int32_t Group);
    virtual void SetChanGroupMask(int32_t Group, int64_t Mask);
    virtual void AssignChanGroupMasks();
    virtual bool IsChanGroupBus(int32_t Group);
    virtual void GetChanGroupTypeName(int32_t Group, QString &Text);
    virtual bool IsChanGroupInverted(int32_t Group);
    virtual bool IsChanGroupIgnored(int32_t Group);
    virtual bool IsChanGroupClocked(int32_t Group);
    virtual void SetChanGroupFlags(int32_t Group, int32_t Flags);
    // Type
    virtual uint8_t GetSigType();
    virtual void GetSigTypeName(QString &Text);
    virtual uint8_t GetSearchKind();
    virtual void GetSearchKindName(QString &Text);
    virtual uint8_t IsDecoded();
    virtual int32_t Reserved75();
    virtual void UpdateStatus();
    virtual void GetTypeChar(QChar &Ch);
    // Measurement texts
    virtual void FormatBoolMeasure(int32_t A, int32_t B, int64_t Start, int64_t End, int64_t Span,
                                   uint8_t Id, int64_t Mask, int32_t Record, bool &Done,
                                   QString &Text, int64_t &MarkTime);
    virtual void FormatBusMeasure(int32_t A, int32_t B, int64_t Start, int64_t End, int64_t Span,
                                  uint8_t Id, int64_t Mask, int32_t Record, bool &Done,
                                  QString &Text, int64_t &MarkTime);
    virtual void FormatParsedMeasure(int32_t A, int32_t B, int64_t Start, int64_t End, int64_t Span,
                                     uint8_t Id, int64_t Mask, int32_t Record, bool &Done,
                                     QString &Text, int64_t &MarkTime);
    virtual void FormatPlotMeasure(int32_t A, int32_t B, int32_t Record, int32_t Series, uint8_t Id,
                                   int64_t Start, int64_t End, int64_t Span, QString &Text,
                                   bool &Done);
    virtual int32_t QuickMeasureAt(int64_t &T1, QString &Text, int64_t &T3, int64_t &T2,
                                   int64_t Range, int64_t Time);
    virtual int32_t GetQuickMeasureCount();
    virtual void GetQuickMeasureText(int32_t Record, int32_t ItemId, QString &Text, int64_t From,
                                     int64_t To);
    virtual int32_t GetQuickMeasureId(int32_t Index);
    // Index navigation
    virtual int32_t GetIndexCount(int32_t Level);
    virtual void StepBack(int32_t &Index, int32_t Count, int32_t Level);
    virtual void StepForward(int32_t &Index, int32_t Count, int32_t Level);
    virtual void GetIndexesAround(int32_t Shift, int32_t CentreRow, std::vector<int32_t> &Indexes,
                                  std::vector<int64_t> &Times, int32_t Count, int32_t Level,
                                  int64_t Centre);
    virtual void GetDecodedTextAt(int32_t Radix, int32_t Column, QString &Text, int64_t Time);
    virtual void GetPlotValueTextAt(int32_t Radix, int32_t Series, QString &Text, bool Raw,
                                    int64_t Time);
    virtual int64_t GetIndexTime(int32_t Index, int32_t Level, bool Clamp);
    virtual int32_t GetIndexAtTime(int32_t Level, bool Clamp, int64_t Time);
    // Plots
    virtual void BuildPlotMap();
    virtual void GetPlotFields(QStringList &Names, std::vector<std::vector<int32_t>> &Slices);
    virtual int32_t FindIndexEntry(int64_t Time);

    // Non-virtual operations
    void SetBitMask(int64_t Mask);
    void ValidateDefinition();
    void SendRefreshMsg();
    int64_t GetValueMask() const;
    int64_t SampleToValue(int64_t Sample) const;
    int64_t ValueToSample(int64_t Value) const;
    void CheckCaptureChannels();
    void SetPattern(int64_t Care, int64_t Value);
    void SetHexWidth(int32_t Channels);

    // Values, drawing helpers and preview
    bool ExtendPreviewRange(bool Reprocess, int64_t Time);
    void FormatValueAtTime(int32_t Radix, bool Prefixed, QString &Text, int64_t Time);
    void DrawNoDataMessage(const QRect &Rect, QPainter &Canvas);
    void DrawRowMessage(const QRect &Rect, QPainter &Canvas, const QString &Text);
    void DrawPreview(QImage &Bitmap, const TWaveDrawParams &Params, const QRect &Rect);
    // Measurements
    void ComputeMeasurement(int32_t A, int32_t B, int64_t T1, int64_t T2, int64_t Mask,
                            uint8_t Source, uint8_t Id, int32_t Record, bool &Done, QString &Text,
                            int64_t &MarkTime);
    void ClearMeasurements(int32_t Record, bool All);
    bool ClearStatistics(int32_t Series);
    // Plots
    int64_t FindPlotPointTime(int32_t Mode, int32_t Series, int64_t Time);
    void ApplyPlotSignFormat(int64_t &Value, int32_t Width, int32_t Series) const;
    bool PlotValueTextAtTime(int32_t Series, int32_t Radix, QString &Text, int64_t Time);
    void DrawPlotValueTag(const QRect &Row, QPainter &Canvas, bool Draw, int32_t Series,
                          int32_t Radix, int32_t XOffset, int64_t Time, int64_t TimeSpan,
                          int64_t StartTime);
    void DrawPlots(const QRect &Row, QPainter &Canvas, const TWaveDrawParams &Params);
    const std::vector<TChanTableEntry> &ChannelTable() const { return ChanTable; }

    // A capture is present: the store exists, has a buffer and that buffer is valid.
    bool CapturePresent() const;
    // The current capture buffer, or nullptr.
    TLADataBuff *Buffer() const;

    void SetPlotSeries(int32_t Series, const TPlotSeriesRec &Rec);
    void GetPlotSeries(int32_t Series, TPlotSeriesRec &Rec) const;
    bool HasPlots() const { return FHasPlots; }
    TplotMap *PlotMap() const { return FPlotMap.get(); }

    int32_t StatusCode() const { return FStatusCode; }
    const QString &StatusText() const { return FStatusText; }

    // Export callbacks set by the export dialog
    TSigCDatOut OnExportRow;
    TSigCDatShow OnShowExample;
    // While set, exported rows go to it as bytes in blocks instead of one by one to
    // OnExportRow (the size pass, the example and messages still use the callbacks).
    TExportSink *ExportSink = nullptr;

    // Match pattern of the pattern search, in sample-word bit positions
    int64_t PatternValue = 0;
    int64_t PatternCare = 0;

    bool ExampleMode = false;

    // Export range selection and options
    int32_t ExFromNdx = 1;
    int32_t ExToNdx = 2;
    int32_t CBFromUNdx = 3;
    int32_t CBToUNdx = 3;
    int64_t CustExFrom = 0;
    int64_t CustExTo = 0;
    bool ExDeltaTime = false;
    bool ExLineNumbers = false;
    int32_t ExSeparator = 0; // 0 comma, 1 equal sign, 2 tab
    bool ExTimeStamp = false;
    bool ExCompressionOff = false;
    QString ExPath;

    QString TypeName;

    // State flags (change them through the setters, which update the status)
    bool Enabled = false;
    bool ParserCfgError = false;
    bool ParseError = false;
    bool SignalError = false;
    bool Ignored = false;
    bool DataValid = false;
    bool ShowAsPlot = false;

    int32_t MeasureCount = 0;
    bool HasMeasure = false;

    // Display index search data (kinds that build a display index fill it)
    int32_t IndexSearchStep = 0;
    int64_t IndexFirstTime = 0;
    int64_t IndexLastTime = 0;

    TSignal *parentSignal = nullptr;

    std::array<TPlotSeriesRec, 4> PlotSeries;

    // Decoder display formats (filled by decoded signals)
    std::vector<TFieldInfoRecord> FieldFormats;
    std::vector<TSliceFormats> SliceFormats;
    TLookupTables LookupTables;

    // Display index: capture entry of each index entry and the transitions it hides
    std::vector<int32_t> DisplayIndex;
    std::vector<uint8_t> DisplayRuns;

    int64_t BitMask = 0;
    int64_t MaskHighBit = 0;
    int64_t MaskLowBit = 0;

    bool StoredEnabled = true;
    bool DecodedText = false;
    bool PreviewDecoding = false;
    bool StateMode = false;
    uint8_t CurrentRadix = 0;

    QString Name;
    int32_t HexWidth = 0;
    TColor Color = 0;
    TColor BgColor = 0;
    TColor DefaultColor = 0;
    TColor DefaultBgColor = 0;
    bool Inverted = false;
    bool CanDraw = false;
    bool IsChildRow = false;

    // State clock
    int32_t ClockGroup = -1;
    uint8_t ClockEdgeKind = 0;
    uint16_t ClockChannel = 0; // channel number + 1
    int16_t InheritedMode = -1;

    int32_t ParserCfgFwv = 0;
    int32_t ParserFwv = 0;
    bool Expandable = false;

    TLAData *LAData = nullptr; // the capture store, not owned

    QString ExportRow; // the current export row

    int32_t SavedGroupCount = 0;
    bool GroupBitCountsStored = false;
    uint8_t ExportFormat = 2; // 0 hex, 1 decimal, 2 binary

    // Plot statistics, one pair per plot series, and the measurement records 0..4
    std::array<TPlotLevelStats, 4> PlotLevels;
    std::array<TPlotCycleStats, 4> PlotCycles;
    std::array<TSignalMeasureData, 5> Measures;

    // Instant measurement of the waveform view pinned to this signal, and the time it shows
    bool InstantPinned = false;
    int64_t InstantPinTime = 0;

    // Quick-measure anchor
    int64_t QuickAnchorTime = 0;
    int32_t QuickAnchorSeries = 0;
    bool QuickAnchorSet = false;
    // Start and end of the last quick measurement (the dynamic measurements' quick span)
    int64_t QuickMeasureStart = 0;
    int64_t QuickMeasureEnd = 0;

    // Marked span (none: from = maximum, to = minimum)
    int64_t MarkFrom = std::numeric_limits<int64_t>::max();
    int64_t MarkTo = std::numeric_limits<int64_t>::min();

    // Processing limits
    int32_t ProcessingLimit = 0;
    int32_t PreviewProcessedTo = -1;
    int32_t PreviewLimit = 0;
    bool ProcessingNow = false;
    // The display index is being built (progress pumps events meanwhile): views leave the
    // signal's row undrawn until it is done.
    bool IndexBuilding = false;

protected:
    std::vector<TChanTableEntry> ChanTable;

private:
    bool FHasPlots;
    std::unique_ptr<TplotMap> FPlotMap;
    int32_t FStatusCode = SIGSTAT_DEFINITIONERROR;
    QString FStatusText;
};

// Text of a status code; each begins with one blank.
QString SignalStatusText(int32_t Code);

// Default export path of a new signal, in folder-macro form.
extern const QString DefaultSignalExportPath;

} // namespace kel
