/*
 * Runs a frameless slide-show window from a folder of JPEG pictures and a slides.ini. Start comes
 * first: it loads the catalogue, fixes the part rectangles, shows a slide and starts the timer.
 * Painting and mouse hit-testing share those rectangles, so what is drawn is also what responds.
 * The timer and the arrow buttons both go through ShowSlide, which wraps the index, while the
 * mouse handlers record the hovered and pressed parts for the paint code. Closing by the window's
 * own controls only hides it and reports back; another close also unregisters and frees it.
 */
#include "app/slides.h"

#include "core/canvas.h"
#include "core/foldermacros.h"
#include "core/inifile.h"
#include "core/themebuttons.h"
#include "core/themes.h"
#include "coreui/themebutton.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace kel {

namespace {

// Window colour and transparent colour: only the painted shapes are visible.
const QColor KeyColor(0x80, 0x00, 0x80);

constexpr int SlideIntervalMs = 10000;

} // namespace

// All parts derive from the slide size. For 480 x 200 the window is 560 x 272, the picture starts
// at (40, 34), and the arrows start at y = 34 + 100 - 10 = 124, so their 20 pixels are centred on
// the picture's middle at 134.
TSlideParts SlideLayout(int32_t W, int32_t H)
{
    TSlideParts p{};
    p[spWindow] = RectLTRB(0, 0, W + 80, H + 72);
    p[spTitle] = RectLTRB(0, 0, W + 80, 24);
    p[spClose] = RectLTRB(W + 58, 2, W + 78, 22);
    p[spImage] = RectLTRB(40, 34, W + 40, H + 34);
    const int32_t top = 34 + H / 2 - 10;
    p[spPrevious] = RectLTRB(10, top, 30, top + 20);
    p[spNext] = RectLTRB(W + 50, top, W + 70, top + 20);
    p[spCheck] = RectLTRB(10, H + 48, W + 80, H + 62);
    return p;
}

int32_t SlideHitTest(const TSlideParts &Parts, int32_t X, int32_t Y)
{
    const QPoint pt(X, Y);
    if (!Parts[spWindow].contains(pt))
        return spNone;
    // The close button lies inside the title bar, so the title test must tell them apart before
    // returning.
    if (Parts[spTitle].contains(pt))
        return Parts[spClose].contains(pt) ? spClose : spTitle;
    // The picture is left out on purpose of this list: a point over it gives spNone, like the bare
    // frame.
    for (const int32_t part : {spNext, spPrevious, spCheck})
        if (Parts[size_t(part)].contains(pt))
            return part;
    return spNone;
}

// File names are appended directly to SlideFolder, so it must end with a separator.
void TSlideCatalogue::Load(const QString &SlideFolder)
{
    Folder = SlideFolder;
    ImagesMissing = !QFileInfo::exists(Folder + QStringLiteral("noslide.jpg"));
    IniFile ini;
    ini.Load(Folder + QStringLiteral("slides.ini"));
    const QString init = QStringLiteral("init");
    Subject = ini.ReadString(init, QStringLiteral("subject"), QStringLiteral("SlideShow"));
    // Clamping happens in 64 bits, before the cast, so a huge value in the file cannot wrap to a
    // negative size.
    Width = int32_t(
        std::clamp<int64_t>(ini.ReadInteger(init, QStringLiteral("slidewidth"), 480), 1, 4096));
    Height = int32_t(
        std::clamp<int64_t>(ini.ReadInteger(init, QStringLiteral("slideheight"), 200), 1, 4096));
    // A damaged count must not make the window allocate or list without end.
    const int32_t n = int32_t(
        std::clamp<int64_t>(ini.ReadInteger(init, QStringLiteral("slidecount"), 0), 0, 1000));
    // Resumes after the last slide shown. With n = 5, lastindex 2 gives 3, while 4, a missing
    // entry (defaults to 5) or an out-of-range value gives 0. An empty catalogue gives -1.
    const int64_t last = ini.ReadInteger(init, QStringLiteral("lastindex"), n);
    StartSlide = n == 0 ? -1 : (last >= -1 && last < n - 1 ? int32_t(last + 1) : 0);
    Pages.clear();
    for (int32_t i = 0; i < n; ++i) {
        Tpagerecord page;
        page.File = QStringLiteral("slide[%1].jpg").arg(i);
        page.Title = ini.ReadString(QStringLiteral("slide"), QString::number(i),
                                    QStringLiteral("noslide.jpg"));
        // A missing picture keeps its place in the list, so page indexes still match the ini
        // numbers; the number added to the title tells which one is absent.
        if (!QFileInfo::exists(Folder + page.File)) {
            page.File = QStringLiteral("noslide.jpg");
            page.Title += QStringLiteral(" (%1)").arg(i);
        }
        Pages.push_back(page);
    }
}

