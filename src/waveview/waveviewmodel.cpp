/*
 * Carries a waveform view's state between the live objects and prefixed configuration keys, and
 * builds the signal rows this state refers to. Saving writes the view options first, then, with a
 * signal list attached, the top-level rows and the whole history ring. Loading reads the options
 * before the rows, since row heights depend on the loaded default height, and the rows before the
 * history. While rows and history load, a guard keeps list events and the history lock switched;
 * finishLoad then runs on the restored switches, shows the stored history position and settles the
 * active marker.
 */
#include "waveview/waveviewmodel.h"

#include "core/cfgclass.h"
#include "core/utils_timescale.h"
#include "signals/marker.h"
#include "signals/sigman.h"
#include "signals/signallist.h"
#include "signals/signaltypes.h"

#include <algorithm>

namespace kel {

namespace {

QString key(const QString &Prefix, const char *Name)
{
    return Prefix + QLatin1String(Name);
}

// Numbered keys have no separator: "WF" with N = 3 gives the prefix followed by "WF3".
QString key(const QString &Prefix, const char *Name, int32_t N)
{
    return Prefix + QLatin1String(Name) + QString::number(N);
}

// Child keys carry both indices: row 2, child 1 and "Exp" give the prefix followed by "S2C1Exp".
QString childKey(const QString &Prefix, int32_t N, int32_t C, const char *Name)
{
    return Prefix + QStringLiteral("S") + QString::number(N) + QStringLiteral("C") +
           QString::number(C) + QLatin1String(Name);
}

// Reads 64 bits and saturates, so a stored 5000000000 becomes 2147483647 instead of wrapping to an
// unrelated number.
int32_t readInt(const Tcfg &Cfg, const QString &Name, int64_t Default)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(Cfg.ReadInt64(Name, Default), INT32_MIN, INT32_MAX));
}

// A loaded time, limited to the view's range so that no later arithmetic can overflow.
int64_t readTime(const Tcfg &Cfg, const QString &Name, int64_t Default)
{
    return ClampTime(Cfg.ReadInt64(Name, Default), ViewTimeLimit);
}

// The result is always a valid index into the 256 history entries: -4 becomes 0 and 300 becomes
// 255. loadHistory relies on this when it indexes with View.
int32_t historyPosition(const Tcfg &Cfg, const QString &Name)
{
    const int32_t v = readInt(Cfg, Name, 0);
    return v < 0 ? 0 : std::min(v, ViewHistorySize - 1);
}

QString radixName(TSignal *S, int32_t Index)
{
    QString name;
    S->GetRadixName(Index, name);
    return name;
}

// Restores the list's event switches and the history lock, also when loading fails.
struct TLoadGuard
{
    // The initialisers save the old switch values before the body overwrites them.
    TLoadGuard(TSignals *S, TViewHistory &H)
        : list(S), history(H), structural(S->TakesStructuralEvents), rowEvents(S->TakesRowEvents),
          lock(H.Lock)
    {
        S->TakesStructuralEvents = false;
        S->TakesRowEvents = false;
        H.Lock = true;
    }
    // Puts back the saved values rather than fixed ones, so switches that were already off before
    // loading stay off. The list and the history must outlive the guard.
    ~TLoadGuard()
    {
        list->TakesStructuralEvents = structural;
        list->TakesRowEvents = rowEvents;
        history.Lock = lock;
    }
    TSignals *list;
    TViewHistory &history;
    bool structural, rowEvents, lock;
};

} // namespace

// Splits the cell in two: with top 0 and Height 40 the glyph part ends at 19 and the menu part
// starts at 20. MeasureRect keeps the full rectangle.
TGridSig::TGridSig(const QRect &Rect, int32_t Height, bool SwapRows, uint8_t Format, int32_t Mode,
                   bool Measure)
    : GlyphRect(Rect), MenuRect(Rect), MeasureRect(Rect), rowheight(Height), swap(SwapRows),
      WFcft(Format), Dmode(Mode), ShowMeasure(Measure), RowBitmap(1024, 40, QImage::Format_RGB32)
{
    GlyphRect.setBottom(Rect.top() + Height / 2 - 1);
    MenuRect.setTop(GlyphRect.bottom() + 1);
}

