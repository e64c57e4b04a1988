/*
 * Implements eight kinds of configuration value editor, each a frame that converts between 32-bit
 * words and a Qt control. Setup supplies the caption, index and textual parameters, SetValues
 * loads words into the control, and user input goes out as words through Report. Changing a Qt
 * control in code can fire the same signal as a user's edit, so the frames tell the two apart with
 * a flag or by listening for clicks alone. Setup comes before SetValues, because it fixes the
 * items, ranges and steps that the values refer to.
 */
#include "core/beep.h"
#include "core/canvas.h"
#include "core/numberformat.h"
#include "core/quantitytexts.h"
#include "core/radixformat.h"
#include "core/radixparse.h"
#include "core/themecontrols.h"
#include "coreui/themewidgets.h"
#include "windows/cfgeditframes.h"
#include "windows/parrot.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QSlider>
#include <QStyledItemDelegate>
#include <cmath>

namespace kel {

namespace {

// A missing, empty or non-integer entry gives Default, because ok stays false until toInt
// succeeds. The text is read as decimal, so "0x10" also gives Default. Index must not be negative.
int32_t ParamInt(const QStringList &Params, int Index, int32_t Default)
{
    bool ok = false;
    const int32_t v = Index < Params.size() ? Params[Index].trimmed().toInt(&ok) : 0;
    return ok ? v : Default;
}

// The radix is the optional fourth parameter, matched without regard to case or outer spaces;
// everything else means decimal.
bool HexRadix(const QStringList &Params)
{
    return Params.size() > 3 && Params[3].trimmed().toUpper() == QStringLiteral("HEX");
}

// Replaces an edit's text keeping the caret at the same distance from the end.
void RewriteKeepingCaret(QLineEdit *Edit, const QString &Text)
{
    // Setting the same text again would still move the caret to the end and clear the undo
    // history.
    if (Edit->text() == Text)
        return;
    // With the caret at 2 in "0123" the distance is 2; after a rewrite to "123" the caret lands at
    // 3 - 2 = 1, still in front of "23". setText fires textChanged, so callers raise their busy
    // flag first.
    const int fromEnd = int(Edit->text().size()) - Edit->cursorPosition();
    Edit->setText(Text);
    Edit->setCursorPosition(std::max(0, int(Text.size()) - fromEnd));
}

QComboBox *MakeCombo(QWidget *Parent, const QString &Name, const QRect &Geometry)
{
    auto *combo = new QComboBox(Parent);
    combo->setObjectName(Name);
    combo->setGeometry(Geometry);
    SetThemedComboItems(combo);
    return combo;
}

QLineEdit *MakeEdit(QWidget *Parent, const QString &Name, const QRect &Geometry)
{
    auto *edit = new QLineEdit(Parent);
    edit->setObjectName(Name);
    edit->setGeometry(Geometry);
    return edit;
}

// The low word comes first: {5, 1} gives 4294967296 + 5. Fewer than two words give 0.
uint64_t Join(const TValArray &Values)
{
    return Values.size() >= 2 ? uint64_t(Values[0]) | (uint64_t(Values[1]) << 32) : 0;
}

} // namespace

// combo

TMYCombo::TMYCombo(QWidget *ScrollBox) : TCfgEditFrame(ScrollBox)
{
    resize(240, 52);
    mylabel = MakeCaptionLabel(QStringLiteral("mylabel"));
    comp = MakeCombo(this, QStringLiteral("comp"), QRect(4, 24, 232, 24));
    WatchFocus(comp);
    // Index -1 means that no item is selected, which is not a value to report.
    connect(comp, &QComboBox::currentIndexChanged, this, [this](int Index) {
        if (!FSetting && Index >= 0)
            Report({uint32_t(Index)});
    });
}

void TMYCombo::Setup(const QString &Caption_, int32_t Index, const QStringList &Params)
{
    TakeCaption(Caption_, Index, mylabel);
    // Emptying and refilling the combo changes its current index, and without the flag that would
    // be reported as a user's choice.
    FSetting = true;
    comp->clear();
    comp->addItems(Params);
    FSetting = false;
}

// An empty array, or an index beyond the items, leaves the combo without a selection. Nothing is
// reported.
void TMYCombo::SetValues(const TValArray &Values)
{
    FSetting = true;
    comp->setCurrentIndex(Values.empty() ? -1 : int(Values[0]));
    FSetting = false;
}

// radio

TMyRadio::TMyRadio(QWidget *ScrollBox) : TCfgEditFrame(ScrollBox)
{
    mylabel = MakeCaptionLabel(QStringLiteral("mylabel"));
    Comppanel = new QFrame(this);
    Comppanel->setObjectName(QStringLiteral("Comppanel"));
    Comppanel->setGeometry(0, RowHeight, 240, 0);
    AddPanel(Comppanel);
    Group = new QButtonGroup(this);
    // idClicked comes from clicks but not from setChecked, so SetValues needs no flag here. The
    // button id is the reported value.
    connect(Group, &QButtonGroup::idClicked, this, [this](int Id) { Report({uint32_t(Id)}); });
}

void TMyRadio::Setup(const QString &Caption_, int32_t Index, const QStringList &Params)
{
    TakeCaption(Caption_, Index, mylabel);
    const int n = int(Params.size());
    // Each button takes 12 pixels, and the total is rounded up to whole rows. With a RowHeight of
    // 26, say, three buttons need 36 pixels and get 52; the spare 16 gives a spacing of 16 / 3 = 5
    // and tops at 2, 19 and 36. The n > 0 tests avoid a division by zero.
    const int height = n > 0 ? (12 * n + RowHeight - 1) / RowHeight * RowHeight : 0;
    const int spacing = n > 0 ? (height - 12 * n) / n : 0;
    Comppanel->setGeometry(0, RowHeight, width(), height);
    resize(width(), RowHeight + height);
    for (int i = 0; i < n; ++i) {
        const int y = spacing / 2 + i * (12 + spacing);
        auto *button = new QRadioButton(Comppanel);
        button->setGeometry(4, y, 17, 12);
        // The id is the position in Params, which Button later uses to find the button for a
        // stored value.
        Group->addButton(button, i);
        WatchFocus(button);
        auto *label = new TClickLabel(Params[i], Comppanel);
        label->setGeometry(30, y, Comppanel->width() - 38, 12);
        // Clicking the caption goes through the button's own click, so it reports by the same path
        // as the button itself.
        label->OnClick = [button] {
            button->setFocus();
            button->click();
        };
        Labels.push_back(label);
    }
}

// An empty array or a value without a button leaves the present choice as it is.
void TMyRadio::SetValues(const TValArray &Values)
{
    if (QRadioButton *b = Values.empty() ? nullptr : Button(int32_t(Values[0])))
        b->setChecked(true);
}

// The cast holds because Setup puts nothing but QRadioButtons into Group. An unknown Tag gives
// null.
QRadioButton *TMyRadio::Button(int32_t Tag) const
{
    return static_cast<QRadioButton *>(Group->button(Tag));
}

// checkbox

TMYChkBox::TMYChkBox(QWidget *ScrollBox) : TCfgEditFrame(ScrollBox)
{
    comp = new QCheckBox(this);
    comp->setObjectName(QStringLiteral("comp"));
    comp->setGeometry(4, 6, 17, 14);
    WatchFocus(comp);
    myLabel = new TClickLabel(QString(), this);
    myLabel->setObjectName(QStringLiteral("myLabel"));
    myLabel->setGeometry(26, 4, 210, 18);
    // Uses clicked instead of toggled, so that setChecked in SetValues does not report.
    connect(comp, &QCheckBox::clicked, this, [this](bool Checked) { Report({Checked ? 1u : 0u}); });
    myLabel->OnClick = [this] {
        comp->setFocus();
        comp->click();
    };
}

void TMYChkBox::Setup(const QString &Caption_, int32_t Index, const QStringList &)
{
    TakeCaption(Caption_, Index, myLabel);
}

// Any non-zero first word checks the box; zero or an empty array clears it.
void TMYChkBox::SetValues(const TValArray &Values)
{
    comp->setChecked(!Values.empty() && Values[0] != 0);
}

// edit

TMyInitEdit::TMyInitEdit(QWidget *ScrollBox) : TCfgEditFrame(ScrollBox)
{
    resize(240, 52);
    mylabel = MakeCaptionLabel(QStringLiteral("mylabel"));
    comp = MakeEdit(this, QStringLiteral("comp"), QRect(4, 24, 232, 22));
    WatchFocus(comp);
    connect(comp, &QLineEdit::textChanged, this, [this] { TextChanged(); });
}

void TMyInitEdit::Setup(const QString &Caption_, int32_t Index, const QStringList &)
{
    TakeCaption(Caption_, Index, mylabel);
}

// Words are shown as signed decimals, so {1, 0xFFFFFFFF} becomes "1,-1". The flag keeps this from
// being reported back.
void TMyInitEdit::SetValues(const TValArray &Values)
{
    QStringList items;
    for (const uint32_t v : Values)
        items.append(QString::number(int32_t(v)));
    FBusy = true;
    comp->setText(items.join(QLatin1Char(',')));
    FBusy = false;
}

// Runs on each change of the text: parses it, writes the text back if parsing altered it, and
// reports the list.
void TMyInitEdit::TextChanged()
{
    if (FBusy)
        return;
    FBusy = true;
    QString text = comp->text();
    DynIntArray values;
    // Text that holds no number yet counts as a single 0, so the edit does not stay blank and the
    // report has one word.
    if (text.isEmpty() || text == QStringLiteral(" ") || text == QStringLiteral(",")) {
        text = QStringLiteral("0");
        values = {0};
    } else {
        ParseIntList(text, values);
    }
    RewriteKeepingCaret(comp, text);
    // The flag is lowered before Report, so only the rewrite above is shielded from re-entry.
    FBusy = false;
    TValArray report;
    for (const int32_t v : values)
        report.push_back(uint32_t(v));
    Report(report);
}

// slider

TMySlider::TMySlider(QWidget *ScrollBox) : TCfgEditFrame(ScrollBox)
{
    resize(240, 52);
    mylabel = MakeCaptionLabel(QStringLiteral("mylabel"));
    comp = new QSlider(Qt::Horizontal, this);
    comp->setObjectName(QStringLiteral("comp"));
    comp->setGeometry(4, 24, 180, 24);
    comp->setTickPosition(QSlider::TicksBelow);
    WatchFocus(comp);
    Labpos = new QLabel(this);
    Labpos->setObjectName(QStringLiteral("Labpos"));
    Labpos->setGeometry(188, 26, 48, 18);
    connect(comp, &QSlider::valueChanged, this, [this](int V) { PositionChanged(V); });
}

void TMySlider::Setup(const QString &Caption_, int32_t Index, const QStringList &Params)
{
    TakeCaption(Caption_, Index, mylabel);
    Minimum = ParamInt(Params, 0, 0);
    // A maximum below the minimum is raised to it, and the step is at least 1, so later code can
    // rely on an ordered range and a positive step.
    Maximum = std::max(Minimum, ParamInt(Params, 1, 100));
    Step = std::max(1, ParamInt(Params, 2, 1));
    FHex = HexRadix(Params);
    FBusy = true;
    comp->setRange(Minimum, Maximum);
    comp->setSingleStep(Step);
    comp->setPageStep(Step);
    comp->setTickInterval(Step);
    comp->setValue(Minimum);
    FBusy = false;
    Position = Minimum;
    QString s;
    FormatSliderValue(Position, FHex ? cfHex : cfDec, s);
    Labpos->setText(s);
}

// Moving the bar runs PositionChanged, so a changed value is snapped, shown and reported. Setting
// the value the bar already has sends no signal and no report.
void TMySlider::SetValues(const TValArray &Values)
{
    if (!Values.empty())
        comp->setValue(int32_t(Values[0]));
}

void TMySlider::PositionChanged(int32_t Value)
{
    if (FBusy) {
        // A change while one is handled puts the bar back where it was stored.
        comp->setValue(Position);
        return;
    }
    FBusy = true;
    // Position is stored before the bar moves, because setValue re-enters this method and the busy
    // branch returns the bar to Position. With the new value already there, the nested call
    // changes nothing.
    Position = int32_t(SnapToStep(Value, Minimum, Step));
    if (comp->value() != Position)
        comp->setValue(Position);
    QString s;
    FormatSliderValue(Position, FHex ? cfHex : cfDec, s);
    Labpos->setText(s);
    FBusy = false;
    Report({uint32_t(Position)});
}

// spinner

TMySpinner::TMySpinner(QWidget *ScrollBox) : TCfgEditFrame(ScrollBox)
{
    resize(240, 52);
    mylabel = MakeCaptionLabel(QStringLiteral("mylabel"));
    Labpos = new QLabel(this);
    Labpos->setObjectName(QStringLiteral("Labpos"));
    Labpos->setGeometry(4, 26, 120, 20);
    Bnudge = new TNudgeButton(this);
    Bnudge->setObjectName(QStringLiteral("Bnudge"));
    Bnudge->setGeometry(128, 24, 40, 24);
    Bnudge->setText(QStringLiteral("- / +"));
    Bnudge->setToolTip(QStringLiteral("Left button: down, right button: up"));
    WatchFocus(Bnudge);
    // A press starts the repeat and does not step by itself. Code 0 steps down and 1 steps up.
    Bnudge->OnPress = [this](Qt::MouseButton Button) {
        if (Button != Qt::LeftButton && Button != Qt::RightButton)
            return;
        if (Parrot)
            Parrot->StartRepeat(
                Button == Qt::LeftButton ? 0 : 1, false, [this](int32_t Code) { StepValue(Code); },
                this);
    };
    Bnudge->OnRelease = [this](Qt::MouseButton Button) {
        if (Button != Qt::LeftButton && Button != Qt::RightButton)
            return;
        bool fired = false;
        if (Parrot) {
            // Fired is read before the repeat is stopped. A short click that never repeated gets
            // its one step here, while a long press that has already stepped gets no extra one.
            // Without Parrot each release makes one step.
            fired = Parrot->Fired();
            Parrot->StopRepeat();
        }
        if (!fired)
            StepValue(Button == Qt::LeftButton ? 0 : 1);
    };
}

void TMySpinner::Setup(const QString &Caption_, int32_t Index, const QStringList &Params)
{
    TakeCaption(Caption_, Index, mylabel);
    Minimum = ParamInt(Params, 0, 0);
    Maximum = std::max(Minimum, ParamInt(Params, 1, 100));
    Step = std::max(1, ParamInt(Params, 2, 1));
    FHex = HexRadix(Params);
    Value = Minimum;
    QString s;
    FormatSliderValue(Value, FHex ? cfHex : cfDec, s);
    Labpos->setText(s);
}

void TMySpinner::SetValues(const TValArray &Values)
{
    if (!Values.empty())
        SetValue(int32_t(Values[0]));
}

// Values outside the range wrap round to the other end instead of stopping. With a range of 0 to
// 10 and a step of 4, going up from 8 gives 12, which becomes 0. SetValues comes through here too,
// so loaded values also wrap and are reported.
void TMySpinner::SetValue(int64_t V)
{
    if (V < Minimum)
        V = Maximum;
    else if (V > Maximum)
        V = Minimum;
    Value = int32_t(SnapToStep(V, Minimum, Step));
    QString s;
    FormatSliderValue(Value, FHex ? cfHex : cfDec, s);
    Labpos->setText(s);
    Report({uint32_t(Value)});
}

void TMySpinner::StepValue(int32_t Code)
{
    // A step that arrives while another is still reporting is dropped.
    if (FBusy)
        return;
    FBusy = true;
    // The sum is made in 64 bits so that a step near the int32_t limits cannot overflow before
    // SetValue wraps it.
    SetValue(int64_t(Value) + (Code == 0 ? -int64_t(Step) : int64_t(Step)));
    FBusy = false;
}

// timeedit

TMyTimeEdit::TMyTimeEdit(QWidget *ScrollBox) : TCfgEditFrame(ScrollBox)
{
    resize(240, 52);
    mylabel = MakeCaptionLabel(QStringLiteral("mylabel"));
    EditBox1 = MakeEdit(this, QStringLiteral("EditBox1"), QRect(4, 24, 150, 22));
    EditBox1->setText(QStringLiteral("0"));
    ComboBox1 = MakeCombo(this, QStringLiteral("ComboBox1"), QRect(158, 24, 78, 22));
    // The order matters: the item index is the number of times ReportTime multiplies by 1000.
    ComboBox1->addItems(
        {QStringLiteral("ns"), QStringLiteral("us"), QStringLiteral("ms"), QStringLiteral("Sec")});
    ComboBox1->setCurrentIndex(0);
    WatchFocus(EditBox1);
    WatchFocus(ComboBox1);
    connect(EditBox1, &QLineEdit::textChanged, this, [this] { TextChanged(); });
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        if (!FBusy)
            ReportTime();
    });
}

