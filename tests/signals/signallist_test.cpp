#include "sigfixture.h"

#include "core/canvas.h"

#include <QAction>
#include <QMenu>

using namespace kel;
using namespace kel::test;

namespace {

struct Tagged : TRowData
{
    explicit Tagged(int V) : Value(V) {}
    int Value;
};

int tag(const TSignals &L, int Row)
{
    const auto *d = dynamic_cast<const Tagged *>(L.GetRowData(Row));
    return d ? d->Value : -1;
}

QStringList rowNames(const TSignals &L)
{
    QStringList list;
    for (int r = 0; r < L.Count(); ++r)
        list << (L.GetSignal(r) ? L.GetSignal(r)->Name : QStringLiteral("-"));
    return list;
}

class SignalListTest : public SigManTest
{
protected:
    void SetUp() override
    {
        SigManTest::SetUp();
        add("A");
        add("Bus", SIGTYPE_BUS, 0b111);
        add("C");
        add("D", SIGTYPE_BUS, 0b11000);
        for (int n = 0; n < 3; ++n)
            R.List->AddSignal(n);
        Man->GetSignal(1)->Expandable = true;
        Man->GetSignal(3)->Expandable = true;
        R.Events.clear();
    }
    Recorder R{*Man, true, true};
};

} // namespace

TEST_F(SignalListTest, ExpandOrderAndEvents)
{
    const std::vector<TEvent> inserted = {{3, 2}, {3, 2}, {3, 2}, {6, 1}};
    for (bool inOrder : {true, false}) {
        SCOPED_TRACE(inOrder);
        R.Events.clear();
        EXPECT_TRUE(R.List->ExpandRow(1, inOrder, false, QStringLiteral(":")));
        const QStringList expected = inOrder ? QStringList{"A", "Bus", ":0", ":1", ":2", "C"}
                                             : QStringList{"A", "Bus", ":2", ":1", ":0", "C"};
        EXPECT_EQ(rowNames(*R.List), expected);
        EXPECT_EQ(R.Events, inserted);
        TSignal *child = R.List->GetSignal(2);
        EXPECT_TRUE(child->IsChildRow);
        EXPECT_EQ(child->parentSignal, Man->GetSignal(1));
        EXPECT_EQ(R.List->GetRowRadix(2), 2);
        EXPECT_EQ(static_cast<FakeBool *>(child)->Processed, 1);
        EXPECT_EQ(R.List->GetParentRow(3), 1);
        EXPECT_EQ(R.List->GetRootSignal(4), Man->GetSignal(1));
        EXPECT_FALSE(R.List->IsTopRow(2));
        EXPECT_TRUE(R.List->NextRowIsTop(4, 5));

        R.Events.clear();
        R.List->CollapseRow(1);
        EXPECT_EQ(R.Events, std::vector<TEvent>({{2, 4}, {2, 3}, {2, 2}, {5, 1}}));
        EXPECT_EQ(R.List->Count(), 3);
    }
    // A signal that is not expandable gets no rows and sends nothing.
    R.Events.clear();
    EXPECT_FALSE(R.List->ExpandRow(0, true, false, QString()));
    EXPECT_EQ(R.Events, std::vector<TEvent>());
}

TEST_F(SignalListTest, ChildRowsAreValidOnlyForCapturedChannels)
{
    CaptureChannelModes[0] = 1;
    CaptureChannelModes[1] = 1;
    R.List->ExpandRow(1, true, false, QString());
    EXPECT_TRUE(R.List->GetSignal(2)->DataValid);
    EXPECT_TRUE(R.List->GetSignal(3)->DataValid);
    EXPECT_FALSE(R.List->GetSignal(4)->DataValid); // channel 2 not captured
    EXPECT_EQ(R.List->InsertChildRow(0, "x", nullptr, 2, nullptr, false, false, 1), -1);
}

TEST_F(SignalListTest, InsertAddAndFind)
{
    R.List->ExpandRow(1, true, false, QString());
    EXPECT_EQ(R.List->InsertSignal(3, 3), 1); // inside Bus's run: above Bus
    EXPECT_EQ(rowNames(*R.List), QStringList({"A", "D", "Bus", "0", "1", "2", "C"}));
    EXPECT_EQ(R.List->InsertSignal(3, 99), -1); // appending checks for duplicates
    EXPECT_EQ(R.List->AddSignal(0), -1);
    EXPECT_EQ(R.List->AddSignal(-1), -1);
    EXPECT_EQ(R.List->InsertSignal(9, 0), -1);
    EXPECT_EQ(R.List->AddSignalWithData(0, std::make_unique<Tagged>(7)), 7);
    EXPECT_EQ(tag(*R.List, 7), 7);

    Man->GetSignal(2)->Name = QStringLiteral("::C");
    EXPECT_EQ(R.List->FindByName(":C", 0), 6);
    Man->GetSignal(2)->Name = QStringLiteral("C");
    EXPECT_EQ(R.List->FindByName(":C", 0), 6);
    EXPECT_EQ(R.List->FindByName("A", 1), 7);
    EXPECT_EQ(R.List->FindByName("A", 8), -1);
    EXPECT_EQ(R.List->IndexOfSignal(Man->GetSignal(0)), 7); // searched from the end
}

