/*
 * Builds the option editors of a decoded signal and passes their edits back to its decoder.
 * SetSignal has to come before BuildOptionEditors, which makes the frames, has LayoutOptionFrames
 * place them and hooks up their callbacks. An edit then runs through OptionChanged to
 * RefreshChannelFrames, which rereads the channel values and decodes if the preview is on. Work
 * that is left over is noted in RedecodePending and done by RefreshClicked. The channel frames sit
 * in one stack, which is closed up again whenever one of them opens or closes.
 */
#include "settings/editors/sigeditparse.h"

#include "acquisition/hwif.h"
#include "acquisition/hwif_controller.h"
#include "core/channelmodes.h"
#include "decoding/sigtypeparse.h"
#include "settings/editors/modeexframe.h"
#include "settings/editors/sigedittheme.h"
#include "signals/sigman.h"
#include "windows/ChanSelhdr.h"
#include "windows/cfgeditframes.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace kel {

// These kinds go to the channel box. BuildOptionEditors casts every frame placed there to
// TMyChanSelect1 without a check, so a kind added here must be created as that class.
bool IsChannelOptionKind(int32_t Kind)
{
    return Kind == 5 || Kind == 9 || Kind == 10;
}

// Works on kinds and heights alone, without widgets. The most frequent non-channel kind is placed
// first, then the others in a fixed order. Five options of kind 1, each 20 high, give three in
// column 0 at 0, 20 and 40, the fourth at the top of column 1 and the fifth at the top of column
// 2.
TOptionLayout LayoutOptionFrames(const std::vector<TOptionSlot> &Options)
{
    TOptionLayout L;
    L.Places.assign(Options.size(), TOptionPlace{});
    // Indexed by kind, so entry 0 stays unused.
    std::array<int32_t, 12> counts{};
    for (const TOptionSlot &o : Options)
        if (o.Kind >= 1 && o.Kind <= 11)
            ++counts[size_t(o.Kind)];
    int32_t best = 0;
    // The strict comparison gives a tie to the lower kind; with no non-channel option at all,
    // Dominant keeps its default of 1.
    for (int32_t k = 1; k <= 11; ++k)
        if (!IsChannelOptionKind(k) && counts[size_t(k)] > best) {
            best = counts[size_t(k)];
            L.Dominant = k;
        }
    // A tie goes to the leftmost column.
    const auto shortest = [&L] {
        int32_t c = 0;
        for (int32_t i = 1; i < 3; ++i)
            if (L.ColumnHeights[size_t(i)] < L.ColumnHeights[size_t(c)])
                c = i;
        return c;
    };
    // Each kind from 1 to 11 comes up once. Channel kinds are never dominant and stand last, so
    // they are stacked in the order 5, 10, 9.
    std::vector<int32_t> order{L.Dominant};
    for (int32_t k : {1, 4, 11, 6, 7, 3, 2, 8, 5, 10, 9})
        if (k != L.Dominant)
            order.push_back(k);
    int32_t start = 0;
    for (int32_t kind : order) {
        // A kind keeps to one column for its first three frames and then goes to the shortest.
        // Kind 2 takes the shortest column from the start unless it is dominant.
        int32_t column = (kind == 2 && kind != L.Dominant) ? -1 : start;
        int32_t seen = 0;
        for (size_t i = 0; i < Options.size(); ++i) {
            if (Options[i].Kind != kind)
                continue;
            if (++seen >= 4)
                column = -1;
            TOptionPlace &p = L.Places[i];
            if (IsChannelOptionKind(kind)) {
                p.Column = -1;
                p.Top = L.ChannelHeight;
                // The extra pixel is the gap between stacked frames; restack keeps the same gap.
                L.ChannelHeight += Options[i].Height + 1;
            } else {
                p.Column = column == -1 ? shortest() : column;
                p.Top = L.ColumnHeights[size_t(p.Column)];
                L.ColumnHeights[size_t(p.Column)] += Options[i].Height;
            }
            L.Order.push_back(int32_t(i));
        }
        if (seen > 0)
            start = shortest();
    }
    return L;
}

