#include "acquisitionui/capbuffbar.h"

#include "acquisition/Captureman.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "coreui/themebutton.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kel {

namespace {

QColor theme(int32_t Index)
{
    return ToQColor(GetThemeColor(Index));
}

// The bar itself: paints the bar's bitmap and hands its mouse to the bar.
class TBarBox : public QWidget
{
public:
    TBarBox(Tbbuffbar *Bar, QWidget *Parent) : QWidget(Parent), FBar(Bar)
    {
        setFixedHeight(12);
        setCursor(Qt::PointingHandCursor);
        setMouseTracking(false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawImage(0, 0, FBar->Bitmap());
    }
    void mousePressEvent(QMouseEvent *E) override
    {
        FBar->PaintBox1MouseDown(E->button(), E->pos().x(), E->pos().y());
    }
    void mouseMoveEvent(QMouseEvent *E) override
    {
        FBar->PaintBox1MouseMove(E->pos().x(), E->pos().y());
    }
    void mouseReleaseEvent(QMouseEvent *E) override
    {
        FBar->PaintBox1MouseUp(E->button(), E->pos().x(), E->pos().y());
    }

private:
    Tbbuffbar *FBar;
};

} // namespace

Tbbuffbar::Tbbuffbar(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("bbuffbar"));
    setMinimumHeight(26);
    setMaximumHeight(40);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *strip = new QWidget(this); // Panel4
    strip->setFixedWidth(2);
    strip->setAutoFillBackground(true);
    QPalette sp = strip->palette();
    sp.setColor(QPalette::Window, QColor(192, 192, 192));
    strip->setPalette(sp);
    outer->addWidget(strip);
    auto *panel1 = new QWidget(this);
    auto *column = new QVBoxLayout(panel1);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *panel3 = new QWidget(panel1);
    panel3->setFixedHeight(16); // with the 12-pixel bar it fits the 28-pixel status bar
    auto *row = new QHBoxLayout(panel3);
    row->setContentsMargins(2, 0, 0, 0);
    LabCapViewCount = new QLabel(QStringLiteral("None "), panel3);
    LabCapViewCount->setObjectName(QStringLiteral("LabCapViewCount"));
    LabCapViewCount->setToolTip(
        QStringLiteral("#Capture ID (Position Index/Total Stored Captures)"));
    LabCapViewCount->installEventFilter(this);
    row->addWidget(LabCapViewCount, 1);
    Bdeletethiscap = new TthemeButton(panel3);
    Bdeletethiscap->setObjectName(QStringLiteral("Bdeletethiscap"));
    Bdeletethiscap->setFixedSize(113, 16);
    Bdeletethiscap->SetButtonCaption(QStringLiteral("No Capture Displayed"));
    Bdeletethiscap->Tag = 0;
    Bdeletethiscap->setEnabled(false);
    Bdeletethiscap->OnClick = [this] { BdeletethiscapClick(); };
    row->addWidget(Bdeletethiscap);
    column->addWidget(panel3);
    PaintBox1 = new TBarBox(this, panel1);
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    column->addWidget(PaintBox1);
    outer->addWidget(panel1, 1);
    QFont f = PaintBox1->font();
    f.setPointSize(9);
    PaintBox1->setFont(f);
    UpdateColors();
}

void Tbbuffbar::UpdateColors()
{
    QPalette p = LabCapViewCount->palette();
    p.setColor(QPalette::WindowText, theme(tciFont));
    LabCapViewCount->setPalette(p);
    Redraw();
}

void Tbbuffbar::computeScale()
{
    const int64_t stored = Manager ? Manager->StoredCount : 0;
    const int32_t width = PaintBox1->width();
    FScale = stored > 0 ? double(width) / double(stored) : 1.0;
    FHalfTick = int32_t(std::lround(FScale / 2));
    const int64_t position = Manager ? Manager->Position : 0;
    FCurrentX = int32_t(std::lround(FScale * double(position))) - FHalfTick;
}

bool Tbbuffbar::tickAt(int64_t Position) const
{
    return std::any_of(FTicks.begin(), FTicks.end(),
                       [Position](const TTick &T) { return T.Position == Position; });
}

