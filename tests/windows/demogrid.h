/*
 * Gives the grid tests a small concrete window on top of Tkmvlineform that needs no signal data.
 * InitWindow lays out the columns and 25 rows, and PaintCell derives each text from row and column
 * alone. CurrentRow ties the parts together: command 0 moves it and PaintCell draws that row in
 * white.
 */
#pragma once

#include "core/tcolor.h"
#include "core/themes.h"
#include "windows/kmvlinewin.h"

#include <QPainter>

namespace kel::test {

// A small grid window: a sizable name column, a value column and a hideable note column,
// one row per entry.
class TDemoGridWin : public Tkmvlineform
{
public:
    using Tkmvlineform::Tkmvlineform;

    void InitWindow() override
    {
        Tkmvlineform::InitWindow();
        FClassTitle = QStringLiteral("Demo Grid");
        // Comes first, because the lines below index Columns.
        SetColCount(3);
        InitColumn(0, 90);
        Columns[0].sizable = true;
        Columns[0].minwidth = 40;
        InitColumn(1, 70);
        InitColumn(2, 120);
        Columns[2].hideable = true;
        SetRowCount(25);
    }
    void DoCommand(int32_t Command) override
    {
        // The guard keeps the current row at 24, the last one. The scrolling below runs for any
        // command, moved or not.
        if (Command == 0 && CurrentRow < RowCount - 1)
            SetCurrentRow(CurrentRow + 1);
        ScrollRowIntoView(CurrentRow);
    }
    void PaintCell(int32_t, int32_t Col, QPainter &Canvas, QRect &Rect, uint32_t,
                   int32_t Row) override
    {
        // The grid may ask for rows past the last entry; they are left unpainted.
        if (Row >= RowCount)
            return;
        const bool current = Row == CurrentRow;
        Canvas.fillRect(Rect, current ? QColor(Qt::white) : ToQColor(GetThemeColor(tciWindow)));
        Canvas.setPen(ToQColor(GetThemeColor(tciGrid)));
        Canvas.drawLine(Rect.bottomLeft(), Rect.bottomRight());
        Canvas.drawLine(Rect.topRight(), Rect.bottomRight());
        Canvas.setPen(ToQColor(GetThemeColor(tciFont)));
        // Row 2 reads "Signal 2", "74" and "note 2".
        const QString text = Col == 0   ? QStringLiteral("Signal %1").arg(Row)
                             : Col == 1 ? QString::number(Row * 37)
                                        : QStringLiteral("note %1").arg(Row);
        Canvas.drawText(Rect.adjusted(3, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
};

} // namespace kel::test
