#pragma once

// The small progress window of printing and image saving.

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kel {

class TFprogress : public QDialog
{
    Q_OBJECT

public:
    explicit TFprogress(QWidget *Owner);

    // Stop shown and enabled; the abort flag cleared.
    void Start();
    // Text ("Completed" when empty) shown, the bar full; the window closes 1.5 s later.
    void Finish(const QString &Text = {});
    bool Aborted() const { return FAborted; }
    void SetMessage(const QString &Text);
    void SetDetail(const QString &Text);
    void SetBar(int Position);

    QLabel *Progmsg = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QLabel *LabBytes = nullptr;
    QPushButton *Babort = nullptr;
    QTimer *EndTimer1 = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;

private:
    bool FAborted = false;
};

} // namespace kel