TEST_F(SignalListTest, DeleteRowKeepsTheParallelEntriesTogether)
{
    R.List->Clear();
    R.List->AddSignalWithData(0, std::make_unique<Tagged>(10));
    R.List->AddSignal(1);
    R.List->AddSignalWithData(2, std::make_unique<Tagged>(12));
    R.List->AddSignalWithData(3, std::make_unique<Tagged>(13));
    R.List->SetRowRadix(2, 1);
    R.List->DeleteRow(1);
    EXPECT_EQ(rowNames(*R.List), QStringList({"A", "C", "D"}));
    EXPECT_EQ(tag(*R.List, 0), 10);
    EXPECT_EQ(tag(*R.List, 1), 12);
    EXPECT_EQ(tag(*R.List, 2), 13);
    EXPECT_EQ(R.List->GetRowRadix(1), 1);
    EXPECT_EQ(R.List->GetRowRadix(2), 0); // two channels: hex
    auto old = R.List->SetRowData(0, nullptr);
    EXPECT_EQ(static_cast<Tagged *>(old.get())->Value, 10);
}

TEST_F(SignalListTest, MovingATopRowTakesItsChildren)
{
    R.List->AddSignal(3);
    R.List->ExpandRow(1, true, false, QString()); // A Bus 0 1 2 C D
    R.List->MoveRow(1, 6);
    EXPECT_EQ(rowNames(*R.List), QStringList({"A", "C", "D", "Bus", "0", "1", "2"}));
    R.List->MoveRow(3, 0);
    EXPECT_EQ(rowNames(*R.List), QStringList({"Bus", "0", "1", "2", "A", "C", "D"}));
    R.List->MoveRow(2, 6); // a child never moves alone
    EXPECT_EQ(rowNames(*R.List).join(' '), QStringLiteral("Bus 0 1 2 A C D"));

    // Onto a row inside another run: below that run; upwards: above its top row.
    R.List->ExpandRow(6, true, false, QString()); // Bus 0 1 2 A C D 0 1
    R.List->MoveRow(5, 7);
    EXPECT_EQ(rowNames(*R.List).join(' '), QStringLiteral("Bus 0 1 2 A D 0 1 C"));
    R.List->MoveRow(4, 2);
    EXPECT_EQ(rowNames(*R.List).join(' '), QStringLiteral("A Bus 0 1 2 D 0 1 C"));
    // Onto its own run: past the following run.
    R.List->MoveRow(1, 3);
    EXPECT_EQ(rowNames(*R.List).join(' '), QStringLiteral("A D 0 1 Bus 0 1 2 C"));
    EXPECT_TRUE(R.List->MoveChildRow(2, 3));
    EXPECT_FALSE(R.List->MoveChildRow(1, 3));
}

TEST_F(SignalListTest, DeletingAnExpandedSignalAndListsHoldingItsChildren)
{
    Recorder markers(*Man, true, false);
    R.List->ExpandRow(1, true, false, QString());
    TSignal *child = R.List->GetSignal(3);
    Man->HotSignal = child;
    R.Events.clear();
    Man->DeleteSignal(1);
    EXPECT_EQ(R.Events, std::vector<TEvent>(
                            {{7, 1}, {2, 4}, {2, 3}, {2, 2}, {5, 1}, {0, 1}, {8, 1}, {9, 1}}));
    EXPECT_EQ(markers.Freed.size(), 3u);
    EXPECT_EQ(markers.Freed[1], child);
    EXPECT_EQ(Man->HotSignal, nullptr);
    EXPECT_EQ(rowNames(*R.List), QStringList({"A", "C"}));

    // A list that goes frees its child rows and tells the others.
    markers.Freed.clear();
    R.List->ExpandRow(1, true, false, QString()); // C is not expandable
    R.List->AddSignal(2);                         // D, now number 2
    R.List->ExpandRow(2, true, false, QString());
    Man->RemoveSignalList(&R);
    EXPECT_EQ(markers.Freed.size(), 2u);
}

