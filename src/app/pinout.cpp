/*
 * Draws the connectors into an image once per layout and copies that image to the window on each
 * paint. ShowPinoutWindow creates or reuses the single window, whose layout step reads the shared
 * pod and channel counts, renders the bitmap and sizes the window around it. The pin count feeds
 * both the labels and the geometry, and pins 0, 10, 20 and so on are grounds in each. Closing the
 * window drops the image and the shared pointer.
 */
#include "app/pinout.h"

#include "acquisition/hwif.h"
#include "core/canvas.h"
#include "core/channelmodes.h"
#include "core/themes.h"
#include "coreui/themebutton.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace kel {

namespace {

constexpr TColor kBackground = 0xEAF4F7;
constexpr TColor kInner = 0x313131;
constexpr TColor kBtnFace = 0xF0F0F0;
constexpr TColor kBtnText = clBlack;
constexpr TColor kBtnHighlight = clWhite;

// A QPointer also becomes null when the window is destroyed without a close event, for example
// together with its owner.
QPointer<Tfpinout> g_pinout;

// The cell is square and takes the larger of the text height and the width of two characters, so a
// two-digit number fits its ring.
int32_t CellSize(const TCanvas &Canvas)
{
    return std::max(Canvas.TextHeight(QStringLiteral("X")) + 4,
                    Canvas.TextWidth(QStringLiteral("XX")) + 4);
}

} // namespace

int32_t PinsPerPod(int32_t ChannelsPerPod)
{
    const int32_t channels = std::max(ChannelsPerPod, 0);
    // The division rounds up: 18 channels give 18 + 2 = 20 pins, and 10 give 10 + 2 = 12. A pod
    // without channels still has one ground pin.
    return channels + std::max((channels + 8) / 9, 1);
}

QStringList PodPinLabels(int32_t Pod, int32_t ChannelsPerPod, bool FromZero)
{
    QStringList labels;
    // Starts one below the pod's first channel because the loop counts up before use. Pod 1 with
    // 18 channels starts at 17, so its first number is 18, or 19 when counting from one.
    int32_t channel = Pod * std::max(ChannelsPerPod, 0) - 1;
    const int32_t pins = PinsPerPod(ChannelsPerPod);
    for (int32_t i = 0; i < pins; ++i) {
        if (i % 10 == 0) {
            labels << QStringLiteral("G");
        } else {
            ++channel;
            labels << QString::number(FromZero ? channel : channel + 1);
        }
    }
    return labels;
}

TColor PinPositionColor(int32_t Position)
{
    static constexpr TColor code[10] = {clBlack, 0x004080, clRed,    0x0080FF, clYellow,
                                        clLime,  0xF0CAA6, 0x800080, clGray,   clWhite};
    // The second modulo keeps negative positions inside the table: -1 gives 9.
    return code[((Position % 10) + 10) % 10];
}

TPinoutGeometry TPinoutGeometry::Make(int32_t Cell, int32_t Pods, int32_t ChannelsPerPod)
{
    TPinoutGeometry g;
    g.Cell = Cell;
    g.Pins = PinsPerPod(ChannelsPerPod);
    // Pins stand in two rows, two cells apart, so they need about one cell each, plus one for the
    // margin: 20 pins give 21 columns, or 420 pixels at cell size 20.
    g.Columns = g.Pins > 9 ? g.Pins + 1 : 10;
    g.PodWidth = Cell * g.Columns;
    g.PodHeight = 5 * Cell;
    g.Width = Cell * (g.Columns + 2) * std::max(Pods, 1);
    g.Height = 7 * Cell;
    return g;
}

QPoint TPinoutGeometry::PodOrigin(int32_t k) const
{
    // Counted from the right edge: two such pods make an image 920 wide, so pod 1 starts at 480
    // and pod 2 at 40.
    return {Width - k * (Cell + PodWidth), Height / 2 - (5 * Cell / 2)};
}

