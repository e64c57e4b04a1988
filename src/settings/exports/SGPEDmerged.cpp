// The merged export dialog (TPEDmerged): several signals written side by side as columns.

#include "core/canvas.h"
#include "core/cfgclass.h"
#include "core/cfgnumber.h"
#include "core/channelmodes.h"
#include "core/foldermacros.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "core/tcolor.h"
#include "core/themecontrols.h"
#include "core/themes.h"
#include "coreui/formpos.h"
#include "coreui/themewidgets.h"
#include "settings/exports/PEDkinds.h"
#include "signals/sigman.h"
#include "signals/signallist.h"
#include "signals/signaltypes.h"
#include "signals/sigtypemerged.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace kel {

namespace {

// The check list's items: the check box, then the name in a themed grid cell, 2 pixels in,
// one line, centred, cut with an ellipsis; a greyed item keeps its greyed text.
class TColSelDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The style's check indicator rectangle splits the row: the part up to 3 pixels right of it
    // takes the signal background and the check box, the rest is the grid cell with the name.
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option,
               const QModelIndex &Index) const override
    {
        QStyleOptionViewItem o(Option);
        initStyleOption(&o, Index);
        const QWidget *list = o.widget;
        QStyle *style = list ? list->style() : QApplication::style();
        const QRect check = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &o, list);
        QStyleOptionViewItem box(o);
        box.rect = check;
        box.state &= ~QStyle::State_HasFocus;
        // The primitive reads On or Off from the state flags and not from checkState, so the
        // item's check state has to be copied into them.
        box.state |= o.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        Painter->fillRect(
            QRect(o.rect.left(), o.rect.top(), check.right() + 3 - o.rect.left(), o.rect.height()),
            ToQColor(ThemeColors[tciSignalBG]));
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, Painter, list);
        // The width is chosen so that the cell ends exactly at the row's right edge: with
        // check.right() 17 and rect.right() 199 the cell starts at 20 and is 180 wide, so its last
        // pixel is 199.
        const QRect cell(check.right() + 3, o.rect.top(), o.rect.right() - check.right() - 2,
                         o.rect.height());
        TCanvas canvas(Painter);
        canvas.Font = o.font;
        const bool selected = o.state & QStyle::State_Selected;
        DrawThemedGridCell(&canvas, selected ? uint32_t(gdSelected) : 0u, Index.row(), -1, cell,
                           false, false, true);
        // The item's own foreground is taken only while it is not selected; a selected greyed row
        // is drawn in the selection's look.
        if (const QVariant fore = Index.data(Qt::ForegroundRole); fore.isValid() && !selected)
            canvas.FontColor = FromQColor(fore.value<QBrush>().color());
        canvas.TextRect(cell.adjusted(2, 0, 0, 0), Index.data().toString(),
                        tfLeft | tfVCenter | tfSingleLine | tfEndEllipsis);
    }
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        const QSize s = QStyledItemDelegate::sizeHint(Option, Index);
        return {s.width(), std::max(ListItemHeight(Option.widget), s.height())};
    }
};

} // namespace

