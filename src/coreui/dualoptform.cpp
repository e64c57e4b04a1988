/*
 * Implements a fixed-size dialog with two options, built in code without a Qt layout. Setup fills
 * in the texts, marks the starting option and sizes the form; from then on a click on a radio
 * button or its caption goes through SetChoice, which keeps m_choice and both buttons in step.
 * Closing runs through done with a modal result, and the choice stays readable afterwards.
 */
#include "coreui/dualoptform.h"

#include "core/canvas.h"
#include "core/dialogtypes.h"
#include "core/themes.h"
#include "coreui/formpos.h"
#include "coreui/queryparts.h"

#include <QPushButton>
#include <QRadioButton>

namespace kel {

namespace {

constexpr int kClientHeight = 155;
// Offsets are measured inside the frame border; LayoutForm adds QueryBorderWidth to them.
constexpr int kTitleLeft = QueryPictureSize + 16;
constexpr int kRadioLeft = QueryPictureSize + 16;
constexpr int kCaptionLeft = kRadioLeft + 22;
constexpr int kRadioTop = QueryPictureSize + 4;
constexpr int kRadioSpacing = 32;

} // namespace

Tdualoptionform::Tdualoptionform(QWidget *Owner) : QDialog(Owner)
{
    setWindowTitle(QStringLiteral("Kelmorat Option Query"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    ApplyQueryFramePalette(this);
    // A provisional size: LayoutForm replaces it with a fixed one computed from the texts.
    resize(527, kClientHeight);

    Image1 = CreateQueryPicture(this);
    Lab_Title = new QLabel(this);
    QFont title(MapFontName(QStringLiteral("Arial")));
    title.setPixelSize(13);
    title.setBold(true);
    Lab_Title->setFont(title);
    RadioButton1 = new QRadioButton(this);
    RadioButton2 = new QRadioButton(this);
    opcap1 = new TQueryClickLabel(this);
    opcap2 = new TQueryClickLabel(this);
    opcap1->OnClick = [this] { SetChoice(0); };
    opcap2->OnClick = [this] { SetChoice(1); };
    // The clicked signal comes from the user, not from setChecked, so SetChoice can set the
    // buttons without being called again.
    connect(RadioButton1, &QRadioButton::clicked, this, [this] { SetChoice(0); });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] { SetChoice(1); });
    PanButtons = new QWidget(this);
    ButOK = new QPushButton(QStringLiteral("&OK"), PanButtons);
    ButCancel = new QPushButton(QStringLiteral("&Cancel"), PanButtons);
    ButOK->setDefault(true);
    ButOK->setGeometry(0, 8, 75, 25);
    ButCancel->setGeometry(80, 8, 75, 25);
    connect(ButOK, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(ButCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

void Tdualoptionform::Setup(const QString &Title, const QString &Caption1, const QString &Caption2,
                            int32_t Choice)
{
    Lab_Title->setText(Title);
    opcap1->setText(Caption1);
    opcap2->setText(Caption2);
    // The texts are set before LayoutForm because it measures the labels.
    SetChoice(Choice);
    LayoutForm();
}

void Tdualoptionform::SetChoice(int32_t Choice)
{
    m_choice = Choice == 0 ? 0 : 1;
    // Qt refuses to uncheck the checked button of an auto-exclusive pair. Going from 0 to 1, this
    // line may do nothing, and checking the second button is what clears the first.
    RadioButton1->setChecked(m_choice == 0);
    RadioButton2->setChecked(m_choice == 1);
}

void Tdualoptionform::LayoutForm()
{
    const int bw = QueryBorderWidth;
    const QSize title = QueryTextSize(Lab_Title);
    const QSize cap1 = QueryTextSize(opcap1);
    const QSize cap2 = QueryTextSize(opcap2);
    // The widest row wins, each text row counted with its left offset repeated on the right; the
    // window caption can widen the form further.
    int inner = qMax(0, title.width() + 2 * kTitleLeft);
    inner = qMax(inner, cap1.width() + 2 * kCaptionLeft);
    inner = qMax(inner, kCaptionLeft + cap2.width() + kCaptionLeft);
    inner = qMax(inner, QueryPictureSize + QueryButtonPanelWidth);
    const int width = qMax(inner + 2 * bw, CaptionWidth(*this));
    setFixedSize(width, kClientHeight);

    Lab_Title->setGeometry(bw + kTitleLeft, bw + (QueryPictureSize - title.height()) / 2,
                           title.width(), title.height());
    const int y1 = bw + kRadioTop;
    const int y2 = y1 + kRadioSpacing;
    RadioButton1->setGeometry(bw + kRadioLeft, y1, 20, 20);
    RadioButton2->setGeometry(bw + kRadioLeft, y2, 20, 20);
    // Captions are centred on the 20 pixel radio button: one 14 pixels high starts 3 pixels below
    // the button's top.
    opcap1->setGeometry(bw + kCaptionLeft, y1 + (20 - cap1.height()) / 2, cap1.width(),
                        cap1.height());
    opcap2->setGeometry(bw + kCaptionLeft, y2 + (20 - cap2.height()) / 2, cap2.width(),
                        cap2.height());
    PanButtons->setGeometry(width - QueryButtonPanelWidth - bw, kClientHeight - 41,
                            QueryButtonPanelWidth, 41);
}

// Esc and the close box arrive here. QDialog's own version would end with Rejected, which is 0,
// and callers comparing with mrCancel would miss the cancel.
void Tdualoptionform::reject()
{
    done(mrCancel);
}

void Tdualoptionform::showEvent(QShowEvent *Event)
{
    // Measured again because fonts or the title may have changed since Setup, and done before the
    // base class handles the showing.
    LayoutForm();
    QDialog::showEvent(Event);
}

} // namespace kel
