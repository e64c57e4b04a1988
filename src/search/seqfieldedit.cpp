/*
 * Edits one field term of a protocol search: a block of skip and field selectors above one row for
 * each value slice. Choosing a field rebuilds the rows, and the kind of row depends on whether the
 * field formats show that slice as a plain value, a table entry or both. A row does not know the
 * term; it reports through callbacks that FieldSel1Change connects to the term's setters. Stored
 * values therefore have to be in the widgets before a row first reports, or the term would be
 * overwritten with defaults.
 */
#include "search/seqfieldedit.h"

#include "core/beep.h"
#include "core/radixformat.h"
#include "core/radixparse.h"
#include "core/requestqueue.h"
#include "search/ParsedSeq.h"
#include "search/parsedsrchedit.h"
#include "search/seqterms.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <set>

namespace kel {

namespace {

constexpr int kSliceHeight = 28;
constexpr int kTopMargin = 4;
// The position in this list is also the operator code of a plain value, from 0 for ANY to 6 for
// "<>". The codes are saved with the search, so reordering the list would change the meaning of
// stored definitions.
const QStringList kLogic{"ANY", ">", "<", ">=", "<=", "=", "<>"};

QString valueText(int64_t Value, int32_t Radix)
{
    QString t;
    // A radix outside 0 to 4 is pulled to the nearest end, so a stored 9 is shown as 4.
    Int64ToRadixText(Tcformattype(std::clamp(Radix, 0, 4)), true, t, Value);
    return t;
}

} // namespace

int64_t NormaliseValueEdit(QLineEdit *Edit, int32_t &Radix)
{
    QString text = Edit->text();
    const int caret = Edit->cursorPosition();
    const qsizetype before = text.size();
    Tcformattype radix = Tcformattype(std::clamp(Radix, 0, 4));
    // Parsing can change both the text and the radix. The radix is handed back to the caller, and
    // the edit is rewritten only if the text really differs.
    const int64_t value = ParseValueText(text, radix, INT64_MAX);
    Radix = int32_t(radix);
    if (text != Edit->text()) {
        const QSignalBlocker block(Edit);
        Edit->setText(text);
        // Growth in front of the caret moves it along: three characters becoming four with the
        // caret at 3 puts it at 4. Text that shrinks below the caret puts it at the end, and any
        // other shrinking leaves it where it was.
        const qsizetype added = text.size() - before;
        Edit->setCursorPosition(
            int(text.size() < caret ? text.size() : caret + std::max<qsizetype>(added, 0)));
    }
    return value;
}

// TFieldSlice

TFieldSlice::TFieldSlice(QWidget *Parent) : QFrame(Parent)
{
    setFixedHeight(kSliceHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 0, 4, 0);
    SpliceCaption = new QLabel(QStringLiteral("%1 "), this);
    row->addWidget(SpliceCaption);
    row->addWidget(new QLabel(QStringLiteral("IS:"), this));
    SelLogic = new QComboBox(this);
    SelLogic->setObjectName(QStringLiteral("SelLogic"));
    SelLogic->addItems(kLogic);
    row->addWidget(SelLogic);
    row->addWidget(new QLabel(QStringLiteral("And"), this));
    row->addStretch();
    // The lambda calls a virtual method, so a derived row's own handling runs.
    connect(SelLogic, &QComboBox::currentIndexChanged, this, [this] { SelLogicChange(); });
}

void TFieldSlice::SetSlice(int32_t Number)
{
    Slice = Number;
    // Slices count from 0 but are captioned from 1, so slice 0 reads %1.
    SpliceCaption->setText(QStringLiteral("%") + QString::number(Number + 1));
}

void TFieldSlice::SelLogicChange()
{
    if (OnLogic)
        OnLogic(Slice, SelLogic->currentIndex());
    // Here the list position serves as the operator code as well. Rows whose list holds tables
    // override this method, because there the two numbers differ.
    if (OnOperator)
        OnOperator(Slice, SelLogic->currentIndex());
}

bool TFieldSlice::readValue(QLineEdit *Edit, int64_t &Value, int32_t &Radix)
{
    Value = NormaliseValueEdit(Edit, Radix);
    // The limit is inclusive: with MaxValue 15, 15 is accepted and 16 is refused. A refusal
    // returns false, so the callers report no operand and the term keeps its value.
    if (Value > MaxValue) {
        const QSignalBlocker block(Edit);
        Edit->setText(FLastGood);
        Beep();
        return false;
    }
    FLastGood = Edit->text();
    return true;
}

// TFieldSliceInt

TFieldSliceInt::TFieldSliceInt(QWidget *Parent) : TFieldSlice(Parent)
{
    ValueEdit = new QLineEdit(QStringLiteral("0"), this);
    ValueEdit->setObjectName(QStringLiteral("ValueEdit"));
    // Layout items 0 to 3 are the caption, "IS:", the logic list and "And", so index 4 places the
    // edit just before the stretch.
    static_cast<QHBoxLayout *>(layout())->insertWidget(4, ValueEdit);
    connect(ValueEdit, &QLineEdit::textEdited, this, [this] { ValueEditChange(); });
}

void TFieldSliceInt::SelLogicChange()
{
    TFieldSlice::SelLogicChange();
    // Position 0 is ANY, which compares with nothing and so needs no value.
    ValueEdit->setVisible(SelLogic->currentIndex() != 0);
}

void TFieldSliceInt::ValueEditChange()
{
    int32_t radix = 1;
    int64_t value = 0;
    if (readValue(ValueEdit, value, radix) && OnOperand)
        OnOperand(Slice, value, radix);
}

// TFieldSliceTable

TFieldSliceTable::TFieldSliceTable(QWidget *Parent, int32_t TableNumber)
    : TFieldSlice(Parent), Table(TableNumber)
{
    {
        // Refilling the list changes its current index, and the connected handler would then use
        // ValueCombo, which does not exist yet. Signals stay blocked until the list is complete.
        const QSignalBlocker block(SelLogic);
        SelLogic->clear();
        SelLogic->addItems({"ANY", "="});
    }
    ValueCombo = new QComboBox(this);
    ValueCombo->setObjectName(QStringLiteral("ValueCombo"));
    static_cast<QHBoxLayout *>(layout())->insertWidget(4, ValueCombo);
    connect(ValueCombo, &QComboBox::activated, this, [this] { ValueComboChange(); });
}

void TFieldSliceTable::SelLogicChange()
{
    const int p = SelLogic->currentIndex();
    if (OnLogic)
        OnLogic(Slice, p);
    // The operator code carries the table number too: with table 3, "=" is reported as kOpTable +
    // 3.
    if (OnOperator)
        OnOperator(Slice, p == 1 ? kOpTable + Table : kOpAny);
    ValueCombo->setVisible(p == 1);
}

void TFieldSliceTable::ValueComboChange()
{
    // A list without entries has index -1, which is reported as entry 0.
    if (OnOperand)
        OnOperand(Slice, std::max(0, ValueCombo->currentIndex()), 4);
}

// TFieldSliceCombo

TFieldSliceCombo::TFieldSliceCombo(QWidget *Parent) : TFieldSlice(Parent)
{
    ValueCombo = new QComboBox(this);
    ValueCombo->setObjectName(QStringLiteral("ValueCombo"));
    ValueEdit = new QLineEdit(QStringLiteral("0"), this);
    ValueEdit->setObjectName(QStringLiteral("ValueEdit"));
    auto *row = static_cast<QHBoxLayout *>(layout());
    row->insertWidget(4, ValueCombo);
    row->insertWidget(5, ValueEdit);
    // Both value controls start hidden; SelLogicChange shows the one that suits the chosen logic.
    ValueCombo->hide();
    ValueEdit->hide();
    connect(ValueEdit, &QLineEdit::textEdited, this, [this] { ValueEditChange(); });
    connect(ValueCombo, &QComboBox::activated, this, [this] { ValueComboChange(); });
}

// Returns the table's position in the logic list. A number already present is not added again, so
// adding 5, 2 and 5 returns 0, 1 and 0. Negative numbers stand for plain values and are refused
// with -1.
int32_t TFieldSliceCombo::AddTable(int32_t Number)
{
    if (Number < 0)
        return -1;
    const auto it = std::find(Tables.begin(), Tables.end(), Number);
    if (it != Tables.end())
        return int32_t(it - Tables.begin());
    Tables.push_back(Number);
    return int32_t(Tables.size()) - 1;
}

// Call this after the last AddTable. It puts the tables first and the plain operators behind them,
// and fixes TableEntries, the border between the two groups that SelLogicChange relies on.
void TFieldSliceCombo::BuildLogicList()
{
    const QSignalBlocker block(SelLogic);
    SelLogic->clear();
    for (int32_t t : Tables)
        SelLogic->addItem(QStringLiteral("Table ") + QString::number(t));
    TableEntries = int32_t(Tables.size());
    SelLogic->addItems(kLogic);
}

void TFieldSliceCombo::SelLogicChange()
{
    const int p = SelLogic->currentIndex();
    if (!Quiet && OnLogic)
        OnLogic(Slice, p);
    if (p >= TableEntries) {
        // Taking off the table entries leaves the plain operator code: with two tables, position 2
        // is ANY and position 3 becomes 1, which is ">".
        const int op = p - TableEntries;
        if (!Quiet && OnOperator)
            OnOperator(Slice, op);
        ValueEdit->setVisible(op != 0);
        ValueCombo->hide();
        // The term's operand may still be a table entry from the previous choice, so the number in
        // the edit is reported straight away.
        if (!Quiet)
            ValueEditChange();
        return;
    }
    // The chosen entry is remembered across the refill and selected again if the new table is long
    // enough; otherwise the first entry is taken.
    const int keep = ValueCombo->currentIndex();
    const int32_t table = Tables[size_t(p)];
    if (!Quiet && OnOperator)
        OnOperator(Slice, kOpTable + table);
    if (OnTableChoices) {
        QStringList items;
        OnTableChoices(table, items);
        const QSignalBlocker block(ValueCombo);
        ValueCombo->clear();
        ValueCombo->addItems(items);
    }
    ValueCombo->setCurrentIndex(keep >= 0 && keep < ValueCombo->count() ? keep : 0);
    if (!Quiet)
        ValueComboChange();
    ValueCombo->show();
    ValueEdit->hide();
}

void TFieldSliceCombo::ValueEditChange()
{
    int32_t radix = 1;
    int64_t value = 0;
    if (readValue(ValueEdit, value, radix) && OnOperand)
        OnOperand(Slice, value, radix);
}

void TFieldSliceCombo::ValueComboChange()
{
    if (OnOperand)
        OnOperand(Slice, std::max(0, ValueCombo->currentIndex()), 4);
}

// TSeqEditFieldTerm

TSeqEditFieldTerm::TSeqEditFieldTerm(QWidget *Parent, TFieldObj &Term, TSeqEditFrame1 *Host)
    : QFrame(Parent), FieldObj(&Term), FrameEditor(Host)
{
    setFrameShape(QFrame::StyledPanel);
    auto *top = new QHBoxLayout;
    Labpos = new QLabel(QStringLiteral("a."), this);
    Gripper = new QToolButton(this);
    Gripper->setObjectName(QStringLiteral("Gripper"));
    Gripper->setText(QStringLiteral("M"));
    Gripper->setCheckable(true);
    mainlabel = new QLabel(QStringLiteral("Then in this Frame:"), this);
    SeqSel1 = new QComboBox(this);
    SeqSel1->setObjectName(QStringLiteral("SeqSel1"));
    SeqSel1->addItems({"Any number of Fields", "Specified number of Fields"});
    SkipCount = new QLineEdit(QStringLiteral("0"), this);
    SkipCount->setObjectName(QStringLiteral("SkipCount"));
    SkipCount->setMaximumWidth(60);
    FieldSel1 = new QComboBox(this);
    FieldSel1->setObjectName(QStringLiteral("FieldSel1"));
    FieldSel1->addItem(QStringLiteral("Any Field"));
    Badd = new QPushButton(QStringLiteral("+"), this);
    Bdel = new QPushButton(QStringLiteral("-"), this);
    Bcopy = new QPushButton(QStringLiteral("Copy"), this);
    for (QPushButton *b : {Badd, Bdel}) {
        b->setFixedWidth(24);
        b->setAutoDefault(false);
    }
    Bcopy->setAutoDefault(false);
    top->addWidget(Labpos);
    top->addWidget(Gripper);
    top->addWidget(mainlabel);
    top->addStretch();
    top->addWidget(Badd);
    top->addWidget(Bdel);
    top->addWidget(Bcopy);
    auto *second = new QHBoxLayout;
    second->addSpacing(24);
    second->addWidget(new QLabel(QStringLiteral("Skip:"), this));
    second->addWidget(SeqSel1);
    second->addWidget(new QLabel(QStringLiteral("Skip Count:"), this));
    second->addWidget(SkipCount);
    second->addWidget(new QLabel(QStringLiteral("Field:"), this));
    second->addWidget(FieldSel1, 1);
    PanSplices = new QWidget(this);
    PanSplices->setObjectName(QStringLiteral("PanSplices"));
    // The panel has no layout of its own. FieldSel1Change places the rows by hand and then sets
    // this height to fit them.
    PanSplices->setFixedHeight(0);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(4, 4, 4, 4);
    col->setSpacing(2);
    col->addLayout(top);
    col->addLayout(second);
    col->addWidget(PanSplices);
    connect(Gripper, &QToolButton::clicked, this, [this] { GripperClick(); });
    // Qt emits activated only for a choice made by the user, so Refresh can set the index without
    // running this handler; it calls the handlers itself when it wants them.
    connect(SeqSel1, &QComboBox::activated, this, [this] { SeqSel1Change(); });
    connect(SkipCount, &QLineEdit::textEdited, this, [this] { SkipCountChange(); });
    connect(FieldSel1, &QComboBox::activated, this, [this] { FieldSel1Change(); });
    connect(Badd, &QPushButton::clicked, this, [this] { BaddClick(); });
    connect(Bcopy, &QPushButton::clicked, this, [this] { BcopyClick(); });
    connect(Bdel, &QPushButton::clicked, this, [this] { BdelClick(); });
    Term.editor = this;
    // The callback captures this widget, so it may stay in the term only as long as the widget
    // lives. The destructor removes it.
    Term.OnEditorRefresh = [this](TFieldObj &) {
        RefreshMarker();
        mainlabel->setText(FieldObj->framelevel ? QStringLiteral("Then in this Frame")
                                                : QStringLiteral("Find Field Match"));
    };
}

TSeqEditFieldTerm::~TSeqEditFieldTerm()
{
    // The term is read here, so it must still exist when its editor is destroyed. The comparison
    // keeps the links of another editor that has since taken over the same term.
    if (FieldObj && FieldObj->editor == this) {
        FieldObj->editor = nullptr;
        FieldObj->OnEditorRefresh = nullptr;
    }
}

int TSeqEditFieldTerm::StackHeight() const
{
    return sizeHint().height();
}

void TSeqEditFieldTerm::changed()
{
    if (FieldObj && FieldObj->search)
        FieldObj->search->Changed();
}

void TSeqEditFieldTerm::Refresh()
{
    TFieldObj &t = *FieldObj;
    FUpdating = true;
    SeqSel1->setCurrentIndex(std::clamp(t.seqndx, 0, 1));
    SkipCount->setText(QString::number(t.skipcount));
    FieldSel1->clear();
    // With "Any Field" at entry 0, format f sits at entry f + 1, and the list index equals the
    // term's fldndx.
    FieldSel1->addItem(QStringLiteral("Any Field"));
    TParsedSeqSrch *s = t.search;
    if (s) {
        for (int32_t f = 0; f < s->GetFormatCount(); ++f)
            FieldSel1->addItem(s->GetFormatName(f));
        // A stored index past the end falls back to the last entry: with three formats there are
        // entries 0 to 3, and 7 becomes 3.
        t.SetFieldIndex(std::clamp(t.fldndx, 0, FieldSel1->count() - 1));
        FieldSel1->setCurrentIndex(t.fldndx);
        Gripper->setEnabled(true);
        SeqSel1->setEnabled(true);
        FieldSel1->setEnabled(true);
        mainlabel->setText(t.framelevel ? QStringLiteral("Then in this Frame")
                                        : QStringLiteral("Find Field Match"));
        // Both handlers report changes, and FieldSel1Change lays the terms out only while
        // UpdateCount is 0, so they run inside one update bracket.
        s->BeginUpdate();
        SeqSel1Change();
        FieldSel1Change();
        s->EndUpdate();
    }
    FUpdating = false;
    RefreshMarker();
}

void TSeqEditFieldTerm::RefreshMarker()
{
    const bool m = FieldObj && FieldObj->marked;
    Gripper->setChecked(m);
    Gripper->setToolTip(
        m ? QStringLiteral("Marker will be set to this Field when searching")
          : QStringLiteral("Click to Set - Marker will be placed at this Field if set"));
}

void TSeqEditFieldTerm::GripperClick()
{
    if (FrameEditor && FrameEditor->MainEdit)
        FrameEditor->MainEdit->SetMarkedField(FieldObj->marked ? nullptr : FieldObj);
    // The checkable button has already toggled itself on the click, so it is set back to what the
    // term really says.
    RefreshMarker();
    changed();
}

void TSeqEditFieldTerm::SeqSel1Change()
{
    const int c = SeqSel1->currentIndex();
    // The count matters only for "Specified number of Fields", which is entry 1.
    SkipCount->setEnabled(c == 1);
    FieldObj->SetSeqIndex(std::max(c, 0));
    changed();
}

void TSeqEditFieldTerm::SkipCountChange()
{
    int32_t radix = 1;
    FieldObj->skipcount = int32_t(NormaliseValueEdit(SkipCount, radix));
    changed();
}

// Rebuilds the slice rows for the selected field in three steps: collect how the formats show each
// slice, size the term's arrays to match, then create, load and connect one row for each slice. It
// serves both user choices and Refresh.
void TSeqEditFieldTerm::FieldSel1Change()
{
    TFieldObj &t = *FieldObj;
    TParsedSeqSrch *s = t.search;
    // A status above 2 leaves the rows and the term as they are; ReconcileSlices uses the same
    // limit.
    if (!s || s->Status() > 2)
        return;
    // The rows are children of PanSplices, which would keep them until it is destroyed itself, so
    // they are deleted by hand before new ones are made.
    for (TFieldSlice *f : FSlices)
        delete f;
    FSlices.clear();
    t.SetFieldIndex(std::max(0, FieldSel1->currentIndex()));
    const int32_t formats = s->GetFormatCount();
    // Per slice position: plain values, tables (in the order the formats show them).
    std::vector<bool> plain;
    std::vector<std::vector<int32_t>> tables;
    int32_t count = 0;
    // Merges one format's slices into the totals, a negative table number meaning a plain value.
    // Formats with {-1, 5} and {2, 5, -1} give three slices: the first is both plain and table 2
    // and gets a combo row, the second is table 5 only, the third is plain only.
    const auto vote = [&](int32_t Format) {
        const std::vector<int32_t> st = s->GetSliceTables(Format);
        count = std::max(count, int32_t(st.size()));
        plain.resize(size_t(count), false);
        tables.resize(size_t(count));
        for (size_t i = 0; i < st.size(); ++i) {
            if (st[i] < 0)
                plain[i] = true;
            else if (std::find(tables[i].begin(), tables[i].end(), st[i]) == tables[i].end())
                tables[i].push_back(st[i]);
        }
    };
    // A negative fieldformat stands for any field, so all formats are merged. A format number
    // beyond the list contributes nothing and leaves no rows.
    if (t.fieldformat >= 0) {
        if (t.fieldformat < formats)
            vote(t.fieldformat);
    } else {
        for (int32_t f = 0; f < formats; ++f)
            vote(f);
    }
    // The loop below indexes the term's arrays by slice, so they must have count entries first.
    // With no slices the stored values are left alone.
    if (count > 0)
        t.SizeSlices(count);
    int y = kTopMargin;
    for (int32_t i = 0; i < count; ++i) {
        const size_t k = size_t(i);
        TFieldSlice *slice = nullptr;
        const int32_t logic = t.logicchoices[k];
        if (!tables[k].empty() && plain[k]) {
            auto *c = new TFieldSliceCombo(PanSplices);
            c->OnTableChoices = [s](int32_t Table, QStringList &List) {
                s->FillTableChoices(Table, List);
            };
            for (int32_t n : tables[k])
                c->AddTable(n);
            c->BuildLogicList();
            c->SelLogic->setCurrentIndex(std::clamp(logic, 0, c->SelLogic->count() - 1));
            c->Quiet = true;
            // This fills the table choices and shows the right control. The stored operand can
            // select an entry below only once the choices are in the list.
            c->SelLogicChange();
            c->Quiet = false;
            c->ValueEdit->setText(valueText(t.operands[k], t.radixes[k]));
            const int64_t v = t.operands[k];
            c->ValueCombo->setCurrentIndex(v >= 0 && v < c->ValueCombo->count() ? int(v) : 0);
            slice = c;
        } else if (!tables[k].empty()) {
            auto *tb = new TFieldSliceTable(PanSplices, tables[k].front());
            QStringList items;
            s->FillTableChoices(tb->Table, items);
            tb->ValueCombo->addItems(items);
            {
                const QSignalBlocker block(tb->SelLogic);
                tb->SelLogic->setCurrentIndex(std::clamp(logic, 0, 1));
            }
            tb->ValueCombo->setVisible(tb->SelLogic->currentIndex() == 1);
            tb->ValueCombo->setCurrentIndex(int(
                std::clamp<int64_t>(t.operands[k], 0, std::max(0, tb->ValueCombo->count() - 1))));
            slice = tb;
        } else {
            auto *in = new TFieldSliceInt(PanSplices);
            {
                const QSignalBlocker block(in->SelLogic);
                in->SelLogic->setCurrentIndex(std::clamp(logic, 0, 6));
            }
            in->ValueEdit->setText(valueText(t.operands[k], t.radixes[k]));
            slice = in;
        }
        slice->SetSlice(i);
        // A combo row checks its number against this limit during SelLogicChange below, so it is
        // set first.
        slice->MaxValue = s->GetSliceMax(t.fieldformat, i);
        // The callbacks refer to the term directly, so the rows must not outlive it.
        slice->OnOperator = [&t](int32_t Slice, int32_t Op) { t.SetOperator(Slice, Op); };
        slice->OnLogic = [&t](int32_t Slice, int32_t P) { t.SetLogicChoice(Slice, P); };
        slice->OnOperand = [&t](int32_t Slice, int64_t V, int32_t R) { t.SetOperand(Slice, V, R); };
        s->BeginUpdate();
        // With the callbacks connected, this writes the row's logic and operator back to the term,
        // and for a combo row the operand too. It has to follow the loading of the stored values
        // above.
        slice->SelLogicChange();
        s->EndUpdate();
        slice->setGeometry(0, y, std::max(PanSplices->width(), 400), kSliceHeight);
        slice->show();
        y += kSliceHeight;
        FSlices.push_back(slice);
    }
    // Rows start below the top margin: three of them sit at 4, 32 and 60, which gives a height of
    // 88.
    PanSplices->setFixedHeight(y);
    adjustSize();
    if (FrameEditor && s->UpdateCount() == 0)
        FrameEditor->LayoutTerms(-1);
    changed();
}

void TSeqEditFieldTerm::BaddClick()
{
    if (FrameEditor) {
        // The new term goes in after the current one, so the term whose button was pressed is made
        // current first.
        FrameEditor->SetCurrentTerm(this);
        FrameEditor->AddTermAfterCurrent(nullptr);
    }
}

void TSeqEditFieldTerm::BcopyClick()
{
    if (FrameEditor) {
        FrameEditor->SetCurrentTerm(this);
        FrameEditor->AddTermAfterCurrent(FieldObj);
    }
}

void TSeqEditFieldTerm::BdelClick()
{
    if (!FrameEditor)
        return;
    FrameEditor->SetCurrentTerm(this);
    PostRequest(REQ_DELAY, nullptr, QStringLiteral("Deleting Search Field"), 1);
    // Deleting a term also frees its editor, which is this widget. The call is posted rather than
    // made here, so that the click handler does not destroy the object it runs in.
    PostRequest(REQ_CALL, FrameEditor, {}, -1,
                TRequestProc::Bind(FrameEditor, &TSeqEditFrame1::DeleteCurrentTerm));
}

} // namespace kel
