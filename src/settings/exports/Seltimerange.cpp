/*
 * Lets the user choose a time range by its two ends, each taken from a list of reference times or
 * from a custom time with a unit. A user's choice runs through one cycle: SetUpdating(true),
 * ResolveTime for that end, SwapIfReversed, then SetUpdating(false), which reports the change when
 * the outermost pair closes. ResolveTime turns the controls into FromTime or ToTime and writes the
 * resulting text back into them. FCustom holds for each end the exact time behind the shown text,
 * so resolving untouched text does not lose precision. Index 0 of the reference list stands for
 * the custom time throughout.
 */
#include "settings/exports/Seltimerange.h"

#include "core/LAData.h"
#include "core/NotifyListClass.h"
#include "core/capturescale.h"
#include "core/numberformat.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "core/timespans.h"
#include "core/timetexts.h"
#include "core/utils_text.h"
#include "coreui/animateman.h"
#include "coreui/themewidgets.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <algorithm>

namespace kel {

namespace {

constexpr int ItemDataRole = Qt::UserRole + 1; // index into the frame's items

// Draws a reference: its long name 32 pixels in, its short name in a box of its colours.
class TReferenceDelegate : public QStyledItemDelegate
{
public:
    // Keeps a reference to the frame, not a copy of its items, so it draws the current ones. Its
    // parent is the combo box, itself a child of that frame.
    TReferenceDelegate(const TTimeRange1 &Frame, QObject *Parent)
        : QStyledItemDelegate(Parent), F(Frame)
    {}
    void paint(QPainter *P, const QStyleOptionViewItem &Option,
               const QModelIndex &Index) const override
    {
        const int i = Index.row();
        // The list's rows and the frame's items share their index, as FillReferenceList adds one
        // row per item in order. A row without an item is drawn the standard way.
        if (i < 0 || size_t(i) >= F.Items().size()) {
            QStyledItemDelegate::paint(P, Option, Index);
            return;
        }
        const TTimeItem &it = F.Items()[size_t(i)];
        const bool selected = Option.state & QStyle::State_Selected;
        const QColor back = it.Available ? (selected ? Option.palette.highlight().color()
                                                     : Option.palette.base().color())
                                         : Option.palette.window().color();
        const QColor text = it.Available ? (selected ? Option.palette.highlightedText().color()
                                                     : Option.palette.text().color())
                                         : Option.palette.color(QPalette::Disabled, QPalette::Text);
        P->fillRect(Option.rect, back);
        P->setPen(text);
        P->drawText(Option.rect.adjusted(32, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                    it.LongName);
        // Six pixels are added for the margins around the short name: a text 14 pixels wide gives
        // a box of 20, from 2 to 21, which ends before the long name at 32. A short name wider
        // than 24 pixels would reach into it.
        const int w = Option.fontMetrics.horizontalAdvance(it.ShortName) + 6;
        const QRect box(Option.rect.left() + 2, Option.rect.top() + 2, w, Option.rect.height() - 4);
        if (it.Available) {
            P->fillRect(box, ToQColor(it.BoxColor));
            P->setPen(ToQColor(it.OutlineColor));
        } else {
            P->setPen(text);
        }
        // drawRect puts its right and bottom lines one pixel outside the given size, so the
        // rectangle is made one smaller to stay on the filled box.
        P->drawRect(box.adjusted(0, 0, -1, -1));
        P->setPen(it.Available ? ToQColor(it.TextColor) : text);
        P->drawText(box.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, it.ShortName);
    }
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(Option, Index);
        return {s.width() + 40, std::max(s.height(), 16)};
    }

private:
    const TTimeRange1 &F;
};

QComboBox *unitCombo(QWidget *Parent)
{
    auto *c = new QComboBox(Parent);
    c->addItems(TimeUnitNames());
    SetThemedComboItems(c);
    return c;
}

// Length of the longest start of Text that reads as a number (sign, digits, one point).
int numberPrefix(const QString &Text)
{
    int i = 0;
    if (i < Text.size() && Text[i] == u'-')
        ++i;
    bool point = false;
    for (; i < Text.size(); ++i) {
        const QChar c = Text[i];
        // isDigit also accepts digits of other scripts; the limit of 128 leaves just 0 to 9.
        if (c.isDigit() && c.unicode() < 128)
            continue;
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        break;
    }
    return i;
}

// The shown time texts group thousands; the parser reads plain numbers.
QString plainNumber(QString Text)
{
    const QString &sep = NumberFormat().ThousandSeparator;
    // If both separators were the same character, removing it would also take out the decimal
    // point and make the number larger.
    if (!sep.isEmpty() && sep != NumberFormat().DecimalSeparator)
        Text.remove(sep);
    return Text;
}

} // namespace

// The position in this list is the unit index used for the combo boxes and for parsing and
// formatting, from 0 for ns to 7 for Wks. The clamps to 0 and 7 in this code depend on its length
// and order.
const QStringList &TimeUnitNames()
{
    static const QStringList names{"ns", "us", "ms", "Sec", "Min", "Hrs", "Days", "Wks"};
    return names;
}

// Removes characters that cannot belong to a number, one per pass, until the whole text reads as
// one. Caret becomes -1 when the caller should select everything, and is left alone if nothing
// needed mending. A lone "-" is accepted as the start of a negative number.
QString MendTimeText(const QString &Text, int &Caret)
{
    if (Text == u"-")
        return Text;
    if (Text.isEmpty()) {
        Caret = -1;
        return QStringLiteral("0");
    }
    if (Text == u".") {
        Caret = 2;
        return QStringLiteral("0.");
    }
    QString t = Text;
    for (;;) {
        const int p = numberPrefix(t);
        if (p >= t.size())
            break;
        const QChar bad = t[p];
        // The caret goes behind the first occurrence of the bad character, which need not be the
        // one removed. For "1.2.3" the second point at 3 is taken out, leaving "1.23", but the
        // caret lands at 2, behind the first point.
        const int first = t.indexOf(bad);
        t.remove(p, 1);
        Caret = std::min<int>(first + 1, int(t.size()));
        if (t.isEmpty()) {
            Caret = -1;
            return QStringLiteral("0");
        }
        if (t == u"-")
            break;
    }
    return t;
}

// Custom time editor

Ttimeedit1::Ttimeedit1(QWidget *Owner) : QDialog(Owner)
{
    setWindowTitle(QStringLiteral("Custom Time Editor"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto *g = new QGridLayout(this);
    g->addWidget(new QLabel(QStringLiteral("Time:"), this), 0, 0);
    Usertime = new QLineEdit(QStringLiteral("0"), this);
    Usertime->setObjectName(QStringLiteral("Usertime"));
    g->addWidget(Usertime, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Units:"), this), 1, 0);
    UserUnits = unitCombo(this);
    UserUnits->setObjectName(QStringLiteral("UserUnits"));
    g->addWidget(UserUnits, 1, 1);
    auto *ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setDefault(true);
    g->addWidget(ok, 2, 1);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Typed keys are filtered before the field sees them; pasted text does not come that way and
    // is mended after the change by UsertimeChange.
    Usertime->installEventFilter(this);
    connect(Usertime, &QLineEdit::textChanged, this, [this] { UsertimeChange(); });
}

void Ttimeedit1::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    Usertime->setFocus();
    Usertime->selectAll();
}

bool Ttimeedit1::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == Usertime && Event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(Event);
        // Keys without printable text, such as Backspace and the arrows, go on to the field
        // unfiltered. For the others a null character from FilterNumberKey means the key is
        // swallowed.
        if (!k->text().isEmpty() && k->text()[0].isPrint()) {
            QChar c = k->text()[0];
            FilterNumberKey(c);
            if (c.isNull())
                return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void Ttimeedit1::UsertimeChange()
{
    if (FMending)
        return;
    int caret = Usertime->cursorPosition();
    const QString t = MendTimeText(Usertime->text(), caret);
    if (t == Usertime->text())
        return;
    // setText emits textChanged and so calls this method again; the flag ends that inner call
    // before it can move the caret.
    FMending = true;
    Usertime->setText(t);
    if (caret < 0)
        Usertime->selectAll();
    else
        Usertime->setCursorPosition(caret);
    FMending = false;
}

// Time-range frame

TTimeRange1::TTimeRange1(QWidget *Owner) : QFrame(Owner)
{
    auto *g = new QGridLayout(this);
    g->setContentsMargins(4, 4, 4, 4);
    // Builds one row and hands its widgets back through the reference parameters, so both ends get
    // the same controls and differ in their names and row.
    auto make = [this, g](int Row, const QString &Caption, QComboBox *&Ref, QLineEdit *&Edit,
                          QComboBox *&UnitBox, const QString &Name) {
        g->addWidget(new QLabel(Caption, this), Row, 0);
        Ref = new QComboBox(this);
        Ref->setObjectName(QStringLiteral("CB") + Name);
        Ref->setItemDelegate(new TReferenceDelegate(*this, Ref));
        Ref->setMinimumWidth(200);
        g->addWidget(Ref, Row, 1);
        Edit = new QLineEdit(QStringLiteral("0"), this);
        Edit->setObjectName(QStringLiteral("Edit") + Name);
        Edit->installEventFilter(this);
        g->addWidget(Edit, Row, 2);
        UnitBox = unitCombo(this);
        UnitBox->setObjectName(QStringLiteral("CB") + Name + u'U');
        g->addWidget(UnitBox, Row, 3);
    };
    make(0, QStringLiteral("From:"), CBfrom, EditFrom, CBfromU, QStringLiteral("from"));
    make(1, QStringLiteral("To:"), CBto, EditTo, CBtoU, QStringLiteral("to"));
    for (bool toEnd : {false, true}) {
        const TEnd e = end(toEnd);
        // activated is emitted for a choice by the user, not for setCurrentIndex, so the code can
        // set these boxes without starting a new cycle.
        connect(e.Ref, &QComboBox::activated, this,
                [this, toEnd](int i) { ReferenceChosen(toEnd, i); });
        connect(e.UnitBox, &QComboBox::activated, this,
                [this, toEnd](int i) { UnitChosen(toEnd, i); });
        connect(e.Edit, &QLineEdit::editingFinished, this, [this, toEnd] { EditEnded(toEnd); });
    }
    ApplyTheme();
}

TTimeRange1::TEnd TTimeRange1::end(bool ToEnd) const
{
    // The const getters need the same bundle as the methods that write through its pointers, so
    // constness is cast away here. A const caller must just read.
    auto *self = const_cast<TTimeRange1 *>(this);
    return ToEnd ? TEnd{CBto, EditTo, CBtoU, &self->ToTime, &self->FCustom[1]}
                 : TEnd{CBfrom, EditFrom, CBfromU, &self->FromTime, &self->FCustom[0]};
}

int32_t TTimeRange1::Reference(bool ToEnd) const
{
    return std::max(end(ToEnd).Ref->currentIndex(), 0);
}

int32_t TTimeRange1::Unit(bool ToEnd) const
{
    return std::max(end(ToEnd).UnitBox->currentIndex(), 0);
}

// Calls nest and must be paired. The change is reported when the depth returns to 0, so several
// steps inside one pair give one report; an end without a begin is set back to 0.
void TTimeRange1::SetUpdating(bool Begin)
{
    if (Begin) {
        ++FDepth;
        FUpdating = true;
        return;
    }
    if (--FDepth > 0)
        return;
    FUpdating = false;
    FDepth = 0;
    // While Suppressed is set, closing the pair reports nothing; Reload clears it.
    if (Suppressed)
        return;
    if (OnChange) {
        OnChange(this);
        return;
    }
    // Without a handler the owner is told by message.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *owner = dynamic_cast<TNotifyReceiver *>(w)) {
            TMessage m{WM_KM_TIMERANGECHANGED, 0, 0, 0};
            owner->DispatchNotify(m);
            return;
        }
}

void TTimeRange1::Reload()
{
    SetUpdating(true);
    LoadTimeItems();
    // Cleared before the pair closes, so that a reload is itself reported.
    Suppressed = false;
    ResolveTime(false);
    ResolveTime(true);
    SwapIfReversed();
    SetUpdating(false);
}

void TTimeRange1::LoadTimeItems()
{
    if (RefreshTimeSpans)
        RefreshTimeSpans();
    items.clear();
    for (const TTimeSpanItem &s : TTimeSpans)
        items.push_back(
            {s.Available, s.Time, s.Color, s.TextColor, s.OutlineColor, s.ShortName, s.LongName});
    // The Custom entry is always there, even before the shell filled its table.
    if (items.empty())
        items.push_back({true, 0, 0, 0, 0, QStringLiteral("C"), QStringLiteral("Custom")});
    FillReferenceList(CBfrom);
    FillReferenceList(CBto);
}

// Steps back to the nearest usable entry: with entries 0, 1 and 4 available, 3 gives 1. Index 0 is
// returned without testing it, also for an empty list.
int32_t TTimeRange1::AvailableAtOrBefore(int32_t Index) const
{
    Index = std::clamp<int32_t>(Index, 0, std::max<int32_t>(int32_t(items.size()) - 1, 0));
    while (Index > 0 && !items[size_t(Index)].Available)
        --Index;
    return Index;
}

void TTimeRange1::FillReferenceList(QComboBox *Combo)
{
    // The choice is kept by position. If that entry is no longer available, an earlier one is
    // selected instead.
    const int32_t choice = AvailableAtOrBefore(std::max(Combo->currentIndex(), 0));
    FFilling = true;
    Combo->clear();
    for (const TTimeItem &it : items)
        Combo->addItem(it.LongName);
    Combo->setCurrentIndex(choice);
    FFilling = false;
}

void TTimeRange1::SelectReference(QComboBox *Combo, int32_t Index)
{
    FFilling = true;
    Combo->setCurrentIndex(Index);
    FFilling = false;
}

// Presets one end without clamping it to the capture or telling the owner. CustomTime and
// UnitIndex matter just for reference 0; for another reference the time is set when ResolveTime
// runs.
void TTimeRange1::SetEnd(bool ToEnd, int32_t Ref, int64_t CustomTime, int32_t UnitIndex)
{
    const TEnd e = end(ToEnd);
    if (e.Ref->count() == 0)
        LoadTimeItems();
    SelectReference(e.Ref, std::clamp<int32_t>(Ref < 0 ? 0 : Ref, 0, e.Ref->count() - 1));
    if (e.Ref->currentIndex() == 0) {
        UnitIndex = std::clamp<int32_t>(UnitIndex, 0, 7);
        QString s;
        FormatTimeInUnit(UnitIndex, s, CustomTime);
        e.Edit->setText(s);
        e.UnitBox->setCurrentIndex(UnitIndex);
        *e.Time = CustomTime;
        *e.Custom = {CustomTime, s, UnitIndex, true};
    }
}

void TTimeRange1::ResolveTime(bool ToEnd)
{
    const TEnd e = end(ToEnd);
    const int32_t ref = e.Ref->currentIndex();
    int64_t t = CaptureFirstTime;
    TCustom &c = *e.Custom;
    if (ref == 0) {
        // A period of 0 would divide by zero below.
        const int64_t p = std::max<int32_t>(SamplePeriod, 1);
        // The text is parsed only when it or its unit differs from what was last shown, or no
        // exact time is known. Otherwise the stored time is used, as the shown text may be
        // rounded.
        if (!c.Known || e.Edit->isModified() || e.Edit->text() != c.Shown ||
            Unit(ToEnd) != c.ShownUnit) {
            QString s = plainNumber(e.Edit->text());
            ParseTimeInUnit(Unit(ToEnd), s, t, true);
            // Integer division moves the time back to a sample: 1234 with a period of 100 becomes
            // 1200.
            c.Time = t / p * p;
        }
        t = c.Time / p * p;
    } else if (ref > 0 && size_t(ref) < items.size()) {
        t = items[size_t(ref)].Time;
    }
    // std::clamp needs a lower bound not above the upper one; taking the smaller of the two keeps
    // that true even when the last time lies before the first. The clamped value is not put into
    // c.Time, so a custom time outside this capture returns once a longer one covers it.
    t = std::clamp(t, std::min(CaptureFirstTime, CaptureLastTime), CaptureLastTime);
    *e.Time = t;
    TTimeUnitIndex unit = 0;
    QString s;
    FormatTimeNumber(unit, s, double(t) / std::max<int32_t>(TimeScale, 1));
    e.UnitBox->setCurrentIndex(std::clamp<int32_t>(unit, 0, 7));
    // setText also resets the field's modified flag, which the test above relies on to recognise
    // typed text.
    e.Edit->setText(s);
    // After a fixed reference no custom time is known, so a switch to Custom starts by parsing the
    // text shown for that reference.
    c.Known = ref == 0;
    c.Shown = s;
    c.ShownUnit = Unit(ToEnd);
}

void TTimeRange1::SwapIfReversed()
{
    // With From at 500 and To at 200 the ends change places. References, units, texts and custom
    // records are all exchanged, because ResolveTime computes the times from them and swapping
    // just the two times would be undone.
    if (ToTime >= FromTime)
        return;
    const int32_t fr = CBfrom->currentIndex(), tr = CBto->currentIndex();
    const int32_t fu = CBfromU->currentIndex(), tu = CBtoU->currentIndex();
    const QString ft = EditFrom->text(), tt = EditTo->text();
    SelectReference(CBfrom, tr);
    SelectReference(CBto, fr);
    CBfromU->setCurrentIndex(tu);
    CBtoU->setCurrentIndex(fu);
    EditFrom->setText(tt);
    EditTo->setText(ft);
    std::swap(FCustom[0], FCustom[1]);
    ResolveTime(false);
    ResolveTime(true);
}

bool TTimeRange1::RunCustomEditor(bool ToEnd)
{
    const TEnd e = end(ToEnd);
    QString text = e.Edit->text();
    int32_t unit = Unit(ToEnd);
    bool ok = false;
    // A handler takes the place of the dialog and changes text and unit in place; its result
    // decides like the dialog's OK. On cancel the controls stay as they were.
    if (EditCustomTime) {
        ok = EditCustomTime(text, unit);
    } else {
        Ttimeedit1 editor(this);
        editor.Usertime->setText(text);
        editor.UserUnits->setCurrentIndex(unit);
        ok = (Animan() ? Animan()->ShowModal(editor) : editor.exec()) == mrOk;
        text = editor.Usertime->text();
        unit = editor.UserUnits->currentIndex();
    }
    if (ok) {
        e.Edit->setText(text);
        e.UnitBox->setCurrentIndex(std::clamp<int32_t>(unit, 0, 7));
        e.Custom->Known = false; // the editor's text is the time, even when it did not change
    }
    return ok;
}

void TTimeRange1::ReferenceChosen(bool ToEnd, int32_t Index)
{
    if (busy() || FFilling)
        return;
    SetUpdating(true);
    const TEnd e = end(ToEnd);
    if (items.empty())
        LoadTimeItems();
    // An unavailable entry can still be picked in the list; the selection then moves back to an
    // available one, which may be Custom and so open the editor.
    SelectReference(e.Ref, AvailableAtOrBefore(Index));
    if (e.Ref->currentIndex() == 0)
        RunCustomEditor(ToEnd);
    ResolveTime(ToEnd);
    SwapIfReversed();
    SetUpdating(false);
}

void TTimeRange1::EditEnded(bool ToEnd)
{
    if (busy())
        return;
    const TEnd e = end(ToEnd);
    SetUpdating(true);
    // This has to come before the setText below, which resets the modified flag and would let the
    // old exact time win over the typed one.
    if (e.Edit->isModified())
        e.Custom->Known = false; // typed: the text is the time, even the one shown
    QString s = plainNumber(e.Edit->text());
    ParseTimeInUnit(Unit(ToEnd), s, *e.Time, true);
    e.Edit->setText(s);
    SelectReference(e.Ref, 0);
    ResolveTime(ToEnd);
    SwapIfReversed();
    SetUpdating(false);
}

void TTimeRange1::UnitChosen(bool ToEnd, int32_t UnitIndex)
{
    if (busy())
        return;
    SetUpdating(true);
    const TEnd e = end(ToEnd);
    // The number stays and its meaning changes: "5" shown in ms becomes 5 Sec. The unit then
    // differs from the one last shown, which makes ResolveTime parse the text again.
    e.UnitBox->setCurrentIndex(UnitIndex);
    SelectReference(e.Ref, 0);
    ResolveTime(ToEnd);
    SwapIfReversed();
    SetUpdating(false);
}

// A click into the time field counts as choosing Custom, so it opens the editor by way of
// ReferenceChosen.
void TTimeRange1::EditClicked(bool ToEnd)
{
    if (busy())
        return;
    const TEnd e = end(ToEnd);
    SelectReference(e.Ref, 0);
    ReferenceChosen(ToEnd, 0);
}

bool TTimeRange1::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::MouseButtonPress && (Watched == EditFrom || Watched == EditTo)) {
        EditClicked(Watched == EditTo);
        // The press is not consumed, so the field still gets it after EditClicked returns.
        return false;
    }
    return QFrame::eventFilter(Watched, Event);
}

void TTimeRange1::ApplyTheme()
{
    QPalette p = palette();
    p.setColor(QPalette::Window, ToQColor(ThemeColors[tciWindow]));
    p.setColor(QPalette::WindowText, ToQColor(ThemeColors[tciFont]));
    setPalette(p);
    // A child widget does not paint its palette's window colour by itself; without this the themed
    // background would not show.
    setAutoFillBackground(true);
    for (QComboBox *c : {CBfrom, CBto, CBfromU, CBtoU})
        FitComboItemHeight(c);
}

} // namespace kel
