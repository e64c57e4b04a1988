#include "sigfixture.h"

#include "core/cfgclass.h"
#include "signals/sigtypebool.h"
#include "signals/sigtypebus.h"
#include "signals/sigtypemerged.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWidget>

using namespace kel;
using namespace kel::test;

namespace {

std::vector<TEvent> ev(std::initializer_list<TEvent> List)
{
    return List;
}

// The project-settings form as the manager sees it.
struct FakeSetup : TSetupForm
{
    TSignals *SignalList() override { return List; }
    bool SaveSignalNames() override
    {
        Calls.push_back(QStringLiteral("save"));
        return HasRows;
    }
    bool RenameSignal(int32_t Row, const QString &Name) override
    {
        Calls.push_back(QStringLiteral("rename %1 %2").arg(Row).arg(Name));
        return true;
    }
    void RemapTriggerSignals() override { Calls.push_back(QStringLiteral("remap")); }
    void RefreshSignals(bool Quiet) override
    {
        Calls.push_back(QStringLiteral("refresh %1").arg(int(Quiet)));
    }
    void SetChangesPending(bool Pending) override
    {
        Calls.push_back(QStringLiteral("pending %1").arg(int(Pending)));
    }
    int32_t CheckBeforeCapture(bool Show) override
    {
        Calls.push_back(QStringLiteral("check %1").arg(int(Show)));
        return 0;
    }
    TSignals *List = nullptr;
    bool HasRows = true;
    QStringList Calls;
};

// A signal whose editor renames it.
class Renamed : public FakeBool
{
public:
    Renamed() : FakeBool(false) {}
    bool EditProperties(QWidget *, bool &Changed, int32_t, int32_t) override
    {
        EditingSeen = PreviewDecoding;
        Changed = true;
        Name = NewName;
        return Confirm;
    }
    QString NewName;
    bool Confirm = true;
    bool EditingSeen = false;
};

} // namespace

TEST_F(SigManTest, AddMoveAndDeleteSendTheirEventsInOrder)
{
    Recorder all(*Man, true, true);
    Recorder structural(*Man, true, false);
    add("A");
    add("B");
    add("C");
    all.List->AddSignal(1);
    EXPECT_EQ(all.Events, ev({{15, 0}, {15, 1}, {15, 2}}));
    EXPECT_EQ(all.ViewChangedPending, std::vector<bool>({false, true, true}));

    all.Events.clear();
    structural.Events.clear();
    Man->MoveSignal(0, 2);
    EXPECT_EQ(all.Events, ev({{16, 0}, {17, 2}}));
    EXPECT_EQ(Man->GetSignal(2)->Name, QStringLiteral("A"));
    Man->MoveSignal(1, 9); // no target: only the announcement
    EXPECT_EQ(all.Events.back(), TEvent(16, 1));

    // B is number 0 and a row of the first list.
    all.Events.clear();
    structural.Events.clear();
    ResetRequestQueue();
    Man->DeleteSignal(0);
    EXPECT_EQ(all.Events, ev({{7, 0}, {0, 0}, {8, 0}, {9, 0}}));
    EXPECT_EQ(structural.Events, ev({{7, 0}, {8, 0}}));
    EXPECT_EQ(all.List->Count(), 0);
    EXPECT_GE(FindRequest(REQ_VIEWCHANGED), 0);

    // The last signal: the after-delete event still arrives.
    all.Events.clear();
    Man->DeleteSignal(Man->SignalCount() - 1);
    EXPECT_EQ(all.Events, ev({{7, 1}, {8, 1}, {9, 1}}));
    Man->DeleteSignal(5);
    EXPECT_EQ(all.Events.size(), 3u);
}

TEST_F(SigManTest, BroadcastGuardsAndClosing)
{
    Recorder r(*Man, true, true);
    Man->SetTriggerMode(9); // no signals: the trigger mode event still goes out
    EXPECT_EQ(Man->TriggerMode, TRIGMODE_ADVANCED);
    Man->SetSimpleTriggerChannels(SMPL_HIGH, true, 1); // index 0 is past the count
    Man->RevalidateAllSignals(SIGEV_ALLCHANGED, 0);    // past the count
    Man->RevalidateAllSignals(SIGEV_ALLCHANGED, -1);
    Man->Broadcast(SIGEV_SIGNALCHANGED, -1);
    EXPECT_EQ(r.Events, ev({{21, 0}, {12, -1}}));

    add("A");
    r.Events.clear();
    ResetRequestQueue();
    Man->ClosingSource = [] { return true; };
    Man->SignalChanged(0, SIGEV_SIGNALEDITED);
    Man->RevalidateSignal(0, SIGEV_RENAMED);
    Man->Broadcast(SIGEV_SIGNALREFRESH, 0);
    Man->DeleteSignal(0);
    EXPECT_TRUE(r.Events.empty());
    EXPECT_EQ(FindRequest(REQ_VIEWCHANGED), -1);
}

