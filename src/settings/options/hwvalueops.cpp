/*
 * Builds the option frames that edit one value, or a few related values, of a driver record.
 * Constructors lay out the controls with placeholder texts and connect their signals;
 * SetupControls then applies the record's captions, ranges and steps, and RefreshControls loads
 * the edit copy. SetupControls has to come first, because sliders clamp what they are given to
 * their range. In the other direction, control handlers return early while Updating() is true or
 * there is no copy; otherwise they fill in the copy and then call Commit(true). The free functions
 * convert between slider positions, transition counts and seconds.
 */
#include "settings/options/hwvalueops.h"

#include "core/quantitytexts.h"
#include "coreui/themewidgets.h"
#include "settings/options/hwoptionlooks.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <algorithm>

namespace kel {

// Division truncates, so a count between two marks falls to the lower one: 2500000 gives 2 + 108 =
// 110, and 99500 gives 0 + 99 = 99. Such a count does not survive a round trip, since
// MemBuffTransitions(110) is 2000000.
int32_t MemBuffPosition(int64_t Transitions, int32_t Max)
{
    int64_t p;
    if (Transitions <= 99000)
        p = Transitions / 1000;
    else if (Transitions <= 900000)
        p = Transitions / 100000 + 99;
    else
        p = Transitions / 1000000 + 108;
    // Counts below 1000, zero and negative ones included, are raised to the first mark.
    if (p < 1)
        p = 1;
    if (p > Max)
        p = Max;
    return int32_t(p);
}

// Each offset is the last position of the band below: 99 gives 99000, 100 gives 100000, 108 gives
// 900000 and 109 gives 1000000. The 64-bit product is needed because positions from 2256 up exceed
// the int32_t range. Nothing is clamped here.
int64_t MemBuffTransitions(int32_t Position)
{
    if (Position > 108)
        return int64_t(Position - 108) * 1000000;
    if (Position > 99)
        return int64_t(Position - 99) * 100000;
    return int64_t(Position) * 1000;
}

// Five units of index 1 are 5 * 60 = 300 seconds. The index is tested before the table is read, so
// the -1 of a combo box without a selection is harmless and makes UpdateSeconds use its fallback.
int64_t TimeLimitSeconds(int32_t Index, int32_t Value)
{
    static constexpr int64_t factor[] = {1, 60, 3600, 86400};
    if (Index < 0 || Index > 3)
        return -1;
    return int64_t(Value) * factor[Index];
}

// Range.

THWOpRange::THWOpRange(QWidget *Owner, THWOptionRecClass *Record, TKMHW *Driver)
    : THWOpObBase1(Owner, Record, Driver)
{
    Caplabel = NewCaptionLabel(wallboard, QRect(1, 1, 336, 24), QStringLiteral("Buffer Size:  "));
    progbar = NewTrackbar(wallboard, QRect(104, 24, 601, 33));
    progbar->setObjectName(QStringLiteral("progbar"));
    progbar->setRange(1, 100);
    progbar->setSingleStep(10);
    progbar->setPageStep(10);
    progbar->setValue(100);
    positiontext = NewValueBox(wallboard, QRect(16, 24, 58, 18), QStringLiteral("100%"));
    Bevel1 = NewBottomLine(wallboard, 748, 65);
    resize(748, 65);
    // Connected last, so the setValue(100) above cannot reach progbarChange during construction.
    QObject::connect(progbar, &QSlider::valueChanged, this, [this](int P) { progbarChange(P); });
}

void THWOpRange::SetupControls()
{
    auto *rec = RecordAs<ThwoRangeRec>();
    if (!rec)
        return;
    Caplabel->setText(rec->Caption);
    progbar->setMinimum(rec->Min);
    progbar->setMaximum(rec->Max);
    // A record step of 0 or less is taken as 1, so keys and page clicks still move the bar.
    const int step = std::max(rec->Step, 1);
    progbar->setTickInterval(step);
    progbar->setSingleStep(step);
    progbar->setPageStep(step);
}

// Virtual so that the hint and check-box frames can pass false to OptionValueText while sharing
// RefreshControls. Without a record the unit falls back to 0.
QString THWOpRange::valueText(int32_t Value) const
{
    const auto *rec = RecordAs<ThwoRangeRec>();
    return OptionValueText(rec ? rec->Unit : 0, Value, true);
}

void THWOpRange::ApplyTheme()
{
    THWOpObBase1::ApplyTheme();
    ThemeLabel(Caplabel);
    ThemeValueBox(positiontext);
    ThemeTrackbar(progbar);
}

void THWOpRange::RefreshControls()
{
    if (auto *copy = CopyAs<ThwoRangeRec>()) {
        // The slider clamps the value, and the selection and text are read back from it so that
        // all three agree: with a range of 1 to 100, a stored 120 shows as 100. The copy keeps its
        // 120.
        progbar->setValue(copy->Value);
        progbar->SetSelection(progbar->value(), progbar->value());
        positiontext->setText(valueText(progbar->value()));
    }
    update();
}

// The frame takes the focus first and keeps it when the slider is hidden.
void THWOpRange::FocusEditor()
{
    setFocus();
    if (progbar->isVisible())
        progbar->setFocus();
}

// Runs for user moves and for setValue alike, so RefreshControls relies on the Updating() test to
// load a value without committing it again. The derived range frames inherit this connection.
void THWOpRange::progbarChange(int Position)
{
    auto *copy = CopyAs<ThwoRangeRec>();
    auto *rec = RecordAs<ThwoRangeRec>();
    if (Updating() || !copy || !rec)
        return;
    // The single step governs keys, not dragging, so a drag can stop between steps; the position
    // is therefore snapped before it is stored.
    copy->Value = SnapToStep(Position, rec->Step, progbar->minimum());
    Commit(true);
}

// Range with hint.

THWOpRangeHint::THWOpRangeHint(QWidget *Owner, THWOptionRecClass *Record, TKMHW *Driver)
    : THWOpRange(Owner, Record, Driver)
{
    hintcap = NewTextLabel(wallboard, QRect(96, 58, 625, 18), QString());
    hintcap->setAlignment(Qt::AlignCenter);
    hintcap->setVisible(false);
    // The frame grows from 65 to 84 pixels for the hint, and the inherited bottom line moves down
    // with it instead of a second one being added.
    resize(748, 84);
    Bevel1->setGeometry(0, 80, 748, 4);
}

void THWOpRangeHint::SetupControls()
{
    THWOpRange::SetupControls();
    if (auto *rec = RecordAs<ThwoRangeHintRec>())
        hintcap->setText(rec->Hint);
}

QString THWOpRangeHint::valueText(int32_t Value) const
{
    const auto *rec = RecordAs<ThwoRangeRec>();
    return OptionValueText(rec ? rec->Unit : 0, Value, false);
}

void THWOpRangeHint::ApplyTheme()
{
    THWOpRange::ApplyTheme();
    ThemeLabel(hintcap);
}

// The base call moves the slider, so it must precede the test, which reads the slider's position.
// Both bounds count as inside: with 60 and 80, position 80 shows the hint and 81 hides it.
void THWOpRangeHint::RefreshControls()
{
    THWOpRange::RefreshControls();
    if (auto *copy = CopyAs<ThwoRangeHintRec>()) {
        const int p = progbar->value();
        hintcap->setVisible(copy->HintValue1 <= p && p <= copy->HintValue2);
    }
}

// Range with check box.

THWOpRangeCHK::THWOpRangeCHK(QWidget *Owner, THWOptionRecClass *Record, TKMHW *Driver)
    : THWOpRange(Owner, Record, Driver)
{
    checkbox1 = new QCheckBox(QStringLiteral("Enforce Prefill"), wallboard);
    checkbox1->setObjectName(QStringLiteral("checkbox1"));
    checkbox1->move(18, 62);
    checkbox1->adjustSize();
    chkmodecap = NewTextLabel(wallboard, QRect(112, 62, 585, 18),
                              QStringLiteral("(Early Trigger Allowed)"), true);
    chkmodecap->setAlignment(Qt::AlignCenter);
    resize(748, 88);
    Bevel1->setGeometry(0, 84, 748, 4);
    // The box writes only its own flag; the range value stays with the slider handler inherited
    // from THWOpRange.
    QObject::connect(checkbox1, &QCheckBox::toggled, this, [this](bool On) {
        auto *copy = CopyAs<ThwoRangeCheckRec>();
        if (Updating() || !copy)
            return;
        copy->Checked = On ? 1 : 0;
        Commit(true);
    });
}

void THWOpRangeCHK::SetupControls()
{
    THWOpRange::SetupControls();
}

QString THWOpRangeCHK::valueText(int32_t Value) const
{
    const auto *rec = RecordAs<ThwoRangeRec>();
    return OptionValueText(rec ? rec->Unit : 0, Value, false);
}

void THWOpRangeCHK::ApplyTheme()
{
    THWOpRange::ApplyTheme();
    ThemeLabel(chkmodecap);
    // Only the text colour is replaced, with the frame's own; the rest of the check box's palette
    // is kept.
    QPalette p = checkbox1->palette();
    p.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
    checkbox1->setPalette(p);
}

// The state comes from the edit copy but the two texts from the record, so both are required. The
// base call stands outside the test and refreshes the slider even when either is absent.
void THWOpRangeCHK::RefreshControls()
{
    auto *copy = CopyAs<ThwoRangeCheckRec>();
    auto *rec = RecordAs<ThwoRangeCheckRec>();
    if (copy && rec) {
        checkbox1->setChecked(copy->Checked != 0);
        chkmodecap->setText(copy->Checked ? rec->CheckedText : rec->UncheckedText);
    }
    THWOpRange::RefreshControls();
}

// Check-box slider.

THWOpChkSlider::THWOpChkSlider(QWidget *Owner, THWOptionRecClass *Record, TKMHW *Driver)
    : THWOpObBase1(Owner, Record, Driver)
{
    Caplabel = NewCaptionLabel(wallboard, QRect(1, 1, 336, 24), QStringLiteral("Glitch Filter:  "));
    checkbox1 = new QCheckBox(QStringLiteral("Suppress Glitches "), wallboard);
    checkbox1->setObjectName(QStringLiteral("checkbox1"));
    checkbox1->move(106, 24);
    checkbox1->adjustSize();
    positiontext = NewValueBox(wallboard, QRect(16, 24, 58, 18), QStringLiteral("24"));
    Labposresult =
        NewTextLabel(wallboard, QRect(264, 24, 89, 18), QStringLiteral("< 10ns wide"), true);
    progbar = NewTrackbar(wallboard, QRect(136, 64, 433, 33));
    progbar->setObjectName(QStringLiteral("progbar"));
    progbar->setRange(4, 32);
    progbar->setPageStep(1);
    progbar->setValue(24);
    Label2 = NewTextLabel(wallboard, QRect(100, 72, 32, 18), QStringLiteral("4ns"));
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label3 = NewTextLabel(wallboard, QRect(576, 72, 40, 18), QStringLiteral("32ns"));
    chkmodecap = NewTextLabel(
        wallboard, QRect(8, 134, 600, 18),
        QStringLiteral(
            "* Note: Enabling Glitch Filter limits samplerate/resolution to 250Msps/4ns"));
    NewBottomLine(wallboard, 748, 162);
    resize(748, 162);
    // Flag and width are stored independently: switching the filter off leaves the chosen Value in
    // the copy.
    QObject::connect(checkbox1, &QCheckBox::toggled, this, [this](bool On) {
        auto *copy = CopyAs<ThwoChkSlideRec>();
        if (Updating() || !copy)
            return;
        copy->Checked = On ? 1 : 0;
        Commit(true);
    });
    QObject::connect(progbar, &QSlider::valueChanged, this, [this](int P) {
        auto *copy = CopyAs<ThwoChkSlideRec>();
        if (Updating() || !copy)
            return;
        copy->Value = P;
        Commit(true);
    });
}

void THWOpChkSlider::SetupControls()
{
    auto *rec = RecordAs<ThwoChkSlideRec>();
    if (!rec)
        return;
    Caplabel->setText(rec->Caption);
    progbar->setMinimum(rec->Min);
    progbar->setMaximum(rec->Max);
    const int step = std::max(rec->Step, 1);
    progbar->setTickInterval(step);
    progbar->setSingleStep(step);
    progbar->setPageStep(step);
}

void THWOpChkSlider::ApplyTheme()
{
    THWOpObBase1::ApplyTheme();
    for (QLabel *l : {Caplabel, Labposresult, Label2, Label3, chkmodecap})
        ThemeLabel(l);
    ThemeValueBox(positiontext);
    ThemeTrackbar(progbar);
}

void THWOpChkSlider::RefreshControls()
{
    if (auto *copy = CopyAs<ThwoChkSlideRec>()) {
        checkbox1->setChecked(copy->Checked != 0);
        progbar->setValue(copy->Value);
        progbar->SetSelection(progbar->value(), progbar->value());
        // Both texts use the slider's clamped position: 24 gives "24 ns" and "< 24ns wide".
        const QString n = QString::number(progbar->value());
        positiontext->setText(n + QStringLiteral(" ns"));
        Labposresult->setText(QStringLiteral("< ") + n + QStringLiteral("ns wide"));
    }
    update();
}

void THWOpChkSlider::FocusEditor()
{
    setFocus();
    if (progbar->isVisible())
        progbar->setFocus();
}

// Memory buffer.

THWOpMemBuff::THWOpMemBuff(QWidget *Owner, THWOptionRecClass *Record, TKMHW *Driver)
    : THWOpObBase1(Owner, Record, Driver)
{
    Caplabel = NewCaptionLabel(wallboard, QRect(1, 1, 336, 24), QStringLiteral("Buffer Size:  "));
    NewTextLabel(wallboard, QRect(16, 26, 720, 18),
                 QStringLiteral("Specify the maximum number of Transistions to capture when "
                                "streaming (may be limited by PC capabilities)"));
    NewTextLabel(wallboard, QRect(16, 48, 110, 18), QStringLiteral("Stream Buffer Goal"), true);
    positiontext = NewValueBox(wallboard, QRect(16, 68, 90, 18), QString());
    progbar = NewTrackbar(wallboard, QRect(128, 60, 601, 33), false);
    progbar->setObjectName(QStringLiteral("progbar"));
    NewTextLabel(wallboard, QRect(16, 100, 110, 18), QStringLiteral("Current Buffer"), true);
    alloctext = NewValueBox(wallboard, QRect(16, 120, 90, 18), QString());
    allocbar = NewTrackbar(wallboard, QRect(128, 112, 601, 33), false);
    allocbar->setObjectName(QStringLiteral("allocbar"));
    // Display only: the bar is disabled and has no handler, so its position never enters the copy.
    allocbar->setEnabled(false);
    NewTextLabel(wallboard, QRect(128, 144, 600, 18),
                 QStringLiteral("Current Buffer size allocation can hold this number of "
                                "Transitions"));
    NewTextLabel(wallboard, QRect(16, 166, 720, 18),
                 QStringLiteral("NOTE: Changes to the Buffer size will occur on the next capture"),
                 true);
    NewBottomLine(wallboard, 748, 192);
    resize(748, 192);
    QObject::connect(progbar, &QSlider::valueChanged, this, [this](int P) {
        auto *copy = CopyAs<ThwoMemBuffRec>();
        if (Updating() || !copy)
            return;
        // A move stores the exact count of the mark, so position 110 stores 2000000. The cap must
        // precede the cast to 32 bits: position 2256 stands for 2148000000 and is stored as
        // 2147483647.
        const int64_t t = MemBuffTransitions(P);
        copy->Goal = int32_t(std::min<int64_t>(t, INT32_MAX));
        Commit(true);
    });
}

void THWOpMemBuff::SetupControls()
{
    auto *rec = RecordAs<ThwoMemBuffRec>();
    if (!rec)
        return;
    Caplabel->setText(rec->Caption);
    // Both bars get the same limits, so equal counts stand at equal positions.
    for (TSelTrackbar *bar : {progbar, allocbar}) {
        bar->setMaximum(rec->Max);
        bar->setMinimum(rec->Min);
        bar->setSingleStep(std::max(rec->Step, 1));
        // The scale is not linear: with a step of 1, a page is 10000 transitions at the low end
        // but 10000000 above position 108.
        bar->setPageStep(10 * std::max(rec->Step, 1));
    }
}

void THWOpMemBuff::ApplyTheme()
{
    THWOpObBase1::ApplyTheme();
    // The explanatory labels have no members, so they are found through the wallboard. The search
    // returns the two value boxes as well, so ThemeValueBox has to run afterwards.
    for (QLabel *l : wallboard->findChildren<QLabel *>())
        ThemeLabel(l);
    ThemeValueBox(positiontext);
    ThemeValueBox(alloctext);
    ThemeTrackbar(progbar);
    ThemeTrackbar(allocbar, false);
}

void THWOpMemBuff::RefreshControls()
{
    auto *copy = CopyAs<ThwoMemBuffRec>();
    auto *rec = RecordAs<ThwoMemBuffRec>();
    if (copy && rec) {
        // The bars show the mark at or below the count, limited to their maximum. A goal of
        // 2500000 stands at 110 if the range allows it, while the count texts below are made from
        // the full 2500000.
        progbar->setValue(MemBuffPosition(copy->Goal, progbar->maximum()));
        allocbar->setValue(MemBuffPosition(copy->Allocation, allocbar->maximum()));
        // The percentage is simply the bar's position: a goal of 50000 stands at 50 and reads
        // "50%".
        if (rec->Unit == HWU_PERCENT) {
            positiontext->setText(QString::number(progbar->value()) + QStringLiteral("%"));
            alloctext->setText(QString::number(allocbar->value()) + QStringLiteral("%"));
        } else if (rec->Unit == HWU_COUNT) {
            positiontext->setText(OptionValueText(rec->Unit, copy->Goal, true));
            alloctext->setText(OptionValueText(rec->Unit, copy->Allocation, true));
        } else {
            positiontext->setText(QString::number(copy->Goal));
            alloctext->setText(QString::number(copy->Allocation));
        }
    }
    update();
}

void THWOpMemBuff::FocusEditor()
{
    setFocus();
    if (progbar->isVisible())
        progbar->setFocus();
}

// Capture time limit.

THWOpBuffTO::THWOpBuffTO(QWidget *Owner, THWOptionRecClass *Record, TKMHW *Driver)
    : THWOpObBase1(Owner, Record, Driver)
{
    Caplabel =
        NewCaptionLabel(wallboard, QRect(1, 1, 336, 24), QStringLiteral("Capture Time Limit:"));
    NewTextLabel(wallboard, QRect(16, 36, 97, 18), QStringLiteral("Limit"), true);
    modetext = NewValueBox(wallboard, QRect(16, 56, 97, 18), QString());
    auto *panel = new QFrame(wallboard);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setGeometry(128, 24, 609, 96);
    NewTextLabel(panel, QRect(8, 8, 160, 18), QStringLiteral("Time-Out Setting"), true);
    EditTimeout = new QLineEdit(QStringLiteral("99"), panel);
    EditTimeout->setObjectName(QStringLiteral("EditTimeout"));
    EditTimeout->setGeometry(24, 31, 33, 22);
    // Two characters, typed or pasted, keep the number at 99 or below.
    EditTimeout->setMaxLength(2);
    EditTimeout->installEventFilter(this);
    CBtimeout = new QComboBox(panel);
    CBtimeout->setObjectName(QStringLiteral("CBtimeout"));
    CBtimeout->setGeometry(62, 31, 90, 22);
    CBtimeout->addItems(BuffTOUnitNames());
    CBtimeout->setCurrentIndex(3);
    auto *explain = NewTextLabel(
        panel, QRect(170, 6, 430, 84),
        QStringLiteral("Captures can take a very long time to fill the buffer if there is little "
                       "or no signal activity. This option specifies the maximum time to wait "
                       "before halting the capture and displaying the new data."));
    explain->setWordWrap(true);
    NewBottomLine(wallboard, 748, 130);
    resize(748, 130);
    // Connected after the initial 99 and index 3 are set, so these defaults do not run the
    // handlers.
    QObject::connect(EditTimeout, &QLineEdit::textChanged, this,
                     [this](const QString &T) { EditTimeoutChange(T); });
    QObject::connect(CBtimeout, &QComboBox::currentIndexChanged, this,
                     [this](int I) { CBtimeoutChange(I); });
}

void THWOpBuffTO::SetupControls()
{
    if (auto *rec = DriverRecord())
        Caplabel->setText(rec->Caption);
}

void THWOpBuffTO::ApplyTheme()
{
    THWOpObBase1::ApplyTheme();
    // The search is recursive and so reaches the labels inside the panel too. It also finds
    // modetext, which gets its value-box look afterwards.
    for (QLabel *l : wallboard->findChildren<QLabel *>())
        ThemeLabel(l);
    ThemeValueBox(modetext);
    ApplyThemeToEdit(EditTimeout, EditTimeout->isEnabled());
    ApplyThemeToComboBox(CBtimeout, CBtimeout->isEnabled());
}

void THWOpBuffTO::RefreshControls()
{
    // Repeated on each refresh because the theming depends on whether the controls are enabled at
    // that moment.
    ApplyThemeToEdit(EditTimeout, EditTimeout->isEnabled());
    ApplyThemeToComboBox(CBtimeout, CBtimeout->isEnabled());
    if (auto *copy = CopyAs<ThwoBuffTORec>()) {
        const QString v = QString::number(copy->UnitValue);
        // setText moves the cursor to the end, so it is skipped when the text already matches; a
        // refresh then does not disturb typing in the middle of the number.
        if (EditTimeout->text() != v)
            EditTimeout->setText(v);
        CBtimeout->setCurrentIndex(copy->TimeUnit);
        // Read from the two controls, so it must follow their update.
        modetext->setText(EditTimeout->text() + QStringLiteral(" ") + CBtimeout->currentText());
    }
    update();
}

// Swallows printable keys other than 0 to 9 with a beep. Ctrl+V carries no printable text and
// passes, so pasted text is judged in EditTimeoutChange.
bool THWOpBuffTO::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == EditTimeout && Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        const QString t = key->text();
        // Only printable keys are filtered; navigation and editing keys pass.
        if (!t.isEmpty() && t.at(0).isPrint() && !(t.at(0) >= u'0' && t.at(0) <= u'9')) {
            QApplication::beep();
            return true;
        }
    }
    return THWOpObBase1::eventFilter(Watched, Event);
}

