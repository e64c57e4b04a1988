/*
 * Records, stores and restores window placements and keeps windows reachable on the monitors
 * present. A placement travels as a TFormPosRec: GetFormPos fills it from a window, SaveFormPos
 * and LoadFormPos exchange it with a configuration, and ApplyFormPos puts it back and then calls
 * KeepFormOnScreen. Placements use client geometry, while the screen rules measure the outer
 * frame. Monitor data comes through Monitors, whose source is one replaceable function shared by
 * the whole program. A separate part widens forms so that their captions fit.
 */
#include "coreui/formpos.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLayout>

#include "core/cfgclass.h"
#include "core/utils_geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace kel {

namespace {

// Held in a function so that it is constructed at first use; the reference lets SetMonitorSource
// assign to it.
std::function<std::vector<TMonitorInfo>()> &monitorSource()
{
    static std::function<std::vector<TMonitorInfo>()> source;
    return source;
}

// Rectangles here follow the platform's convention: right and bottom are exclusive.
int rightOf(const QRect &R)
{
    // QRect::right() would give one less: for x 0 and width 1920 it is 1919, where this gives
    // 1920.
    return R.x() + R.width();
}

int bottomOf(const QRect &R)
{
    return R.y() + R.height();
}

bool contains(const QRect &R, const QPoint &P)
{
    // Half-open on both axes, so a point on the seam between two adjoining monitors belongs to
    // just one of them.
    return P.x() >= R.x() && P.x() < rightOf(R) && P.y() >= R.y() && P.y() < bottomOf(R);
}

QRect desktopRect(const std::vector<TMonitorInfo> &Monitors)
{
    QRect all;
    for (const auto &m : Monitors)
        all = all.united(m.Bounds);
    return all;
}

// The work area of the monitor the rectangle from TopLeft to BottomRight belongs to: the
// first monitor that holds TopLeft comfortably, else the last one holding either corner.
bool findMonitor(const QPoint &TopLeft, const QPoint &BottomRight, QRect &R)
{
    bool found = false;
    for (const auto &m : Monitors()) {
        const QRect &wa = m.WorkArea;
        if (!contains(wa, TopLeft) && !contains(wa, BottomRight))
            continue;
        R = wa;
        found = true;
        // The search goes on only when TopLeft lies on this monitor but within 30 pixels of its
        // right or bottom edge. With work areas 0..1920 and 1920..3840, a form 400 wide at x 1900
        // passes the first (1890 is less than 1900) and takes the second, which holds its right
        // corner at 2300. Without a later match the first one stays.
        if (!contains(wa, TopLeft) ||
            (rightOf(wa) - 30 >= TopLeft.x() && bottomOf(wa) - 30 >= TopLeft.y()))
            break;
    }
    // When nothing matches, R is left untouched and the caller has to supply a fallback.
    return found;
}

QRect outerRect(const QWidget *Form)
{
    return Form->frameGeometry();
}

void setOuterSize(QWidget *Form, int Width, int Height)
{
    // QWidget::resize sets the client size, so the frame is taken off first. A client of 800 x 600
    // in a frame of 816 x 639 loses 16 and 39, and an outer height of 1000 becomes a client height
    // of 961.
    const QRect outer = Form->frameGeometry();
    const int dw = outer.width() - Form->width();
    const int dh = outer.height() - Form->height();
    Form->resize(qMax(Width - dw, 0), qMax(Height - dh, 0));
}

bool hasMaxHeight(const QWidget *Form)
{
    return Form->maximumHeight() < QWIDGETSIZE_MAX;
}

bool hasMaxWidth(const QWidget *Form)
{
    return Form->maximumWidth() < QWIDGETSIZE_MAX;
}

// Folds a form to its minimum client size where it has a maximum constraint.
void foldToMinimum(QWidget *Form)
{
    // Each direction is folded on its own; one without a maximum keeps its present size.
    if (hasMaxHeight(Form) && Form->height() > Form->minimumHeight())
        Form->resize(Form->width(), Form->minimumHeight());
    if (hasMaxWidth(Form) && Form->width() > Form->minimumWidth())
        Form->resize(Form->minimumWidth(), Form->height());
}

} // namespace

