// User path: the waveform rows carry the simple-search nodes of their signals, follow the
// manager's rebuilds, and their quick-search hot spots open the pop-up of the row's kind.

#include "app/simkmcfixture.h"

#include "core/kmmessages.h"
#include "search/searchservice.h"
#include "search/simplesearch.h"
#include "signals/sigevents.h"
#include "waveview/kmwavegridwin.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>

namespace kel::test {

namespace {

class QuickSearchUserPath : public SimKmcFixture
{
protected:
    TSearchMan &start()
    {
        TSearchMan &man = InstallSearchManager(Form().Context());
        connectKmc();
        view = dynamic_cast<Twavegridwin *>(Form().MainWaveView());
        EXPECT_NE(view, nullptr);
        Form().resize(1200, 700);
        Form().show();
        QCoreApplication::processEvents();
        return man;
    }
    // The row data of the view's row of signal Number.
    TGridSig *row(int32_t Number)
    {
        TSignals *list = view->SignalList();
        return view->Model().RowData(list->IndexOfSignal(Form().SigMan()->GetSignal(Number)));
    }
    void clickSpot(int32_t Number)
    {
        view->RenderView();
        const QRect spot = row(Number)->SearchRect;
        ASSERT_FALSE(spot.isEmpty()) << "signal " << Number << " shows no hot spot";
        QTest::mouseClick(view->CRTbox, Qt::LeftButton, {},
                          view->GridRect.topLeft() + spot.center());
    }
    void notify(uint32_t Msg)
    {
        TMessage m{Msg, 0, 0, 0};
        view->HandleNotify(m);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    Twavegridwin *view = nullptr;
};

} // namespace

TEST_F(QuickSearchUserPath, RowsKeepTheirNodesThroughRenamesAndDeletions)
{
    TSearchMan &man = start();
    ASSERT_NE(view, nullptr);
    TSSdata *counter = man.FindSimpleSearch(nullptr, QStringLiteral("Counter"));
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->Kind, SIGTYPE_BUS);
    EXPECT_EQ(row(0)->SimpleSearch, counter);
    EXPECT_EQ(row(1)->SimpleSearch, man.FindSimpleSearch(nullptr, QStringLiteral("Serial")));

    // An expanded bus: each child row has the node of its channel group.
    view->Model().ToggleExpand(view->SignalList()->IndexOfSignal(Form().SigMan()->GetSignal(0)));
    TSignals &list = *view->SignalList();
    int32_t children = 0;
    for (int32_t r = 0; r < list.Count(); ++r) {
        if (!list.GetSignal(r)->IsChildRow)
            continue;
        QString path;
        list.GetSignal(r)->GetFullName(path);
        EXPECT_NE(view->Model().RowData(r)->SimpleSearch, nullptr) << path.toStdString();
        EXPECT_EQ(view->Model().RowData(r)->SimpleSearch, man.FindSimpleSearch(nullptr, path));
        ++children;
    }
    EXPECT_GT(children, 0);

    // Renamed: the row finds the root under its new name.
    Form().SigMan()->GetSignal(1)->Name = QStringLiteral("Clock");
    Form().SigMan()->SignalChanged(1, SIGEV_RENAMED);
    TSSdata *clock = man.FindSimpleSearch(nullptr, QStringLiteral("Clock"));
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(row(1)->SimpleSearch, clock);

    // Moved first: the roots are made anew for their signals' kinds and the rows follow.
    Form().SigMan()->MoveSignal(1, 0);
    ASSERT_EQ(Form().SigMan()->GetSignal(0)->Name, QStringLiteral("Clock"));
    for (int32_t n = 0; n < 2; ++n) {
        TSSdata *root = man.SimpleSearchRoot(n);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->Name, Form().SigMan()->GetSignal(n)->Name);
        EXPECT_EQ(row(n)->SimpleSearch, root) << n;
    }
    EXPECT_EQ(man.SimpleSearchRoot(1)->Kind, SIGTYPE_BUS);

    // The line goes: the bus's root moves up with its row.
    TSSdata *bus = man.SimpleSearchRoot(1);
    Form().SigMan()->DeleteSignal(0);
    ASSERT_EQ(man.SimpleSearchRootCount(), 1);
    EXPECT_EQ(man.SimpleSearchRoot(0), bus);
    EXPECT_EQ(row(0)->SimpleSearch, bus);
}

TEST_F(QuickSearchUserPath, HotSpotsOpenOnePopupOfTheRowsKindAtATime)
{
    TSearchMan &man = start();
    ASSERT_NE(view, nullptr);

    clickSpot(0);
    QPointer<TFlyFormNM> bus = man.SimpleSearchPopup();
    ASSERT_TRUE(bus);
    EXPECT_NE(dynamic_cast<TFlySSbus *>(bus.data()), nullptr);
    EXPECT_TRUE(bus->isVisible());
    EXPECT_EQ(bus->windowTitle(), "Counter") << "captioned with the row's signal";
    EXPECT_TRUE(bus->rect().contains(bus->ConPanel->geometry())) << "the pop-up holds its content";
    notify(WM_KM_FOCUSCHANGED);
    EXPECT_TRUE(bus) << "a focus change leaves it open";

    clickSpot(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(bus) << "the next hot spot closes the first pop-up";
    QPointer<TFlyFormNM> line = man.SimpleSearchPopup();
    ASSERT_TRUE(line);
    EXPECT_NE(dynamic_cast<TFlySSbool *>(line.data()), nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->windowTitle(), "Serial");

    // Any other notification closes it.
    notify(WM_KM_REFRESH);
    EXPECT_FALSE(line);
    EXPECT_EQ(man.SimpleSearchPopup(), nullptr);
}

} // namespace kel::test