void THWOpBuffTO::EditTimeoutChange(const QString &Text)
{
    auto *copy = CopyAs<ThwoBuffTORec>();
    if (Updating() || !copy)
        return;
    if (Text.isEmpty() || Text == QStringLiteral("-") || Text == QStringLiteral(" ") ||
        Text == QStringLiteral("0")) {
        // The update bracket keeps this setText from entering the handler again.
        BeginUpdate();
        EditTimeout->setText(QStringLiteral("1"));
        EndUpdate();
        copy->UnitValue = 1;
        UpdateSeconds();
        Commit(true);
        // With the substituted 1 selected, the next digit replaces it: clearing 15 and typing 7
        // gives 7, not 17. This comes last because setText drops a selection.
        EditTimeout->selectAll();
        return;
    }
    bool ok = false;
    const int v = Text.toInt(&ok);
    // Numbers below 1 that passed the test above, such as "00" or "-5", are put back too. The copy
    // is unchanged, so nothing is committed.
    if (!ok || v < 1) {
        // Text that is no number (pasted) keeps the previous value.
        BeginUpdate();
        EditTimeout->setText(QString::number(copy->UnitValue));
        EndUpdate();
        return;
    }
    // UpdateSeconds derives Seconds from UnitValue, so the value is stored first and the commit
    // follows both.
    copy->UnitValue = v;
    UpdateSeconds();
    Commit(true);
}

