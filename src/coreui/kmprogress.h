#pragma once

#include "core/tcolor.h"

#include <QWidget>
#include <cstdint>

namespace kel {

// The progress bar of the status windows: a paint box whose filled part runs from the left
// edge to round(width / maximum x position) pixels, painted with the frame-text gradient.
class TkmProgressBox : public QWidget
{
public:
    explicit TkmProgressBox(QWidget *Parent);

    int32_t Maximum() const { return m_max; }
    int32_t Position() const { return m_pos; }
    void SetMaximum(int32_t Max);
    void SetPosition(int32_t Pos);
    // Back to an empty box (position 0).
    void Clear();
    // Width in pixels of the filled part; 0 while the position or the maximum is 0 or less.
    int FilledWidth() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int32_t m_max = 100;
    int32_t m_pos = 0;
};

// The spinner's pie-shaped gauge: a slice of Progress / Maximum of a full turn.
class TkmPieGauge : public QWidget
{
public:
    explicit TkmPieGauge(QWidget *Parent);

    int32_t Maximum() const { return m_max; }
    int32_t Progress() const { return m_progress; }
    void SetMaximum(int32_t Max);
    void SetProgress(int32_t Progress);
    void SetColors(TColor Back, TColor Fore);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int32_t m_max = 100;
    int32_t m_progress = 0;
    TColor m_back = 0;
    TColor m_fore = 0;
};

} // namespace kel
