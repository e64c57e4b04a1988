#include "decoding/debugtimeout.h"

#include "core/dialogtypes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kel {

Tdebugtimeout::Tdebugtimeout(QWidget *parent) : QDialog(parent)
{
    setObjectName("debugtimeout");
    setWindowTitle("Debug Timeout");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Plugin communications TIMED-OUT.", this));
    auto *buttons = new QHBoxLayout;
    auto *terminate = new QPushButton("Terminate Plug-in", this);
    terminate->setObjectName("terminate");
    auto *resume = new QPushButton("Continue Waiting", this);
    resume->setObjectName("resume");
    buttons->addWidget(terminate);
    buttons->addWidget(resume);
    layout->addLayout(buttons);
    connect(terminate, &QPushButton::clicked, this, [this] { done(mrAbort); });
    connect(resume, &QPushButton::clicked, this, [this] { done(mrIgnore); });
}

} // namespace kel
