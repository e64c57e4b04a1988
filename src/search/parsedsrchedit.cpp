/*
 * Shows a parsed search as a scrolling stack of frame-term editors, each holding a stack of
 * field-term editors, and writes edits straight into the search object. Terms and editors point at
 * each other, and the term lists free an editor along with its term, so either side must unlink
 * before it goes. The buttons act on a current frame and a current term, which focus, clicks and
 * newly added editors set. Structural changes alter the list first, then create or remove the
 * editor, then lay out, and then report Changed(). Field heights feed the frame heights, so
 * LayoutTerms ends by calling LayoutFrames.
 */
#include "search/parsedsrchedit.h"

#include "core/dialogtypes.h"
#include "core/requestqueue.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "coreui/animateman.h"
#include "search/ParsedSeq.h"
#include "search/seqfieldedit.h"
#include "search/seqterms.h"
#include "signals/signallist.h"
#include "signals/signaltypes.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

namespace kel {

namespace {

constexpr int kHeaderMax = 62;
// Serves as both the height of the collapsed header and the frame's top margin in field mode.
constexpr int kHeaderMin = 4;

} // namespace

// TSeqEditFrame1

TSeqEditFrame1::TSeqEditFrame1(QWidget *Parent, TFrameObj &Frame, TParsedSrchEdit &Main)
    : QFrame(Parent), Frameobj(&Frame), MainEdit(&Main)
{
    setFrameShape(QFrame::Box);
    PanHeader = new QWidget(this);
    PanHeader->setObjectName(QStringLiteral("PanHeader"));
    auto *h = new QHBoxLayout(PanHeader);
    h->setContentsMargins(4, 2, 4, 2);
    Labpos = new QLabel(QStringLiteral("1."), PanHeader);
    SeqSel1 = new QComboBox(PanHeader);
    SeqSel1->setObjectName(QStringLiteral("SeqSel1"));
    SeqSel1->addItems({"Any number of Frames", "Specified number of Frames"});
    SkipCount = new QLineEdit(QStringLiteral("0"), PanHeader);
    SkipCount->setObjectName(QStringLiteral("SkipCount"));
    SkipCount->setEnabled(false);
    SkipCount->setMaximumWidth(60);
    Badd = new QPushButton(QStringLiteral("+"), PanHeader);
    Bdel = new QPushButton(QStringLiteral("-"), PanHeader);
    Bcopy = new QPushButton(QStringLiteral("Copy"), PanHeader);
    // In a dialog, an auto-default button would be clicked by Enter, so typing a skip count and
    // pressing Enter could add or delete a frame.
    for (QPushButton *b : {Badd, Bdel, Bcopy})
        b->setAutoDefault(false);
    Badd->setFixedWidth(24);
    Bdel->setFixedWidth(24);
    h->addWidget(Labpos);
    h->addWidget(new QLabel(QStringLiteral("Frame Skip:"), PanHeader));
    h->addWidget(SeqSel1);
    h->addWidget(new QLabel(QStringLiteral("Skip Count:"), PanHeader));
    h->addWidget(SkipCount);
    h->addStretch();
    h->addWidget(Badd);
    h->addWidget(Bdel);
    h->addWidget(Bcopy);
    PanTermsBox = new QWidget(this);
    PanTermsBox->setObjectName(QStringLiteral("PanTermsBox"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(0);
    col->addWidget(PanHeader);
    col->addWidget(PanTermsBox);
    // activated and textEdited fire for user input alone, so the values Refresh sets do not come
    // back through these handlers.
    connect(SeqSel1, &QComboBox::activated, this, [this] { SeqSel1Change(); });
    connect(SkipCount, &QLineEdit::textEdited, this, [this] { SkipCountChange(); });
    // The main editor's click handlers work on its current frame, so this frame must become
    // current before the call.
    connect(Badd, &QPushButton::clicked, this, [this] {
        MainEdit->SetCurrentFrame(this);
        MainEdit->BaddClick();
    });
    connect(Bcopy, &QPushButton::clicked, this, [this] {
        MainEdit->SetCurrentFrame(this);
        MainEdit->BCopyClick();
    });
    connect(Bdel, &QPushButton::clicked, this, [this] { BdelClick(); });
    // Watching both the frame and its header lets a press on either make this frame current.
    installEventFilter(this);
    PanHeader->installEventFilter(this);
    // The term now points back here and its level callback captures this; the destructor clears
    // both.
    Frame.editor = this;
    Frame.OnEditorLevel = [this](TFrameObj &F) { SetLevel(F.framelevel); };
}

// Runs while the child widgets still exist. Links are cleared only where they still lead to this
// frame, as the term may have been given another editor.
TSeqEditFrame1::~TSeqEditFrame1()
{
    if (Frameobj && Frameobj->editor == this) {
        Frameobj->editor = nullptr;
        Frameobj->OnEditorLevel = nullptr;
    }
    // The field-term editors are children; unlink them from their terms first.
    for (int32_t k = 0; Frameobj && k < Frameobj->fields.Count(); ++k) {
        // Deleting the term editor here and clearing the pointer leaves neither a dangling link in
        // the term nor a second delete when Qt destroys the children.
        TFieldObj *t = Frameobj->fields.GetItem(k);
        if (t->editor && t->editor->parentWidget() == PanTermsBox) {
            delete t->editor;
            t->editor = nullptr;
        }
    }
}

// Only notes the current frame; the event goes on to its target, so buttons and edits still react.
bool TSeqEditFrame1::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::FocusIn || Event->type() == QEvent::MouseButtonPress)
        MainEdit->SetCurrentFrame(this);
    return QFrame::eventFilter(Watched, Event);
}

// Changes widths only. Positions and heights stay as LayoutTerms left them.
void TSeqEditFrame1::resizeEvent(QResizeEvent *Event)
{
    QFrame::resizeEvent(Event);
    // The term editors span the frame's width.
    for (int32_t k = 0; Frameobj && k < Frameobj->fields.Count(); ++k)
        if (QWidget *e = Frameobj->fields.GetItem(k)->editor)
            e->resize(PanTermsBox->width(), e->height());
}

TSeqEditFieldTerm *TSeqEditFrame1::CreateTermEditor(TFieldObj &Term)
{
    return new TSeqEditFieldTerm(PanTermsBox, Term, this);
}

// Also writes back to the term: a seqndx of 5 is shown as 1, and SeqSel1Change then stores that 1,
// sets whether SkipCount is enabled and reports a change.
void TSeqEditFrame1::Refresh()
{
    if (!Frameobj)
        return;
    FUpdating = true;
    SeqSel1->setCurrentIndex(std::clamp(Frameobj->seqndx, 0, 1));
    SkipCount->setText(QString::number(Frameobj->skipcount));
    FUpdating = false;
    SeqSel1Change();
    RefreshExtra();
    update();
}

void TSeqEditFrame1::SeqSel1Change()
{
    if (!Frameobj)
        return;
    // A combo box with no selection gives -1, which is taken as 0, any number of frames.
    const int c = std::max(0, SeqSel1->currentIndex());
    SkipCount->setEnabled(c == 1);
    Frameobj->SetSeqIndex(c);
    MainEdit->srchobj->Changed();
}

void TSeqEditFrame1::SkipCountChange()
{
    int32_t radix = 1;
    Frameobj->skipcount = int32_t(NormaliseValueEdit(SkipCount, radix));
    MainEdit->srchobj->Changed();
}

// Switches between frame mode, with a header, and field mode, where the header is hidden and the
// top margin shrinks from 8 to 4.
void TSeqEditFrame1::SetLevel(bool FrameLevel)
{
    FFrameLevel = FrameLevel;
    PanHeader->setVisible(FrameLevel);
    layout()->setContentsMargins(8, FrameLevel ? 8 : kHeaderMin, 8, 8);
    PanHeader->setFixedHeight(FrameLevel ? std::max(PanHeader->sizeHint().height(), 30)
                                         : kHeaderMin);
    // setFixedHeight set both limits; this lifts the upper one again. A header with a size hint of
    // 26 can thus be 30 to 62 high.
    PanHeader->setMaximumHeight(kHeaderMax);
}

// Can be run again on a filled frame: terms that have an editor are refreshed and the others get
// one. An empty list receives one new term, so there is something to edit.
void TSeqEditFrame1::BuildTerms()
{
    if (!Frameobj)
        return;
    TSeqFieldList &fields = Frameobj->fields;
    for (int32_t k = 0; k < fields.Count(); ++k) {
        TFieldObj *t = fields.GetItem(k);
        if (auto *e = static_cast<TSeqEditFieldTerm *>(t->editor))
            e->Refresh();
        else
            AddTermEditor(k, false, nullptr);
    }
    if (fields.Count() == 0)
        AddTermEditor(0, false, nullptr);
    LayoutTerms(0);
}

// Fetches or creates the term at Index, fills it from Source if given, and makes it current. The
// term is bound and filled before the editor's Refresh, so that shows the final values.
void TSeqEditFrame1::AddTermEditor(int32_t Index, bool Insert, const TFieldObj *Source)
{
    TFieldObj *t = Frameobj->fields.GetOrCreate(Index, Insert);
    if (!t)
        return;
    t->BindSearch(MainEdit->srchobj);
    t->framelevel = FFrameLevel;
    if (Source)
        Source->CopyTo(*t);
    TSeqEditFieldTerm *e = CreateTermEditor(*t);
    if (!e) {
        // A term without an editor could not be reached by the user, so it is taken out again.
        Frameobj->fields.Delete(t);
        return;
    }
    e->setObjectName(t->name);
    e->show();
    FieldObj = t;
    FieldObjEditor = e;
    e->Refresh();
}

// With three terms and the first current, the new one is inserted at 1. With the last current, or
// none, it is appended at 3.
void TSeqEditFrame1::AddTermAfterCurrent(const TFieldObj *Source)
{
    FieldObj = FieldObjEditor ? FieldObjEditor->FieldObj : nullptr;
    int32_t i = FieldObj ? Frameobj->fields.IndexOf(FieldObj) + 1 : -1;
    const bool insert = i > 0 && i < Frameobj->fields.Count();
    if (!insert)
        i = Frameobj->fields.Count();
    AddTermEditor(i, insert, Source);
    // During a batch the layout, and the focus change it brings, is left to whoever opened the
    // batch.
    if (MainEdit->srchobj->UpdateCount() == 0)
        LayoutTerms(i);
    MainEdit->srchobj->Changed();
}

void TSeqEditFrame1::SetCurrentTerm(TSeqEditFieldTerm *Editor)
{
    FieldObjEditor = Editor;
    FieldObj = Editor ? Editor->FieldObj : nullptr;
    MainEdit->SetCurrentFrame(this);
}

// Removes the current term, or the last one if none is current. A frame keeps at least one term,
// so the call does nothing when only one is left.
void TSeqEditFrame1::DeleteCurrentTerm()
{
    TSeqFieldList &fields = Frameobj->fields;
    if (fields.Count() < 2)
        return;
    TFieldObj *gone =
        FieldObjEditor ? FieldObjEditor->FieldObj : fields.GetItem(fields.Count() - 1);
    // The mark and the position must be read now, as the term is freed below.
    const bool wasMarked = gone && gone->marked;
    const int32_t at = fields.IndexOf(gone);
    if (FieldObjEditor)
        RemoveTermEditor(FieldObjEditor.data());
    else if (auto *e = static_cast<TSeqEditFieldTerm *>(gone->editor))
        RemoveTermEditor(e);
    else
        fields.Delete(gone);
    if (wasMarked)
        MainEdit->SetMarkedField(nullptr);
    // The focus goes to the term that moved up, or to the new last one: deleting index 2 of three
    // gives min(2, 1) = 1.
    LayoutTerms(std::min(at, fields.Count() - 1));
    MainEdit->srchobj->Changed();
}

// Drops the current pointers before the delete, since they would otherwise lead to freed objects.
// Editor is gone when this returns and must not be used by the caller.
void TSeqEditFrame1::RemoveTermEditor(TSeqEditFieldTerm *Editor)
{
    if (FieldObjEditor == Editor) {
        FieldObjEditor = nullptr;
        FieldObj = nullptr;
    }
    TFieldObj *t = Editor->FieldObj;
    Editor->hide();
    // The term's list frees the editor with the term.
    Frameobj->fields.Delete(t);
}

int TSeqEditFrame1::StackHeight() const
{
    return sizeHint().height();
}

// Stacks the term editors from the top: heights 40 and 60 give positions 0 and 40 and a box 100
// high. A negative Focus means the current term, or the first if there is none.
void TSeqEditFrame1::LayoutTerms(int32_t Focus)
{
    if (FLayout || !Frameobj || Frameobj->fields.Count() == 0)
        return;
    // Resizing below can send events that lead back here; the flag makes such a nested call return
    // at once.
    FLayout = true;
    TSeqFieldList &fields = Frameobj->fields;
    int y = 0;
    const int w = std::max(PanTermsBox->width(), 560);
    for (int32_t k = 0; k < fields.Count(); ++k) {
        auto *e = static_cast<TSeqEditFieldTerm *>(fields.GetItem(k)->editor);
        if (!e)
            continue;
        // Letters repeat after z, so the 27th term is labelled "a." again.
        e->Labpos->setText(QString(QChar(u'a' + (k % 26))) + QStringLiteral("."));
        const int h = e->StackHeight();
        e->setGeometry(0, y, w, h);
        y += h;
    }
    PanTermsBox->setFixedHeight(y);
    PanTermsBox->setMinimumWidth(w);
    adjustSize();
    FLayout = false;
    // This frame's height may have changed, so the frames below it must be moved too.
    MainEdit->LayoutFrames(-1);
    if (Focus < 0)
        Focus = std::max(0, FieldObjEditor ? fields.IndexOf(FieldObjEditor->FieldObj) : 0);
    Focus = std::clamp(Focus, 0, fields.Count() - 1);
    // While a batch is open the keyboard focus stays where it is.
    if (MainEdit->srchobj->UpdateCount() == 0)
        if (QWidget *e = fields.GetItem(Focus)->editor)
            e->setFocus();
}

// The deletion frees this frame and the very button whose click is being handled, so it is posted
// to the request queue, not called here. The frame is made current first because the queued call
// deletes the current one.
void TSeqEditFrame1::BdelClick()
{
    MainEdit->SetCurrentFrame(this);
    PostRequest(REQ_DELAY, nullptr, QStringLiteral("Deleting Search Frame"), 1);
    PostRequest(REQ_CALL, MainEdit, {}, -1,
                TRequestProc::Bind(MainEdit, &TParsedSrchEdit::BdelClick));
}

// TParsedSrchEdit

TParsedSrchEdit::TParsedSrchEdit(TParsedSeqSrch &Search, QWidget *Parent)
    : QFrame(Parent), srchobj(&Search)
{
    setObjectName(QStringLiteral("ParsedSrchEdit"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    auto *header = new QHBoxLayout;
    header->addWidget(new QLabel(QStringLiteral("   Signal:  "), this));
    SigSelect = new QComboBox(this);
    SigSelect->setObjectName(QStringLiteral("SigSelect"));
    SigSelect->setMinimumWidth(160);
    header->addWidget(SigSelect);
    header->addWidget(new QLabel(QStringLiteral("   Mode:  "), this));
    RBFrames = new QRadioButton(QStringLiteral("Frames"), this);
    RBFields = new QRadioButton(QStringLiteral("Fields"), this);
    header->addWidget(RBFrames);
    header->addWidget(RBFields);
    header->addStretch();
    col->addLayout(header);
    FrameBox = new QScrollArea(this);
    FrameBox->setObjectName(QStringLiteral("FrameBox"));
    PanFrameBox = new QWidget;
    PanFrameBox->setObjectName(QStringLiteral("PanFrameBox"));
    FrameBox->setWidget(PanFrameBox);
    // LayoutFrames sets the size of PanFrameBox itself, which a resizable scroll area would
    // override.
    FrameBox->setWidgetResizable(false);
    FrameBox->setMinimumHeight(240);
    col->addWidget(FrameBox, 1);
    StaticText1 = new QLabel(
        QStringLiteral("Value format (Decimal, HEX, Binary, ASCII):  (10, 0xA, b1010, 'A')"), this);
    col->addWidget(StaticText1);
    connect(SigSelect, &QComboBox::activated, this, [this] { SigSelectChange(); });
    // clicked is not sent by setChecked, so SetModeFromEditor can set the buttons without calling
    // itself.
    connect(RBFrames, &QRadioButton::clicked, this, [this] { SetModeFromEditor(false); });
    connect(RBFields, &QRadioButton::clicked, this, [this] { SetModeFromEditor(true); });
    ApplyTheme();
    FillSignalChoice();
    SetModeFromEditor(Search.FieldMode());
}

// The search can outlive this editor, so its frame terms must not keep pointers to widgets inside
// PanFrameBox. The parent test spares editors that belong elsewhere.
TParsedSrchEdit::~TParsedSrchEdit()
{
    if (!srchobj)
        return;
    TSeqFrameList &frames = srchobj->Frames();
    for (int32_t f = 0; f < frames.Count(); ++f) {
        TFrameObj *fo = frames.GetItem(f);
        if (fo->editor && fo->editor->parentWidget() == PanFrameBox) {
            delete fo->editor;
            fo->editor = nullptr;
        }
    }
}

void TParsedSrchEdit::ApplyTheme()
{
    QPalette p = palette();
    p.setColor(QPalette::Window, ToQColor(GetThemeColor(tciFrame)));
    p.setColor(QPalette::WindowText, ToQColor(GetThemeColor(tciFrameText)));
    setPalette(p);
    // A child widget does not paint its own window colour unless this is set.
    setAutoFillBackground(true);
    FrameBox->setPalette(p);
}

TSeqEditFrame1 *TParsedSrchEdit::CreateFrameEditor(TFrameObj &Frame)
{
    return new TSeqEditFrame1(PanFrameBox, Frame, *this);
}

// The signal list must be rebuilt before the combo box is filled from it. Setting the present mode
// again then refreshes the existing frame editors.
void TParsedSrchEdit::RefreshForShow()
{
    if (!srchobj->sigman)
        return;
    srchobj->RebuildSignalList();
    FillSignalChoice();
    SetModeFromEditor(srchobj->FieldMode());
}

void TParsedSrchEdit::FillSignalChoice()
{
    const QSignalBlocker block(SigSelect);
    SigSelect->clear();
    TSignals *list = srchobj->SignalList();
    if (list)
        for (int32_t r = 0; r < list->Count(); ++r)
            if (TSignal *s = list->GetSignal(r))
                SigSelect->addItem(s->Name);
    // Returning here leaves the stored signal name alone, so it can be found again once matching
    // signals exist.
    if (SigSelect->count() == 0) {
        SigSelect->addItem(QStringLiteral("{No Matching Signals}"));
        SigSelect->setCurrentIndex(0);
        return;
    }
    const int row = SigSelect->findText(srchobj->SignalName());
    SigSelect->setCurrentIndex(std::max(row, 0));
    // The stored name is not in the list, so row is -1 and the first signal is shown; the search
    // takes that name to agree with the display.
    if (row < 0)
        srchobj->SetSignalName(SigSelect->currentText());
}

void TParsedSrchEdit::SigSelectChange()
{
    if (SigSelect->currentIndex() < 0 && SigSelect->count() > 0)
        SigSelect->setCurrentIndex(0);
    srchobj->SetSignalName(SigSelect->currentText());
    srchobj->RebuildSignalList();
    srchobj->Changed();
}

// Applies the mode to the search, then the buttons, then the editors. The update batch keeps the
// term layouts from taking focus, and FSwitching turns away a nested call.
void TParsedSrchEdit::SetModeFromEditor(bool FieldMode)
{
    if (FSwitching)
        return;
    FSwitching = true;
    srchobj->BeginUpdate();
    try {
        // Editors of frame terms after the first go in field mode.
        srchobj->Frames().OnFreeEditor = [this](TFrameObj &F) {
            // The current frame pointer is cleared before its editor is deleted, so later steps do
            // not act on a frame that has gone.
            if (FrameEditor && FrameEditor->Frameobj == &F)
                FrameEditor = nullptr;
            delete F.editor;
            F.editor = nullptr;
        };
        srchobj->SetMode(FieldMode);
        RBFields->setChecked(FieldMode);
        RBFrames->setChecked(!FieldMode);
        BuildFrames();
        LayoutFrames(0);
    } catch (const std::exception &) {
    }
    // Reached after a caught exception as well, so the batch is closed and the next mode switch is
    // not blocked.
    srchobj->EndUpdate();
    FSwitching = false;
    srchobj->Changed();
}

// Brings the editors in line with the list. An empty list gets one frame term; in field mode just
// the first frame term has an editor.
void TParsedSrchEdit::BuildFrames()
{
    TSeqFrameList &frames = srchobj->Frames();
    if (frames.Count() == 0) {
        AddFrameTerm(0, false, nullptr, false);
        if (frames.GetItem(0) && frames.GetItem(0)->editor)
            frames.SetMarkedField(nullptr);
        return;
    }
    for (int32_t f = 0; f < frames.Count(); ++f) {
        if (srchobj->FieldMode() && f > 0)
            break;
        TFrameObj *fo = frames.GetItem(f);
        if (auto *e = static_cast<TSeqEditFrame1 *>(fo->editor)) {
            e->SetLevel(!srchobj->FieldMode());
            e->Refresh();
            e->BuildTerms();
        } else
            AddFrameTerm(f, false, nullptr, false);
    }
}

// Fetches or creates the frame term at Index, builds its editor with all field terms and makes it
// current. Field mode accepts only index 0.
void TParsedSrchEdit::AddFrameTerm(int32_t Index, bool Insert, const TFrameObj *Source, bool Focus)
{
    const bool fieldMode = srchobj->FieldMode();
    if (fieldMode && Index != 0)
        return;
    TFrameObj *fo = srchobj->Frames().GetOrCreate(Index, Insert);
    if (!fo)
        return;
    if (Source)
        Source->CopyTo(*fo);
    // Set after the copy, so the level follows the present mode whatever Source brought along.
    fo->SetFrameLevel(!fieldMode);
    TSeqEditFrame1 *e = CreateFrameEditor(*fo);
    e->setObjectName(fo->name);
    e->SetLevel(!fieldMode);
    FrameEditor = e;
    e->show();
    e->Refresh();
    e->BuildTerms();
    // The host dialog grows to show a whole frame-term editor.
    const int wide = e->sizeHint().width() + FrameBox->verticalScrollBar()->sizeHint().width() + 4;
    // The minimum width only grows; a narrower frame added later does not shrink it.
    if (minimumWidth() < wide)
        setMinimumWidth(wide);
    // The editor needs its final position before the scroll area can bring it into view, so the
    // layout comes first.
    if (Focus) {
        LayoutFrames(Index);
        FrameBox->ensureWidgetVisible(e);
        e->setFocus();
    }
}

// With three frames and the first current, the new one is inserted at 1; with the last current it
// is appended at 3. Only an appended frame takes the focus.
void TParsedSrchEdit::AddFrameAfterCurrent(const TFrameObj *Source)
{
    TSeqFrameList &frames = srchobj->Frames();
    int32_t i = FrameEditor ? frames.IndexOf(FrameEditor->Frameobj) + 1 : -1;
    const bool insert = i > 0 && i < frames.Count();
    if (!insert)
        i = frames.Count();
    AddFrameTerm(i, insert, Source, !insert);
}

// The new frame is current by the time of LayoutFrames(-1), which therefore scrolls to it.
// Changed() waits until the batch is closed.
void TParsedSrchEdit::BaddClick()
{
    srchobj->BeginUpdate();
    AddFrameAfterCurrent(nullptr);
    LayoutFrames(-1);
    srchobj->EndUpdate();
    srchobj->Changed();
}

void TParsedSrchEdit::BCopyClick()
{
    if (!FrameEditor || !FrameEditor->Frameobj)
        return;
    srchobj->BeginUpdate();
    // Stays 0 when there is no animation manager, and then nothing is closed below.
    int32_t id = 0;
    if (TAniman *a = Animan())
        id = a->Open(skSpinner, 100, 0, 0, QString(), QStringLiteral("Creating Frame Copy"));
    AddFrameAfterCurrent(FrameEditor->Frameobj);
    // The current frame is now the copy, no longer the source.
    if (FrameEditor)
        FrameEditor->Refresh();
    LayoutFrames(-1);
    if (TAniman *a = Animan(); a && id)
        a->Close(id, 500);
    srchobj->EndUpdate();
    srchobj->Changed();
}

// Deletes the current frame, or the last one if none is current, and always leaves at least one.
// Whether it held the mark is read before the delete frees it.
void TParsedSrchEdit::BdelClick()
{
    TSeqFrameList &frames = srchobj->Frames();
    if (frames.Count() < 2)
        return;
    TFrameObj *gone = FrameEditor ? FrameEditor->Frameobj : frames.GetItem(frames.Count() - 1);
    const bool wasMarked = gone && gone->marked;
    if (FrameEditor)
        RemoveFrameEditor(FrameEditor.data());
    else
        frames.Delete(gone);
    if (wasMarked)
        frames.SetMarkedField(nullptr);
    LayoutFrames(-1);
    srchobj->Changed();
}

// Deletes the frame term with its editor and picks a neighbour as current. Of three frames,
// removing index 2 selects 1, while removing index 0 selects 0, the frame that moved up. Term and
// position are read first because Editor is freed on the way.
void TParsedSrchEdit::RemoveFrameEditor(TSeqEditFrame1 *Editor)
{
    if (FrameEditor == Editor)
        FrameEditor = nullptr;
    TSeqFrameList &frames = srchobj->Frames();
    TFrameObj *fo = Editor->Frameobj;
    const int32_t at = frames.IndexOf(fo);
    const bool last = at == frames.Count() - 1;
    Editor->hide();
    frames.Delete(fo); // frees the editor with the term
    const int32_t focus = std::clamp(last ? at - 1 : at, 0, frames.Count() - 1);
    LayoutFrames(focus);
    if (TFrameObj *f = frames.GetItem(focus))
        FrameEditor = static_cast<TSeqEditFrame1 *>(f->editor);
}

// Stacks the frame editors and scrolls to Focus; a negative value means the current frame, or the
// first without one. Frames lacking an editor take no space, as happens in field mode.
void TParsedSrchEdit::LayoutFrames(int32_t Focus)
{
    if (FLayout)
        return;
    TSeqFrameList &frames = srchobj->Frames();
    if (frames.Count() == 0)
        return;
    FLayout = true;
    int y = 0;
    int w = 0;
    for (int32_t f = 0; f < frames.Count(); ++f) {
        auto *e = static_cast<TSeqEditFrame1 *>(frames.GetItem(f)->editor);
        if (!e)
            continue;
        e->Labpos->setText(QString::number(f + 1) + QStringLiteral("."));
        const QSize s = e->sizeHint();
        w = std::max(w, s.width());
        // An editor is at least as wide as the visible area, so short frames fill it and wide ones
        // scroll.
        e->setGeometry(0, y, std::max(s.width(), FrameBox->viewport()->width()), s.height());
        y += s.height();
    }
    PanFrameBox->resize(std::max(w, FrameBox->viewport()->width()), y);
    FLayout = false;
    if (Focus < 0)
        Focus = FrameEditor ? frames.IndexOf(FrameEditor->Frameobj) : 0;
    Focus = std::clamp(Focus, 0, frames.Count() - 1);
    if (QWidget *e = frames.GetItem(Focus)->editor)
        FrameBox->ensureWidgetVisible(e);
}

// The mark is handled by the frame list, not by one frame. Null is passed when the marked term has
// been deleted.
void TParsedSrchEdit::SetMarkedField(const TFieldObj *Term)
{
    srchobj->Frames().SetMarkedField(Term);
}

// The visible width sets the editor widths, so they are laid out again, keeping the current frame
// in view.
void TParsedSrchEdit::resizeEvent(QResizeEvent *Event)
{
    QFrame::resizeEvent(Event);
    LayoutFrames(-1);
}

} // namespace kel
