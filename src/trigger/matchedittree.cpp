/*
 * Keeps an ordered stack of condition frames in a scroll area and converts between that stack and
 * the numbered signal entries of a match-unit definition. Loading resolves an entry's signal,
 * creates the page's kind of frame, gives it the entry's lines and lets it read them; saving
 * derives the two masks, lets the frames write their own lines and merges these back in frame
 * order. The frame list, the selection and the clock-domain word are shared by all steps, so
 * adding or deleting a frame is followed by UpdateClockDomains. The subclasses only choose the
 * frame kind, the caption and whether a second signal is accepted.
 */
#include "trigger/matchedittree.h"

#include "core/cfgclass.h"
#include "signals/sigfactory.h"
#include "signals/signallist.h"
#include "signals/signaltypes.h"
#include "trigger/matcheditframes.h"
#include "trigger/matchunit.h"

#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

namespace kel {

namespace {

QString entryPrefix(int Entry)
{
    return QStringLiteral("sig") + QString::number(Entry);
}

// The lines of Definition of one entry, the prefix cut off; a digit after the prefix belongs
// to a longer entry number.
void extractEntry(const Tcfg &Definition, int Entry, Tcfg &Out)
{
    const QString prefix = entryPrefix(Entry);
    Out.Clear();
    for (const QString &line : Definition.Lines())
        if (line.startsWith(prefix) &&
            !(line.size() > prefix.size() && line[prefix.size()].isDigit()))
            Out.AddLine(line.mid(prefix.size()));
}

} // namespace

TMSEtree::TMSEtree(QWidget *Parent) : QScrollArea(Parent)
{
    setObjectName(QStringLiteral("MSEtree"));
    setFocusPolicy(Qt::TabFocus);
    setMaximumWidth(560);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FBody = new QWidget;
    FBody->setObjectName(QStringLiteral("body"));
    FLayout = new QVBoxLayout(FBody);
    FLayout->setContentsMargins(2, 2, 2, 8);
    FLayout->setSpacing(2);
    // The trailing stretch takes the spare height, so that the frames stay packed at the top;
    // AddSignal inserts in front of it.
    FLayout->addStretch(1);
    setWidget(FBody);
    FBody->installEventFilter(this);
}

TMSEtree::~TMSEtree()
{
    // The selection and the callback go first, so that neither is used while the frames are being
    // destroyed. A frame deleted here also leaves its Qt parent, so the body does not delete it
    // again.
    SelectedFrame = nullptr;
    OnDeleteImage = nullptr;
    for (TMSEbase *f : FFrames)
        delete f;
    FFrames.clear();
}

TMSEbase *TMSEtree::CreateFrame()
{
    return new TMSEbase(this);
}

bool TMSEtree::CanAddSignal(TSignal *Signal) const
{
    if (!Signal)
        return false;
    const uint8_t type = Signal->GetSigType();
    return type == SIGTYPE_BOOLEAN || type == SIGTYPE_BUS;
}

int TMSEtree::IndexOfFrame(const TMSEbase *F) const
{
    const auto at = std::find(FFrames.begin(), FFrames.end(), F);
    return at == FFrames.end() ? -1 : static_cast<int>(at - FFrames.begin());
}

QString TMSEtree::UniqueFrameName(TMSEbase *F) const
{
    // F itself does not count as a clash, so a frame already in the list may keep its name. When
    // the base name is taken, "_1", "_2" and so on are tried until one is free.
    const QString base = objectName() + (F ? F->objectName() : QStringLiteral("INVALID"));
    auto taken = [&](const QString &Name) {
        return std::any_of(FFrames.begin(), FFrames.end(),
                           [&](TMSEbase *x) { return x != F && x->objectName() == Name; });
    };
    QString candidate = base;
    for (int n = 1; taken(candidate); ++n)
        candidate = base + QStringLiteral("_") + QString::number(n);
    return candidate;
}

int TMSEtree::AddSignal(TSignals *List, int Index, const Tcfg *Definition, int Entry)
{
    TSignal *signal =
        List && Index >= 0 && Index < List->Count() ? List->GetSignal(Index) : nullptr;
    if (!signal)
        return -1;
    // A page for one signal refuses the second frame here, before anything has been created.
    if ((!SeveralSignals && !FFrames.empty()) || !CanAddSignal(signal))
        return -1;
    signal->ValidateDefinition();
    QString name;
    signal->GetFullName(name);
    TMSEbase *frame = CreateFrame();
    frame->SignalIndex = Index;
    frame->Signal = signal;
    frame->setObjectName(UniqueFrameName(frame));
    frame->SetNameCaption(name);
    if (Definition) {
        // The order matters: the entry's lines come first, then the unit masks for an entry
        // without its own, and LoadFromCfg below reads the result.
        extractEntry(*Definition, Entry, frame->Definition());
        if (FStoredMasks)
            frame->TakeUnitMasks(int64_t(Mask1), int64_t(Mask2));
    }
    // The frame must be in the list before UpdateClockDomains runs, or it would get neither its
    // operator position nor the page's word.
    FFrames.push_back(frame);
    FLayout->insertWidget(FLayout->count() - 1, frame);
    frame->show();
    frame->LoadFromCfg();
    UpdateClockDomains();
    // Without a definition the frame is a fresh addition and takes the focus; frames loaded from a
    // definition are not selected here.
    if (!Definition)
        frame->setFocus(Qt::OtherFocusReason), frame->Select(true);
    return static_cast<int>(FFrames.size()) - 1;
}

void TMSEtree::LoadFromCfg(TSignals *List, Tcfg &Definition)
{
    Mask1 = static_cast<uint64_t>(Definition.ReadInt64(QStringLiteral("mask1"), 0));
    Mask2 = static_cast<uint64_t>(Definition.ReadInt64(QStringLiteral("mask2"), 0));
    // The text is tested and not the number, because a stored mask of 0 and a missing mask both
    // read as 0.
    FStoredMasks = !Definition.ReadStr(QStringLiteral("mask1"), QString()).isEmpty() ||
                   !Definition.ReadStr(QStringLiteral("mask2"), QString()).isEmpty();
    for (int i : DefinitionEntries(Definition)) {
        const int64_t index = Definition.ReadInt64(entryPrefix(i) + QStringLiteral("wndx"), -1);
        if (index != -1 && List && index >= 0 && index < List->Count())
            AddSignal(List, static_cast<int>(index), &Definition, i);
    }
    FStoredMasks = false;
}

void TMSEtree::SaveToCfg(Tcfg &Definition)
{
    ComputeMasks();
    Definition.SetInt64(QStringLiteral("mask1"), static_cast<int64_t>(Mask1));
    Definition.SetInt64(QStringLiteral("mask2"), static_cast<int64_t>(Mask2));
    Definition.SetInt64(QStringLiteral("SigCount"), FrameCount());
    // Old entries go first, so that a shifted entry keeps only the keys of its new frame.
    for (int i = 0; i < FrameCount(); ++i) {
        // The frame first writes into its own Definition; the old lines of number i are then
        // dropped and the frame's lines merged under that number. If frame 0 of three was deleted,
        // the former entries 1 and 2 become 0 and 1.
        Frame(i)->SaveToCfg();
        const QString prefix = entryPrefix(i);
        Tcfg clean;
        for (const QString &line : Definition.Lines())
            if (!(line.startsWith(prefix) &&
                  !(line.size() > prefix.size() && line[prefix.size()].isDigit())))
                clean.AddLine(line);
        Definition = clean;
        Frame(i)->Definition().MergePrefixed(prefix, Definition);
    }
    // With two frames left the bound is 1, so entry 2 and later ones go; with no frames it is -1
    // and entry 0 goes too.
    Definition.DeleteNumberedAfter(QStringLiteral("sig"), FrameCount() - 1);
}

void TMSEtree::ComputeMasks()
{
    Mask1 = Mask2 = 0;
    for (TMSEbase *f : FFrames) {
        Mask1 |= static_cast<uint64_t>(f->GetSampleMask(0));
        Mask2 |= static_cast<uint64_t>(f->GetSampleMask(1));
    }
}

void TMSEtree::UpdateClockDomains()
{
    if (FFrames.empty()) {
        ClockDomain = 0;
        return;
    }
    ClockDomain = SignalDomainWord(FFrames.front()->Signal);
    if (ClockDomain == 0)
        ClockDomain = 0xFFFF;
    // All frames are refreshed, not just the changed one: deleting the first frame changes the
    // reference word, and any deletion shifts the operator positions behind it.
    for (int i = 0; i < FrameCount(); ++i) {
        Frame(i)->ShowOperator(i);
        Frame(i)->PageWord = ClockDomain;
        Frame(i)->UpdateFromSignal();
    }
}

void TMSEtree::DeleteSelected()
{
    if (!SelectedFrame)
        return;
    TMSEbase *frame = SelectedFrame;
    int p = IndexOfFrame(frame);
    frame->Select(false);
    if (p == -1)
        return;
    // The frame leaves the list before it is deleted, since UpdateClockDomains walks the list
    // right after.
    FFrames.erase(FFrames.begin() + p);
    delete frame;
    UpdateClockDomains();
    // The selection moves to the frame that took the free place, or to the new last one: deleting
    // index 2 of three gives min(2, 1) = 1. An empty page gives -1 and selects nothing.
    p = std::min(p, FrameCount() - 1);
    if (p != -1) {
        Frame(p)->setFocus(Qt::OtherFocusReason);
        Frame(p)->Select(true);
    }
}

void TMSEtree::DeselectAll()
{
    if (SelectedFrame)
        SelectedFrame->Select(false);
}

void TMSEtree::scrollToFrame(TMSEbase *F)
{
    ensureWidgetVisible(F, 0, 0);
}

void TMSEtree::SelectPrevious()
{
    if (FFrames.empty())
        return;
    // Without a selection the index is -1, and the lower bound turns -2 into the first frame; at
    // the top the selection stays where it is.
    const int p = std::max(IndexOfFrame(SelectedFrame) - 1, 0);
    Frame(p)->Select(true);
    scrollToFrame(Frame(p));
}

void TMSEtree::SelectNext()
{
    if (FFrames.empty())
        return;
    const int at = IndexOfFrame(SelectedFrame);
    const int p = at < 0 ? 0 : std::min(at + 1, FrameCount() - 1);
    Frame(p)->Select(true);
    scrollToFrame(Frame(p));
}

void TMSEtree::DeleteImageClicked()
{
    if (OnDeleteImage)
        OnDeleteImage();
}

void TMSEtree::wheelEvent(QWheelEvent *Event)
{
    // The wheel moves the selection by one frame instead of scrolling freely. A delta of 0, as
    // from a purely horizontal wheel, counts as a step down.
    if (Event->angleDelta().y() < 1)
        SelectNext();
    else
        SelectPrevious();
    Event->accept();
}

void TMSEtree::focusInEvent(QFocusEvent *Event)
{
    QScrollArea::focusInEvent(Event);
}

bool TMSEtree::eventFilter(QObject *Watched, QEvent *Event)
{
    return QScrollArea::eventFilter(Watched, Event);
}

TMSEbase *TMSEPattree::CreateFrame()
{
    return new TMSEpat(this);
}

TMSEbase *TMSEedgetree::CreateFrame()
{
    return new TMSEedge(this);
}

TMSEbase *TMSEstabletree::CreateFrame()
{
    return new TMSEstable(this);
}

TMSElogicaltree::TMSElogicaltree(QWidget *Parent, const QString &Caption)
    : TMSEtree(Parent), FCaption(Caption)
{
    // AddSignal reads this flag, so a comparison page holds at most one frame.
    SeveralSignals = false;
}

TMSEbase *TMSElogicaltree::CreateFrame()
{
    auto *frame = new TMSElogical(this);
    frame->SetOperatorCaption(FCaption);
    return frame;
}

TMSEtree *CreateMatchPage(int Style, QWidget *Parent)
{
    switch (Style) {
    case matchstyle::Equal:
        return new TMSEequaltree(Parent);
    case matchstyle::NotEqual:
        return new TMSEnotequaltree(Parent);
    case matchstyle::Edge:
        return new TMSEedgetree(Parent);
    case matchstyle::Stable:
        return new TMSEstabletree(Parent);
    case matchstyle::GreaterEqual:
        return new TMSEgreatequaltree(Parent);
    case matchstyle::Less:
        return new TMSElesstree(Parent);
    case matchstyle::LessEqual:
        return new TMSElessequaltree(Parent);
    case matchstyle::Greater:
        return new TMSEgreatertree(Parent);
    case matchstyle::Pattern:
        return new TMSEPattree(Parent);
    default:
        return nullptr;
    }
}

} // namespace kel
