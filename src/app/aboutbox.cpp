/*
 * Builds the About dialog: a fixed set of labels, two pictures painted in code and a panel with
 * the connected analyser's details. The device text is not kept current by a signal. It is fetched
 * through the Driver callback on construction, on show and on window activation, then stored and
 * handed to the panel for repainting. Theme colours of the labels and the dialog's palette are
 * taken once in the constructor, while the panel and the border read theirs at each paint.
 */
#include "app/aboutbox.h"

#include "acquisition/hwif.h"
#include "core/canvas.h"
#include "core/themes.h"
#include "coreui/themepanel.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace kel {

// Returns four lines with or without a driver, which matches the height that TDeviceLines
// reserves. The tabs in the second form are expanded when the panel draws them.
QStringList DeviceInfoLines(const TKMHW *Driver)
{
    if (!Driver)
        return {QStringLiteral("Device:        Not Available"),
                QStringLiteral("Serial Number: Not Available"),
                QStringLiteral("Firmware ID:   Not Available"),
                QStringLiteral("Hardware Rev:  Not Available")};
    return {QStringLiteral("Device: \t\t") + Driver->ProductName,
            QStringLiteral("Serial Number: \t") + Driver->SerialNumber,
            QStringLiteral("Firmware ID: \t") + Driver->FirmwareRevision,
            QStringLiteral("Hardware Rev: \t") + Driver->HardwareRevision};
}