// Options is built on the host widget before the body runs, so the layout below can take its box.
// Radio groups and check boxes lead to Choice, the list to ItemChanged and ItemSelected; OnRestore
// and OnDataChange are the two ways between the controls and the bound signal.
TPEDmerged::TPEDmerged(const TExportEnvironment &Env, QWidget *Owner)
    : TPEDform(Env, Owner), Options(OptionsHost())
{
    auto *row = new QHBoxLayout(OptionsHost());
    row->setContentsMargins(0, 0, 0, 0);
    auto *sel = new QGroupBox(QStringLiteral("  Signal Selection"), OptionsHost());
    auto *sl = new QVBoxLayout(sel);
    ColSelBox = new QListWidget(sel);
    ColSelBox->setObjectName(QStringLiteral("ColSelBox"));
    ColSelBox->setMinimumHeight(90);
    ColSelBox->setItemDelegate(new TColSelDelegate(ColSelBox));
    sl->addWidget(ColSelBox);
    auto *buttons = new QHBoxLayout();
    Bclearall = new QPushButton(QStringLiteral("Clear All"), sel);
    Bselectall = new QPushButton(QStringLiteral("Select All"), sel);
    for (QPushButton *b : {Bclearall, Bselectall}) {
        // Buttons in a dialog are auto-default unless told otherwise, and Enter would then press
        // the focused one and change the whole selection.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    sl->addLayout(buttons);
    row->addWidget(sel);
    row->addWidget(Options.Box, 1);
    for (TRadioGroup *g :
         {Options.time.get(), Options.sep.get(), Options.format.get(), Options.comp.get()})
        g->OnChoice = [this](int32_t) { Choice(); };
    for (QCheckBox *c : {Options.CK_linenum, Options.CK_time})
        connect(c, &QCheckBox::toggled, this, [this] { Choice(); });
    connect(ColSelBox, &QListWidget::itemChanged, this,
            [this](QListWidgetItem *I) { ItemChanged(I); });
    // Clearing and refilling the list also emits this signal; ItemSelected ignores it while
    // FUpdating is set.
    connect(ColSelBox, &QListWidget::currentRowChanged, this, [this] { ItemSelected(); });
    connect(Bselectall, &QPushButton::clicked, this, [this] { SelectAll(); });
    connect(Bclearall, &QPushButton::clicked, this, [this] { ClearAll(); });
    OnRestore = [this](TPEDform *) { ShowOptions(); };
    OnDataChange = [this](TPEDform *) { StoreOptions(); };
    // Each start() begins the 400 ms again, so a drag that sends many move events gives one
    // timeout, 400 ms after the last of them.
    FMoveEnd.setSingleShot(true);
    FMoveEnd.setInterval(400);
    connect(&FMoveEnd, &QTimer::timeout, this, [this] {
        // The first timeout after showing just ends the settling phase. A geometry change 300 ms
        // after showing restarts the timer, and the timeout at 700 ms still counts as settling, so
        // nothing is recorded or marked modified by it.
        if (FSettling)
            FSettling = false;
        else
            ExitSizeMove();
    });
}

void TPEDmerged::showEvent(QShowEvent *Event)
{
    TPEDform::showEvent(Event);
    // Moves made by the code below arrive in moveEvent and resizeEvent; the flag makes
    // geometryChanged pass over them.
    FPlacing = true;
    if (Env().Placement && Env().Placement->Valid) {
        ApplyFormPos(this, *Env().Placement, false, false);
    } else {
        // Placed before its size was known: now the whole window goes inside the work area.
        QPoint at;
        FitFormPosToWorkArea(pos(), this, at);
        // pos() includes the window frame and geometry() does not, so the geometry is shifted by
        // the difference of the two frame positions. This keeps the size and does not add the
        // frame's offset to the place.
        if (at != pos())
            setGeometry(geometry().translated(at - pos()));
    }
    FPlacing = false;
    // Geometry changes right after showing are the window system placing the window.
    FSettling = true;
    FMoveEnd.start();
}

void TPEDmerged::moveEvent(QMoveEvent *Event)
{
    TPEDform::moveEvent(Event);
    geometryChanged();
}

void TPEDmerged::resizeEvent(QResizeEvent *Event)
{
    TPEDform::resizeEvent(Event);
    geometryChanged();
}

void TPEDmerged::geometryChanged()
{
    // Changes while hidden, during the dialog's own placing or while a project loads are not the
    // user's and must not mark the project modified.
    if (isVisible() && !FPlacing && !ProjectLoading)
        FMoveEnd.start();
}

void TPEDmerged::recordPlacement()
{
    if (Env().Placement && isVisible())
        GetFormPos(this, *Env().Placement, false);
}

// Stopping the timer first keeps a direct call from being followed by a second, timed one for the
// same move. Without a placement record or a visible window nothing is posted.
void TPEDmerged::ExitSizeMove()
{
    FMoveEnd.stop();
    if (!Env().Placement || !isVisible())
        return;
    recordPlacement();
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
}

void TPEDmerged::done(int Result)
{
    FMoveEnd.stop();
    // The placement has to be taken before the base closes the dialog, because recordPlacement
    // skips a window that is no longer visible.
    recordPlacement();
    TPEDform::done(Result);
}

// Null when no signal is bound or the bound one is of another kind; callers must test it.
TMergedSig *TPEDmerged::merged() const
{
    return dynamic_cast<TMergedSig *>(Signal());
}

void TPEDmerged::SetWindowList(TSignals *List, TSignal *Merged)
{
    // The rows are set before anything is shown, since RefreshSignalList and SelectedRow both read
    // them from wflist.
    wflist = List;
    // A one-channel row exports in binary, as selecting it would make it, from the start.
    for (int32_t r = 0; List && r < List->Count(); ++r)
        if (TSignal *s = List->GetSignal(r); s && s->GetBitCount() <= 1)
            List->SetRowRadix(r, 2);
    Bclearall->hide();
    Bselectall->hide();
    Options.comp->Box->show();
    SetSignal(Merged);
    // The window's own rows: the caption names the export, not the list's merged signal.
    setWindowTitle(QStringLiteral("Export ") + exportname);
    RefreshSignalList();
}

// Compares the shown text, so a child row of a window must be asked for with its " - " prefix.
// With equal names the first item is returned.
QListWidgetItem *TPEDmerged::ItemOf(const QString &Name) const
{
    for (int i = 0; i < ColSelBox->count(); ++i)
        if (ColSelBox->item(i)->text() == Name)
            return ColSelBox->item(i);
    return nullptr;
}

// Rebuilds the list from the signal manager if there is one, otherwise from the window's rows.
// FUpdating covers the rebuild because filling items and restoring the selection emit signals that
// would otherwise add or remove columns. It is false on return, whatever it was before, and
// callers that need the format group updated call ItemSelected afterwards.
void TPEDmerged::RefreshSignalList()
{
    FUpdating = true;
    // The selection is remembered by position, not by name, and is dropped if the new list is too
    // short for it.
    const int current = ColSelBox->currentRow();
    ColSelBox->clear();
    if (SigMan()) {
        Bclearall->show();
        Bselectall->show();
        Options.comp->Box->show();
        bool any = false;
        for (int32_t n = 0; n < SigMan()->SignalCount(); ++n) {
            const TSignal *s = SigMan()->GetSignal(n);
            auto *item = new QListWidgetItem(s->Name, ColSelBox);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            const bool on = RowOfName(s->Name) >= 0;
            any = any || on;
            item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        }
        Bselectall->setEnabled(SigMan()->SignalCount() > 0);
        Bclearall->setEnabled(any);
        // With no definitions, or none of them in use as a column, there is no row whose format
        // could be set.
        if (!Bselectall->isEnabled() || !Bclearall->isEnabled())
            Options.SetFormat(255);
    } else if (wflist) {
        for (int32_t r = 0; r < wflist->Count(); ++r) {
            const TSignal *s = wflist->GetSignal(r);
            if (!s)
                continue;
            const QString name = s->IsChildRow ? QStringLiteral(" - ") + s->Name : s->Name;
            // Greyed and fixed, but selectable: the selection shows the row's number format.
            auto *item = new QListWidgetItem(name, ColSelBox);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setCheckState(s->Enabled ? Qt::Checked : Qt::Unchecked);
            item->setForeground(ColSelBox->palette().color(QPalette::Disabled, QPalette::Text));
        }
    }
    if (current >= 0 && current < ColSelBox->count())
        ColSelBox->setCurrentRow(current);
    FUpdating = false;
}

// The item's text is read before RefreshSignalList, which clears the list and deletes Item; the
// pointer must not be used after that call.
void TPEDmerged::ItemChanged(QListWidgetItem *Item)
{
    if (FUpdating || !SigMan())
        return;
    if (Item->checkState() == Qt::Checked)
        AddSignalByName(Item->text());
    else
        RemoveSignalByName(Item->text());
    RefreshSignalList();
    ItemSelected();
    DataChanged();
}

// Every listed name is handed over, whether checked or not, and the list is rebuilt once at the
// end instead of after each name.
void TPEDmerged::SelectAll()
{
    if (!SigMan())
        return;
    for (int i = 0; i < ColSelBox->count(); ++i)
        AddSignalByName(ColSelBox->item(i)->text());
    RefreshSignalList();
    ItemSelected();
    DataChanged();
}

void TPEDmerged::ClearAll()
{
    if (!wflist)
        return;
    // The group is disabled before DataChanged, so StoreOptions leaves the signal's ExportFormat
    // as it was.
    Options.SetFormat(255);
    wflist->Clear();
    RefreshSignalList();
    DataChanged();
}

// Maps the current item back to a row by name: " - CH1" loses its three prefix characters and is
// looked up as "CH1". A definition that is listed but not checked need not have a row, so callers
// treat a negative result as no row.
int32_t TPEDmerged::SelectedRow() const
{
    if (!wflist)
        return -1;
    const QListWidgetItem *item = ColSelBox->currentItem();
    if (!item)
        return -1;
    QString name = item->text();
    if (name.startsWith(QStringLiteral(" - ")))
        name = name.mid(3);
    return wflist->FindByName(name, 0);
}

void TPEDmerged::ItemSelected()
{
    if (FUpdating)
        return;
    const int32_t r = SelectedRow();
    if (r < 0) {
        Options.SetFormat(255);
        return;
    }
    TSignal *s = wflist->GetSignal(r);
    if (s && s->GetBitCount() > 1) {
        Options.SetFormat(254);
    } else {
        // A row of one channel or without a signal is fixed to radix 2, and this is written to the
        // row itself, not just shown.
        Options.SetFormat(255);
        wflist->SetRowRadix(r, 2);
    }
    // The top bit is not part of the format: 0x81 gives 1. A value above 2 has no button and is
    // shown as format 0.
    const uint8_t radix = wflist->GetRowRadix(r) & 0x7F;
    FUpdating = true;
    Options.SetFormat(radix > 2 ? 0 : radix);
    FUpdating = false;
}

void TPEDmerged::Choice()
{
    if (FUpdating)
        return;
    DataChanged();
}

void TPEDmerged::ShowOptions()
{
    TMergedSig *m = merged();
    if (!m)
        return;
    // Setting a check box emits toggled, which leads to Choice. Without the guard the first
    // control set would store the rest, not yet loaded, over the signal's options.
    FUpdating = true;
    islinear = m->OneRowPerStep;
    Options.comp->Show(m->OneRowPerStep ? 1 : 0);
    Options.time->Show(m->DeltaTime ? 1 : 0);
    Options.SetFormat(m->ExportFormat > 2 ? 0 : m->ExportFormat);
    Options.sep->Show(std::clamp<int32_t>(m->SeparatorKind, 0, 2));
    Options.CK_linenum->setChecked(m->LineNumbers);
    Options.CK_time->setChecked(m->TimeColumn);
    FUpdating = false;
    // These run after the guard is released, since ItemSelected returns at once while it is set.
    // The selected row's radix then replaces the signal's ExportFormat in the group.
    RefreshSignalList();
    ItemSelected();
}

void TPEDmerged::StoreOptions()
{
    TMergedSig *m = merged();
    if (!m)
        return;
    m->OneRowPerStep = Options.comp->Checked() == 1;
    islinear = m->OneRowPerStep;
    m->DeltaTime = Options.time->Checked() == 1;
    m->SeparatorKind = Options.sep->Checked();
    m->LineNumbers = Options.CK_linenum->isChecked();
    m->TimeColumn = Options.CK_time->isChecked();
    // While the group is disabled its checked button may be the forced Binary of a one-channel
    // row, which must not become the format of the whole export.
    if (Options.FormatEnabled()) {
        m->ExportFormat = uint8_t(Options.format->Checked());
        if (const int32_t r = SelectedRow(); r >= 0)
            wflist->SetRowRadix(r, m->ExportFormat);
    }
    FUpdating = true;
    RefreshSignalList();
    FUpdating = false;
}

void TPEDmerged::SignalListChanged()
{
    RefreshSignalList();
    ItemSelected();
    DataChanged();
}

void TPEDmerged::ApplyTheme()
{
    TPEDform::ApplyTheme();
    // Hands the group's current state back to SetFormat after the base has themed the controls, so
    // a disabled group stays disabled.
    Options.SetFormat(Options.FormatEnabled() ? 254 : 255);
}

void TPEDmerged::SaveToCfg(Tcfg &Cfg, const QString &Prefix)
{
    if (SigMan() && wflist) {
        Cfg.AddBool(Prefix + QStringLiteral("noCompress"), islinear);
        const int32_t n = std::max(wflist->Count(), 0);
        Cfg.AddInt64(Prefix + QStringLiteral("sigcount"), n);
        for (int32_t i = 0; i < n; ++i) {
            Cfg.AddInt64(Prefix + QStringLiteral("SIGformat") + QString::number(i),
                         wflist->GetRowRadix(i) & 0x7F);
            // A column is saved as its definition's index in the signal manager, not by name, so
            // loading finds the same signals only if the definitions have the same order.
            Cfg.AddInt64(Prefix + QStringLiteral("SIG") + QString::number(i),
                         SigMan()->IndexOfSignal(wflist->GetSignal(i)));
        }
        if (TSignal *m = Signal())
            m->SaveToCfg(Cfg, Prefix);
    }
    Cfg.AddStr(Prefix + QStringLiteral("xpath"), xpath);
    TPEDform::SaveToCfg(Cfg, Prefix);
}

void TPEDmerged::LoadFromCfg(const Tcfg &Cfg, const QString &Prefix)
{
    SetRestoring(true);
    if (SigMan() && wflist) {
        TMergedSig *m = merged();
        if (m)
            m->LoadFromCfg(Cfg, Prefix, AllChannelsMask());
        islinear = Cfg.ReadFlag(Prefix + QStringLiteral("noCompress"), false);
        // The flag read here overrides what the signal loaded for itself, so islinear and
        // OneRowPerStep agree.
        if (m)
            m->OneRowPerStep = islinear;
        const int64_t n = Cfg.ReadInt64(Prefix + QStringLiteral("sigcount"), 0);
        // The limit bounds the loop when the stored count is damaged.
        for (int64_t i = 0; i < n && i < 4096; ++i) {
            const QString k = QString::number(i);
            const int64_t number = Cfg.ReadInt64(Prefix + QStringLiteral("SIG") + k, -1);
            if (number < 0 || number >= SigMan()->SignalCount())
                continue;
            const int32_t before = wflist->Count();
            // The radix goes to the row index the list had as its count before the add. If SIG1 is
            // missing after SIG0 filled row 0, SIG2 becomes row 1 and takes SIGformat2; using i as
            // the row would miss it.
            if (!AddSignalByIndex(int32_t(number)) || wflist->Count() != before + 1)
                continue;
            wflist->SetRowRadix(
                before, ReadCfgInt<uint8_t>(Cfg, Prefix + QStringLiteral("SIGformat") + k, 0));
        }
        RefreshSignalList();
    }
    // The default is expanded first and the result collapsed, so a stored path and the default go
    // through the same conversion.
    xpath = CollapseFolderMacros(
        Cfg.ReadStr(Prefix + QStringLiteral("xpath"), ExpandFolderMacros(DefaultExportFile)));
    TPEDform::LoadFromCfg(Cfg, Prefix);
}

} // namespace kel