TEST_F(SigManTest, EditCommitsAUniqueNameAndUpdatesTheSettingsForm)
{
    RegisterSignalKind(SIGTYPE_BOOLEAN,
                       {[](bool, const QString &) { return std::make_unique<Renamed>(); }, {}});
    Recorder r(*Man, true, true);
    add("A");
    add("B");
    FakeSetup setup;
    Recorder form(*Man, true, false);
    form.List->AddSignal(1);
    form.List->AddSignal(0);
    setup.List = form.List;
    Man->Setup = &setup;
    auto *a = static_cast<Renamed *>(Man->GetSignal(0));
    a->NewName = QStringLiteral("B");

    r.Events.clear();
    bool changed = false;
    EXPECT_TRUE(Man->EditSignal(nullptr, changed, -1, -1, 0));
    EXPECT_TRUE(changed);
    EXPECT_TRUE(a->EditingSeen);
    EXPECT_FALSE(a->PreviewDecoding);
    EXPECT_EQ(a->Name, QStringLiteral("B (1)"));
    EXPECT_EQ(setup.Calls, QStringList({"save", "refresh 1", "rename 1 B (1)", "remap"}));
    EXPECT_TRUE(r.Events.empty()); // the dispatcher sends 10 and 11 itself

    // Keeping its own name never collides with itself; a cancel changes nothing else.
    setup.Calls.clear();
    a->NewName = a->Name;
    a->Confirm = false;
    EXPECT_FALSE(Man->EditSignal(nullptr, changed, -1, -1, 0));
    EXPECT_EQ(a->Name, QStringLiteral("B (1)"));
    EXPECT_EQ(setup.Calls, QStringList({"save"}));

    setup.HasRows = false;
    a->Confirm = true;
    a->EditingSeen = false;
    EXPECT_FALSE(Man->EditSignal(nullptr, changed, -1, -1, 0));
    EXPECT_FALSE(a->EditingSeen);

    // The rename from the editor's name field.
    Man->RevalidateSignal(0, SIGEV_RENAMED);
    EXPECT_EQ(r.Events, ev({{18, 0}}));
}

TEST_F(SigManTest, UniqueNames)
{
    struct Case
    {
        QStringList taken;
        QString name;
        QString expected;
    } cases[] = {
        {{}, "Clock", "Clock"},
        {{"Clock"}, "Clock", "Clock (1)"},
        {{"Clock", "Clock (1)"}, "Clock", "Clock (2)"},
        {{"Clock (5)"}, "Clock (5)", "Clock (6)"},
        {{"Clock (x)"}, "Clock (x)", "Clock (x)(1)"},
        {{"Clock (x)", "Clock (x)(1)"}, "Clock (x)", "Clock (x) (2)"},
        {{"Clock (x)", "Clock (x)(1)", "Clock (x) (2)"}, "Clock (x)", "Clock (x) (3)"},
        {{"clock"}, "Clock", "Clock"},
        {{"C (2147483647)"}, "C (2147483647)", "C (2147483648)"},
        {{"C (9223372036854775807)"}, "C (9223372036854775807)", "C (9223372036854775807)(1)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        TSigMan man;
        for (const QString &n : c.taken)
            man.AddNewSignal(n, true, n, SIGTYPE_BOOLEAN, true, false, 1);
        ASSERT_EQ(man.SignalCount(), int(c.taken.size()));
        EXPECT_EQ(man.MakeUniqueName(c.name), c.expected);
    }
}

TEST_F(SigManTest, FactoryMakesEachKindUnlisted)
{
    struct Case
    {
        uint8_t type;
        uint8_t savedType;
        bool plots, expandable, plot;
    } cases[] = {
        {SIGTYPE_BOOLEAN, 0, false, false, false},
        {SIGTYPE_BUS, 1, true, false, false},
        {SIGTYPE_BUSPLOT, 1, true, true, true},
        {SIGTYPE_DECODED, 8, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.type));
        auto s = Man->NewSignal(c.type, QStringLiteral("SPI"));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->GetSigType(), c.savedType);
        EXPECT_EQ(s->HasPlots(), c.plots);
        EXPECT_EQ(s->Expandable, c.expandable);
        EXPECT_EQ(s->ShowAsPlot, c.plot);
        EXPECT_FALSE(s->DataValid);
        EXPECT_EQ(s->BgColor, GetThemeColor(3));
    }
    EXPECT_EQ(Man->SignalCount(), 0);
    EXPECT_FALSE(Man->NewSignal(7, QString()));
    RegisterSignalKind(SIGTYPE_BUS, {[](bool, const QString &) -> std::unique_ptr<TSignal> {
                                         throw Exception(QStringLiteral("no memory"));
                                     },
                                     {}});
    EXPECT_FALSE(Man->NewSignal(SIGTYPE_BUS, QString()));
    Man->AddNewSignal("X", true, "X", SIGTYPE_BUS, true, false, 3);
    EXPECT_EQ(Man->SignalCount(), 0);
}