TSigParseEdit::TSigParseEdit(const TSigEditEnvironment &Env_, QWidget *Owner)
    : TSigBaseEdit(Env_, Owner)
{
    setObjectName(QStringLiteral("SigParseEdit"));
    InfoBox1 = new QListWidget(this);
    InfoBox1->setObjectName(QStringLiteral("InfoBox1"));
    InfoBox1->setFrameShape(QFrame::NoFrame);
    InfoBox1->setFixedHeight(60);
    InfoBox1->setStyleSheet(QStringLiteral("QListWidget{background:%1;color:%2;}")
                                .arg(ToQColor(GetThemeColor(tciWindow)).name(),
                                     ToQColor(GetThemeColor(tciFont)).name()));
    // The cast relies on the base constructor having installed a QVBoxLayout. The list goes
    // directly above the button row.
    static_cast<QVBoxLayout *>(layout())->insertWidget(layout()->indexOf(BtnPanel), InfoBox1);
    CScrollbox->show();
    TKMobj *k = KMobj();
    Panstateclock->setVisible(k && k->Driver() && k->Driver()->HasStateMode());
    Paninvert->hide();
}

void TSigParseEdit::SetSignal(TSignal *Signal_)
{
    TSigBaseEdit::SetSignal(Signal_);
    // Null when the signal is not a parsed one; the option methods then return without doing
    // anything.
    Parsed = dynamic_cast<TParsedSignal *>(Signal_);
    if (!Signal)
        return;
    QString type;
    Signal->GetSigTypeName(type);
    if (type == QLatin1String("I2C") || type == QLatin1String("ASYNC"))
        Panstateclock->hide();
}

void TSigParseEdit::RefreshPreview()
{
    if (Signal) {
        // Without the blocker, setChecked would fire the toggled handler, which writes the enabled
        // state to the signal again and comes back here.
        const QSignalBlocker hold(Chkdisable);
        Chkdisable->setChecked(!Signal->Enabled);
    }
    if (PreviewStrip)
        PreviewStrip->RepaintBox();
}

// Replaces the base class's decoding with a repaint, so base paths that call it do not run the
// decoder. Decoding is done in RefreshChannelFrames and RefreshClicked.
void TSigParseEdit::Redecode()
{
    if (PreviewStrip)
        PreviewStrip->RepaintBox();
}