QImage AboutEmblemPicture()
{
    QImage img(96, 96, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before painting; the corners
    // outside the rounded plate stay transparent.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 60, 90), 2));
    p.setBrush(QColor(16, 32, 48));
    p.drawRoundedRect(QRectF(2, 2, 92, 92), 14, 14);
    p.setPen(QPen(QColor(40, 80, 110), 1));
    // The grid has vertical lines at x = 14, 26 and so on to 86, and horizontal lines at y = 20,
    // 44 and 68.
    for (int x = 14; x < 92; x += 12)
        p.drawLine(x, 8, x, 88);
    for (int y = 20; y < 92; y += 24)
        p.drawLine(8, y, 88, y);
    // Three channels of transitions, the last one a clock.
    const QColor traces[] = {QColor(80, 220, 120), QColor(250, 200, 60), QColor(90, 170, 250)};
    const int levels[3][8] = {
        {0, 1, 1, 0, 1, 0, 0, 1}, {1, 1, 0, 0, 0, 1, 1, 0}, {0, 1, 0, 1, 0, 1, 0, 1}};
    for (int ch = 0; ch < 3; ++ch) {
        QPainterPath path;
        // Channels are 24 pixels apart and swing over 14, so their high and low levels are 14/28,
        // 38/52 and 62/76 and cannot overlap.
        const int hi = 14 + ch * 24;
        const int lo = hi + 14;
        int y = levels[ch][0] ? hi : lo;
        path.moveTo(8, y);
        // Each step first runs level to x at the old height and then goes vertically to the new
        // one. Channel 0 starts low at y = 28, stays there from x = 8 to 18 and rises to 14. Equal
        // neighbouring levels add a vertical of zero length, so no edge appears.
        for (int i = 0; i < 8; ++i) {
            const int ny = levels[ch][i] ? hi : lo;
            const int x = 8 + i * 10;
            path.lineTo(x, y);
            path.lineTo(x, ny);
            y = ny;
        }
        // The last sample has no successor to draw its level part, so it is extended to the right
        // edge here.
        path.lineTo(88, y);
        p.setPen(QPen(traces[ch], 2.5));
        // Without this the plate's brush would still be set and would fill the area under the open
        // path.
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    return img;
}

QImage AboutAnalyserPicture()
{
    QImage img(180, 90, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Cables from the pods into the case.
    p.setPen(QPen(QColor(60, 60, 60), 3));
    p.setBrush(Qt::NoBrush);
    // Cables come first so that the case, whose right edge is at x = 120, covers their starts at
    // 118. They end at x = 150, the pods' left edge, at y = 26 and 66, which are the bottom edges
    // of the two pods.
    for (int k = 0; k < 2; ++k) {
        QPainterPath cable;
        const int py = 18 + k * 40;
        cable.moveTo(118, 30 + k * 24);
        cable.cubicTo(135, 30 + k * 24, 135, py + 8, 150, py + 8);
        p.drawPath(cable);
    }
    // The case with its USB socket, LED and name plate.
    p.setPen(QPen(QColor(30, 30, 30), 1.5));
    p.setBrush(QColor(70, 90, 110));
    p.drawRoundedRect(QRectF(10, 14, 110, 62), 8, 8);
    p.setBrush(QColor(40, 50, 60));
    p.drawRect(QRectF(4, 38, 8, 14));
    p.setBrush(QColor(80, 230, 100));
    p.drawEllipse(QPointF(104, 26), 4, 4);
    p.setBrush(QColor(200, 210, 220));
    p.drawRoundedRect(QRectF(26, 34, 60, 22), 3, 3);
    p.setPen(QColor(30, 40, 60));
    QFont f = MakeFont(QStringLiteral("Arial"), 10, true);
    p.setFont(f);
    p.drawText(QRectF(26, 34, 60, 22), Qt::AlignCenter, QStringLiteral("KM"));
    // Two pods with their pins.
    for (int k = 0; k < 2; ++k) {
        // The position must match the cable ends above: both use a step of 40 per pod.
        const QRectF pod(150, 10 + k * 40, 24, 16);
        p.setPen(QPen(QColor(30, 30, 30), 1));
        p.setBrush(QColor(35, 35, 35));
        p.drawRoundedRect(pod, 2, 2);
        p.setBrush(QColor(220, 180, 60));
        // Four pins, 2 wide and 5 apart, start at x = 153, 158, 163 and 168, inside the pod's 24
        // pixels.
        for (int i = 0; i < 4; ++i)
            p.drawRect(QRectF(pod.left() + 3 + i * 5, pod.bottom(), 2, 6));
    }
    return img;
}

namespace {

// The device lines, with tabs expanded, on the signal background.
class TDeviceLines : public QWidget
{
public:
    explicit TDeviceLines(QWidget *Parent) : QWidget(Parent)
    {
        // The font has to be set before the next line, which derives the minimum height from its
        // metrics. A font height of 14 gives rows of 16 and a minimum of 4 * 16 + 8 = 72 pixels.
        setFont(MakeFont(QStringLiteral("Courier"), 9));
        setMinimumSize(300, 4 * (fontMetrics().height() + 2) + 8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), ToQColor(GetThemeColor(tciSignalBG)));
        p.setPen(ToQColor(GetThemeColor(tciFont)));
        // Must be the same row height as in the constructor, or the four lines no longer fit the
        // reserved space.
        const int h = fontMetrics().height() + 2;
        for (int i = 0; i < Lines.size(); ++i)
            p.drawText(QRect(6, 4 + i * h, width() - 8, h),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs, Lines[i]);
    }

public:
    // Assigning this does not repaint; the owner calls update() afterwards, as ShowDeviceInfo
    // does.
    QStringList Lines;
};

class TPicture : public QWidget
{
public:
    TPicture(QWidget *Parent, const QImage &Image) : QWidget(Parent), m_image(Image)
    {
        // The widget is fixed to the image size, so the picture is drawn unscaled and layouts
        // cannot stretch it.
        setFixedSize(Image.size());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawImage(0, 0, m_image);
    }

private:
    QImage m_image;
};

// Color is a theme colour index, not a colour value. It is resolved once here, so a label made
// before a theme change keeps its old colour.
QLabel *textLabel(const QString &Text, QWidget *Parent, int32_t Color, int Points, bool Bold)
{
    auto *l = new QLabel(Text, Parent);
    l->setFont(MakeFont(QStringLiteral("Arial"), Points, Bold));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, ToQColor(GetThemeColor(Color)));
    l->setPalette(pal);
    return l;
}

} // namespace

// The window has no system frame, so the first label serves as the title and paintEvent draws the
// border. The outer margins leave room for that border.
Tfhelp::Tfhelp(QWidget *Parent) : QDialog(Parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("fhelp"));
    setWindowTitle(QStringLiteral("About"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 2, 4, 4);
    outer->setSpacing(2);
    outer->addWidget(textLabel(QStringLiteral("  About Kelmorat"), this, tciFrameText, 10, true));

    auto *content = new TThemePanel(this, tciWindow, &GradientTall);
    auto *columns = new QHBoxLayout(content);
    columns->setContentsMargins(12, 12, 12, 12);
    columns->setSpacing(14);
    auto *left = new QVBoxLayout;
    left->addWidget(new TPicture(content, AboutEmblemPicture()));
    left->addStretch();
    columns->addLayout(left);
    auto *right = new QVBoxLayout;
    right->addWidget(textLabel(QStringLiteral("Kelmorat"), content, tciFont, 16, true));
    right->addWidget(
        textLabel(QStringLiteral("Software Version 9.3.0"), content, tciFont, 9, false));
    right->addWidget(
        textLabel(QStringLiteral("Logic analyser software for the KMC and KME analysers"), content,
                  tciFont, 8, false));
    right->addSpacing(8);
    right->addWidget(textLabel(QStringLiteral("Hardware Information:"), content, tciFont, 9, true));
    auto *device = new QHBoxLayout;
    FDevicePanel = new TDeviceLines(content);
    FDevicePanel->setObjectName(QStringLiteral("DevicePanel"));
    // The stretch factor gives spare width to the text panel, while the analyser picture keeps its
    // size.
    device->addWidget(FDevicePanel, 1);
    device->addWidget(new TPicture(content, AboutAnalyserPicture()), 0, Qt::AlignVCenter);
    right->addLayout(device);
    columns->addLayout(right, 1);
    outer->addWidget(content, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    FClose = new QPushButton(QStringLiteral("Close"), this);
    FClose->setObjectName(QStringLiteral("Bclose"));
    // Enter closes the dialog as well as a click.
    FClose->setDefault(true);
    connect(FClose, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(FClose);
    outer->addLayout(buttons);

    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(GetThemeColor(tciFrame)));
    pal.setColor(QPalette::WindowText, ToQColor(GetThemeColor(tciFont)));
    setPalette(pal);
    setAutoFillBackground(true);
    // Runs last because it needs FDevicePanel. Driver may still be unset here, which yields the
    // "Not Available" lines until a later refresh.
    ShowDeviceInfo();
}

Tfhelp::~Tfhelp() = default;

void Tfhelp::ShowDeviceInfo()
{
    // The driver is requested anew at each refresh and only its texts are kept, so no pointer to a
    // device is held after it disappears.
    FLines = DeviceInfoLines(Driver ? Driver() : nullptr);
    // The cast is unchecked: FDevicePanel must be null or the TDeviceLines made in the
    // constructor.
    if (auto *panel = static_cast<TDeviceLines *>(FDevicePanel)) {
        panel->Lines = FLines;
        panel->update();
    }
}

bool Tfhelp::event(QEvent *Event)
{
    // Coming back from another window refreshes the text, so an analyser connected in the meantime
    // shows up without reopening the dialog. The event still goes on to QDialog.
    if (Event->type() == QEvent::WindowActivate)
        ShowDeviceInfo();
    return QDialog::event(Event);
}

void Tfhelp::showEvent(QShowEvent *Event)
{
    ShowDeviceInfo();
    if (const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect area = s->availableGeometry();
        // Centres the dialog at each show, which discards an earlier position. On a free area of
        // 1920 by 1040 at the origin, a 500 by 300 dialog moves to 959 - 250 = 709 and 519 - 150 =
        // 369.
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    QDialog::showEvent(Event);
}

void Tfhelp::paintEvent(QPaintEvent *Event)
{
    QDialog::paintEvent(Event);
    QPainter p(this);
    p.setPen(ToQColor(GetThemeColor(tciTitle)));
    // A one-pixel outline covers one pixel more than the rectangle's width and height. Without the
    // adjustment the right and bottom edges would fall outside the window.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace kel
