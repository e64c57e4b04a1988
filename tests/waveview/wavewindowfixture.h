#pragma once

#include "wavefixture.h"

#include "core/NotifyListClass.h"
#include "waveview/kmwavegridwin.h"

#include <memory>

namespace kel::test {

// The fixture's capture and signals shown by a real window, as a user would see it, with the
// four link groups.
class WaveWindowFixture : public WaveViewFixture
{
protected:
    void SetUp() override
    {
        WaveViewFixture::SetUp();
        LinkGroups.clear();
        for (int i = 0; i < 4; ++i)
            LinkGroups.push_back(std::make_unique<TLinkMan>());
        win = std::make_unique<Twavegridwin>();
        win->setAttribute(Qt::WA_DeleteOnClose, false);
        win->FormCreate();
        win->Attach(&man, &markers, &builder.Data());
        win->AddAllSignals();
        win->resize(1300, 260);
        win->show();
        win->RecalcLayout();
        win->RenderView();
    }
    void TearDown() override
    {
        win.reset();
        LinkGroups.clear();
        WaveViewFixture::TearDown();
    }
    // x of a time in the back buffer (the grid's drawing area).
    int wx(int64_t Time) { return win->Axis().WaveLeft + win->Axis().PixelOfTime(Time); }
    int rowY(int GridRow) { return win->GetRowEdge(GridRow, true) - win->VertOffset; }
    QRgb at(int X, int Y) { return win->BackBuffer.pixel(X, Y); }
    TGridSig *row(int32_t SignalRow) { return win->Model().RowData(SignalRow); }
    TSignals &list() { return *win->SignalList(); }

    std::unique_ptr<Twavegridwin> win;
};

} // namespace kel::test
