/*
 * Runs a small frameless dialog through one job: showing it hides Stop and clears the abort flag,
 * Start brings the button in, the setters feed texts and bar, and Finish arms a timer that closes
 * the window. Pressing Stop interrupts nothing by itself; it raises a flag that the working code
 * has to read through Aborted(). Start must follow the showing of the window, because showEvent
 * hides the button again.
 */
#include "windows/printprogress.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kel {

TFprogress::TFprogress(QWidget *Owner)
    : QDialog(Owner, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Fprogress"));
    setFixedSize(412, 80);
    setStyleSheet(QStringLiteral("QDialog#Fprogress { background: black; }"));
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setAutoFillBackground(true);
    panel->setBackgroundRole(QPalette::Window);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    outer->addWidget(panel);
    auto *lay = new QVBoxLayout(panel);
    lay->setContentsMargins(4, 4, 4, 4);
    lay->setSpacing(2);
    Progmsg = new QLabel(panel);
    Progmsg->setAlignment(Qt::AlignCenter);
    Progmsg->setFixedHeight(22);
    ProgressBar1 = new QProgressBar(panel);
    // SetBar positions count in 512ths of the job; QProgressBar ignores a value outside this
    // range.
    ProgressBar1->setRange(0, 512);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFixedHeight(12);
    auto *bottom = new QHBoxLayout;
    LabBytes = new QLabel(panel);
    Babort = new QPushButton(QStringLiteral("Stop"), panel);
    // While Stop is visible, Enter presses it.
    Babort->setDefault(true);
    bottom->addWidget(LabBytes, 1);
    bottom->addWidget(Babort);
    lay->addWidget(Progmsg);
    lay->addWidget(ProgressBar1);
    lay->addLayout(bottom);
    EndTimer1 = new QTimer(this);
    EndTimer1->setInterval(1500);
    EndTimer1->setSingleShot(true);
    connect(EndTimer1, &QTimer::timeout, this, [this] { close(); });
    connect(Babort, &QPushButton::clicked, this, [this] { FAborted = true; });
}

void TFprogress::Start()
{
    Babort->setVisible(true);
    Babort->setEnabled(true);
    FAborted = false;
}

void TFprogress::Finish(const QString &Text)
{
    Progmsg->setText(Text.isEmpty() ? QStringLiteral("Completed") : Text);
    ProgressBar1->setValue(ProgressBar1->maximum());
    EndTimer1->start();
}

void TFprogress::SetMessage(const QString &Text)
{
    Progmsg->setText(Text);
}

void TFprogress::SetDetail(const QString &Text)
{
    LabBytes->setText(Text);
}

void TFprogress::SetBar(int Position)
{
    ProgressBar1->setValue(Position);
}

void TFprogress::showEvent(QShowEvent *Event)
{
    Babort->setVisible(false);
    Babort->setEnabled(false);
    FAborted = false;
    LabBytes->clear();
    QDialog::showEvent(Event);
}

void TFprogress::closeEvent(QCloseEvent *Event)
{
    // A window closed by hand within the 1.5 s would otherwise leave the timer running, and it
    // would close the dialog again if that was shown anew meanwhile.
    EndTimer1->stop();
    QDialog::closeEvent(Event);
}

} // namespace kel
