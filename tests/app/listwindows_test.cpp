#include "appfixture.h"

#include "core/cfgclass.h"
#include "signals/marker.h"
#include "waveview/kmwavegridwin.h"
#include "windows/WinManClass.h"
#include "windows/markerwin.h"
#include "windows/printpreview.h"
#include "windows/statuswin.h"

#include <QMenu>

namespace kel::test {
namespace {

class ListWindows : public AppFixture
{
protected:
    template <class T> T *openFromMenu(const char *Item)
    {
        emit Form().SubMenu("Window1")->aboutToShow();
        QAction *a = Form().MenuItem(Item);
        EXPECT_TRUE(a && a->isEnabled());
        if (!a)
            return nullptr;
        a->trigger();
        return dynamic_cast<T *>(Form().WinMan()->Windows().back().data());
    }
};

TEST_F(ListWindows, StatusWindowFromTheMenuShowsTheRunWithoutACapture)
{
    auto *w = openFromMenu<Tstatuswin>("Status1");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Lines().size(), 6u);
    EXPECT_EQ(w->Lines()[2].Text, QStringLiteral("Capture History ID:     <Not a Capture>"));
    EXPECT_EQ(w->Lines()[3].Text, QStringLiteral("(Capture Date Unavailable)"));
    RunCaptureCount = 3;
    RunStoredCount = 2;
    w->RefreshContents();
    EXPECT_EQ(w->Lines()[5].Text, QStringLiteral("Saves / Captures this run: 2 / 3"));

    // Saving its image through the window manager's print preview keeps the settings.
    w->PrintWindow(true);
    EXPECT_TRUE(dialogTexts.contains(QStringLiteral("Image Preview")));
    EXPECT_EQ(Form().WinMan()->PrintSettings().ReadStr("comsbj", {}), QStringLiteral("Comments:"));
}

TEST_F(ListWindows, MarkerPairShownInTheLinkedWaveformView)
{
    auto *w = openFromMenu<Tmarkertimewin>("MarkerTimeDelta1");
    ASSERT_NE(w, nullptr);
    Twavegridwin *view = nullptr;
    for (const QPointer<QWidget> &p : Form().WinMan()->Windows())
        if (auto *v = dynamic_cast<Twavegridwin *>(p.data());
            v && v->LinkGroup() == w->LinkGroup()) {
            view = v;
            break;
        }
    ASSERT_NE(view, nullptr);
    TMarkers *markers = Form().Markers();
    markers->Loading = false;
    markers->PlaceMarker(1, true, false, 2000);
    ASSERT_TRUE(w->AddPair(1, 2));
    EXPECT_FALSE(markers->GetMarker(2)->enabled);
    const int64_t centre = view->centertime();
    w->DoCommand(8);
    // M2 comes on at the view's centre, and the view zooms onto the pair.
    EXPECT_TRUE(markers->GetMarker(2)->enabled);
    EXPECT_EQ(markers->GetMarker(2)->time, centre);
    EXPECT_EQ(view->centertime(), (centre + 2000) / 2);
}

} // namespace
} // namespace kel::test