TEST_F(SigManTest, AddedSignalTakesTheArguments)
{
    add("A", SIGTYPE_BUS, 0b110);
    Man->AddNewSignal("E", true, "E", SIGTYPE_BOOLEAN, false, true, 0);
    TSignal *a = Man->GetSignal(0);
    EXPECT_EQ(a->BitMask, 0b110);
    EXPECT_TRUE(a->Enabled);
    EXPECT_TRUE(a->CanDraw);
    EXPECT_EQ(a->ParserFwv, 2);
    EXPECT_EQ(a->Color, Man->DefaultColor);
    TSignal *e = Man->GetSignal(1);
    EXPECT_FALSE(e->Enabled); // no channel
    EXPECT_TRUE(e->Inverted);
    EXPECT_FALSE(e->CanDraw);
    EXPECT_EQ(Man->GetUsedChannels(), 0b110);
    EXPECT_EQ(Man->GetUsedChannelsExcept(a), 0);
    EXPECT_EQ(Man->IndexOfName("E"), 1);
    EXPECT_EQ(Man->IndexOfSignal(nullptr), -1);
}

TEST_F(SigManTest, FreeChannelAndCreateFromTheUserInterface)
{
    QObject form;
    int64_t freeMask = 0, bit = 0;
    add("A", SIGTYPE_BUS, 0b1011 | (int64_t(1) << 40)); // channel 40 lies outside the 18
    Man->FindFreeChannel(freeMask, bit);
    EXPECT_EQ(freeMask, 0x3FFFF & ~0b1011);
    EXPECT_EQ(bit, 0b100);

    add("B", SIGTYPE_BUS, 0x3FFFF);
    Man->CreateSignal(&form, SIGTYPE_BOOLEAN, QStringLiteral("New"));
    ASSERT_EQ(Man->SignalCount(), 3);
    EXPECT_EQ(Man->GetSignal(2)->BitMask, 1); // every channel taken: channel 0
    EXPECT_EQ(Man->GetSignal(2)->Name, QStringLiteral("New"));
    TRequerecord req;
    int32_t slot = -1;
    bool found = false;
    for (; FetchRequest(req, slot); slot = -1)
        if (req.Code == REQ_EDITSIGNAL) {
            found = true;
            EXPECT_EQ(req.Text, QStringLiteral("NEW"));
            EXPECT_EQ(req.Value, 2);
            EXPECT_EQ(req.Obj.data(), &form);
        }
    EXPECT_TRUE(found);
}