TWaveViewModel::TWaveViewModel()
{
    Axis.Columns = DefaultWaveColumns(360);
    DefaultRowHeight = std::max(DRowH, MinRowHeight);
}

void TWaveViewModel::Attach(TSigMan *Manager, TSignals *Signals)
{
    FSigMan = Manager;
    FSignals = Signals;
}

// Gives null without a list, and also when the row's data is missing or is not a TGridSig, so
// callers must test the result.
TGridSig *TWaveViewModel::RowData(int32_t Row) const
{
    return FSignals ? dynamic_cast<TGridSig *>(FSignals->GetRowData(Row)) : nullptr;
}

// Only sets the redraw flag of each row that has a TGridSig; nothing is painted here. Without a
// list the loop ends at once.
void TWaveViewModel::InvalidateRowCaches()
{
    for (int32_t r = 0; FSignals && r < FSignals->Count(); ++r) {
        if (TGridSig *g = RowData(r))
            g->redraw = true;
    }
}

void TWaveViewModel::viewChanged()
{
    if (OnViewChanged)
        OnViewChanged();
}

void TWaveViewModel::SetScrollNView(bool On)
{
    // An unchanged value must not reach viewChanged, or setting an option to what it already is
    // would mark the project modified.
    if (On == ScrollNView)
        return;
    ScrollNView = On;
    viewChanged();
}

void TWaveViewModel::SetStaticMeasure(bool On)
{
    if (On == StaticMeasure)
        return;
    StaticMeasure = On;
    viewChanged();
    if (OnRepaint)
        OnRepaint();
}

// A signal has at most one row: an unknown number or a signal already in the list adds nothing.
// This lets AddAllSignals and loadRow call it without checking first.
int32_t TWaveViewModel::AddSignalRow(int32_t Number, bool Swap, int32_t Position, int32_t Height,
                                     int32_t Mode, uint8_t Format, bool Measure)
{
    if (!Attached() || Number < 0)
        return -1;
    TSignal *s = FSigMan->GetSignal(Number);
    if (!s || FSignals->IndexOfSignal(s) >= 0)
        return -1;
    // A mode outside the signal's radix list falls back to the first radix.
    if (Mode < 0 || Mode >= s->GetRadixCount())
        Mode = 0;
    // Format 5 stands for "use the type's default". Types 0 and 9 take format 2 whatever was
    // passed; for other types 5 becomes 0, while for instance 3 stays 3.
    const uint8_t type = s->GetSigType();
    if (type == 0 || type == 9)
        Format = 2;
    else if (Format == 5)
        Format = 0;
    // Ownership of the row data moves into the list with either call below, so data must not be
    // used afterwards.
    auto data = std::make_unique<TGridSig>(QRect(), Height, Swap, Format, Mode, Measure);
    // With four rows, positions -1 and 4 append, while 2 inserts before the third row.
    const int32_t row = Position < 0 || Position >= FSignals->Count()
                            ? FSignals->AddSignalWithData(Number, std::move(data))
                            : FSignals->InsertSignalWithData(Number, std::move(data), Position);
    if (row >= 0)
        LinkSimpleSearch(row);
    return row;
}

void TWaveViewModel::AddAllSignals()
{
    if (!Attached())
        return;
    for (int32_t i = 0; i < FSigMan->SignalCount(); ++i)
        AddSignalRow(i, true, -1, DefaultRowHeight, 0, 5, false);
    // Called once after the loop, so the widget lays out its grid a single time rather than per
    // signal.
    RowsChanged();
}

// ---------------------------------------------------------------------------------------
// Saving

void TWaveViewModel::SaveBaseKeys(Tcfg &Cfg, const QString &Prefix)
{
    Cfg.AddInt64(key(Prefix, "centertime"), Axis.CenterTime);
}

