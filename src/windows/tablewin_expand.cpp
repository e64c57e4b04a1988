// Table window: expansion of columns into channel columns, the remembered child settings and
// the window's project keys.
#include "windows/tablewin.h"

#include "core/cfgclass.h"
#include "core/channelmodes.h"
#include "core/foldermacros.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"
#include "windows/linegrid.h"

#include <QToolButton>
#include <algorithm>

namespace kel {

namespace {

// A damaged child-state count cannot make the loader loop for long: a signal has at most
// one group per channel.
constexpr int64_t kMaxChildStates = 64;

// Maps a width from the project file to the range the columns use. Negative values become -1,
// which means no stored width, and large ones are capped at MaxGridExtent before the narrowing
// cast, so a 64-bit number cannot wrap: -7 gives -1, 120 stays 120.
int32_t storedWidth(int64_t Width)
{
    return Width < 0 ? -1 : int32_t(std::min<int64_t>(Width, MaxGridExtent));
}

// Clamps before the cast because a plain conversion to uint8_t would wrap: 300 becomes 255 here
// instead of 44, and -1 becomes 0 instead of 255.
uint8_t storedRadix(int64_t Radix)
{
    return uint8_t(std::clamp<int64_t>(Radix, 0, 255));
}

} // namespace

// Toggles the column. Collapsing goes through SaveChildStates so that the children's widths,
// radixes and swap flags are remembered for the next ExpandColumn.
void TTableForm1::ExpandSignals1Click(int32_t Row)
{
    TTBLCOLDAT *rec = ColumnData(Row);
    if (!rec)
        return;
    if (rec->expanded)
        SaveChildStates(Row, true);
    else
        ExpandColumn(Row);
}

void TTableForm1::SwapExpandOrder1Click(int32_t Row)
{
    SwapExpandOrder(Row);
}

// Builds the colon-separated name path that ExpandRow is given for the children of Row. A top row
// named T gives "T:". For a child row the walk starts at its parent, so a child of a, which itself
// sits under T, gives "T:a:" without the child's own name. An unknown row gives an empty string.
QString TTableForm1::NamePrefix(int32_t Row) const
{
    TSignals *list = SignalList();
    TSignal *s = list ? list->GetSignal(Row) : nullptr;
    if (!s)
        return QString();
    if (list->IsTopRow(Row))
        return s->Name + QLatin1Char(':');
    QString prefix;
    for (TSignal *p = s->parentSignal; p; p = p->parentSignal) {
        // Prepending keeps the outermost name first, because the walk runs from the inside out.
        // The loop ends after the first ancestor that is not a child row, whose name is still
        // included.
        prefix.prepend(p->Name + QLatin1Char(':'));
        if (!p->IsChildRow)
            break;
    }
    return prefix;
}

// Copies the settings of the direct children into the column's childstates and, with Collapse,
// then removes the child rows. One level is kept: a child remembers whether it was expanded, but
// not the settings of its own children. A row that is not expanded returns before the clear, so
// the states remembered from an earlier collapse survive.
void TTableForm1::SaveChildStates(int32_t Row, bool Collapse)
{
    TSignals *list = SignalList();
    TTBLCOLDAT *rec = ColumnData(Row);
    TSignal *s = list ? list->GetSignal(Row) : nullptr;
    if (!rec || !s || !rec->expanded)
        return;
    rec->childstates.clear();
    int32_t r = Row + 1;
    for (int32_t g = 0; g < s->GetChanGroupCount(); ++g, ++r) {
        if (!list->FindChildRow(s, r))
            break;
        TTableChildState st;
        st.Name = list->GetSignal(r)->Name;
        // Without column data the entry keeps its defaults but is still pushed, so the position in
        // childstates keeps matching the position of the child.
        if (const TTBLCOLDAT *c = ColumnData(r)) {
            st.Expanded = c->expanded;
            st.Swap = c->swap;
            st.Width = c->width;
            st.Radix = c->radix;
        }
        rec->childstates.push_back(st);
    }
    if (Collapse) {
        list->CollapseRow(Row);
        // The collapse changed the list's rows, so the column data is looked up again instead of
        // reusing rec.
        if (TTBLCOLDAT *again = ColumnData(Row))
            again->expanded = false;
    }
}

namespace {

// Gives a child column the remembered state and re-expands it when the state says so.
void applyChildState(TSignals &List, TTBLCOLDAT &Column, int32_t Row, const TTableChildState &St)
{
    Column.swap = St.Swap;
    Column.radix = St.Radix;
    // A width of -1 leaves the width the new column already has, while 0 is a real stored width
    // and is applied.
    if (St.Width >= 0)
        Column.width = std::min(St.Width, MaxGridExtent);
    // The radix lives in two places, the column and the list row, and both have to be set
    // together, as SetRadixClick also does.
    List.SetRowRadix(Row, St.Radix);
    if (St.Expanded)
        Column.expanded =
            List.ExpandRow(Row, St.Swap, true, List.GetSignal(Row)->Name + QLatin1Char(':'));
}

} // namespace

// Creates the child rows of an expandable row and gives them back their remembered settings. Rows
// that are missing or not expandable are left alone, and when ExpandRow reports failure the column
// stays marked as collapsed and no child is touched.
void TTableForm1::ExpandColumn(int32_t Row)
{
    TSignals *list = SignalList();
    TTBLCOLDAT *rec = ColumnData(Row);
    TSignal *s = list ? list->GetSignal(Row) : nullptr;
    if (!rec || !s || !s->Expandable)
        return;
    rec->expanded = list->ExpandRow(Row, rec->swap, true, NamePrefix(Row));
    if (!rec->expanded)
        return;
    const int64_t valid = ChannelModeMask(0, 64);
    size_t k = 0;
    int32_t r = Row + 1;
    for (int32_t g = 0; g < s->GetChanGroupCount(); ++g, ++r) {
        if (!list->FindChildRow(s, r))
            break;
        TSignal *child = list->GetSignal(r);
        // A child is marked valid when its BitMask has no bit outside the mask of valid channels.
        // With valid 0111, a child mask of 0110 passes, while 1100 leaves 1000 and is marked
        // invalid.
        child->SetDataValid((child->BitMask & ~valid) == 0);
        child->SetEnabled(s->Enabled);
        if (k < rec->childstates.size()) {
            // The index moves on even when the name differs, so a state is applied when both
            // position and name agree. Remembered a, b against new children b, a restores nothing.
            // The state is copied because applyChildState may expand the child and so add rows
            // while it is in use.
            const TTableChildState st = rec->childstates[k++];
            TTBLCOLDAT *c = ColumnData(r);
            if (c && child->Name == st.Name)
                applyChildState(*list, *c, r, st);
        }
    }
    UpdateColumns();
}

// Collapses and expands again so that the child rows are rebuilt from the signal's present state.
// The save in the first step is what carries the children's settings over to the new rows.
void TTableForm1::ReExpandColumn(int32_t Row)
{
    TTBLCOLDAT *rec = ColumnData(Row);
    if (!rec || !rec->expanded)
        return;
    SaveChildStates(Row, true);
    ExpandColumn(Row);
}

// Flips the order of the children by collapsing, inverting swap and expanding again. The child
// settings are saved first, since the collapse drops the rows that hold them.
void TTableForm1::SwapExpandOrder(int32_t Row)
{
    TSignals *list = SignalList();
    TTBLCOLDAT *rec = ColumnData(Row);
    TSignal *s = list ? list->GetSignal(Row) : nullptr;
    if (!rec || !s || !rec->expanded)
        return;
    SaveChildStates(Row, true);
    rec = ColumnData(Row);
    rec->swap = !rec->swap;
    // This calls ExpandRow directly instead of ExpandColumn, which would match the remembered
    // states from the front and so miss the names in reversed order.
    rec->expanded = list->ExpandRow(Row, rec->swap, true, NamePrefix(Row));
    // The order was reversed: expandable children take the remembered states from the last.
    const std::vector<TTableChildState> states = rec->childstates;
    // With states a, b, c and three expandable children now listed as c, b, a, the first child
    // takes index 2, the next index 1 and the last index 0, so the names meet again.
    int32_t k = int32_t(states.size()) - 1;
    int32_t r = Row + 1;
    for (int32_t g = 0; g < s->GetChanGroupCount() && k >= 0; ++g, ++r) {
        if (!list->FindChildRow(s, r))
            break;
        TSignal *child = list->GetSignal(r);
        if (!child->Expandable)
            continue;
        const TTableChildState &st = states[size_t(k--)];
        TTBLCOLDAT *c = ColumnData(r);
        if (c && child->Name == st.Name)
            applyChildState(*list, *c, r, st);
    }
    // Rewrites childstates in the new order without collapsing. A later ExpandColumn matches from
    // the front, so the old order would no longer fit.
    SaveChildStates(Row, false);
    UpdateColumns();
}

// Writes the window's settings under Prefix, then one numbered group of keys per top row. Child
// rows get no group of their own; they are stored inside their parent's group as remembered
// states.
void TTableForm1::SaveToCfg(Tcfg &Cfg, const QString &Prefix)
{
    Tkmtoolwin::SaveToCfg(Cfg, Prefix);
    const auto key = [&](const QString &Name) { return Prefix + Name; };
    Cfg.AddInt64(key(QStringLiteral("timeunits")), timeunit);
    Cfg.AddBool(key(QStringLiteral("linear")), linear);
    Cfg.AddBool(key(QStringLiteral("abstime")), abstime);
    Cfg.AddBool(key(QStringLiteral("Compress")), Bcompressed->isChecked());
    Cfg.AddStr(key(QStringLiteral("xpath")), CollapseFolderMacros(xpath));
    // A hidden time column is stored as 0. LoadFromCfg takes a value of 0 or less as no width, so
    // it does not overwrite the shared TableTimeColumnWidth.
    Cfg.AddInt64(key(QStringLiteral("TimeClip")), showtime ? FTimeCol.width : 0);
    Cfg.AddBool(key(QStringLiteral("showTC")), showtime);
    TSignals *list = SignalList();
    if (list && list->MergedSignal())
        list->MergedSignal()->SaveToCfg(Cfg, Prefix);
    int32_t n = 0;
    for (int32_t r = 0; list && SigMan() && r < list->Count(); ++r) {
        TSignal *s = list->GetSignal(r);
        TTBLCOLDAT *rec = ColumnData(r);
        const int32_t number = SigMan()->IndexOfSignal(s);
        // Skipped rows do not advance n, so the stored numbers have no gaps. Top row A with two
        // children followed by top row B gives WF0 and WF1, and wflistcount is 2.
        if (!list->IsTopRow(r) || number < 0 || !rec)
            continue;
        const QString N = QString::number(n);
        Cfg.AddInt64(key(QStringLiteral("WF") + N), number);
        Cfg.AddBool(key(QStringLiteral("exp") + N), rec->expanded);
        Cfg.AddBool(key(QStringLiteral("swap") + N), rec->swap);
        Cfg.AddInt64(key(QStringLiteral("WFClip") + N), rec->width);
        Cfg.AddInt64(key(QStringLiteral("WFcft") + N), rec->radix);
        if (s->Expandable) {
            // An expanded column may have been changed since its states were last remembered, so
            // they are refreshed from the live columns. A collapsed one writes what its last
            // collapse or load left behind.
            if (rec->expanded)
                SaveChildStates(r, false);
            Cfg.AddInt64(key(QStringLiteral("cdatcount") + N), int64_t(rec->childstates.size()));
            for (size_t m = 0; m < rec->childstates.size(); ++m) {
                const TTableChildState &st = rec->childstates[m];
                const QString sc =
                    QStringLiteral("S") + N + QStringLiteral("C") + QString::number(m);
                Cfg.AddStr(key(sc + QStringLiteral("Name")), st.Name);
                Cfg.AddBool(key(sc + QStringLiteral("Exp")), st.Expanded);
                Cfg.AddBool(key(sc + QStringLiteral("swap")), st.Swap);
                Cfg.AddInt64(key(sc + QStringLiteral("WFClip")), st.Width);
                Cfg.AddInt64(key(sc + QStringLiteral("WFcft")), st.Radix);
            }
        }
        ++n;
    }
    Cfg.AddInt64(key(QStringLiteral("wflistcount")), n);
}

// Rebuilds the window from its keys: the time column first, then the signal columns with their
// children, then the merged signal, and last the time unit and view switches. The existing list is
// cleared first, so loaded columns replace those already shown.
void TTableForm1::LoadFromCfg(const Tcfg &Cfg, const QString &Prefix)
{
    Tkmtoolwin::LoadFromCfg(Cfg, Prefix);
    const auto key = [&](const QString &Name) { return Prefix + Name; };
    TSignals *list = SignalList();
    if (list)
        list->Clear();
    CreateTimeColumn();

    const int64_t clip = Cfg.ReadInt64(key(QStringLiteral("TimeClip")), TableTimeColumnWidth);
    showtime = Cfg.ReadFlag(key(QStringLiteral("showTC")), true);
    if (showtime) {
        // The width is shared by the table windows, so loading one window changes the remembered
        // value for the others too.
        if (clip > 0)
            TableTimeColumnWidth = int32_t(std::min<int64_t>(clip, MaxGridExtent));
        FTimeCol.width = TableTimeColumnWidth;
        bshowtime->setToolTip(QStringLiteral("Hide Time Column"));
    } else {
        FTimeCol.width = 0;
        bshowtime->setToolTip(QStringLiteral("Show Time Column"));
    }
    bshowtime->setChecked(showtime);

    const int64_t count = Cfg.ReadInt64(key(QStringLiteral("wflistcount")), 0);
    for (int64_t n = 0; list && SigMan() && n < count; ++n) {
        const QString N = QString::number(n);
        const int64_t number = Cfg.ReadInt64(key(QStringLiteral("WF") + N), -1);
        // An index the signal manager does not have is skipped, and the remaining columns still
        // load.
        if (number < 0 || number >= SigMan()->SignalCount())
            continue;
        const bool expanded = Cfg.ReadFlag(key(QStringLiteral("exp") + N), false);
        const bool swap = Cfg.ReadFlag(key(QStringLiteral("swap") + N), true);
        const uint8_t radix = storedRadix(Cfg.ReadInt64(key(QStringLiteral("WFcft") + N), 5));
        const int32_t width = storedWidth(Cfg.ReadInt64(key(QStringLiteral("WFClip") + N), -1));
        AddSignalColumn(int32_t(number), width, radix, swap, -1);
        // AddSignalColumn returns nothing, so the new row is found through its signal number.
        const int32_t row = ColumnOfSignal(int32_t(number));
        TTBLCOLDAT *rec = ColumnData(row);
        if (!rec || !list->GetSignal(row)->Expandable)
            continue;
        const int64_t states = std::clamp<int64_t>(
            Cfg.ReadInt64(key(QStringLiteral("cdatcount") + N), 0), 0, kMaxChildStates);
        // The states must be in place before ExpandColumn runs below, because that is where they
        // are matched against the new children and applied.
        rec->childstates.clear();
        for (int64_t m = 0; m < states; ++m) {
            const QString sc = QStringLiteral("S") + N + QStringLiteral("C") + QString::number(m);
            TTableChildState st;
            st.Name = Cfg.ReadStr(key(sc + QStringLiteral("Name")), QStringLiteral("nochildname"));
            st.Expanded = Cfg.ReadFlag(key(sc + QStringLiteral("Exp")), false);
            st.Swap = Cfg.ReadFlag(key(sc + QStringLiteral("swap")), true);
            st.Width = storedWidth(Cfg.ReadInt64(key(sc + QStringLiteral("WFClip")), -1));
            st.Radix = storedRadix(Cfg.ReadInt64(key(sc + QStringLiteral("WFcft")), 5));
            rec->childstates.push_back(st);
        }
        if (expanded)
            ExpandColumn(row);
    }

    if (list && list->MergedSignal()) {
        // The merged signal's keys under the window's prefix, without the window's own
        // "Name" (lookups ignore case, and it comes first).
        Tcfg merged;
        const QString windowName = Prefix + QStringLiteral("Name=");
        for (const QString &line : Cfg.Lines())
            if (line.startsWith(Prefix, Qt::CaseInsensitive) && !line.startsWith(windowName))
                merged.AddLine(line);
        list->MergedSignal()->LoadFromCfg(merged, Prefix, AllChannelsMask());
    }
    stepzoomindex = 0;
    int64_t unit = Cfg.ReadInt64(key(QStringLiteral("timeunits")), 9);
    // Accepts 0 to 7 and 9. Anything else, such as 8 or 12, falls back to 9, the same value a
    // missing key gives.
    if ((unit < 0 || unit > 7) && unit != 9)
        unit = 9;
    SetTimeUnit(int32_t(unit));
    linear = Cfg.ReadFlag(key(QStringLiteral("linear")), true);
    abstime = Cfg.ReadFlag(key(QStringLiteral("abstime")), true);
    xpath =
        CollapseFolderMacros(Cfg.ReadStr(key(QStringLiteral("xpath")), DefaultSignalExportPath));
    checkUnitItems();
    Absolute1->setChecked(abstime);
    Delta1->setChecked(!abstime);
    SetCompressed(Cfg.ReadFlag(key(QStringLiteral("Compress")), true));
}

} // namespace kel