void THWOpBuffTO::CBtimeoutChange(int Index)
{
    auto *copy = CopyAs<ThwoBuffTORec>();
    if (Updating() || !copy)
        return;
    copy->TimeUnit = Index;
    // The combo box has already switched when it emits its signal, so the unit read from it equals
    // Index.
    UpdateSeconds();
    Commit(true);
}

// Callers must have checked the copy, which is used here untested. The unit is read from the combo
// box, the number from the copy.
void THWOpBuffTO::UpdateSeconds()
{
    auto *copy = CopyAs<ThwoBuffTORec>();
    const int64_t s = TimeLimitSeconds(CBtimeout->currentIndex(), copy->UnitValue);
    // An unknown unit replaces the whole limit with 99 days, 99 * 86400 = 8553600 seconds; all
    // three fields are set so that they agree.
    if (s < 0) {
        copy->TimeUnit = 3;
        copy->UnitValue = 99;
        copy->Seconds = 8553600;
        return;
    }
    copy->Seconds = int32_t(s);
}

// Radio choices.

THWOpRadial::THWOpRadial(QWidget *Owner, THWOptionRecClass *Record, TKMHW *Driver)
    : THWOpObBase1(Owner, Record, Driver)
{
    Caplabel =
        NewCaptionLabel(wallboard, QRect(1, 1, 336, 18), QStringLiteral("Radial Buttons:  "));
    RadioGroup1 = new QWidget(wallboard);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup1->move(16, 18);
    Buttons = new QButtonGroup(this);
    // idClicked reports clicks but not setChecked, so loading the selection does not come back as
    // a choice.
    QObject::connect(Buttons, &QButtonGroup::idClicked, this,
                     [this](int Id) { RadioGroup1Click(Id); });
}