TEST_F(SignalListTest, EventFilterAndClear)
{
    Recorder none(*Man, false, false);
    Recorder rows(*Man, false, true);
    Man->Broadcast(SIGEV_SIGNALEDITED, 0);
    Man->Broadcast(SIGEV_RENAMED, 0);
    R.List->Notify(30, 0);
    EXPECT_TRUE(none.Events.empty());
    EXPECT_EQ(rows.Events, std::vector<TEvent>({{13, 0}}));
    EXPECT_EQ(R.Events, std::vector<TEvent>({{13, 0}, {18, 0}, {30, 0}}));

    R.Events.clear();
    R.List->ExpandRow(1, true, false, QString());
    R.List->RemoveAllChildRows();
    EXPECT_EQ(R.List->Count(), 3);
    EXPECT_EQ(R.Events.back(), TEvent(5, -1));
    R.List->Clear();
    EXPECT_EQ(R.List->Count(), 0);
    EXPECT_EQ(R.Events.back(), TEvent(4, -1));
}

TEST_F(SignalListTest, MergedSignalFollowsTheRows)
{
    R.List->SetMerged(true);
    TSignal *m = R.List->MergedSignal();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Name, QStringLiteral("merged"));
    EXPECT_EQ(static_cast<FakeMerged *>(m)->Owner, R.List);
    EXPECT_EQ(m->BitMask, 0b111);
    R.List->AddSignal(3);
    EXPECT_EQ(m->BitMask, 0b11111);
    R.List->DeleteRow(1);
    EXPECT_EQ(m->BitMask, 0b11001);
    EXPECT_EQ(Man->IndexOfSignal(m), -1);
    R.List->SetMerged(false);
    EXPECT_FALSE(R.List->MergedSignal());
}

TEST_F(SignalListTest, SignalMenusInOrder)
{
    QMenu menu;
    menu.addAction("Keep 1");
    menu.addAction("Keep 2");
    menu.addAction("Old");
    Man->GetSignal(2)->SetEnabled(false);
    std::vector<int> clicked;
    const TMenuClick onClick = [&](QAction *A) { clicked.push_back(A->data().toInt()); };

    TSigMan::BuildSignalMenu(Man.get(), &menu, onClick, nullptr, -1, 2);
    QStringList texts;
    for (QAction *a : menu.actions())
        texts << a->text();
    EXPECT_EQ(texts, QStringList({"Keep 1", "Keep 2", "D\t| Bus", "C\t| Boolean ( Disabled )",
                                  "Bus\t| Bus", "A\t| Boolean"}));
    menu.actions()[3]->trigger();
    EXPECT_EQ(clicked, std::vector<int>({2}));
    EXPECT_TRUE(GetMenuItemHandlers(menu.actions()[2]).Draw);
    EXPECT_TRUE(menu.menuAction()->isEnabled());

    // Appended in number order; a class filter shows names alone.
    const TSignalClass busClass = TSignalClass::Of<FakeBus>();
    TSigMan::BuildSignalMenu(Man.get(), &menu, onClick, &busClass, -1, 0);
    texts.clear();
    for (QAction *a : menu.actions())
        texts << a->text();
    EXPECT_EQ(texts, QStringList({"Bus", "D"}));
    add("Dec", SIGTYPE_DECODED, 0b100000); // derives from the bus stand-in
    TSigMan::BuildSignalMenu(Man.get(), &menu, onClick, &busClass, -1, 0);
    EXPECT_EQ(menu.actions().size(), 3);
    TSigMan::BuildSignalPopupMenu(Man.get(), &menu, onClick, &busClass, -1, 0);
    EXPECT_EQ(menu.actions().size(), 2);

    TSigMan::BuildSignalMenu(Man.get(), &menu, onClick, nullptr, 1, 0);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("Dec\t| Dec"));
    TSigMan::BuildSignalMenu(Man.get(), &menu, onClick, nullptr, -2, 0);
    EXPECT_EQ(menu.actions()[4]->text(), QStringLiteral("Dec\t| Dec (raw)"));
    TSigMan::BuildSignalMenu(Man.get(), &menu, onClick, nullptr, 2, 0); // 2: no filtering
    EXPECT_EQ(menu.actions().size(), 5);
    TSigMan::BuildSignalPopupMenu(Man.get(), &menu, onClick, nullptr, 2, 0);
    EXPECT_TRUE(menu.actions().isEmpty());

    TSigMan::BuildSignalMenu(nullptr, &menu, onClick, nullptr, -1, 0);
    EXPECT_FALSE(menu.menuAction()->isEnabled());
}

TEST_F(SignalListTest, ThemedMenuHandlersDrawTheItem)
{
    QMenu menu;
    TSigMan::BuildSignalMenu(Man.get(), &menu, {}, nullptr, -1, 0);
    QAction *item = menu.actions()[0];
    QImage image(200, 25, QImage::Format_RGB32);
    image.fill(Qt::white);
    TCanvas canvas(&image);
    int w = 0, h = 0;
    GetMenuItemHandlers(item).Measure(&canvas, item, w, h);
    EXPECT_GT(w, 40);
    EXPECT_GT(h, 0);
    GetMenuItemHandlers(item).Draw(&canvas, item, QRect(0, 0, 200, 25), 0);
    EXPECT_NE(image.pixel(100, 12), QColor(Qt::white).rgb());
}