void TWaveViewModel::LoadBaseKeys(const Tcfg &Cfg, const QString &Prefix)
{
    // A missing key keeps the current centre time, because that is passed as the default.
    Axis.CenterTime = readTime(Cfg, key(Prefix, "centertime"), Axis.CenterTime);
}

void TWaveViewModel::SaveToCfg(Tcfg &Cfg, const QString &Prefix)
{
    SaveBaseKeys(Cfg, Prefix);
    Cfg.AddInt64(key(Prefix, "CTpix"), Axis.CenterPixel);
    Cfg.AddInt64(key(Prefix, "CenterTime"), Axis.CenterTime);
    Cfg.AddInt64(key(Prefix, "ZoomIndex"), Axis.ZoomIndex);
    Cfg.AddBool(key(Prefix, "AMnView"), ScrollNView);
    Cfg.AddBool(key(Prefix, "AMstatic"), StaticMeasure);
    Cfg.AddInt64(key(Prefix, "myAMI"), ActiveMarkerIndex);
    Cfg.AddBool(key(Prefix, "showIMM"), InstantMeasure);
    Cfg.AddInt64(key(Prefix, "MCVs"), ColumnValueSource);
    Cfg.AddInt64(key(Prefix, "myDFRH"), DefaultRowHeight);
    // Rows can only be stored as signal numbers, which need the manager, so an unattached model
    // saves its options alone.
    if (!Attached())
        return;
    saveRows(Cfg, Prefix);
    saveHistory(Cfg, Prefix);
}

// Row keys are numbered by n, the count of rows written, not by list position. Rows signal, child,
// child, signal are stored as WF0 and WF1 with wflistcount 2, so loading meets no gaps.
void TWaveViewModel::saveRows(Tcfg &Cfg, const QString &Prefix) const
{
    int32_t n = 0;
    for (int32_t r = 0; r < FSignals->Count(); ++r) {
        TSignal *s = FSignals->GetSignal(r);
        const TGridSig *g = RowData(r);
        const int32_t number = FSigMan->IndexOfSignal(s);
        // Child rows are left out because expanding their parent creates them again; their
        // settings travel in the parent's ChildSettings.
        if (!s || s->IsChildRow || number < 0 || !g)
            continue;
        Cfg.AddInt64(key(Prefix, "WF", n), number);
        Cfg.AddBool(key(Prefix, "exp", n), g->exp);
        Cfg.AddBool(key(Prefix, "swap", n), g->swap);
        Cfg.AddInt64(key(Prefix, "WFcft", n), g->WFcft);
        // The -1 makes loadRow choose the radix by the name in DmodeStr; a positive number there
        // would override the name.
        Cfg.AddInt64(key(Prefix, "Dmode", n), -1);
        Cfg.AddStr(key(Prefix, "DmodeStr", n), radixName(s, g->Dmode));
        Cfg.AddInt64(key(Prefix, "Plotndx", n), g->Plotndx);
        // Left out when equal to the default, which loadRow assumes for a missing key.
        if (g->rowheight != DefaultRowHeight)
            Cfg.AddInt64(key(Prefix, "rowheight", n), g->rowheight);
        Cfg.AddBool(key(Prefix, "ShowMeasure", n), g->ShowMeasure);
        if (s->Expandable) {
            Cfg.AddInt64(key(Prefix, "cdatcount", n), int64_t(g->ChildSettings.size()));
            for (size_t c = 0; c < g->ChildSettings.size(); ++c) {
                const SigExpandArray &e = g->ChildSettings[c];
                const int32_t ci = int32_t(c);
                Cfg.AddStr(childKey(Prefix, n, ci, "Name"), e.Name);
                Cfg.AddBool(childKey(Prefix, n, ci, "Exp"), e.Expanded);
                Cfg.AddBool(childKey(Prefix, n, ci, "swap"), e.Swap);
                Cfg.AddStr(childKey(Prefix, n, ci, "DmodeStr"), e.DmodeStr);
                Cfg.AddInt64(childKey(Prefix, n, ci, "WFcft"), e.WFcft);
            }
        }
        ++n;
    }
    Cfg.AddInt64(key(Prefix, "wflistcount"), n);
}