TEST_F(SigManTest, SimpleTriggerConditionsRoundTripPerChannel)
{
    for (uint8_t cond = SMPL_HIGH; cond <= SMPL_DONTCARE; ++cond) {
        SCOPED_TRACE(int(cond));
        Man->ClearSimpleTrigger(false);
        ASSERT_TRUE(Man->SetSimpleTriggerChannels(SMPL_RISING, false, 0b11100));
        ASSERT_TRUE(Man->SetSimpleTriggerChannels(cond, false, 0b11));
        EXPECT_EQ(Man->GetSimpleTriggerState(0b01), cond);
        EXPECT_EQ(Man->GetSimpleTriggerState(0b10), cond);
        EXPECT_EQ(Man->GetSimpleTriggerState(0b100), SMPL_RISING);
        uint8_t state = 9;
        EXPECT_EQ(Man->GetSimpleTriggerMaskState(state, 0b1, 0b10, 0b11), cond);
        EXPECT_EQ(state, cond);
    }
    EXPECT_FALSE(Man->SetSimpleTriggerChannels(6, false, 1));
    EXPECT_FALSE(Man->SetSimpleTriggerChannels(SMPL_HIGH, false, 0));

    Man->ClearSimpleTrigger(false);
    Man->SetSimpleTriggerChannels(SMPL_LOW, false, 1 << 3);
    Man->SetSimpleTriggerChannels(SMPL_HIGH, false, 1 << 5);
    uint8_t state = 0;
    EXPECT_EQ(Man->GetSimpleTriggerMaskState(state, 1 << 3, 1 << 5, 0b101000), SMPL_DIFFER);
    EXPECT_EQ(Man->GetSimpleTriggerMaskState(state, 1 << 3, 1 << 4, 0b101000), SMPL_DONTCARE);
    EXPECT_EQ(Man->GetSimpleTriggerMaskState(state, 1 << 5, 1 << 3, 0b101000), SMPL_DONTCARE);
    // The top channel 63 is a negative one-bit mask.
    Man->SetSimpleTriggerChannels(SMPL_FALLING, false, INT64_MIN | 1);
    EXPECT_EQ(Man->GetSimpleTriggerMaskState(state, 1, INT64_MIN, INT64_MIN | 1), SMPL_FALLING);
}

TEST_F(SigManTest, TriggerModeTexts)
{
    EXPECT_EQ(TSigMan::TriggerModeText(2), QStringLiteral("Simple"));
    EXPECT_EQ(TSigMan::TriggerModeText(9), QStringLiteral("?"));
    Man->SetTriggerMode(1);
    EXPECT_EQ(Man->TriggerModeName, QStringLiteral("Never"));
}

namespace {

// A pop-up that tells its callback when it closes and then goes.
class FakePopup : public QWidget
{
public:
    FakePopup(TFlyCloseCallback Cb, TSignal *S) : OnClose(std::move(Cb)), Signal(S) {}
    void closeEvent(QCloseEvent *E) override
    {
        OnClose(this);
        E->accept();
        deleteLater();
    }
    TFlyCloseCallback OnClose;
    TSignal *Signal;
};

} // namespace

