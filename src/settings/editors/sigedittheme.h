#pragma once

// Theme colouring shared by the signal editors' forms and frames.

#include "core/tcolor.h"
#include "core/themes.h"

#include <QPalette>
#include <QWidget>

namespace kel {

inline void SigEditColour(QWidget *W, TColor Back, TColor Text)
{
    QPalette p = W->palette();
    p.setColor(QPalette::Window, ToQColor(Back));
    p.setColor(QPalette::WindowText, ToQColor(Text));
    W->setPalette(p);
    W->setAutoFillBackground(true);
}

inline void SigEditColour(QWidget *W)
{
    SigEditColour(W, GetThemeColor(tciWindow), GetThemeColor(tciFont));
}

} // namespace kel