// Writes all 256 entries, used or not, so the four positions below keep their meaning without
// renumbering.
void TWaveViewModel::saveHistory(Tcfg &Cfg, const QString &Prefix) const
{
    const TViewHistory &h = Axis.History;
    for (int32_t i = 0; i < ViewHistorySize; ++i) {
        Cfg.AddInt64(key(Prefix, "VHzi", i), h.Entries[size_t(i)].ZoomIndex);
        Cfg.AddInt64(key(Prefix, "VHct", i), h.Entries[size_t(i)].CenterTime);
    }
    Cfg.AddInt64(key(Prefix, "VHwrite"), h.Write);
    Cfg.AddInt64(key(Prefix, "VHview"), h.View);
    Cfg.AddInt64(key(Prefix, "VHcount"), h.Count);
    Cfg.AddInt64(key(Prefix, "VHbcount"), h.BackCount);
}

// ---------------------------------------------------------------------------------------
// Loading

void TWaveViewModel::loadViewKeys(const Tcfg &Cfg, const QString &Prefix)
{
    // The centre pixel is not read back: it follows from the grid lines once the axis has been
    // recalculated.
    Axis.CenterPixel = 0;
    Axis.ZoomIndex = std::max(readInt(Cfg, key(Prefix, "ZoomIndex"), 10), 0);
    ActiveMarkerIndex = readInt(Cfg, key(Prefix, "myAMI"), ActiveMarkerIndex);
    InstantMeasure = Cfg.ReadFlag(key(Prefix, "showIMM"), InstantMeasure);
    ColumnValueSource = readInt(Cfg, key(Prefix, "MCVs"), ColumnValueSource);
    // Must be set before rows load, since loadRow uses it as the lowest height. A stored 20 is
    // raised to the minimum, 34 unless changed.
    DefaultRowHeight = std::max(readInt(Cfg, key(Prefix, "myDFRH"), DRowH), MinRowHeight);
    // These two go through the setters, so a loaded value that differs from the current one
    // triggers OnViewChanged, and for the second also OnRepaint.
    SetScrollNView(Cfg.ReadFlag(key(Prefix, "AMnView"), ScrollNView));
    SetStaticMeasure(Cfg.ReadFlag(key(Prefix, "AMstatic"), StaticMeasure));
    Axis.CenterTime = readTime(Cfg, key(Prefix, "centertime"), 0);
}