QPoint TPinoutGeometry::PinOrigin(int32_t k, int32_t i) const
{
    const int32_t half = Height / 2;
    const int32_t offset = (5 * Cell / 2) / 2;
    // Even pins form the upper row and odd pins the lower, and each pair sits two cells left of
    // the one before. With a single pod at cell size 20, pin 0 is at (400, 35) and pin 1 at (400,
    // 85).
    const int32_t top = (i % 2 == 0) ? half - offset - Cell / 2 : half + offset - Cell / 2;
    const int32_t right = PodOrigin(k).x() + PodWidth - Cell;
    return {right - Cell - (i / 2) * 2 * Cell, top};
}

QImage RenderPinout(int32_t Pods, int32_t ChannelsPerPod, bool FromZero)
{
    // The image size depends on the cell size, which needs a canvas to measure text, so a
    // one-pixel image serves for that first.
    QImage probe(1, 1, QImage::Format_RGB32);
    int32_t cell = 0;
    {
        TCanvas measure(&probe);
        cell = CellSize(measure);
    }
    const auto g = TPinoutGeometry::Make(cell, Pods, ChannelsPerPod);
    QImage image(g.Width, g.Height, QImage::Format_RGB32);
    TCanvas c(&image);
    c.Brush.Color = kBackground;
    c.Pen.Color = clSilver;
    c.Rectangle(QRect(0, 0, g.Width, g.Height));
    c.Pen.Color = clBlack;
    c.MoveTo(0, g.Height - 1);
    c.LineTo(g.Width - 1, g.Height - 1);
    c.LineTo(g.Width - 1, -1);

    for (int32_t k = 1; k <= std::max(Pods, 1); ++k) {
        const QPoint o = g.PodOrigin(k);
        const QRect body(o, QSize(g.PodWidth, g.PodHeight));
        // Replaces the whole brush, because the previous pod left Clear set for its texts.
        c.Brush = {clBlack, false};
        c.Pen = {clBlack, 4, Qt::SolidLine};
        c.Rectangle(body);
        c.Brush.Color = kBtnFace;
        // Covers the middle of the 4-pixel top border, leaving a gap four cells wide.
        c.FillRect(QRect(body.center().x() - 2 * cell, body.top() - 2, 4 * cell, 4));
        c.Brush.Color = kInner;
        const int32_t inset = cell - 8;
        c.FillRect(body.adjusted(inset, inset, -inset, -inset));
        c.Brush.Clear = true;
        c.FontColor = kBtnText;
        c.TextOut(body.left(), body.top() - 16, QStringLiteral("Cable %1").arg(k));

        const QStringList labels = PodPinLabels(k - 1, ChannelsPerPod, FromZero);
        c.FontColor = kBtnHighlight;
        for (int32_t i = 0; i < labels.size(); ++i) {
            const QPoint p = g.PinOrigin(k, i);
            c.Pen = {PinPositionColor(i % 10), 2, Qt::SolidLine};
            c.Painter()->setRenderHint(QPainter::Antialiasing, false);
            c.Painter()->setPen(QPen(ToQColor(c.Pen.Color), 2));
            c.Painter()->setBrush(Qt::NoBrush);
            c.Painter()->drawEllipse(QRect(p, QSize(cell, cell)).adjusted(1, 1, -1, -1));
            // Two-digit numbers start 2 pixels into the cell; single characters start further in.
            const bool wide = labels[i] != QLatin1String("G") && labels[i].toInt() > 9;
            c.TextOut(p.x() + (wide ? 2 : cell / 4 + 1), p.y() + 2, labels[i]);
        }
    }
    return image;
}