std::vector<TMonitorInfo> Monitors()
{
    // A replaced source is final: even an empty list from it is returned without asking the
    // platform.
    if (monitorSource())
        return monitorSource()();
    std::vector<TMonitorInfo> result;
    QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        result.push_back({primary->geometry(), primary->availableGeometry()});
    // The primary is already in front, so it is skipped here to avoid listing it twice.
    for (QScreen *s : QGuiApplication::screens())
        if (s != primary)
            result.push_back({s->geometry(), s->availableGeometry()});
    return result;
}

void SetMonitorSource(std::function<std::vector<TMonitorInfo>()> Source)
{
    monitorSource() = std::move(Source);
}

void GetFormMonitorRect(QWidget *Form, QRect &R)
{
    const QRect f = outerRect(Form);
    // A form that touches no work area is measured against the union of the full monitor bounds
    // instead.
    if (!findMonitor(f.topLeft(), QPoint(rightOf(f), bottomOf(f)), R))
        R = desktopRect(Monitors());
}

// Computes a position without moving the form. In a work area 0..1040 high, a form 300 high asked
// for y 900 gets 1040 - 300 - 16 = 724.
void FitFormPosToWorkArea(const QPoint &Pos, QWidget *Form, QPoint &Result)
{
    const QRect f = outerRect(Form);
    const int w = f.width();
    const int h = f.height();
    QRect r;
    if (!findMonitor(Pos, Pos + QPoint(w, h), r)) {
        const auto monitors = Monitors();
        r = monitors.empty() ? QRect() : monitors.front().WorkArea;
    }
    int x = Pos.x();
    int y = Pos.y();
    if (y + h > bottomOf(r) - 16)
        y = bottomOf(r) - h - 16;
    // Checked after the bottom edge so that the top wins: a form taller than the work area starts
    // at its top and sticks out below.
    if (y < r.y())
        y = r.y();
    if (x + w > rightOf(r) - 16)
        x = rightOf(r) - w - 16;
    if (x < r.x())
        x = r.x();
    Result = QPoint(x, y);
}

void KeepFormOnScreen(QWidget *Form, bool Shrink)
{
    if (!Form)
        return;
    QRect r;
    GetFormMonitorRect(Form, r);
    QRect f = outerRect(Form);
    if (Shrink && f.height() > r.height())
        setOuterSize(Form, f.width(), r.height());
    // Read again because the form's size limits may have kept it from shrinking as far as asked.
    f = outerRect(Form);
    int top = f.y();
    // Only a form whose top is nearly below the area is pulled up. With the bottom at 1040, a top
    // of 1000 stays, while 1015 with height 300 becomes 740.
    if (top > bottomOf(r) - 30)
        top = bottomOf(r) - f.height();
    // Up to 4 pixels above the area are tolerated. This also corrects a tall form that the step
    // before pushed above the top.
    if (top < r.y() - 4)
        top = r.y();
    if (Shrink && f.width() > r.width())
        setOuterSize(Form, r.width(), f.height());
    f = outerRect(Form);
    int left = f.x();
    if (left > rightOf(r) - 30)
        left = rightOf(r) - f.width();
    if (left < r.x() - 4)
        left = r.x();
    // Moved by the difference only, as a client: a move to the frame's own place would put the
    // client there on a window not framed yet.
    if (const QPoint by(left - f.x(), top - f.y()); !by.isNull())
        Form->setGeometry(Form->geometry().translated(by));
}

