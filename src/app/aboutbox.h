#pragma once

// "About": the program version and the identity of the open analyser's driver. Frameless,
// centred on the screen; Escape or "Close" closes it. The device lines are filled again each
// time the box is activated; without a driver object they read "Not Available".

#include <QDialog>
#include <QImage>
#include <QStringList>
#include <functional>

class QLabel;
class QPushButton;

namespace kel {

class TKMHW;

// The four device lines for a driver, or the "Not Available" lines without one.
QStringList DeviceInfoLines(const TKMHW *Driver);

// The two pictures of the box, drawn by the program: its emblem (a waveform over a grid) and
// an analyser with its two probe pods.
QImage AboutEmblemPicture();
QImage AboutAnalyserPicture();

class Tfhelp : public QDialog
{
public:
    explicit Tfhelp(QWidget *Parent = nullptr);
    ~Tfhelp() override;

    // The driver whose identity is shown (null or returning null: none).
    std::function<const TKMHW *()> Driver;

    void ShowDeviceInfo();
    QStringList DeviceLines() const { return FLines; }
    QPushButton *CloseButton() const { return FClose; }

protected:
    bool event(QEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
    void paintEvent(QPaintEvent *Event) override;

private:
    QStringList FLines;
    QWidget *FDevicePanel = nullptr;
    QPushButton *FClose = nullptr;
};

} // namespace kel