// Line i belongs to option i, and any surplus on either side is ignored. The frame lists are
// appended to and not cleared, so call this once per editor.
void TSigParseEdit::BuildOptionEditors(const QStringList &Lines)
{
    if (!Parsed)
        return;
    StateMode = Parsed->StateMode;
    {
        // While the flag is set, StateModeToggled stops before SetStateMode and
        // RefreshChannelFrames, so showing the state does not count as an edit.
        FHoldState = true;
        Chkstateclock->setChecked(StateMode);
        FHoldState = false;
    }
    // The box is not laid out yet: its width follows the form's.
    const int columnWidth = std::max(160, (width() - 24 - 20) / 3);
    const int64_t used = Env.SigMan ? Env.SigMan->GetUsedChannelsExcept(Signal) : 0;
    // Make every frame first (its height depends on its parameters), then place them.
    const int32_t n = std::min<int32_t>(Parsed->OptionCount(), int32_t(Lines.size()));
    // A null entry marks an option without a frame.
    std::vector<TCfgEditFrame *> frames(size_t(std::max(0, n)), nullptr);
    std::vector<TOptionSlot> optionSlots(frames.size());
    for (int32_t i = 0; i < n; ++i) {
        uint8_t kind = 0;
        TValArray values;
        QString name;
        Parsed->GetOption(i, kind, values, name);
        optionSlots[size_t(i)].Kind = kind;
        if (kind < 1 || kind > 11)
            continue;
        QWidget *box = IsChannelOptionKind(kind) ? ChannelBox : COptions;
        TCfgEditFrame *f = CreateCfgEditFrame(kind, box);
        if (!f)
            continue;
        TParamArray params;
        TParsedSignal::GetOptionParams(Lines[i], params);
        if (auto *c = dynamic_cast<TMyChanSelect1 *>(f)) {
            c->SetChannelGrid(ProbesPerPod, PodCount, used, 0x201);
            c->OnStatusText = [this](const QString &T) { ShowChannelHint(T); };
            // The other frames are collapsed before one opens, so at most one stands open.
            c->OnBeforeOpen = [this](TMyChanSelect1 *) { CollapseChannelFrames(); };
            c->OnAfterOpen = [this](TMyChanSelect1 *F) { ChannelFrameExpanded(F); };
            c->OnAfterClose = [this](TMyChanSelect1 *F) { ChannelFrameCollapsed(F); };
            // Kind 5 frames are stacked with the rest but stay out of this list, so
            // RefreshChannelFrames does not reread them.
            if (kind == 9 || kind == 10)
                ChannelFrames.push_back(c);
        } else {
            f->Parrot = Env.Parrot;
        }
        f->Setup(name, i, params);
        f->SetValues(values);
        if (auto *c = dynamic_cast<TMyChanSelect1 *>(f)) {
            // The strip under the header's channel columns.
            c->ChanSelGrid1->move(ChanSelHdr11->PodGrid1->x(), c->ChanSelGrid1->y());
            c->UpdateWidth();
        }
        // Hooked up after SetValues, so filling in the initial values cannot come back as an edit.
        f->OnOptionChange = [this](int32_t I, const TValArray &V) { OptionChanged(I, V); };
        frames[size_t(i)] = f;
        optionSlots[size_t(i)].Height = f->height();
    }
    // Kind 0 keeps an option without a frame out of layout.Order; the loop below uses the frame
    // pointers without a null check.
    for (size_t i = 0; i < optionSlots.size(); ++i)
        if (!frames[i])
            optionSlots[i].Kind = 0;
    const TOptionLayout layout = LayoutOptionFrames(optionSlots);
    for (int32_t i : layout.Order) {
        TCfgEditFrame *f = frames[size_t(i)];
        const TOptionPlace &p = layout.Places[size_t(i)];
        if (p.Column == -1) {
            f->move(0, p.Top);
            StackedFrames.push_back(static_cast<TMyChanSelect1 *>(f));
        } else {
            f->move(p.Column * columnWidth, p.Top);
            f->resize(columnWidth - 2, f->height());
        }
        f->show();
        OptionFrames.push_back(f);
    }
    const int h = *std::max_element(layout.ColumnHeights.begin(), layout.ColumnHeights.end());
    COptions->resize(columnWidth * 3, std::max(h, 10));
    // The area follows its content between 40 and 240 pixels: a height of 100 gives 104, and
    // anything above 236 has to scroll.
    CScrollbox->setMinimumHeight(std::clamp(h + 4, 40, 240));
    int chanWidth = 10;
    for (TMyChanSelect1 *c : StackedFrames)
        chanWidth = std::max(chanWidth, c->width());
    ChannelBox->resize(chanWidth, std::max(layout.ChannelHeight, 10));

    QStringList description;
    Parsed->GetParserDescription(description);
    InfoBox1->clear();
    if (description.isEmpty())
        InfoBox1->addItem(QStringLiteral("No Decoder Description Available"));
    else
        InfoBox1->addItems(description);
}

void TSigParseEdit::OptionChanged(int32_t Index, const TValArray &Values)
{
    if (!Parsed)
        return;
    Parsed->SetOptionValues(Index, Values);
    RefreshChannelFrames();
}