void Tbbuffbar::UpdateBar()
{
    if (!Manager || ProjectLoading)
        return;
    FHasState = true;
    const int64_t stored = Manager->StoredCount;
    const QString count = QString::number(stored);
    if (!Manager->Veto && stored > 0 && Manager->Position > 0) {
        Bdeletethiscap->SetButtonCaption(QStringLiteral("Delete This Capture"));
        Bdeletethiscap->Tag = 1;
        Bdeletethiscap->setEnabled(true);
        LabCapViewCount->setText(QStringLiteral("#") + QString::number(Manager->DisplayedId) +
                                 QStringLiteral(" (") + QString::number(Manager->Position) +
                                 QStringLiteral("/") + count + QStringLiteral(") "));
        LabCapViewCount->setToolTip(
            QStringLiteral("#Capture ID (Position Index/Total Stored Captures)"));
    } else if (Manager->Veto && (PreviewDisplayed || !Manager->NotSaveable)) {
        Bdeletethiscap->SetButtonCaption(QStringLiteral("Save this Capture"));
        Bdeletethiscap->Tag = 2;
        Bdeletethiscap->setEnabled(true);
        LabCapViewCount->setText(
            QStringLiteral("Discarded Capture Displayed, [Stored Captures = ") + count +
            QStringLiteral("]"));
        LabCapViewCount->setToolTip(QStringLiteral("This capture will be over-written on next "
                                                   "capture"));
    } else {
        Bdeletethiscap->SetButtonCaption(QStringLiteral("No Capture Displayed"));
        Bdeletethiscap->Tag = 0;
        Bdeletethiscap->setEnabled(false);
        LabCapViewCount->setText(QStringLiteral(" [Stored Captures = ") + count +
                                 QStringLiteral("]"));
        LabCapViewCount->setToolTip(
            stored > 0 ? QStringLiteral("Use the History Browse button or click on the History "
                                        "Bar to view a capture")
                       : QStringLiteral("Use Run, Preview or AutoRun buttons to capture Data"));
    }
    computeScale();
    FTicks.clear();
    FCurrentHasTick = false;
    for (const int64_t position : Manager->GetBookmarkPositions()) {
        FTicks.push_back({position, std::llround(double(position) * FScale) - FHalfTick});
        if (position == Manager->Position)
            FCurrentHasTick = true;
    }
    Redraw();
}

void Tbbuffbar::SetBarEnabled(bool On)
{
    if (On == FBarEnabled)
        return;
    FBarEnabled = On;
    PaintBox1->setEnabled(On);
    LabCapViewCount->setEnabled(On);
    if (PreviewDisplayed) {
        LabCapViewCount->setText(QStringLiteral("Previewing, [Stored Captures = ") +
                                 QString::number(Manager ? Manager->StoredCount : 0) +
                                 QStringLiteral("]"));
        Bdeletethiscap->setEnabled(false);
    }
    if (On)
        UpdateBar();
}

void Tbbuffbar::HoverAt(int32_t X, int32_t Y)
{
    (void)Y;
    computeScale();
    const int64_t stored = Manager ? Manager->StoredCount : 0;
    // Nearest integer, ties to even.
    int64_t position = int64_t(std::nearbyint((double(X) + FScale / 2) / FScale));
    if (position <= 0)
        position = 1;
    if (position > stored + 1)
        position = stored + 1;
    FHoverPos = position;
    FHoverText = QString::number(position);
    if (tickAt(position) && Manager)
        FHoverText += QStringLiteral(" [#") + QString::number(Manager->DB.IndexToId(position)) +
                      QStringLiteral("]");
    const QFontMetrics m(PaintBox1->font());
    const int32_t w = m.horizontalAdvance(FHoverText);
    FHoverTextX = X + w + 6 > PaintBox1->width() ? X - w - 6 : X + 6;
    FHoverTextY = int32_t(std::lround(PaintBox1->height() / 2.0 - m.height() / 2.0));
}