// Sizes the frame here because its height depends on the choices. Each call adds buttons and a
// bottom line, so a second call would duplicate them.
void THWOpRadial::SetupControls()
{
    auto *rec = RecordAs<ThwoRadialRec>();
    if (!rec)
        return;
    Caplabel->setText(rec->Caption);
    const QStringList choices = rec->Choices ? *rec->Choices : QStringList();
    qsizetype longest = 0;
    for (const QString &c : choices)
        longest = std::max(longest, c.size());
    // The font height serves as the width of one character: with height 16 and a longest choice of
    // 10 characters, a cell is 160 wide and 748 / 160 gives 4 columns.
    const int h = RadioGroup1->fontMetrics().height();
    // One column when there are no choices or a choice is wider than the board.
    const int cell = h * int(std::max<qsizetype>(longest, 1));
    Columns = std::max(1, 748 / cell);
    const int count = int(choices.size());
    // Rounded up to count a partly filled row: 7 choices in 4 columns give (7 + 3) / 4 = 2 rows.
    Rows = std::max(1, (count + Columns - 1) / Columns);
    for (int i = 0; i < count; ++i) {
        auto *b = new QRadioButton(choices[i], RadioGroup1);
        // Columns fill from top to bottom: with 2 rows, choices 0 and 1 share the first column and
        // choice 2 starts the next.
        b->setGeometry((i / Rows) * cell, 10 + (i % Rows) * (h + 8), cell, h + 6);
        // The button's id is the choice's index, the same number that Selected holds.
        Buttons->addButton(b, i);
    }
    RadioGroup1->resize(cell * Columns, Rows * (h + 8) + 20);
    // With 2 rows and font height 16, the group is 2 * 24 + 20 = 68 high and the board 18 + 68 +
    // 10 = 96.
    const int boardHeight = RadioGroup1->y() + RadioGroup1->height() + 10;
    resize(748, boardHeight);
    NewBottomLine(wallboard, 748, boardHeight);
}

void THWOpRadial::RefreshControls()
{
    if (auto *copy = CopyAs<ThwoRadialRec>()) {
        FGuard = true;
        // A Selected value without a button leaves the current choice as it is.
        if (QAbstractButton *b = Buttons->button(copy->Selected))
            b->setChecked(true);
        FGuard = false;
    }
    update();
}

void THWOpRadial::FocusEditor()
{
    setFocus();
    if (RadioGroup1->isVisible())
        RadioGroup1->setFocus();
}

void THWOpRadial::RadioGroup1Click(int Index)
{
    auto *copy = CopyAs<ThwoRadialRec>();
    if (Updating() || FGuard || !copy)
        return;
    FGuard = true;
    copy->Selected = Index;
    Commit(true);
    FGuard = false;
}

} // namespace kel