void TMyTimeEdit::Setup(const QString &Caption_, int32_t Index, const QStringList &)
{
    TakeCaption(Caption_, Index, mylabel);
}

// Splits the 64-bit time into a short number and a unit. It then reports what the two controls
// read back, so digits lost in the display are also missing from the report.
void TMyTimeEdit::SetValues(const TValArray &Values)
{
    int32_t thousands = 0;
    QString s;
    FormatEngNumber(thousands, s, double(int64_t(Join(Values))));
    // The two controls change one after the other; the flag holds back a report that would pair
    // the new number with the old unit.
    FBusy = true;
    EditBox1->setText(s);
    ComboBox1->setCurrentIndex(std::clamp(thousands, 0, 3));
    FBusy = false;
    ReportTime();
}

// Example: "5" with "Sec" is multiplied three times to 5000000000, reported as low word 705032704
// and high word 1. Text that is not a number counts as 0.
void TMyTimeEdit::ReportTime()
{
    double v = 0;
    if (!TextToFloat(EditBox1->text(), v))
        v = 0;
    for (int i = 0; i < ComboBox1->currentIndex(); ++i)
        v *= 1000;
    // The limit lies just under the int64_t maximum of about 9.22e18, so llround gets a value it
    // can represent.
    const double limit = 9.2e18;
    const uint64_t t = uint64_t(int64_t(std::llround(std::clamp(v, -limit, limit))));
    Report({uint32_t(t), uint32_t(t >> 32)});
}

