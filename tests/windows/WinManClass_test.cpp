/*
 * Exercises the window manager with small fake windows: how it numbers, names and places them,
 * saves and reloads them through a configuration object, closes them, passes messages and runs
 * decode lists and printing. The fixture builds a fresh manager around a plain main widget and
 * registers two window classes, since an unregistered class yields no window. The manager reaches
 * the rest of the program through replaceable callbacks, so tests plug in lambdas and check what
 * they recorded.
 */
#include "windowfixture.h"

#include "core/cfgclass.h"
#include "coreui/formpos.h"
#include "windows/WinManClass.h"

#include <QCloseEvent>
#include <QCoreApplication>

namespace kel::test {
namespace {

class TestWin : public Tbasekmform
{
public:
    using Tbasekmform::Tbasekmform;
    void InitWindow() override
    {
        Tbasekmform::InitWindow();
        FClassTitle = QStringLiteral("Test Window");
    }
    void DoCommand(int32_t) override {}
    void SaveToCfg(Tcfg &Cfg, const QString &Prefix) override
    {
        Tbasekmform::SaveToCfg(Cfg, Prefix);
        // The value follows Tag, so each window writes its own: window 2 stores 20, and a reload
        // that mixed up the prefixes would show in own.
        Cfg.AddInt64(Prefix + "own", Tag * 10);
    }
    void LoadFromCfg(const Tcfg &Cfg, const QString &Prefix) override
    {
        Tbasekmform::LoadFromCfg(Cfg, Prefix);
        own = Cfg.ReadInt64(Prefix + "own", -1);
    }
    void HandleNotify(TMessage &Msg) override { received.push_back(Msg.Msg); }
    int64_t own = -1;
    std::vector<uint32_t> received;
};

// A window that closes another one while it is being freed.
class ChainWin : public TestWin
{
public:
    using TestWin::TestWin;
    ~ChainWin() override
    {
        // QPointer turns null when its widget is destroyed, so a target that went first is
        // skipped.
        if (next)
            next->close();
    }
    QPointer<QWidget> next;
};

class WinManTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        main = std::make_unique<QWidget>();
        wm = std::make_unique<TWinMan>(main.get());
        wm->FocusMan = focus.get();
        // A fixed pointer makes placement predictable: windows open five pixels left of and above
        // it, so (105, 205) gives (100, 200).
        wm->CursorPos = [] { return QPoint(105, 205); };
        wm->RegisterWindowClass<TestWin>(TWindowClass::Of<TestWin>("TTestWin"));
        wm->RegisterWindowClass<ChainWin>(TWindowClass::Of<ChainWin>("TChainWin"));
    }
    void TearDown() override
    {
        // The manager was given main's raw pointer, so it goes first.
        wm.reset();
        main.reset();
        WindowFixture::TearDown();
    }
    TestWin *create() { return wm->CreateWindow<TestWin>(); }

    std::unique_ptr<QWidget> main;
    std::unique_ptr<TWinMan> wm;
};