void Tbbuffbar::Redraw()
{
    const QSize size = PaintBox1->size().expandedTo(QSize(1, 1));
    if (FBitmap.size() != size)
        FBitmap = QImage(size, QImage::Format_RGB32);
    FBitmap.fill(theme(tciFrame));
    if (!FHasState) {
        PaintBox1->update();
        return;
    }
    QPainter p(&FBitmap);
    p.setFont(PaintBox1->font());
    const int32_t w = size.width();
    const int32_t h = size.height();
    const int32_t x = FDragging ? FMouseX : FCurrentX;
    // 1. The pointer line and, for wide places, the band.
    p.setPen(theme(tciFrameText));
    p.drawLine(x, 0, x, h - 1);
    if (FHalfTick >= 3) {
        const int32_t left = std::max(0, x - FHalfTick);
        const int32_t right = std::min(w, x + FHalfTick + 1);
        p.fillRect(QRect(left, 0, right - left, h), theme(tciFrameText));
    }
    // 2. Bookmark ticks.
    for (const TTick &t : FTicks) {
        const bool current = t.Position == (Manager ? Manager->Position : 0);
        const int32_t tx = int32_t(t.X);
        p.setPen(theme(current ? tciTitleText : tciTitle));
        p.setBrush(theme(current ? tciTitle : tciTitleText));
        p.drawPolygon(
            QPolygon({QPoint(tx - 1, 1), QPoint(tx + 1, 1), QPoint(tx + 1, 3), QPoint(tx - 1, 3)}));
    }
    // 3. The pointer, highlighted on a bookmarked position.
    const bool marked =
        FDragging ? tickAt(FHoverPos) : (FCurrentHasTick && Manager && Manager->Position > 0);
    p.setPen(theme(marked ? tciTitleText : tciTitle));
    p.setBrush(theme(marked ? tciTitle : tciTitleText));
    p.drawPolygon(QPolygon({QPoint(x, h - 7), QPoint(x - 6, h - 1), QPoint(x + 6, h - 1)}));
    // 4. The discarded capture.
    if (Manager && Manager->Veto) {
        p.setPen(theme(tciFrameText));
        p.setBrush(theme(tciFrame));
        p.drawPolygon(QPolygon({QPoint(FCurrentX, h - 1), QPoint(FCurrentX - 6, h - 6),
                                QPoint(FCurrentX + 6, h - 6)}));
    }
    // 5. While dragging: the mouse line and the hover text in a box.
    if (FDragging) {
        p.setPen(theme(tciFrameText));
        p.drawLine(FMouseX, 0, FMouseX, h - 1);
        const QFontMetrics m(p.font());
        const QRect box(FHoverTextX - 2, 0, m.horizontalAdvance(FHoverText) + 4, h);
        p.fillRect(box, theme(tciFrameText));
        p.setPen(theme(tciFrame));
        p.drawText(box, Qt::AlignCenter, FHoverText);
    }
    p.end();
    PaintBox1->update();
}

void Tbbuffbar::PaintBox1MouseDown(Qt::MouseButton Button, int32_t X, int32_t Y)
{
    if (Button != Qt::LeftButton || !FBarEnabled)
        return;
    FDragging = true;
    FMouseX = X;
    FMouseY = Y;
    HoverAt(X, Y);
    Redraw();
}

void Tbbuffbar::PaintBox1MouseMove(int32_t X, int32_t Y)
{
    if (!FDragging)
        return;
    FMouseX = X;
    FMouseY = Y;
    HoverAt(X, Y);
    Redraw();
}

void Tbbuffbar::PaintBox1MouseUp(Qt::MouseButton Button, int32_t X, int32_t Y)
{
    (void)Button;
    (void)X;
    (void)Y;
    if (!FDragging)
        return;
    FDragging = false;
    if (FHasState && Manager && Manager->CaptureData)
        PostRequest(REQ_SHOWCAPTUREINDEX, nullptr, {}, FHoverPos);
    Redraw();
}

void Tbbuffbar::LabCapViewCountClick()
{
    if (FBarEnabled && Manager)
        PostRequest(REQ_SHOWCAPTUREID, nullptr, {}, Manager->CurrentId);
}

void Tbbuffbar::BdeletethiscapClick()
{
    if (!Manager)
        return;
    if (Bdeletethiscap->Tag == 1 && Manager->StoredCount > 0)
        PostRequest(REQ_DELETEDISPLAYED, nullptr, {}, 0);
    else if (Bdeletethiscap->Tag == 2)
        PostRequest(REQ_SAVECAPTURE, nullptr, {}, -1);
}

bool Tbbuffbar::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == LabCapViewCount && Event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton) {
        LabCapViewCountClick();
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

void Tbbuffbar::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    if (FHasState)
        UpdateBar();
    else
        Redraw();
}

} // namespace kel