// Signs typed into the number are swallowed with a beep. Pasted ones do not arrive as such a key
// press and are removed in TextChanged.
bool TMyTimeEdit::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == EditBox1 && Event->type() == QEvent::KeyPress) {
        const QString t = static_cast<QKeyEvent *>(Event)->text();
        if (t == QStringLiteral("+") || t == QStringLiteral("-")) {
            Beep();
            return true;
        }
    }
    return TCfgEditFrame::eventFilter(Watched, Event);
}

// Reduces the text to digits with one decimal separator, keeps the caret beside the same
// character, and then reports the time.
void TMyTimeEdit::TextChanged()
{
    if (FBusy)
        return;
    FBusy = true;
    const QString point = NumberFormat().DecimalSeparator;
    QString t = EditBox1->text();
    int caret = EditBox1->cursorPosition();
    bool select = false;
    // The replacing "0" is selected, so the next typed digit overwrites it.
    if (t.isEmpty() || t == QStringLiteral("-") || t == QStringLiteral(" ") ||
        t == QStringLiteral("+")) {
        t = QStringLiteral("0");
        select = true;
    } else if (t == point) {
        // A lone separator becomes a number with a leading zero, and the caret goes behind it so
        // that typing continues with the decimals.
        t = QStringLiteral("0") + point;
        caret = int(t.size());
    } else {
        if (t.startsWith(u'+') || t.startsWith(u'-')) {
            t.remove(0, 1);
            caret = std::max(0, caret - 1);
        }
        // Digits with at most one decimal point: drop the first character that breaks it.
        for (;;) {
            // Each pass removes one character and scans again from the start, so the loop ends. In
            // "1.2.3" the second point at index 3 is dropped, giving "1.23".
            qsizetype bad = -1;
            bool seenPoint = false;
            for (qsizetype i = 0; i < t.size() && bad < 0; ++i) {
                if (t.mid(i, point.size()) == point && !seenPoint) {
                    seenPoint = true;
                    // The separator may be longer than one character; the loop's own increment
                    // covers the last of them.
                    i += point.size() - 1;
                } else if (!t[i].isDigit()) {
                    bad = i;
                }
            }
            if (bad < 0)
                break;
            t.remove(bad, 1);
            // A character removed in front of the caret pulls it one place left.
            if (caret > bad)
                --caret;
        }
        if (t.isEmpty()) {
            t = QStringLiteral("0");
            select = true;
        }
    }
    if (t != EditBox1->text())
        EditBox1->setText(t);
    if (select)
        EditBox1->selectAll();
    else
        EditBox1->setCursorPosition(std::min(caret, int(t.size())));
    FBusy = false;
    ReportTime();
}