TEST_F(SigManTest, TriggerPopupsToggleAndReportTheirClose)
{
    FakeSetup setup;
    Man->Setup = &setup;
    int modes = 0, simples = 0;
    Man->Popups.CreateModeSelector = [&](TSigMan &, TFlyCloseCallback Cb) {
        ++modes;
        return new FakePopup(std::move(Cb), nullptr);
    };
    Man->Popups.CreateSimpleConfig = [&](TSigMan &, TFlyCloseCallback Cb, TSignal *S) {
        ++simples;
        return new FakePopup(std::move(Cb), S);
    };
    add("A");
    add("B");
    TSignal *a = Man->GetSignal(0);
    TSignal *b = Man->GetSignal(1);

    Man->ShowTriggerModeSelector();
    EXPECT_EQ(modes, 1);
    Man->ShowSimpleTriggerConfig(a); // closes the selector, opens A's
    EXPECT_EQ(simples, 1);
    EXPECT_EQ(static_cast<FakePopup *>(Man->FlyForm.data())->Signal, a);
    EXPECT_EQ(setup.Calls, QStringList({"pending 1", "check 1"}));
    Man->ShowSimpleTriggerConfig(b);
    EXPECT_EQ(simples, 2);
    Man->ShowSimpleTriggerConfig(b); // the same signal again: a toggle
    EXPECT_EQ(simples, 2);
    EXPECT_TRUE(Man->FlyForm.isNull());
    EXPECT_EQ(setup.Calls.size(), 6);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(SigManTest, ChangingDefaultColoursKeepsCustomOnes)
{
    Recorder r(*Man, true, false);
    add("A");
    add("B");
    TSignal *a = Man->GetSignal(0);
    TSignal *b = Man->GetSignal(1);
    a->Color = a->DefaultColor;
    b->Color = 0x0000FF;
    const TColor oldDefault = a->DefaultColor;
    SelectTheme(oldDefault == GetThemeColorOf(2, 2) ? 3 : 2, true);
    r.Events.clear();
    Man->ApplyDefaultColors(false, false, true);
    EXPECT_NE(a->Color, oldDefault);
    EXPECT_EQ(a->Color, GetThemeColor(2));
    EXPECT_EQ(b->Color, 0x0000FF);
    EXPECT_EQ(b->DefaultColor, GetThemeColor(2));
    EXPECT_EQ(r.Events, ev({{20, 0}, {20, 1}}));
    Man->ApplyDefaultColors(true, true, false);
    EXPECT_EQ(b->Color, GetThemeColor(2));
    ResetThemes();
}

TEST_F(SigManTest, RebuildClearAndLoadedEnable)
{
    add("A");
    add("B");
    auto *a = static_cast<FakeBool *>(Man->GetSignal(0));
    auto *b = static_cast<FakeBool *>(Man->GetSignal(1));
    Man->RebuildAllSignals();
    EXPECT_EQ(a->Processed, 1);
    EXPECT_EQ(b->Processed, 1);

    a->SetEnabled(false);
    b->SetEnabled(false);
    a->StoredEnabled = true;
    b->StoredEnabled = false;
    SignalLoadMessages = false;
    Man->EnableLoadedSignals();
    EXPECT_TRUE(a->Enabled);
    EXPECT_FALSE(b->Enabled);
    EXPECT_EQ(a->Processed, 2);
    EXPECT_TRUE(a->ProcessedWhileLoading);
    EXPECT_EQ(b->Processed, 1);
    EXPECT_FALSE(SignalsLoading);
    EXPECT_TRUE(SignalLoadMessages);
}

namespace {

struct Window : TNotifyReceiver
{
    void DispatchNotify(TMessage &M) override { Got.push_back(M.Msg); }
    std::vector<uint32_t> Got;
};

} // namespace

TEST_F(SigManTest, WindowListsJoinAndLeaveTheNotifyList)
{
    Window w1, w2;
    TSignals *l1 = Man->AddSignalList(&w1, &w1);
    Man->AddSignalList(&w2, &w2);
    EXPECT_EQ(l1->Owner(), &w1);
    Man->NotifyWindows(&w1, WM_KM_REBUILDSIGNALS, 0);
    EXPECT_TRUE(w1.Got.empty());
    EXPECT_EQ(w2.Got.size(), 1u);

    Man->RemoveSignalList(&w2);
    EXPECT_EQ(Man->SignalListCount(), 1);
    Man->NotifyWindows(nullptr, WM_KM_REBUILDSIGNALS, 0);
    EXPECT_EQ(w1.Got.size(), 1u);
    EXPECT_EQ(w2.Got.size(), 1u);
}

TEST_F(SigManTest, BuiltinKindsAreTheModelsOwn)
{
    ResetSignalKinds();
    EXPECT_TRUE(dynamic_cast<TBoolSig *>(Man->NewSignal(SIGTYPE_BOOLEAN, QString()).get()));
    EXPECT_FALSE(Man->NewSignal(SIGTYPE_DECODED, QStringLiteral("SPI")));
    add("A", SIGTYPE_BOOLEAN, 0b1);
    add("B", SIGTYPE_BOOLEAN, 0b100);
    Recorder r(*Man, true, true);
    r.List->AddSignal(0);
    r.List->AddSignal(1);
    r.List->SetMerged(true);
    auto *merged = dynamic_cast<TMergedSig *>(r.List->MergedSignal());
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->OwnerList, r.List);
    EXPECT_EQ(merged->BitMask, 0b101);
}

TEST_F(SigManTest, RealBusExpandsIntoBooleanRows)
{
    ResetSignalKinds();
    auto plot = Man->NewSignal(SIGTYPE_BUSPLOT, QString());
    ASSERT_TRUE(dynamic_cast<TBusSig *>(plot.get()));
    EXPECT_TRUE(plot->ShowAsPlot);
    add("Bus", SIGTYPE_BUS, 0b111);
    Recorder r(*Man, true, true);
    r.List->AddSignal(0);
    ASSERT_TRUE(Man->GetSignal(0)->Expandable);
    EXPECT_TRUE(r.List->ExpandRow(0, true, false, QString()));
    ASSERT_EQ(r.List->Count(), 4);
    for (int row = 1; row < 4; ++row) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(dynamic_cast<TBoolSig *>(r.List->GetSignal(row)));
        EXPECT_EQ(r.List->GetSignal(row)->BitMask, int64_t(1) << (row - 1));
    }
}