Tsplashnote::Tsplashnote(QWidget *Parent) : QWidget(Parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("splashnote"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, KeyColor);
    setPalette(pal);
    notebox = new TOurPaintBox(this);
    notebox->setObjectName(QStringLiteral("notebox"));
    // Without tracking, moves arrive only while a button is held, and the hover highlight would
    // not follow the mouse.
    notebox->setMouseTracking(true);
    notebox->OnPaint = [this](QPainter &P) { PaintNote(P); };
    notebox->OnMouseDown = [this](QWidget *, Qt::MouseButton B, Qt::KeyboardModifiers, int X,
                                  int Y) { mouseDown(B, X, Y); };
    notebox->OnMouseMove = [this](QWidget *, Qt::KeyboardModifiers, int X, int Y) {
        mouseMove(X, Y);
    };
    notebox->OnMouseUp = [this](QWidget *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        mouseUp();
    };
    notebox->OnKeyDown = [this](QKeyEvent *E) { keyPressEvent(E); };
    Slidetimer.setInterval(SlideIntervalMs);
    QObject::connect(&Slidetimer, &QTimer::timeout, this, [this] { SlidetimerTimer(); });
    Parts = SlideLayout(SlideSize.width(), SlideSize.height());
}

Tsplashnote::~Tsplashnote() = default;

// Stores the folder actually used, so a later call reads the same one. It also resets SlideSize to
// the ini values, undoing what loadImage changed; LayoutParts must therefore run after it.
void Tsplashnote::LoadCatalogue()
{
    TSlideCatalogue c;
    c.Load(SlideFolder.isEmpty() ? ProgramFolder + QStringLiteral("helpslides/") : SlideFolder);
    SlideFolder = c.Folder;
    Subject = c.Subject;
    SlideSize = QSize(c.Width, c.Height);
    Pages = c.Pages;
    StartSlide = c.StartSlide;
    ImagesMissing = c.ImagesMissing;
}

void Tsplashnote::LayoutParts()
{
    Parts = SlideLayout(SlideSize.width(), SlideSize.height());
    const QRect whole = Parts[spWindow];
    setFixedSize(whole.size());
    notebox->setGeometry(whole);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(whole), 4, 4);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

// A negative Index means "resume at StartSlide"; one past the end starts at 0. With no pages,
// either way ends in ShowSlide's empty branch.
void Tsplashnote::Start(int32_t Index)
{
    LoadCatalogue();
    LayoutParts();
    setWindowTitle(Subject);
    const int32_t count = int32_t(Pages.size());
    if (Index >= count)
        Index = 0;
    else if (Index < 0)
        Index = StartSlide;
    ShowSlide(Index);
    show();
    Slidetimer.start();
}

void Tsplashnote::loadImage(const QString &File)
{
    QImageReader reader(SlideFolder + File, "jpeg");
    // Assigned even when reading fails, so the previous picture does not linger; a null Image
    // makes paintPart show its text instead.
    Image = reader.read();
    // The slide area keeps the layout of Start; only the shown size follows the picture.
    if (!Image.isNull())
        SlideSize = Image.size();
}

// Callers pass CurrentIndex plus or minus 1 unchecked: with five pages, 5 becomes 0 and -1 becomes
// 4.
void Tsplashnote::ShowSlide(int32_t Index)
{
    const int32_t count = int32_t(Pages.size());
    if (count > 0) {
        if (Index < 0)
            Index = count - 1;
        else if (Index >= count)
            Index = 0;
        CurrentIndex = Index;
        PreviousEnabled = NextEnabled = true;
        Title = Pages[Index].Title;
        loadImage(Pages[Index].File);
    } else {
        CurrentIndex = -1;
        PreviousEnabled = NextEnabled = false;
        Title = QStringLiteral("No Slides");
        loadImage(QStringLiteral("noslide.jpg"));
    }
    notebox->update();
}

// Stores the result in HoverPart as well; mouseDown and mouseMove rely on that.
int32_t Tsplashnote::HitTest(int32_t X, int32_t Y)
{
    HoverPart = SlideHitTest(Parts, X, Y);
    return HoverPart;
}

void Tsplashnote::SlidetimerTimer()
{
    ShowSlide(CurrentIndex + 1);
}

void Tsplashnote::CloseSlides()
{
    Slidetimer.stop();
    // Tells closeEvent that the window closed itself, so a later close event neither unregisters
    // nor deletes it.
    Closed = true;
    hide();
    // This runs inside a mouse or key handler of this window, so the callback is handed to
    // PostRequest rather than called here.
    if (OnClosed.IsAssigned())
        PostRequest(REQ_CALL, this, {}, -1, OnClosed);
}

void Tsplashnote::mouseDown(Qt::MouseButton Button, int X, int Y)
{
    HitTest(X, Y);
    PressedPart = HoverPart;
    if (Button != Qt::LeftButton)
        return;
    // Screen coordinates, because the window moves under the cursor during a drag and local ones
    // would shift with it.
    DragStart = QCursor::pos();
    // Arrows and the check item act on the press and clear PressedPart at once; the close button
    // waits for mouseUp.
    if (PressedPart == spPrevious || PressedPart == spNext) {
        if (Pages.isEmpty()) {
            PressedPart = spNone;
            return;
        }
        Slidetimer.stop(); // for good: the user pages by hand from now on
        ShowSlide(CurrentIndex + (PressedPart == spNext ? 1 : -1));
        PressedPart = spNone;
    } else if (PressedPart == spCheck) {
        ShowAtStart = !ShowAtStart;
        PressedPart = spNone;
        if (OnStartOptionChanged)
            OnStartOptionChanged();
    }
    notebox->update();
}