void GetFormPos(QWidget *Form, TFormPosRec &Pos, bool Compact)
{
    if (!Form)
        return;
    const Qt::WindowStates ws = Form->windowState();
    // Minimized is tested first because Qt can report a minimized window as maximized at the same
    // time.
    Pos.State = (ws & Qt::WindowMinimized) ? 1 : (ws & Qt::WindowMaximized) ? 2 : 0;
    Pos.Valid = true;
    Pos.Active = true;
    // For a hidden, minimized or maximized window the size and position fields are not written, so
    // a record reused by the caller keeps its last normal placement.
    if (Pos.State == 0 && Form->isVisible()) {
        if (Compact) {
            // This resizes the live window, so taking a compact placement can visibly change it.
            foldToMinimum(Form);
        } else if (Form->height() < Form->minimumHeight() || Form->width() < Form->minimumWidth()) {
            Form->resize(qMax(Form->width(), Form->minimumWidth()),
                         qMax(Form->height(), Form->minimumHeight()));
        }
        // The client's place and size: what setGeometry takes back, whether or not the window
        // manager has framed the window yet (the frame's place would move it by the frame).
        const QRect f = Form->geometry();
        Pos.Compact = Compact;
        Pos.Height = f.height();
        Pos.Width = f.width();
        QSize undock = f.size();
        if (auto *u = dynamic_cast<TUndockSize *>(Form)) {
            undock = u->UndockSize();
            // A zero dimension means no undocked size is known yet; the current one is used and
            // handed back to the form.
            if (undock.height() == 0)
                undock.setHeight(f.height());
            if (undock.width() == 0)
                undock.setWidth(f.width());
            u->SetUndockSize(undock);
        }
        Pos.UndockHeight = undock.height();
        Pos.UndockWidth = undock.width();
        Pos.Top = f.y();
        Pos.Left = f.x();
    }
    Pos.Visible = Form->isVisible();
}

// The prefix goes straight in front of each key without a separator, and has to differ between
// windows that share a configuration.
void SaveFormPos(Tcfg &Cfg, const QString &Prefix, const TFormPosRec &Pos)
{
    Cfg.AddBool(Prefix + QStringLiteral("Infovalid"), Pos.Valid);
    Cfg.AddBool(Prefix + QStringLiteral("Open"), Pos.Visible);
    Cfg.AddBool(Prefix + QStringLiteral("Active"), Pos.Active);
    Cfg.AddInt64(Prefix + QStringLiteral("State"), Pos.State);
    Cfg.AddInt64(Prefix + QStringLiteral("Left"), Pos.Left);
    Cfg.AddInt64(Prefix + QStringLiteral("Top"), Pos.Top);
    Cfg.AddInt64(Prefix + QStringLiteral("Width"), Pos.Width);
    Cfg.AddInt64(Prefix + QStringLiteral("Height"), Pos.Height);
    Cfg.AddInt64(Prefix + QStringLiteral("width2"), Pos.UndockWidth);
    Cfg.AddInt64(Prefix + QStringLiteral("height2"), Pos.UndockHeight);
}