TEST_F(WinManTest, WindowsAreNumberedPerClass)
{
    TestWin *w0 = create();
    TestWin *w1 = create();
    TestWin *w2 = create();
    EXPECT_EQ(w0->Tag, 0);
    EXPECT_EQ(w0->windowTitle(), "Test Window");
    EXPECT_EQ(w1->windowTitle(), "Test Window: 1");
    EXPECT_EQ(w0->pos(), QPoint(100, 200));
    EXPECT_EQ(w0->objectName(), "TestWin");
    EXPECT_EQ(w1->objectName(), "TestWin_1");
    EXPECT_EQ(w0->WinMan, wm.get());
    w1->close();
    // No event loop runs here, so the deferred deletion that follows close() has to be delivered
    // by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(wm->Count(), 2);
    TestWin *w3 = create();
    // Only two windows are open, yet the number is 3: w2 still holds 2, and the gap left by w1 is
    // not filled.
    EXPECT_EQ(w3->Tag, 3);
    EXPECT_EQ(w3->objectName(), "TestWin_1"); // the free name again
    // A descendant counts with its ancestor's class.
    auto *chain = wm->CreateWindow<ChainWin>();
    EXPECT_EQ(chain->Tag, 0);
    EXPECT_EQ(wm->NextWindowNumber(typeid(TestWin)), 4);
    int32_t index = -1;
    EXPECT_EQ(wm->FindNextWindowOfClass(index, typeid(TestWin)), w0);
    EXPECT_EQ(wm->FindNextWindowOfClass(index, typeid(TestWin)), w2);
    EXPECT_EQ(wm->FindWindowByName("TestWin_1"), w3);
    EXPECT_EQ(wm->FindWindowByName("testwin_1"), nullptr);
    // Unknown classes give no window.
    EXPECT_EQ(wm->CreateWindow(typeid(QWidget)), nullptr);
    // A window opened at the pointer near the screen's corner lies inside the work area.
    const QRect work(0, 0, 1280, 800);
    SetMonitorSource([work] { return std::vector<TMonitorInfo>{{work, work}}; });
    // Five pixels up and left of this pointer is (1245, 785), which leaves only 35 by 15 pixels of
    // the work area, so the window has to be moved back inside.
    wm->CursorPos = [] { return QPoint(1250, 790); };
    TestWin *sized = create();
    // Cleared before the assertion below, because a failing ASSERT leaves the test at once and the
    // source would stay set for later tests.
    SetMonitorSource({});
    ASSERT_NE(sized, nullptr);
    EXPECT_TRUE(work.contains(QRect(sized->pos(), sized->size())))
        << sized->pos().x() << "," << sized->pos().y();
    wm->CloseAllWindows();
}

TEST_F(WinManTest, ThreeWindowsAreSavedAndLoadedWithNamesAndPlacements)
{
    for (int i = 0; i < 3; ++i) {
        TestWin *w = create();
        w->setGeometry(50 + 10 * i, 60 + 10 * i, 300 + i, 200 + i);
        w->setObjectName(QString("table%1").arg(i));
        if (i != 1)
            w->show();
    }
    Tcfg cfg;
    wm->SaveWindows(cfg, typeid(TestWin));
    EXPECT_EQ(cfg.ReadInt64("count", 0), 3);
    EXPECT_EQ(cfg.ReadStr("Win2Name", ""), "table2");
    EXPECT_EQ(cfg.ReadInt64("Win1own", 0), 10);
    wm->CloseAllWindows();
    EXPECT_EQ(wm->Count(), 0);

    // A saved name that a control of the main form already has is dropped.
    auto *control = new QWidget(main.get());
    control->setObjectName("table1");
    wm->LoadWindows(cfg, typeid(TestWin));
    ASSERT_EQ(wm->Count(), 3);
    const auto *w0 = dynamic_cast<TestWin *>(wm->Windows()[0].data());
    const auto *w1 = dynamic_cast<TestWin *>(wm->Windows()[1].data());
    const auto *w2 = dynamic_cast<TestWin *>(wm->Windows()[2].data());
    EXPECT_EQ(w0->objectName(), "table0");
    EXPECT_NE(w1->objectName(), "table1");
    EXPECT_EQ(w2->objectName(), "table2");
    EXPECT_EQ(w2->own, 20);
    EXPECT_TRUE(w0->isVisible());
    EXPECT_FALSE(w1->isVisible());
    // Saving the loaded windows again gives the same placements.
    Tcfg again;
    wm->SaveWindows(again, typeid(TestWin));
    // The two defaults differ, so a key missing from both sections fails instead of comparing
    // equal.
    for (const char *key : {"Win2Left", "Win2Top", "Win2Width", "Win2Height", "Win0Visible"})
        EXPECT_EQ(again.ReadStr(key, "?"), cfg.ReadStr(key, "-")) << key;
    wm->CloseAllWindows();

    // A damaged count opens only the windows the section holds; a damaged flag takes its
    // default.
    cfg.SetInt64("count", 1000);
    // "yes" does not read as a number, so window 0, which was saved visible, now comes back
    // hidden.
    cfg.ReplaceText("Win0Visible=1", "Win0Visible=yes", false);
    wm->LoadWindows(cfg, typeid(TestWin));
    ASSERT_EQ(wm->Count(), 3);
    EXPECT_FALSE(wm->Windows()[0]->isVisible());
    EXPECT_TRUE(wm->Windows()[2]->isVisible());
    wm->CloseAllWindows();
}

