/*
 * Builds the controls of one plot-series page and keeps them, the record Work and the signal in
 * step. A control change goes into Work and then through Changed(true), which stores Work in the
 * signal, reads it back and refreshes the controls. That refresh makes the controls emit their
 * change signals again, so FShowing is held during it and the handlers ignore what arrives. The
 * plain functions at the top convert between slider positions, bit widths and stored values. Field
 * and slice choices depend on each other: picking a field rebuilds the slice list before anything
 * is stored.
 */
#include "settings/editors/ploteditseries.h"

#include "core/dialogtypes.h"
#include "coreui/themebutton.h"
#include "settings/editors/sigedittheme.h"
#include "signals/signaltypes.h"
#include "windows/kelmcolorsel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>

#include <cmath>

namespace kel {

double PlotGainOfPosition(int32_t Position)
{
    return Position < 100 ? Position * 0.009 + 0.1 : Position * 0.09 - 8;
}

// Inverts the two lines of PlotGainOfPosition, choosing by gain instead of position: 5.5 gives
// 13.5 / 0.09 = 150. The result is not limited to 0..200; the slider clamps it to its own range
// when it is set.
int32_t PlotPositionOfGain(double Gain)
{
    // nearbyint rounds halves to the even neighbour.
    return int32_t(Gain >= 1 ? std::nearbyint((Gain + 8) / 0.09)
                             : std::nearbyint((Gain - 0.1) / 0.009));
}

int64_t PlotHalfRange(int32_t Bits)
{
    // The clamp keeps the shift count valid and the result positive in 64 bits. A width of 8 gives
    // 1 << 7 = 128, while 1, 0 or a negative width gives 1.
    return int64_t(1) << std::clamp(Bits - 1, 0, 62);
}

QString PlotSequenceHelpText()
{
    return QStringLiteral(
        "\rTo plot ALL occurrences of the selected Field type, leave blank or enter \"P\". Can "
        "specify a series of P and S characters to indicate which field occurances to (P)lot or "
        "(S)kip. Use () {} or [] for grouping.  Follow P,S or group with a number to repeat it. "
        "Defaults to repeating the entire sequence until end of data or frame. End in \"*\" to "
        "repeat the last P,S or group forever, or \".\" to stop plotting (optionally restarting "
        "on next frame.)\r\rExamples:  \"PS\" (plots occurrences 1,3,5..), \"SP\" (2,4,6..), "
        "\"SSP\" (3,6,9..), \"SSP.\" (3),\r                   \"SSP*\" (3,4,5..), \"S24P.\" "
        "(25), \"[PS]3[SSP]*\" (1,3,5, 9,12,15..)");
}

namespace {

QLabel *label(QWidget *Parent, const QString &Text, int X, int Y, int W = 110)
{
    auto *l = new QLabel(Text, Parent);
    l->setGeometry(X, Y, W, 20);
    return l;
}

// Returns the widget with its own type, so creation, naming and assignment to the member fit in
// one expression.
template <typename T> T *named(T *W, const char *Name)
{
    W->setObjectName(QLatin1String(Name));
    return W;
}

} // namespace

// The order matters: controls get their ranges, items and initial values before any handler is
// connected, so filling them stores nothing. Start comes last because it needs every control to
// exist, and because the virtual load and show reach this class's versions only once its own
// constructor body is running.
TPlotSeriesEdit::TPlotSeriesEdit(QWidget *Owner, const QString &Prefix, int32_t Series_,
                                 TSignal *Signal_, QWidget *Parent)
    : TPlotEditopbase(Owner, Prefix, Series_, Signal_, Parent)
{
    resize(640, 330);
    label(this, QStringLiteral("Title:"), 8, 8, 40);
    Editname = named(new QLineEdit(this), "Editname");
    Editname->setGeometry(50, 8, 150, 22);
    CKEnable = named(new QCheckBox(QStringLiteral("Enable"), this), "CKEnable");
    CKEnable->setGeometry(210, 8, 80, 22);
    label(this, QStringLiteral("Data Range (bits):"), 300, 8, 110);
    RangeSelect = named(new QComboBox(this), "RangeSelect");
    for (int i = 1; i <= 32; ++i)
        RangeSelect->addItem(QString::number(i));
    RangeSelect->setGeometry(412, 8, 60, 22);
    label(this, QStringLiteral("Data Format:"), 8, 38, 80);
    signselect = named(new QComboBox(this), "signselect");
    signselect->addItems({QStringLiteral("Unsigned"), QStringLiteral("2's Compliment"),
                          QStringLiteral("Sign & Magnitude"), QStringLiteral("Zero Offset")});
    signselect->setGeometry(90, 38, 130, 22);
    label(this, QStringLiteral("Zero Offset:"), 230, 38, 70);
    offsetedit = named(new QLineEdit(this), "offsetedit");
    offsetedit->setGeometry(300, 38, 110, 22);
    Bhalfrange = named(new QPushButton(QStringLiteral("Range / 2"), this), "Bhalfrange");
    Bhalfrange->setToolTip(QStringLiteral("Sets Zero offset = midrange"));
    Bhalfrange->setGeometry(416, 38, 80, 22);
    label(this, QStringLiteral("Display Gain:"), 8, 68, 106);
    gainbar = named(new QSlider(Qt::Horizontal, this), "gainbar");
    gainbar->setRange(0, 200);
    gainbar->setValue(100);
    gainbar->setTickInterval(10);
    gainbar->setTickPosition(QSlider::TicksBelow);
    gainbar->setPageStep(1);
    gainbar->setGeometry(116, 66, 180, 26);
    LabGain = named(label(this, QString(), 296, 68, 60), "LabGain");
    Bresetgain = named(new QPushButton(QStringLiteral("Reset  to  1"), this), "Bresetgain");
    Bresetgain->setGeometry(360, 68, 80, 22);
    label(this, QStringLiteral("Vertical Position:"), 8, 98, 106);
    vposbar = named(new QSlider(Qt::Horizontal, this), "vposbar");
    vposbar->setRange(-100, 100);
    vposbar->setSingleStep(5);
    vposbar->setPageStep(5);
    vposbar->setTickInterval(10);
    vposbar->setTickPosition(QSlider::TicksBelow);
    vposbar->setGeometry(116, 96, 180, 26);
    LabVPOS = named(label(this, QString(), 296, 98, 60), "LabVPOS");
    Bresetvpos = named(new QPushButton(QStringLiteral("Reset  to  0"), this), "Bresetvpos");
    Bresetvpos->setGeometry(360, 98, 80, 22);
    Ckpolate = named(new QCheckBox(QStringLiteral("Interpolate"), this), "Ckpolate");
    Ckpolate->setGeometry(8, 128, 100, 22);
    Ckshowbase = named(new QCheckBox(QStringLiteral("Show Base Line"), this), "Ckshowbase");
    Ckshowbase->setGeometry(110, 128, 120, 22);
    Plotcolorbox = named(new TOurPaintBox(this), "Plotcolorbox");
    Plotcolorbox->setGeometry(460, 68, 80, 50);
    Selectedcolorbox = named(new TOurPaintBox(this), "Selectedcolorbox");
    Selectedcolorbox->setGeometry(546, 68, 30, 50);
    Selectedcolorbox->setToolTip(QStringLiteral("Select Plot Color"));
    Bchoosecolor = named(new QPushButton(QStringLiteral("Select Color"), this), "Bchoosecolor");
    Bchoosecolor->hide();

    Pandataselect = named(new QFrame(this), "Pandataselect");
    Pandataselect->setGeometry(0, 156, 640, 174);
    LabDataSel = label(Pandataselect, QStringLiteral("Data Selections"), 8, 2, 100);
    SelectField = named(new QComboBox(Pandataselect), "SelectField");
    SelectField->setGeometry(110, 2, 160, 22);
    LabSlice = label(Pandataselect, QStringLiteral("Select Data Slice"), 280, 2, 100);
    Selectslice = named(new QComboBox(Pandataselect), "Selectslice");
    Selectslice->setGeometry(384, 2, 80, 22);
    label(Pandataselect, QStringLiteral("Plot Sequence:"), 8, 30, 90);
    editformat = named(new QLineEdit(QStringLiteral("*"), Pandataselect), "editformat");
    editformat->setGeometry(100, 30, 200, 22);
    CkRestartonframe =
        named(new QCheckBox(QStringLiteral("Restart Plot Sequence on NEW FRAME"), Pandataselect),
              "CkRestartonframe");
    CkRestartonframe->setGeometry(310, 30, 260, 22);
    Labcopilehint = named(label(Pandataselect, QString(), 8, 56, 620), "Labcopilehint");
    LabHelp = named(new QLabel(Pandataselect), "LabHelp");
    LabHelp->setWordWrap(true);
    LabHelp->setGeometry(8, 74, 620, 100);
    // The text separates its lines with carriage returns, which are turned into newlines for the
    // label.
    LabHelp->setText(PlotSequenceHelpText().replace(QLatin1Char('\r'), QLatin1Char('\n')));
    SigEditColour(Pandataselect);

    // The field number travels as item data because the list skips fields without slices, so row
    // and number can differ. With slice counts 0, 2, 1 the rows 0 and 1 hold fields 1 and 2.
    for (const TSimpleField &f : Fields)
        SelectField->addItem(f.Name, f.Number);
    SelectField->setVisible(SelectField->count() > 0);
    LabDataSel->setVisible(SelectField->count() > 0);

    Selectedcolorbox->OnPaint = [this](QPainter &P) {
        if (!Signal)
            return;
        P.setPen(ToQColor(GetThemeColor(tciFont)));
        P.setBrush(ToQColor(Work.color));
        // An outlined rectangle covers one pixel more than its given size in each direction, so
        // the size is reduced by one to keep the right and bottom edges inside the box.
        P.drawRect(0, 0, Selectedcolorbox->width() - 1, Selectedcolorbox->height() - 1);
    };
    Plotcolorbox->OnPaint = [this](QPainter &P) {
        if (!Signal)
            return;
        const int w = Plotcolorbox->width(), h = Plotcolorbox->height();
        P.setPen(ToQColor(GetThemeColor(tciFont)));
        P.setBrush(ToQColor(GetThemeColor(tciSignalBG)));
        P.drawRect(0, 0, w - 1, h - 1);
        P.setPen(ToQColor(Work.color));
        const QPoint pts[] = {{1, h / 2},
                              {w / 4, 1},
                              {w / 2, h / 2},
                              {w / 2 + w / 4, h - 2},
                              {w - w / 4 - 2, h - 2},
                              {w - 2, h / 2}};
        P.drawPolyline(pts, 6);
    };
    Selectedcolorbox->OnMouseUp = [this](QWidget *, Qt::MouseButton, Qt::KeyboardModifiers, int,
                                         int) { ChooseColor(); };
    connect(Bchoosecolor, &QPushButton::clicked, this, [this] { ChooseColor(); });

    connect(CKEnable, &QCheckBox::toggled, this,
            [this](bool On) { edit([&] { Work.enabled = On; }); });
    connect(Editname, &QLineEdit::textEdited, this,
            [this](const QString &T) { edit([&] { Work.name = T; }); });
    connect(RangeSelect, &QComboBox::currentIndexChanged, this,
            [this](int I) { edit([&] { Work.bits = I + 1; }); });
    connect(gainbar, &QSlider::valueChanged, this,
            [this](int Pos) { edit([&] { Work.gain = PlotGainOfPosition(Pos); }); });
    connect(vposbar, &QSlider::valueChanged, this,
            [this](int Pos) { edit([&] { Work.verticalOffset = Pos; }); });
    connect(Ckpolate, &QCheckBox::toggled, this,
            [this](bool On) { edit([&] { Work.interpolate = On; }); });
    connect(Ckshowbase, &QCheckBox::toggled, this,
            [this](bool On) { edit([&] { Work.showBaseLine = On; }); });
    // Listens to textChanged, not textEdited, so that the text set by the Range / 2 button is
    // stored as well. The price is that ShowValues triggers it too, which the FShowing test in
    // edit absorbs. Text that is not a whole number is stored as 0.
    connect(offsetedit, &QLineEdit::textChanged, this, [this](const QString &T) {
        bool ok = false;
        const qlonglong v = T.trimmed().toLongLong(&ok);
        edit([&] { Work.zeroOffset = ok ? v : 0; });
    });
    connect(signselect, &QComboBox::currentIndexChanged, this,
            [this](int I) { edit([&] { Work.signFormat = uint8_t(std::max(0, I)); }); });
    // Does not use edit, because the slice list must be rebuilt between changing the field and
    // storing the record. Field and corrected slice then reach the signal in a single apply.
    connect(SelectField, &QComboBox::currentIndexChanged, this, [this](int I) {
        if (FShowing || I < 0)
            return;
        const int32_t number = SelectField->itemData(I).toInt();
        if (number == Work.fieldSelection)
            return;
        Work.fieldSelection = number;
        // Rebuilding the lists changes their current rows, which would call this handler and the
        // slice handler again. The flag is dropped before Changed, whose refresh sets and clears
        // it by itself.
        FShowing = true;
        ShowFieldSelection();
        FShowing = false;
        Changed(true);
    });
    connect(Selectslice, &QComboBox::currentIndexChanged, this,
            [this](int I) { edit([&] { Work.sliceSelection = std::max(0, I); }); });
    connect(editformat, &QLineEdit::textEdited, this,
            [this](const QString &T) { edit([&] { Work.sequence = T; }); });
    connect(CkRestartonframe, &QCheckBox::toggled, this,
            [this](bool On) { edit([&] { Work.sync = On; }); });
    connect(Bhalfrange, &QPushButton::clicked, this, [this] {
        // Row 0 stands for 1 bit, hence the + 1: with 8 bits selected the offset text becomes 128,
        // and its change handler stores it.
        offsetedit->setText(QString::number(PlotHalfRange(RangeSelect->currentIndex() + 1)));
    });
    connect(Bresetgain, &QPushButton::clicked, this, [this] { gainbar->setValue(100); });
    connect(Bresetvpos, &QPushButton::clicked, this, [this] { vposbar->setValue(0); });
    Start();
}

// Common path of the simple handlers. While ShowValues fills the controls the change is dropped;
// otherwise each refreshed control would start another apply from a half-updated page.
void TPlotSeriesEdit::edit(const std::function<void()> &Change)
{
    if (FShowing)
        return;
    Change();
    Changed(true);
}

// Needs a non-null Signal, which Changed checks before calling. Changed(false) reloads Work and
// shows it, so the returned true tells the outer Changed that no further refresh is needed.
bool TPlotSeriesEdit::ApplyToSignal(int32_t Series_)
{
    Signal->SetPlotSeries(Series_, Work);
    Changed(false);
    return true;
}

// Leaves Work as it is for another series number or without a signal. An empty name is replaced in
// Work only, for example by "Series 1" for series 0; the signal receives that name with the next
// apply.
void TPlotSeriesEdit::LoadFromSignal(int32_t Series_)
{
    if (Series_ != Series || !Signal)
        return;
    Signal->GetPlotSeries(Series_, Work);
    if (Work.name.isEmpty())
        Work.name = QStringLiteral("Series %1").arg(Series + 1);
}

void TPlotSeriesEdit::ShowValues()
{
    // A plain flag, not a counter: it is cleared at the end whatever it was before, so a caller
    // cannot rely on it staying set across this call.
    FShowing = true;
    // Setting the text would move the cursor to the end, so it is done only on a real difference;
    // otherwise typing in the middle of a name would be disturbed after each key.
    if (Editname->text() != Work.name)
        Editname->setText(Work.name);
    RangeSelect->setCurrentIndex(std::clamp(Work.bits, 1, 32) - 1);
    // Every keystroke leads back here, so rewriting equal values would hinder typing. A lone "-"
    // is stored as 0 and stays, leaving room for the digits, and "007" stays for 7. An emptied box
    // is filled with "0".
    if (offsetedit->text() != QString::number(Work.zeroOffset)) {
        bool ok = false;
        const qlonglong typed = offsetedit->text().trimmed().toLongLong(&ok);
        // A text that reads as the stored value (or not a number, stored as 0) stays as typed.
        if (offsetedit->text().trimmed().isEmpty() ||
            !(ok ? typed == Work.zeroOffset : Work.zeroOffset == 0))
            offsetedit->setText(QString::number(Work.zeroOffset));
    }
    signselect->setCurrentIndex(Work.signFormat);
    // The slider has coarser steps than the stored gain. A gain of 1.5 lands on position 106,
    // which reads back as 1.54; since FShowing blocks the handler, Work keeps 1.5 and the label
    // shows that value.
    gainbar->setValue(PlotPositionOfGain(Work.gain));
    Selectedcolorbox->update();
    Plotcolorbox->update();
    vposbar->setValue(Work.verticalOffset);
    Ckpolate->setChecked(Work.interpolate);
    Ckshowbase->setChecked(Work.showBaseLine);
    CKEnable->setChecked(Work.enabled);
    LabGain->setText(QString::number(Work.gain, 'f', 2) + QStringLiteral(" x"));
    // Shows the slider's value, which is limited to -100..100, and not the stored offset.
    LabVPOS->setText(QString::number(vposbar->value()) + QStringLiteral(" %"));
    if (SelectField->currentIndex() < 0 ||
        SelectField->currentData().toInt() != Work.fieldSelection)
        ShowFieldSelection();
    if (Work.sliceSelection >= Selectslice->count())
        ShowFieldSelection(); // a stored slice beyond the field's slices becomes the first
    else if (Selectslice->currentIndex() != Work.sliceSelection)
        ShowSliceSelection();
    if (editformat->text() != Work.sequence)
        editformat->setText(Work.sequence);
    CkRestartonframe->setChecked(Work.sync);
    Labcopilehint->setText(Work.compileState == 2 ? Work.compileError : Work.expectedTokens);
    FShowing = false;
}

// Brings both lists in line with Work.fieldSelection and may reset Work.sliceSelection, but stores
// nothing in the signal. Both callers here hold FShowing, since clearing and refilling the slice
// list emits index changes.
void TPlotSeriesEdit::ShowFieldSelection()
{
    const int32_t f = Work.fieldSelection;
    // Slices is indexed by field number and includes fields without slices, unlike the rows of
    // SelectField. A number outside it hides the slice choice and leaves the field list on its
    // current row.
    if (f >= 0 && f < int32_t(Slices.size())) {
        if (SelectField->count() > 0)
            SelectField->setCurrentIndex(0);
        const int at = SelectField->findData(f);
        if (at >= 0)
            SelectField->setCurrentIndex(at);
        const int n = int(Slices[size_t(f)].size());
        if (n < 2) {
            Work.sliceSelection = 0;
            LabSlice->hide();
            Selectslice->hide();
        } else {
            Selectslice->clear();
            for (int i = 0; i < n; ++i)
                Selectslice->addItem(QStringLiteral("%") + QString::number(i + 1));
            // A slice kept from the previous field may not exist in this one: index 3 of a
            // four-slice field becomes 0 in a field with two slices.
            if (Work.sliceSelection < 0 || Work.sliceSelection >= n)
                Work.sliceSelection = 0;
            LabSlice->show();
            Selectslice->show();
        }
    } else {
        Work.sliceSelection = 0;
        LabSlice->hide();
        Selectslice->hide();
        Selectslice->clear();
    }
    ShowSliceSelection();
}

void TPlotSeriesEdit::ShowSliceSelection()
{
    if (!Signal || Work.fieldSelection < 0 || Work.sliceSelection < 0 ||
        Work.fieldSelection >= int32_t(Slices.size()))
        return;
    // Only a stored selection below the number of slices is shown.
    if (Work.sliceSelection < Selectslice->count())
        Selectslice->setCurrentIndex(Work.sliceSelection);
}

// Skips edit, so the colour is applied even while FShowing is set. Without a signal only Work
// changes.
void TPlotSeriesEdit::SetPlotColor(TColor Color)
{
    Work.color = Color;
    Changed(true);
}

void TPlotSeriesEdit::ChooseColor()
{
    if (!Signal)
        return;
    // Taken before the picker runs, because its callback overwrites Work.color with each colour it
    // reports. Any result other than mrOk puts this value back through another apply, without the
    // bits above the low 24.
    const TColor initial = Work.color & 0xFFFFFF;
    const int r = RunColorPicker(this, QStringLiteral("Plot Color - ") + Work.name, initial, 0,
                                 [this](TColor C, int32_t) { SetPlotColor(C); });
    if (r != mrOk)
        SetPlotColor(initial);
}

} // namespace kel