void LoadFormPos(const Tcfg &Cfg, const QString &Prefix, TFormPosRec &Pos, bool WithSize)
{
    // Stored values come from files: out-of-range numbers are limited, never wrapped.
    auto readInt = [&](const char *Key, int64_t Default) {
        const int64_t v = Cfg.ReadInt64(Prefix + QLatin1String(Key), Default);
        // A stored 5000000000 becomes 2147483647; a bare cast would turn it into 705032704.
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    Pos.Valid = Cfg.ReadFlag(Prefix + QStringLiteral("Infovalid"), false);
    Pos.Visible = Cfg.ReadFlag(Prefix + QStringLiteral("Open"), false);
    Pos.Active = Cfg.ReadFlag(Prefix + QStringLiteral("Active"), false);
    // Limited before narrowing to a byte: 256 would otherwise wrap to 0 and read as normal,
    // whereas 255 matches no state in ApplyFormPos.
    Pos.State = WithSize ? static_cast<uint8_t>(qBound(0, readInt("State", 0), 255)) : 0;
    Pos.Left = readInt("Left", 0);
    Pos.Top = readInt("Top", 0);
    // Without WithSize the size fields keep what the caller put in the record.
    if (WithSize) {
        Pos.Width = readInt("width", 900);
        Pos.Height = readInt("height", 700);
        Pos.UndockWidth = readInt("Width2", 900);
        Pos.UndockHeight = readInt("Height2", 700);
    }
}

void ApplyFormPos(QWidget *Form, const TFormPosRec &Pos, bool Compact, bool WithSize)
{
    if (!Form)
        return;
    const bool sizeToo = WithSize && !Compact;
    // Stored placements come from files: coordinates and sizes beyond what a window can
    // have are limited, so the rectangle arithmetic below cannot overflow.
    auto coordinate = [](int32_t V) { return qBound(-QWIDGETSIZE_MAX, V, QWIDGETSIZE_MAX); };
    auto extent = [](int32_t V) { return qBound(0, V, QWIDGETSIZE_MAX); };
    if (Pos.Valid) {
        // Size and place are set in the normal state, so they become what the window returns to
        // after being maximized or minimized.
        Form->setWindowState(Qt::WindowNoState);
        if (sizeToo) {
            int h = extent(Pos.Height);
            int w = extent(Pos.Width);
            if (Form->minimumHeight() > 0)
                h = qMax(h, Form->minimumHeight());
            if (hasMaxHeight(Form))
                h = qMin(h, Form->maximumHeight());
            if (Form->minimumWidth() > 0)
                w = qMax(w, Form->minimumWidth());
            if (hasMaxWidth(Form))
                w = qMin(w, Form->maximumWidth());
            Form->resize(w, h);
            if (auto *u = dynamic_cast<TUndockSize *>(Form))
                u->SetUndockSize(QSize(extent(Pos.UndockWidth), extent(Pos.UndockHeight)));
        } else if (Compact) {
            foldToMinimum(Form);
        }
        // Uses the size the form really has now, after its limits or folding, not the recorded
        // one.
        Form->setGeometry(QRect(QPoint(coordinate(Pos.Left), coordinate(Pos.Top)), Form->size()));
    }
    // Runs for an invalid record too, so a form left at its own place is still brought on screen.
    KeepFormOnScreen(Form, sizeToo);
    // The state comes last, since the on-screen correction has to work on the normal geometry.
    switch (Pos.State) {
    case 0:
        Form->setWindowState(Qt::WindowNoState);
        break;
    case 1:
        Form->setWindowState(Qt::WindowMinimized);
        break;
    case 2:
        Form->setWindowState(Qt::WindowMaximized);
        break;
    default:
        break;
    }
}

bool SnapToFormEdges(const QWidget &Form, int32_t &X, int32_t &Y, int32_t Dist, int32_t Height,
                     int32_t Width, int32_t &Edges, int32_t &Changed)
{
    return SnapToFormEdges(Form.frameGeometry(), X, Y, Dist, Height, Width, Edges, Changed);
}

namespace {

// Widens its form to the caption's room when the form shows: a layout that sets the form's
// minimum and maximum itself (QInputDialog's, made at its first showing) is only there then.
class TCaptionWidth : public QObject
{
public:
    // The form is the parent, so the filter is deleted along with it.
    explicit TCaptionWidth(QWidget *Form) : QObject(Form) { Form->installEventFilter(this); }
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::Show)
            if (auto *form = qobject_cast<QWidget *>(Watched))
                apply(*form);
        // The event is observed, not consumed, so the form still handles its own showing.
        return false;
    }
    static void apply(QWidget &Form)
    {
        const int width = CaptionWidth(Form);
        // A layout that fixes the form's size would overwrite the minimum width set next, so its
        // constraint is relaxed first; one without a constraint is left alone.
        if (QLayout *l = Form.layout(); l && l->sizeConstraint() != QLayout::SetNoConstraint)
            l->setSizeConstraint(QLayout::SetDefaultConstraint);
        Form.setMinimumWidth(std::max(Form.minimumWidth(), width));
        if (Form.width() < width)
            Form.resize(width, Form.height());
    }
};

} // namespace

int CaptionWidth(const QWidget &Form)
{
    QFont bold = Form.font();
    bold.setBold(true);
    // Measured in the form's own font made bold: a title 200 pixels wide asks for 200 + 96 = 296.
    return QFontMetrics(bold).horizontalAdvance(Form.windowTitle()) + CaptionChrome;
}

void FitWidthToCaption(QWidget *Form)
{
    if (!Form)
        return;
    // Applied at once and, through the filter, at each later showing, where the title is read
    // afresh.
    TCaptionWidth::apply(*Form);
    new TCaptionWidth(Form);
}

} // namespace kel