void Tsplashnote::mouseMove(int X, int Y)
{
    // (-1, -1) marks "no drag", as set by mouseUp.
    if ((QGuiApplication::mouseButtons() & Qt::LeftButton) && DragStart != QPoint(-1, -1) &&
        PressedPart == spTitle) {
        const QPoint now = QCursor::pos();
        move(pos() + now - DragStart);
        // Each move applies only the step since the last one: from (100, 100) to (103, 98) shifts
        // the window by (3, -2).
        DragStart = now;
        return;
    }
    // HitTest overwrites HoverPart, so the old value is kept to repaint only on a change.
    const int32_t old = HoverPart;
    if (HitTest(X, Y) != old)
        notebox->update();
}

void Tsplashnote::mouseUp()
{
    DragStart = QPoint(-1, -1);
    // Read before PressedPart is cleared on the next line.
    const bool close = PressedPart == spClose;
    PressedPart = spNone;
    if (close)
        CloseSlides();
    else
        notebox->update();
}

void Tsplashnote::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Escape) {
        CloseSlides();
        return;
    }
    QWidget::keyPressEvent(Event);
}

void Tsplashnote::closeEvent(QCloseEvent *Event)
{
    Slidetimer.stop();
    if (!Closed) {
        // Closed by anything else than its own controls: it is freed and leaves the list.
        if (OnUnregister && !QCoreApplication::closingDown())
            OnUnregister(this);
        // Qt checks this attribute after the close event returns, so setting it here still takes
        // effect.
        setAttribute(Qt::WA_DeleteOnClose);
    }
    QWidget::closeEvent(Event);
}

// Paints every part plain, then one again highlighted on top; a pressed part takes precedence over
// a hovered one.
void Tsplashnote::PaintNote(QPainter &P)
{
    for (int32_t part = spWindow; part <= spCheck; ++part)
        paintPart(P, part, false);
    if (PressedPart != spNone)
        paintPart(P, PressedPart, true);
    else if (HoverPart >= spTitle && HoverPart <= spCheck)
        paintPart(P, HoverPart, true);
}

void Tsplashnote::paintPart(QPainter &P, int32_t Part, bool Highlight)
{
    TCanvas c(&P);
    const QRect r = Parts[size_t(Part)];
    const QColor frame = ToQColor(GetThemeColor(tciFrame));
    const QColor title = ToQColor(GetThemeColor(tciTitle));
    const TColor titleText = GetThemeColor(tciTitleText);
    P.setRenderHint(QPainter::Antialiasing, false);
    switch (Part) {
    case spWindow:
        P.setPen(title);
        P.setBrush(frame);
        P.drawRoundedRect(QRectF(r).adjusted(0, 0, -1, -1), 4, 4);
        break;
    case spTitle: {
        P.setPen(title);
        P.setBrush(title);
        P.drawRoundedRect(QRectF(r).adjusted(0, 0, -1, -1), 4, 4);
        // Squares off the title bar's lower corners, leaving only the upper ones rounded.
        P.fillRect(QRect(r.left(), RectBottom(r) - 8, r.width(), 8), title);
        c.Font = MakeFont(QStringLiteral("Arial"), 8);
        c.FontColor = titleText;
        c.TextRect(r, Subject + QLatin1Char(' ') + Title, tfCenter | tfVCenter | tfSingleLine);
        // Filling the title covers the close button, so it is drawn again, also when the title is
        // repainted as the highlighted part.
        paintPart(P, spClose, false);
        break;
    }
    case spClose:
        DrawCloseButton(&c, r, Highlight);
        break;
    case spImage:
        // ImagesMissing wins even if this slide's own picture was loaded.
        if (Image.isNull() || ImagesMissing) {
            P.setPen(title);
            P.setBrush(frame);
            P.drawRect(r.adjusted(0, 0, -1, -1));
            c.Font = MakeFont(QStringLiteral("Arial"), 16);
            c.FontColor = titleText;
            c.TextRect(r, QStringLiteral("(Images are missing)"),
                       tfCenter | tfVCenter | tfSingleLine);
        } else {
            P.save();
            // The picture is drawn unscaled: a larger one is cropped to the slide area, a smaller
            // one leaves frame colour beside it.
            P.setClipRect(r);
            P.drawImage(r.topLeft(), Image);
            P.restore();
        }
        break;
    case spPrevious:
    case spNext:
        if (!Pages.isEmpty())
            DrawArrowButton(&c, r, Part == spPrevious, Highlight);
        break;
    case spCheck:
        c.Font = MakeFont(QStringLiteral("Arial"), 8);
        DrawCheckItem(&c, r, CheckCaption, titleText, ShowAtStart, Highlight);
        break;
    default:
        break;
    }
}

} // namespace kel