TEST_F(WinManTest, CloseAllWindowsSurvivesWindowsThatCloseOthers)
{
    TestWin *a = create();
    auto *chain = wm->CreateWindow<ChainWin>();
    TestWin *b = create();
    chain->next = a; // freed chain closes a, which unregisters itself meanwhile
    auto *builtin = create();
    // This object name marks a built-in view, which CloseAllWindows leaves in the list; the test
    // therefore deletes the window itself at the end.
    builtin->setObjectName("wavegridwin");
    QPointer<QWidget> pa = a, pb = b, pc = chain;
    wm->CloseAllWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pb.isNull());
    EXPECT_TRUE(pc.isNull());
    EXPECT_TRUE(pa.isNull());
    ASSERT_EQ(wm->Count(), 1);
    EXPECT_EQ(wm->Windows()[0].data(), builtin);
    // The built-in views are never removed.
    wm->RemoveWindow(builtin);
    EXPECT_EQ(wm->Count(), 1);
    delete builtin;
}

TEST_F(WinManTest, MessagesGoToAllWindowsOrOneClass)
{
    TestWin *a = create();
    auto *chain = wm->CreateWindow<ChainWin>();
    wm->SendToWindows(WM_KM_SEARCHEDITED, 1, 2);
    wm->DispatchToClass<ChainWin>(TMessage{WM_KM_SEARCHSELECTED, 0, 0, 0});
    EXPECT_EQ(a->received, (std::vector<uint32_t>{WM_KM_SEARCHEDITED}));
    EXPECT_EQ(chain->received, (std::vector<uint32_t>{WM_KM_SEARCHEDITED, WM_KM_SEARCHSELECTED}));
    int mainThemes = 0;
    wm->MainFormDispatch = [&](TMessage &M) { mainThemes += M.Msg == WM_KM_THEMECHANGED; };
    wm->BroadcastColorScheme();
    EXPECT_EQ(mainThemes, 1);
    wm->CloseAllWindows();
}

TEST_F(WinManTest, DecodeListOnlyForAnExistingSignal)
{
    wm->DecodeListClass = &typeid(TestWin);
    // With two signals the valid indexes are 0 and 1; 2 and -1 are refused before a window is
    // created.
    wm->SignalCount = [] { return 2; };
    std::vector<int32_t> bound;
    wm->SetDecodeSignal = [&](QWidget &, int32_t I) { bound.push_back(I); };
    wm->OpenDecodeList(2);
    wm->OpenDecodeList(-1);
    EXPECT_EQ(wm->Count(), 0);
    wm->OpenDecodeList(1);
    EXPECT_EQ(bound, std::vector<int32_t>{1});
    EXPECT_EQ(wm->Count(), 1);
    wm->CloseAllWindows();
}

TEST_F(WinManTest, PrintingHoldsTheQueueAndKeepsSettingsOnlyOnOk)
{
    TestWin *w = create();
    int suspended = 0;
    // The counter goes up and down by one, so 1 inside the preview and 0 afterwards show that the
    // calls pair up.
    wm->SuspendPolling = [&] { ++suspended; };
    wm->ResumePolling = [&] { --suspended; };
    wm->RunPrintPreview = [&](const TRenderToBitmap &, QWidget *, int32_t Page, Tcfg &Settings) {
        EXPECT_GE(FindRequest(REQ_HOLD), 0);
        EXPECT_LT(FindRequest(REQ_ENDHOLD), 0);
        EXPECT_EQ(suspended, 1);
        Settings.SetInt64("page", Page);
        // A result of 1 stands for OK. Page is 1 only in the second run, so the first run's write
        // is dropped and reading "page" still gives the default -1.
        return Page == 1 ? 1 : 2;
    };
    wm->PrintWindow(w, false);
    EXPECT_EQ(wm->PrintSettings().ReadInt64("page", -1), -1);
    // Without this, the REQ_ENDHOLD left by the first run would still be queued, and the preview's
    // check that none exists yet would fail.
    ResetRequestQueue();
    wm->PrintWindow(w, true);
    EXPECT_EQ(wm->PrintSettings().ReadInt64("page", -1), 1);
    EXPECT_EQ(suspended, 0);
    EXPECT_GE(FindRequest(REQ_ENDHOLD), 0);
    wm->CloseAllWindows();
}

} // namespace
} // namespace kel::test
