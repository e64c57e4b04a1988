/*
 * Builds a Yes/No dialog with an optional check box and sizes it to its texts. Setup has to supply
 * the texts before the dialog is shown; it lays the form out, and showEvent does so again before
 * centring it. The dialog ends with mrYes or mrNo, after which IsChecked still gives the state of
 * the box.
 */
#include "coreui/optquery.h"

#include "core/canvas.h"
#include "core/dialogtypes.h"
#include "core/themes.h"
#include "coreui/formpos.h"
#include "coreui/queryparts.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace kel {

namespace {

constexpr int kBottomPanelHeight = 49;

} // namespace

TQueryform::TQueryform(QWidget *Owner) : QDialog(Owner)
{
    setWindowTitle(QStringLiteral("Kelmorat Query"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    ApplyQueryFramePalette(this);
    resize(527, 224);

    Image1 = CreateQueryPicture(this);
    Lab_Title = new QLabel(this);
    QFont title(MapFontName(QStringLiteral("Arial")));
    title.setPixelSize(13);
    title.setBold(true);
    Lab_Title->setFont(title);
    Label1 = new QLabel(this);
    // Markup in a message is shown literally, which also keeps the display in step with the size
    // measured from the raw text.
    Label1->setTextFormat(Qt::PlainText);

    Panel1 = new QWidget(this);
    Panel1->setAutoFillBackground(true);
    QPalette panel = Panel1->palette();
    panel.setColor(QPalette::Window, ToQColor(ThemeColors[tciWindow]));
    panel.setColor(QPalette::WindowText, ToQColor(ThemeColors[tciFont]));
    Panel1->setPalette(panel);
    CBoption = new QCheckBox(Panel1);
    CBlabel = new TQueryClickLabel(Panel1);
    // The caption is a label separate from the check box, so a click on it has to be passed on to
    // toggle the box.
    CBlabel->OnClick = [this] { CBoption->toggle(); };
    PanButtons = new QWidget(Panel1);
    ButYes = new QPushButton(QStringLiteral("&Yes"), PanButtons);
    ButNo = new QPushButton(QStringLiteral("&No"), PanButtons);
    ButYes->setDefault(true);
    ButYes->setGeometry(0, 12, 75, 25);
    ButNo->setGeometry(80, 12, 75, 25);
    connect(ButYes, &QPushButton::clicked, this, [this] { done(mrYes); });
    connect(ButNo, &QPushButton::clicked, this, [this] { done(mrNo); });
}

// The pairs of carriage return and line feed are replaced before the single carriage returns; in
// the reverse order each pair would become two line breaks.
void TQueryform::Setup(const QString &Title, const QString &Message, bool Checked,
                       const QString &CheckCaption)
{
    Lab_Title->setText(Title);
    // Messages break their lines with carriage returns.
    Label1->setText(QString(Message)
                        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                        .replace(QLatin1Char('\r'), QLatin1Char('\n')));
    CBoption->setChecked(Checked);
    CBlabel->setText(CheckCaption);
    // Without a caption the box is hidden but keeps the Checked value, which IsChecked then
    // returns unchanged.
    CBoption->setVisible(!CheckCaption.isEmpty());
    CBlabel->setVisible(!CheckCaption.isEmpty());
    LayoutForm();
}

bool TQueryform::IsChecked() const
{
    return CBoption->isChecked();
}

void TQueryform::LayoutForm()
{
    const int bw = QueryBorderWidth;
    const int pic = QueryPictureSize;
    const QSize title = QueryTextSize(Lab_Title);
    const QSize message = QueryTextSize(Label1);
    const QSize check = QueryTextSize(CBlabel);
    // The title starts one picture width further right than the message, so its width counts with
    // pic added. A message of 300 and a title of 100 give max(300, 150) + 50 + 16 = 366.
    int width = qMax(message.width(), pic + title.width()) + pic + 2 * bw;
    // The bottom row needs room for the check caption beside the buttons: a caption of 200 raises
    // the width to at least 405.
    if (width < check.width() + QueryButtonPanelWidth + 50)
        width = check.width() + QueryButtonPanelWidth + 50;
    width = qMax(width, CaptionWidth(*this));
    // A message 32 pixels high gives 32 + 50 + 49 + 16 = 147.
    const int height = message.height() + pic + kBottomPanelHeight + 2 * bw;
    setFixedSize(width, height);

    Lab_Title->setGeometry(bw + pic + pic / 2, bw + (pic - title.height()) / 2, title.width(),
                           title.height());
    Label1->setGeometry(bw + pic / 2, bw + pic, message.width(), message.height());
    Panel1->setGeometry(0, height - kBottomPanelHeight, width, kBottomPanelHeight);
    CBoption->setGeometry(bw, (kBottomPanelHeight - 20) / 2, 20, 20);
    CBlabel->setGeometry(bw + 22, (kBottomPanelHeight - check.height()) / 2, check.width(),
                         check.height());
    PanButtons->setGeometry(width - QueryButtonPanelWidth - bw, 0, QueryButtonPanelWidth,
                            kBottomPanelHeight);
}

// Esc and the window's close button arrive here; the base version would end with QDialog's own
// rejected code instead of mrNo.
void TQueryform::reject()
{
    done(mrNo);
}

void TQueryform::showEvent(QShowEvent *Event)
{
    // The size has to be final before the move below, which centres the form by its width and
    // height.
    LayoutForm();
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    QDialog::showEvent(Event);
}

} // namespace kel