void TWaveViewModel::loadRow(const Tcfg &Cfg, const QString &Prefix, int32_t N)
{
    const int32_t number = readInt(Cfg, key(Prefix, "WF", N), -1);
    TSignal *s =
        number >= 0 && number < FSigMan->SignalCount() ? FSigMan->GetSignal(number) : nullptr;
    // A number the manager does not know drops this row only; loadRows goes on with the next.
    if (!s)
        return;
    // A positive stored number is turned into its name and wins over DmodeStr; 0 and -1 leave the
    // stored name, or "Default", in force.
    const int32_t dmode = readInt(Cfg, key(Prefix, "Dmode", N), -1);
    QString modeName = Cfg.ReadStr(key(Prefix, "DmodeStr", N), QStringLiteral("Default"));
    if (dmode > 0)
        modeName = radixName(s, dmode);
    const int32_t mode = s->RadixFromName(modeName);
    const bool expanded = Cfg.ReadFlag(key(Prefix, "exp", N), false);
    const uint8_t format = uint8_t(std::clamp(readInt(Cfg, key(Prefix, "WFcft", N), 5), 0, 255));
    const bool swap = Cfg.ReadFlag(key(Prefix, "swap", N), true);
    // Rows never load lower than the default: with a default of 40, a stored 34 becomes 40 and a
    // stored 60 stays.
    const int32_t height =
        std::max(readInt(Cfg, key(Prefix, "rowheight", N), DefaultRowHeight), DefaultRowHeight);
    const bool measure = Cfg.ReadFlag(key(Prefix, "ShowMeasure", N), false);
    AddSignalRow(number, swap, -1, height, mode, format, measure);
    // The row is looked up by signal instead of taken from the call above, so a signal listed
    // twice applies its later plot index and child settings to the row it already has.
    const int32_t row = FSignals->IndexOfSignal(s);
    TGridSig *g = RowData(row);
    if (!g)
        return;
    g->Plotndx = readInt(Cfg, key(Prefix, "Plotndx", N), 0);
    if (s->Expandable) {
        const int32_t stored = readInt(Cfg, key(Prefix, "cdatcount", N), 0);
        const int32_t groups = std::max(s->GetChanGroupCount(), 0);
        // Sized by the signal's present channel groups, not by the stored count, so groups added
        // or removed since saving are handled.
        g->ChildSettings.assign(size_t(groups), SigExpandArray{});
        for (int32_t i = 0; i < groups; ++i) {
            SigExpandArray &e = g->ChildSettings[size_t(i)];
            QString name;
            s->GetChanGroupName(i, name);
            // The leading colon is part of the name that stored children are matched by.
            e.Name = QStringLiteral(":") + name;
            // Every entry starts from the defaults, also when the counts agree: an entry that
            // no stored child matches must not keep empty settings.
            e.Swap = swap;
            e.DmodeStr = QStringLiteral("Default");
            e.Dmode = s->RadixFromName(e.DmodeStr);
            e.WFcft = 5;
            e.RowHeight = DefaultRowHeight;
        }
        // The stored count is capped so a huge value cannot cause endless reading: with 3 groups
        // at most 76 entries are read, and a negative count reads none.
        for (int32_t c = 0; c < std::min(stored, groups * 4 + 64); ++c) {
            // The fallback has no leading colon, so an entry without a name matches no group.
            const QString name =
                Cfg.ReadStr(childKey(Prefix, N, c, "Name"), QStringLiteral("nochildname"));
            // There is no early exit: groups sharing a name all get the settings, and a later
            // stored child of the same name overrides an earlier one.
            for (SigExpandArray &e : g->ChildSettings) {
                if (e.Name != name)
                    continue;
                e.Expanded = Cfg.ReadFlag(childKey(Prefix, N, c, "Exp"), false);
                e.Swap = Cfg.ReadFlag(childKey(Prefix, N, c, "swap"), swap);
                e.DmodeStr =
                    Cfg.ReadStr(childKey(Prefix, N, c, "DmodeStr"), QStringLiteral("Default"));
                e.Dmode = s->RadixFromName(e.DmodeStr);
                e.WFcft =
                    uint8_t(std::clamp(readInt(Cfg, childKey(Prefix, N, c, "WFcft"), 5), 0, 255));
                e.RowHeight = DefaultRowHeight;
            }
        }
    }
    // Expansion comes last because it applies the ChildSettings filled in above to the new child
    // rows.
    if (expanded)
        ExpandSignalRow(row);
}

void TWaveViewModel::loadRows(const Tcfg &Cfg, const QString &Prefix)
{
    FSignals->Clear();
    const int32_t count = readInt(Cfg, key(Prefix, "wflistcount"), 0);
    for (int32_t n = 0; n < count; ++n)
        loadRow(Cfg, Prefix, n);
    // A missing count also reads as 0, so a section without rows shows every signal.
    if (count == 0)
        AddAllSignals();
}