// editcombo

TmyEditCombo::TmyEditCombo(QWidget *ScrollBox) : TCfgEditFrame(ScrollBox)
{
    resize(240, 52);
    mylabel = MakeCaptionLabel(QStringLiteral("mylabel"));
    EditBox1 = MakeEdit(this, QStringLiteral("EditBox1"), QRect(4, 24, 150, 22));
    ComboBox1 = MakeCombo(this, QStringLiteral("ComboBox1"), QRect(158, 24, 78, 22));
    WatchFocus(EditBox1);
    WatchFocus(ComboBox1);
    // Typing keeps the caret in place; a change of unit, handled below, has no caret to preserve.
    connect(EditBox1, &QLineEdit::textChanged, this, [this] {
        if (!FBusy)
            ReportValue(true);
    });
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        if (!FBusy)
            ReportValue(false);
    });
}

void TmyEditCombo::Setup(const QString &Caption_, int32_t Index, const QStringList &Params)
{
    TakeCaption(Caption_, Index, mylabel);
    FBusy = true;
    ComboBox1->clear();
    ComboBox1->addItems(Params);
    FBusy = false;
}

// Expects the low word, the high word and the unit index. With fewer than three words it shows 1
// with the first unit.
void TmyEditCombo::SetValues(const TValArray &Values)
{
    const int64_t value = Values.size() > 2 ? int64_t(Join(Values)) : 1;
    const int unit = Values.size() > 2 ? int(Values[2]) : 0;
    QString s;
    Int64ToRadixText(Tcformattype(FRadix), false, s, value);
    FBusy = true;
    EditBox1->setText(s);
    // A unit beyond the list clears the selection, which ReportValue then sends as 0.
    ComboBox1->setCurrentIndex(unit < ComboBox1->count() ? unit : -1);
    FBusy = false;
    ReportValue(false);
}

// Parses the text, writes back any change to it, and reports the value with its unit. The flag
// stops the write-back from calling this again.
void TmyEditCombo::ReportValue(bool KeepCaret)
{
    FBusy = true;
    QString text = EditBox1->text();
    Tcformattype radix = Tcformattype(FRadix);
    const uint64_t v = uint64_t(ParseValueText(text, radix, 0x7FFFFFFFFFFFFFFF));
    // The radix is handed to the parser and stored again afterwards, so SetValues formats the next
    // value in the radix last used.
    FRadix = radix;
    if (KeepCaret)
        RewriteKeepingCaret(EditBox1, text);
    else if (text != EditBox1->text())
        EditBox1->setText(text);
    FBusy = false;
    Report({uint32_t(v), uint32_t(v >> 32), uint32_t(std::max(0, ComboBox1->currentIndex()))});
}

} // namespace kel