// Brings the channel frames in line with the decoder after an edit, then decodes or notes that
// decoding is due. Nothing is decoded while the controls are loading or the signal is disabled.
void TSigParseEdit::RefreshChannelFrames()
{
    if (!Parsed)
        return;
    FHoldState = true;
    Chkstateclock->setChecked(StateMode);
    FHoldState = false;
    for (TMyChanSelect1 *c : ChannelFrames) {
        // The callback is taken out while the values are set, because a reported change would lead
        // through OptionChanged back into this loop.
        auto hold = std::move(c->OnOptionChange);
        c->OnOptionChange = {};
        uint8_t kind = 0;
        TValArray values;
        QString name;
        Parsed->GetOption(c->OptionIndex, kind, values, name);
        c->SetValues(values);
        c->OnOptionChange = std::move(hold);
    }
    if (Loading)
        return;
    if (!Signal->Enabled) {
        RedecodePending = true;
        return;
    }
    // A limit past the end of the preview is pulled back to it; a lower one is kept.
    if (Signal->PreviewLimit < Signal->ProcessingLimit) {
        Signal->ProcessingLimit = Signal->PreviewLimit;
        Signal->PreviewProcessedTo = Signal->PreviewLimit;
    }
    if (PreviewOn) {
        Signal->ProcessCapture();
        RefreshPreview();
        RedecodePending =
            Signal->CapturePresent() && Signal->ProcessingLimit < Signal->Buffer()->Count - 1;
    } else {
        Signal->PreviewProcessedTo = -1;
        RedecodePending = true;
    }
}

void TSigParseEdit::StateModeToggled(bool On)
{
    TSigBaseEdit::StateModeToggled(On);
    if (FHoldState || !Signal)
        return;
    Signal->SetStateMode(On);
    // Read back from the signal, so the check box shows what the signal took and not what was
    // asked for.
    StateMode = Signal->StateMode;
    RefreshChannelFrames();
}

void TSigParseEdit::RefreshClicked()
{
    // The decoder is run here because this class's Redecode only repaints. The base call
    // afterwards clears RedecodePending and refreshes the preview.
    if (RedecodePending && Signal) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            Signal->ProcessCapture();
        } catch (...) {
            // Override cursors are stacked by Qt, so the wait cursor has to be taken off before
            // the exception goes on.
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
    }
    TSigBaseEdit::RefreshClicked();
}

// Moves the frames from index From downwards and leaves those above alone. From may equal the
// number of frames; then only the box height is fitted.
void TSigParseEdit::restack(size_t From)
{
    // Qt's bottom() is y + height - 1, so +2 leaves one pixel free: a frame at 0 with height 20
    // has bottom 19 and the next starts at 21.
    int top = From == 0 ? 0 : StackedFrames[From - 1]->geometry().bottom() + 2;
    for (size_t i = From; i < StackedFrames.size(); ++i) {
        StackedFrames[i]->move(0, top);
        top += StackedFrames[i]->height() + 1;
    }
    ChannelBox->resize(ChannelBox->width(), std::max(top, 10));
}

void TSigParseEdit::CollapseChannelFrames()
{
    ScrollBox2->verticalScrollBar()->setValue(0);
    for (TMyChanSelect1 *c : StackedFrames)
        if (c->OptionsOpen)
            c->HideOptions();
    restack(0);
}

void TSigParseEdit::ChannelFrameExpanded(QWidget *Frame)
{
    ScrollBox2->verticalScrollBar()->setValue(0);
    const auto it = std::find(StackedFrames.begin(), StackedFrames.end(), Frame);
    if (it == StackedFrames.end())
        return;
    // The opened frame keeps its place; only the frames below it move to make room for its new
    // height.
    restack(size_t(it - StackedFrames.begin()) + 1);
    ScrollBox2->ensureWidgetVisible(Frame);
}

void TSigParseEdit::ChannelFrameCollapsed(QWidget *Frame)
{
    ScrollBox2->verticalScrollBar()->setValue(0);
    const auto it = std::find(StackedFrames.begin(), StackedFrames.end(), Frame);
    if (it != StackedFrames.end())
        restack(size_t(it - StackedFrames.begin()) + 1);
}

} // namespace kel