void TWaveViewModel::loadHistory(const Tcfg &Cfg, const QString &Prefix, bool Convert,
                                 int32_t FileScale)
{
    TViewHistory &h = Axis.History;
    for (int32_t i = 0; i < ViewHistorySize; ++i) {
        TViewHistoryEntry &e = h.Entries[size_t(i)];
        e.ZoomIndex = std::max(readInt(Cfg, key(Prefix, "VHzi", i), 10), 0);
        // Read without readTime: the limit must apply after rescaling, as clamping in the file's
        // units first could change the time.
        int64_t t = Cfg.ReadInt64(key(Prefix, "VHct", i), 0);
        if (Convert)
            t = RescaleTimeValue(FileScale, t);
        e.CenterTime = ClampTime(t, ViewTimeLimit);
    }
    h.Write = historyPosition(Cfg, key(Prefix, "VHwrite"));
    h.View = historyPosition(Cfg, key(Prefix, "VHview"));
    h.Count = historyPosition(Cfg, key(Prefix, "VHcount"));
    // One cannot have stepped back further than there are entries: a stored 7 with Count 3 becomes
    // 3.
    h.BackCount = std::min(historyPosition(Cfg, key(Prefix, "VHbcount")), h.Count);
    // A view saved without history keeps its stored zoom and centre.
    if (h.Count == 0)
        h.Entries[size_t(h.View)] = {Axis.ZoomIndex, Axis.CenterTime};
}

// Runs after every load, even when no rows were read. The callers' guard has already ended, so the
// history lock has its earlier value again.
void TWaveViewModel::finishLoad()
{
    RowsChanged();
    Axis.GotoViewHistory(Axis.History.View);
    // An index outside the marker list activates nothing and is kept as it is.
    if (Markers && ActiveMarkerIndex >= 0 && ActiveMarkerIndex < Markers->Count()) {
        const TMarker *m = Markers->GetMarker(ActiveMarkerIndex);
        // A marker the project does not have (a new project keeps the index of the one
        // before) is not placed again by activating it.
        if (ActiveMarkerIndex > 0 && !(m && m->enabled)) {
            // Index 0 is exempt from this test and is activated even if not enabled; a higher
            // index without an enabled marker becomes -1.
            ActiveMarkerIndex = -1;
            return;
        }
        Markers->ActivateMarker(ActiveMarkerIndex, LinkGroup, m && m->shadowactive);
    }
}

void TWaveViewModel::LoadFromCfg(const Tcfg &Cfg, const QString &Prefix)
{
    loadViewKeys(Cfg, Prefix);
    // For the two built-in views only the options are read here; their rows and history come
    // through LoadMainViewFromCfg.
    if (Attached() && !isBuiltIn()) {
        TLoadGuard guard(FSignals, Axis.History);
        loadRows(Cfg, Prefix);
        loadHistory(Cfg, Prefix, false, 0);
        LoadBaseKeys(Cfg, Prefix);
        Axis.SetZoomIndex(Axis.ZoomIndex);
        Axis.RecalcTimeAxis(false);
        // Must follow the recalculation, because CenterGridX returns the first grid line.
        Axis.CenterPixel = Axis.CenterGridX();
    }
    finishLoad();
}

void TWaveViewModel::LoadMainViewFromCfg(const Tcfg &Cfg, bool Convert, int32_t FileTimeScale)
{
    const QString prefix;
    loadViewKeys(Cfg, prefix);
    if (Attached()) {
        if (Convert)
            Axis.CenterTime =
                ClampTime(RescaleTimeValue(FileTimeScale, Axis.CenterTime), ViewTimeLimit);
        Axis.SetZoomIndex(Axis.ZoomIndex);
        TLoadGuard guard(FSignals, Axis.History);
        loadRows(Cfg, prefix);
        // Comes before LoadBaseKeys, which in this class reads the centre time again without
        // rescaling: an empty history is thus seeded with the rescaled centre.
        loadHistory(Cfg, prefix, Convert, FileTimeScale);
        LoadBaseKeys(Cfg, prefix);
        Axis.SetZoomIndex(Axis.ZoomIndex);
        Axis.RecalcTimeAxis(false);
        Axis.CenterPixel = Axis.CenterGridX();
    }
    finishLoad();
}

} // namespace kel
