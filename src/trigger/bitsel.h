#pragma once

// The bit grid of the edge, pattern and stable condition frames: one row of cells, one per bit
// of a signal, most significant bit at the left. Each bit belongs to at most one of a few states;
// a click (or Space) on a cell moves its bit to the next state.
//
// Notes on this unit:
//
// trigger/bitsel.h: SetStateMask does not check overlaps; the owner keeps the sets disjoint.
// CycleBit removes the bit from every state that holds it and puts it in the state after the
// last one it was found in. A one-column grid never takes the last state (the ignore or
// don't-care state of every owner). Hovering a cell focuses it, so the next click acts there.

#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

namespace kel {

class TFbitsel : public QWidget
{
public:
    explicit TFbitsel(QWidget *Parent = nullptr);
    ~TFbitsel() override;

    // Raised when a state's bit set changes.
    std::function<void(int State, int64_t Mask)> OnBitsChanged;
    // Raised whenever the focused cell is painted; -1 when no cell has the focus.
    std::function<void(int Bit)> OnFocusBit;

    // Highest bit + 1 columns; cells 26 px wide, narrower (520 div columns) for wide signals.
    void SetBitCount(int HighestBit);
    // N empty pictures and bit sets of 0; pictures are assigned afterwards.
    void SetStateCount(int N);
    void SetStatePicture(int State, const QPixmap &Picture);
    void SetStateMask(int State, int64_t Mask);
    int64_t StateMask(int State) const;
    // The first state whose set shares a bit with Mask; -1 when none does.
    int FindState(int64_t Mask) const;
    // Moves Bit to the next state; false only without states.
    bool CycleBit(int Bit);

    int HighestBit() const { return FHighestBit; }
    int ColumnWidth() const { return FColWidth; }
    int StateCount() const { return static_cast<int>(FMasks.size()); }
    // The column under the focus (column 0 is the highest bit).
    int CurrentColumn() const { return FColumn; }
    // The cell rectangle of a bit, in widget coordinates.
    QRect CellRect(int Bit) const;

    // The standard pictures: a blue dot and an empty mark.
    static QPixmap BlueDot();
    static QPixmap EmptyMark();

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void keyReleaseEvent(QKeyEvent *Event) override;
    void focusOutEvent(QFocusEvent *Event) override;

private:
    static constexpr int Border = 2, CellHeight = 14;
    int columnAt(const QPoint &P) const;

    int FHighestBit = 0;
    int FColWidth = 26;
    int FColumn = 0;
    std::vector<QPixmap> FPictures;
    std::vector<int64_t> FMasks;
};

} // namespace kel
