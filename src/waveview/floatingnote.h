#pragma once

// Notes (this header, QMnoteform.h, WFnoteform.h) are frameless tool windows placed by
// PlaceNoteNear in the work area of the monitor that holds the anchor; the close callback is a
// TRequestProc bound to its owner, so a freed owner is never called. The quick-measurement note
// steps one item per 10 ms timer tick and remembers the id it is busy with in its own slot.

#include "core/requestqueue.h"

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <optional>

namespace kel {

class TOurPaintBox;

// The top-left of a W x H note placed beside the anchor point P in a work area: the first of
// four positions around P that lies inside the area and keeps P (with 29 pixels around it)
// uncovered, else P pushed into the area.
QPoint PlaceNoteNear(const QRect &WorkArea, const QPoint &P, const QSize &Size);

// A small frameless note beside a screen point: a title bar, text lines (optionally split at
// their first ":" into a left and a right-aligned part), an optional close box, drag to move.
class TNoteForm : public QWidget
{
    Q_OBJECT

public:
    explicit TNoteForm(QWidget *Owner = nullptr);
    ~TNoteForm() override;

    // Virtual operations in slot order.
    virtual void Layout();
    virtual void SetTopic(int32_t Topic);
    virtual void ApplyColors(bool Repaint);

    void ShowAt(const QPoint &Point, bool Repaint);
    void PlaceNear(const QPoint &Point, bool Repaint);
    // The part up to and including the first ":" and the rest; no ":" leaves Right empty.
    static bool SplitLine(const QString &Line, QString &Left, QString &Right);
    void noteboxPaint(QPainter &Canvas);

    QString Title = QStringLiteral("Notes");
    QStringList Lines;
    int32_t MinTextWidth = 100;
    int32_t MaxTextWidth = 100;
    int32_t Distance = 30;
    int32_t Topic = -1;
    bool Interactive = false;
    bool SplitAtColon = true;
    bool CloseHot = false;
    bool Closed = false;
    QPoint DragPoint{-1, -1};
    int32_t Margin = 8;
    int32_t InnerWidth = 0;
    int32_t InnerHeight = 0;
    int32_t LineHeight = 0;
    int32_t LineGap = 4; // between lines; 0 when the note would not fit its work area
    QRect CloseRect;
    // Called through the request queue when the user closed the note; the procedure is bound
    // to its owner, so a freed owner is never called.
    TRequestProc OnClose;
    TOurPaintBox *notebox = nullptr;
    Qt::CursorShape NoteCursor = Qt::ArrowCursor;

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    bool FDestroying = false;
    bool FShowing = false;
    void userClosed();

private:
    static QRect workAreaAt(const QPoint &Point);
    QRect FArea;                    // work area of the monitor the note is shown on
    std::optional<QFont> FBaseFont; // the note's own font, before any fitting
    void mouseDown(Qt::MouseButton Button, const QPoint &Global);
    void mouseMove(const QPoint &Local, const QPoint &Global, bool Left);
    int32_t textWidth(const QString &Text) const;
};

} // namespace kel
