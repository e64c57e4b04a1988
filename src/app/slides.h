#pragma once

// The getting-started slide show: a frameless, shaped window that shows the numbered JPEG
// slides of the folder "helpslides/" beside the program, advancing every 10 seconds until a
// previous/next button is pressed, with a close box and a "show at start" check box.
//
// Catalogue "slides.ini": [init] subject, slidewidth, slideheight, slidecount, lastindex;
// [slide] 0 .. n-1 = titles. Slide i is "slide[i].jpg"; a missing slide shows "noslide.jpg"
// with " (i)" after its title, and without "noslide.jpg" the image area says
// "(Images are missing)".

#include "core/requestqueue.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

namespace kel {

class TOurPaintBox;

struct Tpagerecord
{
    QString Title;
    QString File;
};

// Parts of the slide window (index = part code; 0 is no part).
enum TSlidePart : int32_t
{
    spNone = 0,
    spWindow = 1,
    spTitle = 2,
    spClose = 3,
    spImage = 4,
    spPrevious = 5,
    spNext = 6,
    spCheck = 7,
};
using TSlideParts = std::array<QRect, 8>;

// The rectangles of the parts for a slide area of Width x Height.
TSlideParts SlideLayout(int32_t Width, int32_t Height);
// The part under (X, Y): 3 or 2 in the title bar, else 6, 5, 7 or 0; 0 outside the window.
int32_t SlideHitTest(const TSlideParts &Parts, int32_t X, int32_t Y);

// The catalogue of a slide folder.
struct TSlideCatalogue
{
    QString Folder; // ends with "/"
    QString Subject = QStringLiteral("SlideShow");
    int32_t Width = 480;
    int32_t Height = 200;
    int32_t StartSlide = -1; // the slide after "lastindex"; -1 without slides
    bool ImagesMissing = true;
    QVector<Tpagerecord> Pages;

    void Load(const QString &SlideFolder);
};

class Tsplashnote : public QWidget
{
public:
    explicit Tsplashnote(QWidget *Parent = nullptr);
    ~Tsplashnote() override;

    // Reads the catalogue, lays out the parts and shows slide Index (at or past the count:
    // 0; negative: the catalogue's start slide); shows the window and starts the timer.
    void Start(int32_t Index);
    void LoadCatalogue();
    void LayoutParts();
    // Shows slide Index, wrapping at both ends; without slides shows "noslide.jpg".
    void ShowSlide(int32_t Index);
    // Sets and returns the hover part of a window point.
    int32_t HitTest(int32_t X, int32_t Y);
    // The 10 s step of the slide timer: the next slide, wrapping.
    void SlidetimerTimer();
    // Escape, or a release after a press on the close box.
    void CloseSlides();

    // Folder of the catalogue; default: the program folder's "helpslides/".
    QString SlideFolder;

    QString Subject = QStringLiteral("Getting Started");
    QString Title = QStringLiteral("No Slides");
    QSize SlideSize{480, 200};
    int32_t CurrentIndex = -1;
    int32_t StartSlide = -1;
    QVector<Tpagerecord> Pages;
    QImage Image;
    bool ImagesMissing = true;
    bool PreviousEnabled = false;
    bool NextEnabled = false;
    int32_t HoverPart = spNone;
    int32_t PressedPart = spNone;
    QPoint DragStart{-1, -1};
    bool ShowAtStart = true;
    QString CheckCaption;
    bool Closed = false;
    int32_t Tag = 0;
    TSlideParts Parts{};

    // Called later (REQ_CALL) once the window was closed by its own controls.
    TRequestProc OnClosed;
    std::function<void()> OnStartOptionChanged;
    // The window was closed by anything else: it leaves the window manager.
    std::function<void(QWidget *Window)> OnUnregister;

    QTimer Slidetimer;
    TOurPaintBox *notebox = nullptr;

    // Paints the window (all parts, then the pressed or hovered one) at its size.
    void PaintNote(QPainter &P);

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;

private:
    void paintPart(QPainter &P, int32_t Part, bool Highlight);
    void mouseDown(Qt::MouseButton Button, int X, int Y);
    void mouseMove(int X, int Y);
    void mouseUp();
    void loadImage(const QString &File);
};

} // namespace kel
