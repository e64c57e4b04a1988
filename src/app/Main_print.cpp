// The main view printed or saved as an image through the window manager's print preview.

#include "app/Main.h"

#include "windows/WinManClass.h"

#include <QImage>
#include <QPixmap>

namespace kel {

void TForm1::RenderMainView(QImage &Bitmap)
{
    // The client area as it is on screen, docked windows included.
    Bitmap = grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void TForm1::PrintMainView(bool ToImage)
{
    WindowPickPrint = false;
    WindowPickToImage = false;
    if (!FWinMan)
        return;
    repaint();
    FWinMan->PrintRendered([this](QImage &Bitmap) { RenderMainView(Bitmap); }, this, ToImage);
}

} // namespace kel
