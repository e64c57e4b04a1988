#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>

namespace kel {

// One status LED of the analyser in the status bar: its letter above a lamp that is lit
// while every bit of its mask is present in the status bits. A position without a letter
// is a spacer: no hint, no unlit lamp, never updated.
class THWled : public QWidget
{
public:
    THWled(QWidget *Parent, const QString &Letter, const QString &Name, uint16_t Mask);

    void SetBits(uint16_t Bits);

    const QString &Caption() const { return FCaption; }
    uint16_t Mask() const { return FMask; }
    bool On() const { return FOn; }
    bool Spacer() const { return FSpacer; }
    // Times the lamp was painted (tests).
    int32_t PaintCount() const { return FPaintCount; }

    void Paint(QPainter &P);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString FCaption;
    uint16_t FMask = 0;
    uint16_t FBits = 0;
    bool FOn = false;
    bool FSpacer = false;
    int32_t FPaintCount = 0;
};

// Creates an LED on Panel, stacked to the left of the LEDs made before it (positions are
// created from the last to the first). True when the panel now has more LEDs.
bool CreateLed(QWidget *Panel, const QString &Letter, const QString &Name, uint16_t Bit);

} // namespace kel
