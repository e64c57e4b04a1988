// Row operations of the waveform view: expanding and collapsing rows with their remembered
// child settings, swapping the child order, the measurement band and the row heights.
#include "waveview/waveviewmodel.h"

#include "core/channelmodes.h"
#include "core/shellglobals.h"
#include "signals/signallist.h"
#include "signals/signaltypes.h"
#include "waveview/wavesearchhooks.h"

#include <algorithm>

namespace kel {

// The hooks start out empty, so each use has to test one first, as LinkSimpleSearch does: calling
// an empty std::function throws.
TWaveSearchHooks WaveSearchHooks;

namespace {

// SetRowMeasure adds this height when the band is shown and takes the same amount off when it is
// hidden.
inline constexpr int32_t MeasureBandHeight = 20;
// Settings are matched by comparing names, so the prefix stored by ensureChildSettings must be the
// one handed to ExpandRow. A group "A" is remembered as ":A".
inline constexpr QLatin1StringView ChildPrefix(":");

// Raises the expansion count for the life of the object, also when an operation throws.
struct TExpanding
{
    explicit TExpanding(TWaveViewModel &M) : model(M) { model.SetExpanding(true); }
    ~TExpanding() { model.SetExpanding(false); }
    TWaveViewModel &model;
};

// The result points into G.ChildSettings and is good only until that array is resized. Null means
// that no entry has the name.
SigExpandArray *settingNamed(TGridSig &G, const QString &Name)
{
    for (SigExpandArray &e : G.ChildSettings)
        if (e.Name == Name)
            return &e;
    return nullptr;
}

} // namespace

void TWaveViewModel::SetExpanding(bool On)
{
    // This is a count and not a flag, so nested expansions go 0, 1, 2, 1, 0 and the inner one does
    // not end the outer. An unmatched false stays at 0.
    ExpansionCount = On ? ExpansionCount + 1 : std::max(ExpansionCount - 1, 0);
}

void TWaveViewModel::repaint()
{
    if (OnRepaint)
        OnRepaint();
}

// Brings ChildSettings to one entry per channel group. Entries that already have a name keep their
// remembered values; a new one takes the row's own swap and the default height.
void TWaveViewModel::ensureChildSettings(TSignal *S, TGridSig &G) const
{
    const int32_t groups = std::max(S->GetChanGroupCount(), 0);
    G.ChildSettings.resize(size_t(groups));
    // An entry without a name could never be matched to its child row.
    for (int32_t i = 0; i < groups; ++i) {
        SigExpandArray &e = G.ChildSettings[size_t(i)];
        if (!e.Name.isEmpty())
            continue;
        QString name;
        S->GetChanGroupName(i, name);
        e.Name = ChildPrefix + name;
        e.Swap = G.swap;
        e.RowHeight = DefaultRowHeight;
    }
}

// Gives the row fresh data, replacing what it had; the list takes ownership. The data must be set
// before LinkSimpleSearch, which writes the node into it.
void TWaveViewModel::InitChildRow(int32_t Row)
{
    if (!Attached() || !FSignals->GetSignal(Row))
        return;
    auto data = std::make_unique<TGridSig>(QRect(), DefaultRowHeight, true, 0, 0, false);
    FSignals->SetRowData(Row, std::move(data));
    LinkSimpleSearch(Row);
}

void TWaveViewModel::LinkSimpleSearch(int32_t Row)
{
    TGridSig *g = RowData(Row);
    TSignal *s = g ? FSignals->GetSignal(Row) : nullptr;
    if (!s)
        return;
    // Cleared before the lookup, so that a row keeps no node of a search manager that has since
    // emptied the hooks.
    g->SimpleSearch = nullptr;
    if (!WaveSearchHooks.FindSimpleSearch)
        return;
    QString path;
    s->GetFullName(path);
    g->SimpleSearch = WaveSearchHooks.FindSimpleSearch(FSignals->GetRootSignal(Row), path);
}

void TWaveViewModel::RelinkSimpleSearches()
{
    for (int32_t r = 0; FSignals && r < FSignals->Count(); ++r)
        LinkSimpleSearch(r);
}

// Copies what the child rows show now into the parent's ChildSettings, from which restoreChildRows
// sets them up again after an expansion. With Collapse the rows are removed afterwards, since
// their data must be read first.
void TWaveViewModel::StoreChildRowStates(int32_t Row, bool Collapse)
{
    TSignal *s = FSignals ? FSignals->GetSignal(Row) : nullptr;
    TGridSig *g = RowData(Row);
    if (!s || !g)
        return;
    if (s->IsChildRow) {
        const int32_t parent = FSignals->GetParentRow(Row);
        if (parent != Row) {
            // A nested row is itself an entry in its parent's settings, so the parent is stored
            // first, while this row still counts as expanded. The parent itself stays open.
            StoreChildRowStates(parent, false);
            if (Collapse) {
                FSignals->CollapseRow(Row);
                g->exp = false;
            }
            return;
        }
    }
    ensureChildSettings(s, *g);
    for (int32_t c = Row + 1; FSignals->FindChildRow(s, c); ++c) {
        TSignal *child = FSignals->GetSignal(c);
        const TGridSig *cg = RowData(c);
        SigExpandArray *e = cg ? settingNamed(*g, child->Name) : nullptr;
        if (!e)
            continue;
        e->Expanded = cg->exp;
        e->Swap = cg->swap;
        e->Dmode = cg->Dmode;
        // The radix is kept by name as well as by number, because restoreChildRows looks the
        // number up again from the name.
        child->GetRadixName(cg->Dmode, e->DmodeStr);
        e->RowHeight = cg->rowheight;
        e->WFcft = cg->WFcft;
    }
    if (Collapse) {
        FSignals->CollapseRow(Row);
        g->exp = false;
    }
}

// Opens a row and puts its children back as remembered. A nested row is opened through its parent:
// the parent is expanded if needed, and restoreChildRows then opens the nested row as its
// StartRow. A top-level row that is already open is left alone.
void TWaveViewModel::ExpandSignalRow(int32_t Row, bool ExpandAll)
{
    TSignal *s = FSignals ? FSignals->GetSignal(Row) : nullptr;
    TGridSig *g = RowData(Row);
    if (!s || !g)
        return;
    TExpanding expanding(*this);
    LinkSimpleSearch(Row);
    int32_t restore = -1;
    const int32_t parent = s->IsChildRow ? FSignals->GetParentRow(Row) : Row;
    if (parent != Row) {
        TGridSig *pg = RowData(parent);
        if (!pg)
            return;
        if (pg->exp)
            StoreChildRowStates(parent, false); // re-applied below: keep what siblings show now
        else
            pg->exp = FSignals->ExpandRow(parent, pg->swap, true, ChildPrefix);
        // Stays -1 when ExpandRow fails, so nothing is restored below a row that did not open.
        restore = pg->exp ? parent : -1;
    } else if (!g->exp) {
        g->exp = FSignals->ExpandRow(Row, g->swap, true, ChildPrefix);
        restore = g->exp ? Row : -1;
    }
    if (restore >= 0)
        restoreChildRows(restore, ExpandAll, Row);
}

// Applies the remembered settings to each child row of Parent and opens those children that
// ExpandAll, their stored state or StartRow asks for. Parent must have a signal and row data,
// which the caller has checked.
void TWaveViewModel::restoreChildRows(int32_t Parent, bool ExpandAll, int32_t StartRow)
{
    TSignal *ps = FSignals->GetSignal(Parent);
    TGridSig *pg = RowData(Parent);
    ensureChildSettings(ps, *pg);
    const int64_t captured = ChannelModeMask(0, 64);
    for (int32_t c = Parent + 1; FSignals->FindChildRow(ps, c); ++c) {
        TSignal *child = FSignals->GetSignal(c);
        if (!RowData(c)) // the list's events are off while a view loads
            InitChildRow(c);
        TGridSig *cg = RowData(c);
        // The child's data counts as valid only if its BitMask has no bit outside the captured
        // mask.
        child->SetDataValid((child->BitMask & ~captured) == 0);
        child->SetEnabled(ps->Enabled);
        LinkSimpleSearch(c);
        SigExpandArray *e = settingNamed(*pg, child->Name);
        if (!e)
            continue;
        cg->swap = e->Swap;
        // The name decides the display mode; the number in the entry is overwritten with the
        // result of the lookup for this child.
        e->Dmode = child->RadixFromName(e->DmodeStr);
        cg->Dmode = e->Dmode;
        cg->WFcft = e->WFcft;
        // Zero or less means that no height is remembered and gives the default. Otherwise the
        // minimum applies: with a minimum of 20, a stored 12 becomes 20.
        cg->rowheight = e->RowHeight > 0 ? std::max(e->RowHeight, MinRowHeight) : DefaultRowHeight;
        cg->redraw = true;
        if (child->Expandable && !cg->exp && (ExpandAll || e->Expanded || c == StartRow)) {
            cg->exp = FSignals->ExpandRow(c, cg->swap, true, ChildPrefix);
            // The remembered state is used up here; the next StoreChildRowStates writes it again
            // from the row's own exp.
            e->Expanded = false;
            for (int32_t gc = c + 1; FSignals->FindChildRow(child, gc); ++gc) {
                if (!RowData(gc))
                    InitChildRow(gc);
                LinkSimpleSearch(gc);
            }
        }
    }
}

void TWaveViewModel::ToggleExpand(int32_t Row)
{
    TSignal *s = FSignals ? FSignals->GetSignal(Row) : nullptr;
    TGridSig *g = RowData(Row);
    if (s && g && s->Expandable) {
        viewChanged();
        if (g->exp) {
            StoreChildRowStates(Row, true);
            RowsChanged();
        } else {
            ExpandSignalRow(Row, false);
        }
    }
    repaint();
}

// Closes and reopens an expanded row so that its child rows are built anew; their settings survive
// in ChildSettings. A collapsed row is left as it is.
void TWaveViewModel::ReexpandRow(int32_t Row)
{
    TGridSig *g = RowData(Row);
    if (!g || !g->exp)
        return;
    StoreChildRowStates(Row, true);
    ExpandSignalRow(Row, false);
}

void TWaveViewModel::SwapChildren(int32_t Row)
{
    TSignal *s = FSignals ? FSignals->GetSignal(Row) : nullptr;
    TGridSig *g = RowData(Row);
    if (s && g && g->exp) {
        // The rows must be closed before the swap changes, because the order is passed to
        // ExpandRow when they are created.
        StoreChildRowStates(Row, true);
        g->swap = !g->swap;
        const int32_t parent = s->IsChildRow ? FSignals->GetParentRow(Row) : Row;
        if (TGridSig *pg = parent != Row ? RowData(parent) : nullptr)
            if (SigExpandArray *e = settingNamed(*pg, s->Name))
                e->Swap = !e->Swap;
        ExpandSignalRow(Row, false);
        viewChanged();
    }
    repaint();
}

void TWaveViewModel::CopyColorsToChildRows(int32_t Row)
{
    TSignal *s = FSignals ? FSignals->GetSignal(Row) : nullptr;
    TGridSig *g = RowData(Row);
    if (!s || !g || !g->exp)
        return;
    for (int32_t c = Row + 1; FSignals->FindChildRow(s, c); ++c) {
        TSignal *child = FSignals->GetSignal(c);
        child->Color = s->Color;
        child->BgColor = s->BgColor;
        if (TGridSig *cg = RowData(c)) {
            // The row's cached bitmap still has the old colours and is drawn again only when
            // marked.
            cg->redraw = true;
            if (OnRedrawWaveCell)
                OnRedrawWaveCell(c);
            // Works down into expanded children only; a collapsed child has no rows below it to
            // colour.
            if (child->Expandable && cg->exp)
                CopyColorsToChildRows(c);
        }
    }
}

void TWaveViewModel::SetRowMeasure(int32_t Row, bool On)
{
    TGridSig *g = RowData(Row);
    if (!Attached() || !g || g->ShowMeasure == On)
        return;
    g->ShowMeasure = On;
    // With a default of 36, a row of 50 goes to 70 and back to 50. A row of 30 is first raised to
    // 36, goes to 56 and returns to 36.
    g->rowheight = On ? std::max(g->rowheight, DefaultRowHeight) + MeasureBandHeight
                      : std::max(g->rowheight - MeasureBandHeight, DefaultRowHeight);
    g->redraw = true;
    RowsChanged();
}

void TWaveViewModel::ToggleRowMeasure(int32_t Row)
{
    if (const TGridSig *g = RowData(Row))
        SetRowMeasure(Row, !g->ShowMeasure);
}

int32_t TWaveViewModel::GetMinRowHeight(bool BaseOnly) const
{
    const int32_t base = UseGutter ? 36 : 20;
    if (BaseOnly)
        return base;
    // With the gutter and a text height of 20 this gives 20 + 6 + 16 = 42, above the base of 36;
    // without the gutter the text needs 26.
    return std::max(base, TextHeight + 6 + (UseGutter ? 16 : 0));
}

void TWaveViewModel::SetDefaultRowHeight(int32_t Height, bool Global)
{
    // Must be set before the clamp below. A global change uses the base alone and leaves the text
    // height out.
    MinRowHeight = GetMinRowHeight(Global);
    const int32_t h = std::max(Height, MinRowHeight);
    if (Global)
        DRowH = h;
    DefaultRowHeight = h;
    for (int32_t r = 0; FSignals && r < FSignals->Count(); ++r) {
        TSignal *s = FSignals->GetSignal(r);
        TGridSig *g = RowData(r);
        if (!s || !g)
            continue;
        // A plotted row keeps a height above the new default; other rows take the default exactly.
        const int32_t height = s->ShowAsPlot ? std::max(g->rowheight, h) : h;
        if (height != g->rowheight) {
            g->rowheight = height;
            g->redraw = true;
        }
        if (!s->IsChildRow && s->Expandable)
            for (SigExpandArray &e : g->ChildSettings)
                e.RowHeight = h;
    }
    RowsChanged();
    repaint();
}

// Climbs from parent to parent until a row is its own top, at most four levels, so the loop ends
// whatever GetParentRow returns.
int32_t TWaveViewModel::TopRowOf(int32_t Row) const
{
    for (int level = 0; FSignals && level < 4; ++level) {
        const TSignal *s = FSignals->GetSignal(Row);
        const int32_t parent = s && s->IsChildRow ? FSignals->GetParentRow(Row) : Row;
        if (parent == Row)
            break;
        Row = parent;
    }
    return Row;
}

// Turns the row under the mouse into a drop position that does not split an expanded group. Both
// arguments and the result are grid rows, one above the signal row because of the header. A mouse
// position without row data gives the dragged row back, meaning no move.
int32_t TWaveViewModel::RowDropTarget(int32_t DraggedGridRow, int32_t MouseGridRow) const
{
    int32_t r = MouseGridRow - 1;
    if (!FSignals || !RowData(r))
        return DraggedGridRow;
    const int32_t dragged = DraggedGridRow - 1;
    const int32_t last = FSignals->Count() - 1;
    const auto isChild = [this](int32_t Row) {
        const TSignal *s = FSignals->GetSignal(Row);
        return s && s->IsChildRow;
    };
    // The last row of the run of child rows that follows Row (Row itself without one).
    const auto runEnd = [&](int32_t Row) {
        while (Row < last && isChild(Row + 1))
            ++Row;
        return Row;
    };
    const TSignal *s = FSignals->GetSignal(r);
    if (r < dragged) {
        // Moving up, a drop on a child goes to the head of its group: with A at row 0, its
        // children at 1 and 2 and B at 3, dragging B onto row 2 yields row 0, grid row 1.
        if (s->IsChildRow)
            r = TopRowOf(r);
    } else if (s->IsChildRow || s->Expandable) {
        r = runEnd(r);
        // Moving down, the run may be the dragged signal's own children. Dragging A in A, two
        // children, B passes them and lands on B, grid row 4; with nothing after the children A
        // stays where it is.
        if (isChild(r) && TopRowOf(r) == dragged)
            r = r == last ? dragged : runEnd(r + 1);
    }
    return r + 1;
}

int32_t TWaveViewModel::GetDisplayMode(const TSignal *Signal) const
{
    const TGridSig *g = FSignals ? RowData(FSignals->IndexOfSignal(Signal)) : nullptr;
    return g ? g->Dmode : 0;
}

} // namespace kel