Tfpinout::Tfpinout(QWidget *Owner) : QWidget(Owner, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Data Cable PIN-OUT"));
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumWidth(340);

    auto *top = new QWidget(this);
    auto *topRow = new QHBoxLayout(top);
    m_podsCaption = new QLabel(QStringLiteral("Cable Pods:  "), top);
    m_pods = new QLabel(top);
    m_probesCaption = new QLabel(QStringLiteral("      Channels per Pod:   "), top);
    m_probes = new QLabel(top);
    for (QLabel *field : {m_pods, m_probes})
        field->setAutoFillBackground(true);
    topRow->addWidget(m_podsCaption);
    topRow->addWidget(m_pods);
    topRow->addWidget(m_probesCaption);
    topRow->addWidget(m_probes);
    topRow->addStretch();

    m_box = new TOurPaintBox(this);
    m_box->OnPaint = [this](QPainter &P) { Paint(P); };

    m_bottom = new QWidget(this);
    m_bottom->setFixedHeight(37);
    m_footer = new QLabel(QStringLiteral("Rear Connector view,  G = Ground"), m_bottom);
    m_footer->move(8, 10);
    m_close = new TthemeButton(m_bottom);
    m_close->SetButtonCaption(QStringLiteral("Close"));
    m_close->resize(75, 25);
    m_close->OnClick = [this] { close(); };

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(top);
    column->addWidget(m_box, 1);
    column->addWidget(m_bottom);
    // Comes last because it tints the labels created above.
    ApplyTheme();
}

QString Tfpinout::PodsText() const
{
    return m_pods->text();
}

QString Tfpinout::ProbesText() const
{
    return m_probes->text();
}

void Tfpinout::ShowPinout()
{
    UpdateLayout();
    show();
    if (const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    raise();
}

void Tfpinout::UpdateLayout()
{
    m_podCount = std::max(PodCount, 1);
    m_perPod = std::max(ProbesPerPod, 0);
    m_pods->setText(QString::number(m_podCount));
    m_probes->setText(QString::number(m_perPod));
    m_bitmap = RenderPinout(m_podCount, m_perPod, ChannelNumbersFromZero);
    // Must precede sizeHint() below, so that the window height takes in the new drawing.
    m_box->setMinimumSize(m_bitmap.size());
    const int32_t width = std::max(m_bitmap.width(), minimumWidth());
    resize(width, sizeHint().height());
    // The bottom strip has no layout of its own, so the button is moved by hand to follow the new
    // width.
    m_close->move(width - 6 - m_close->width(), 6);
    // Cleared first so that SetNeedRender queues an update instead of repainting at once.
    m_pending = 0;
    SetNeedRender();
}

void Tfpinout::SetNeedRender()
{
    if (m_pending)
        m_box->repaint();
    else
        m_box->update();
    m_pending = 1;
}

void Tfpinout::Paint(QPainter &P)
{
    // The image is null before the first layout and after closing.
    if (m_bitmap.isNull())
        return;
    m_pending = 0;
    P.drawImage(0, 0, m_bitmap);
}

void Tfpinout::ApplyTheme()
{
    auto tint = [](QWidget *w, TColor Back, TColor Text) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, ToQColor(Back));
        pal.setColor(QPalette::WindowText, ToQColor(Text));
        w->setPalette(pal);
    };
    setAutoFillBackground(true);
    tint(this, GetThemeColor(tciWindow), GetThemeColor(tciFont));
    for (QLabel *l : {m_podsCaption, m_probesCaption, m_footer})
        tint(l, GetThemeColor(tciWindow), GetThemeColor(tciFont));
    for (QLabel *l : {m_pods, m_probes})
        tint(l, GetThemeColor(tciSignalBG), GetThemeColor(tciFont));
}

void Tfpinout::closeEvent(QCloseEvent *Event)
{
    m_bitmap = QImage();
    // A closed window is deleted later, from the event loop. Clearing the pointer now lets a new
    // window open before this one is gone.
    if (g_pinout == this)
        g_pinout = nullptr;
    QWidget::closeEvent(Event);
}

Tfpinout *PinoutWindow()
{
    return g_pinout.data();
}

Tfpinout *ShowPinoutWindow(QWidget *Owner)
{
    if (!g_pinout)
        g_pinout = new Tfpinout(Owner);
    // Runs for an existing window too, so it picks up changed pod counts and numbering; Owner
    // matters only on creation.
    g_pinout->ShowPinout();
    return g_pinout.data();
}

void ApplyThemeToPinout()
{
    if (g_pinout)
        g_pinout->ApplyTheme();
}

} // namespace kel
