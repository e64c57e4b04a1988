#pragma once

#include <QDialog>

namespace kel {

// Asked in plug-in debug mode when a wait on a plug-in runs out: "Terminate Plug-in" gives
// mrAbort, "Continue Waiting" mrIgnore.
class Tdebugtimeout : public QDialog
{
    Q_OBJECT
public:
    explicit Tdebugtimeout(QWidget *parent = nullptr);
};

} // namespace kel
