#include "core/requestqueue.h"

#include "platform/clock.h"

#include <QObject>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace kel;

namespace {

// The main form's dispatcher as far as the queue's barriers go: one fetch per tick,
// REQ_HOLD re-armed until a REQ_ENDHOLD is pending, REQ_DELAY re-armed while it counts
// down, REQ_CALL invoked; every executed code is recorded.
struct FakeDispatcher
{
    std::vector<int> executed;

    void Tick()
    {
        TRequerecord req;
        int32_t slot = -1;
        if (!FetchRequest(req, slot)) {
            return;
        }
        executed.push_back(req.Code);
        switch (req.Code) {
        case REQ_HOLD:
            if (FindRequest(REQ_ENDHOLD) < 0) {
                RequeueRequest(slot, req.Code, req.Obj, req.Text, req.Proc, req.Value);
            }
            break;
        case REQ_DELAY:
            if (req.Value - 1 > 0) {
                RequeueRequest(slot, req.Code, req.Obj, req.Text, req.Proc, req.Value - 1);
            }
            break;
        case REQ_CALL:
            req.Proc.Invoke(req.Text, req.Value);
            break;
        default:
            break;
        }
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            Tick();
        }
    }
    // Number of ticks until Code is executed, -1 when it is not within Limit ticks.
    int TicksUntil(int Code, int Limit = 100)
    {
        for (int i = 1; i <= Limit; ++i) {
            const size_t before = executed.size();
            Tick();
            if (executed.size() > before && executed.back() == Code) {
                return i;
            }
        }
        return -1;
    }
};

class Target : public QObject
{
public:
    int calls = 0;
    QString lastText;
    int64_t lastValue = 0;
    void Run() { ++calls; }
    void RunWith(const QString &Text, int64_t Value)
    {
        ++calls;
        lastText = Text;
        lastValue = Value;
    }
    void Other() {}
};

int Pending()
{
    int n = 0;
    for (int i = 0, s = RequestHead; i < RequestCount; ++i, s = (s + 1) % RequestRingSize) {
        n += RequestRing[s].Code != REQ_TAKEN;
    }
    return n;
}

class RequestQueueTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetRequestQueue(); }
    void TearDown() override { ResetRequestQueue(); }
    FakeDispatcher d;
};

} // namespace

TEST_F(RequestQueueTest, MergingRules)
{
    Target a, b;
    const auto procA = TRequestProc::Bind(&a, &Target::Run);
    const auto procB = TRequestProc::Bind(&b, &Target::Run);
    const auto procA2 = TRequestProc::Bind(&a, &Target::Other);
    struct Case
    {
        const char *name;
        std::function<void()> post;
        int pending;
    } cases[] = {
        {"same VIEWCHANGED five times",
         [] {
             for (int i = 0; i < 5; ++i) {
                 PostRequest(REQ_VIEWCHANGED, nullptr, {}, -1);
             }
         },
         1},
        {"values differ",
         [] {
             PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1),
                 PostRequest(REQ_VIEWCHANGED, nullptr, {}, 0);
         },
         2},
        {"texts differ in case",
         [] {
             PostRequest(REQ_MESSAGE, nullptr, "a", 0), PostRequest(REQ_MESSAGE, nullptr, "A", 0);
         },
         2},
        {"objects differ",
         [&] { PostRequest(REQ_CLOSEWINDOW, &a), PostRequest(REQ_CLOSEWINDOW, &b); }, 2},
        {"RELEASECAPTURE never merged",
         [] { PostRequest(REQ_RELEASECAPTURE), PostRequest(REQ_RELEASECAPTURE); }, 2},
        {"RESUMEPOLLING never merged",
         [] { PostRequest(REQ_RESUMEPOLLING), PostRequest(REQ_RESUMEPOLLING); }, 2},
        {"RESETHW never merged", [] { PostRequest(REQ_RESETHW), PostRequest(REQ_RESETHW); }, 2},
        {"same call merged",
         [&] {
             PostRequest(REQ_CALL, nullptr, {}, 0, procA);
             PostRequest(REQ_CALL, nullptr, {}, 0, TRequestProc::Bind(&a, &Target::Run));
         },
         1},
        {"one method on two objects stays two",
         [&] {
             PostRequest(REQ_CALL, nullptr, {}, 0, procA),
                 PostRequest(REQ_CALL, nullptr, {}, 0, procB);
         },
         2},
        {"two methods on one object stay two",
         [&] {
             PostRequest(REQ_CALL, nullptr, {}, 0, procA),
                 PostRequest(REQ_CALL, nullptr, {}, 0, procA2);
         },
         2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ResetRequestQueue();
        c.post();
        EXPECT_EQ(Pending(), c.pending);
    }
}

TEST_F(RequestQueueTest, MergesWithPendingButNotWithTheRequestBeingExecuted)
{
    PostRequest(REQ_VIEWCHANGED);
    TRequerecord req;
    int32_t slot = -1;
    ASSERT_TRUE(FetchRequest(req, slot));
    // The taken slot still counts but is no longer a duplicate.
    PostRequest(REQ_VIEWCHANGED);
    EXPECT_EQ(RequestCount, 2);
    EXPECT_EQ(Pending(), 1);
}

TEST_F(RequestQueueTest, CapacityCountsTheRequestBeingExecuted)
{
    for (int i = 0; i < 31; ++i) {
        ASSERT_TRUE(PostRequest(REQ_SHOWCAPTUREID, nullptr, {}, i));
    }
    EXPECT_FALSE(PostRequest(REQ_SHOWCAPTUREID, nullptr, {}, 99));
    d.Tick(); // one being executed, 30 pending: still full
    EXPECT_EQ(RequestCount, 31);
    EXPECT_FALSE(PostRequest(REQ_SAVEPROJECT, nullptr, "p", 8));
    d.Tick(); // frees the executed slot
    EXPECT_TRUE(PostRequest(REQ_SAVEPROJECT, nullptr, "p", 8));
    EXPECT_EQ(FindRequest(REQ_SHOWCAPTUREID), 2);
}

TEST_F(RequestQueueTest, HoldKeepsLaterRequestsWaitingUntilEndHoldIsPosted)
{
    PostRequest(REQ_HOLD);
    PostRequest(REQ_SAVEPROJECT, nullptr, "x.kmdat", 8);
    d.Ticks(10);
    EXPECT_EQ(d.executed, std::vector<int>(10, REQ_HOLD));
    PostRequest(REQ_ENDHOLD);
    d.executed.clear();
    d.Ticks(3);
    EXPECT_EQ(d.executed, (std::vector<int>{REQ_HOLD, REQ_SAVEPROJECT, REQ_ENDHOLD}));
    EXPECT_EQ(RequestCount, 1); // the ENDHOLD's slot, freed by the next fetch
    d.Tick();
    EXPECT_EQ(RequestCount, 0);
}

TEST_F(RequestQueueTest, EndHoldIsAcceptedWhenAHoldHeadsAFullQueue)
{
    PostRequest(REQ_HOLD);
    for (int i = 0; i < 30; ++i) {
        PostRequest(REQ_SHOWCAPTUREID, nullptr, {}, i);
    }
    d.Tick();
    ASSERT_EQ(RequestCount, 31);
    EXPECT_FALSE(PostRequest(REQ_VIEWCHANGED));
    EXPECT_TRUE(PostRequest(REQ_ENDHOLD));
    d.Ticks(40);
    EXPECT_EQ(d.executed.size(), 1u + 1 + 30 + 1);
    EXPECT_EQ(d.executed.back(), REQ_ENDHOLD);
}

TEST_F(RequestQueueTest, AFullRingAlwaysHoldsALiveEndHold)
{
    PostRequest(REQ_HOLD);
    for (int i = 0; i < 30; ++i) {
        PostRequest(REQ_SHOWCAPTUREID, nullptr, {}, i);
    }
    ASSERT_TRUE(PostRequest(REQ_ENDHOLD, nullptr, "first"));
    ASSERT_EQ(RequestCount, 32);
    // Another ENDHOLD, even with other fields, adds nothing to the pending one.
    EXPECT_TRUE(PostRequest(REQ_ENDHOLD, nullptr, "second", 5));
    EXPECT_FALSE(PostRequest(REQ_HOLD, nullptr, "x"));
    d.Ticks(40);
    EXPECT_EQ(d.executed.size(), 32u);
    EXPECT_EQ(RequestCount, 0);
}

TEST_F(RequestQueueTest, DelayBlocksTheHeadForItsValueInTicks)
{
    PostRequest(REQ_DELAY, nullptr, "wait", 3);
    PostRequest(REQ_REDISPLAY, nullptr, {}, 0);
    EXPECT_EQ(d.TicksUntil(REQ_REDISPLAY), 4);
    EXPECT_EQ(d.executed, (std::vector<int>{REQ_DELAY, REQ_DELAY, REQ_DELAY, REQ_REDISPLAY}));
}

TEST_F(RequestQueueTest, CancelledRequestsAreFreedAndSkippedInOneFetch)
{
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 2);
    PostRequest(REQ_SAVEPROJECT, nullptr, "p", 8);
    CancelRequests(REQ_VIEWCHANGED);
    EXPECT_EQ(FindRequest(REQ_VIEWCHANGED), -1);
    d.Tick();
    EXPECT_EQ(d.executed, std::vector<int>{REQ_SAVEPROJECT});
    EXPECT_EQ(RequestCount, 1);
}

TEST_F(RequestQueueTest, FetchAndRequeueOnEmptyOrUntakenSlots)
{
    TRequerecord req;
    req.Code = REQ_CALL;
    int32_t slot = -1;
    EXPECT_FALSE(FetchRequest(req, slot));
    EXPECT_EQ(req.Code, REQ_NONE);
    EXPECT_EQ(req.Value, -1);

    RequeueRequest(0, REQ_HOLD, nullptr, {}, {}, 0); // empty queue: nothing
    EXPECT_EQ(RequestCount, 0);
    PostRequest(REQ_VIEWCHANGED);
    RequeueRequest(0, REQ_HOLD, nullptr, {}, {}, 0); // slot not taken: nothing
    EXPECT_EQ(FindRequest(REQ_HOLD), -1);
    EXPECT_EQ(FindRequest(REQ_VIEWCHANGED), 0);
}

TEST_F(RequestQueueTest, RingWrapsAroundKeepingOrder)
{
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 20; ++i) {
            PostRequest(REQ_SHOWCAPTUREINDEX, nullptr, {}, round * 100 + i);
        }
        std::vector<int64_t> values;
        TRequerecord req;
        for (int i = 0; i < 20; ++i) {
            int32_t slot = -1;
            ASSERT_TRUE(FetchRequest(req, slot));
            values.push_back(req.Value);
        }
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(values[i], round * 100 + i);
        }
    }
    d.Tick();
    EXPECT_EQ(RequestCount, 0);
}

TEST_F(RequestQueueTest, CallRunsWithTextAndValueAndNotAfterItsObjectIsGone)
{
    auto t = std::make_unique<Target>();
    PostRequest(REQ_CALL, nullptr, "Getting Started", 0xFFFFF,
                TRequestProc::Bind(t.get(), &Target::RunWith));
    d.Tick();
    EXPECT_EQ(t->calls, 1);
    EXPECT_EQ(t->lastText, "Getting Started");
    EXPECT_EQ(t->lastValue, 0xFFFFF);

    PostRequest(REQ_CALL, t.get(), {}, 0, TRequestProc::Bind(t.get(), &Target::Run));
    t.reset();
    TRequerecord req;
    int32_t slot = -1;
    ASSERT_TRUE(FetchRequest(req, slot));
    EXPECT_EQ(req.Obj, nullptr);
    EXPECT_FALSE(req.Proc.Invoke({}, 0));
}

TEST_F(RequestQueueTest, GuardedCallsOfPlainObjectsAndBaseClassMethods)
{
    struct Plain
    {
        int calls = 0;
        void Run() { ++calls; }
    };
    struct Derived : Target
    {};
    Plain plain;
    auto guard = std::make_unique<QObject>();
    Derived derived;
    const auto proc = TRequestProc::BindGuarded(&plain, &Plain::Run, guard.get());
    EXPECT_EQ(proc, TRequestProc::BindGuarded(&plain, &Plain::Run, guard.get()));
    EXPECT_FALSE(proc == TRequestProc::Bind(&derived, &Target::Run));
    EXPECT_TRUE(TRequestProc::Bind(&derived, &Target::Run).Invoke({}, 0));
    EXPECT_EQ(derived.calls, 1);
    EXPECT_TRUE(proc.Invoke({}, 0));
    guard.reset();
    EXPECT_FALSE(proc.Invoke({}, 0));
    EXPECT_EQ(plain.calls, 1);
    EXPECT_FALSE(TRequestProc().IsAssigned());
    EXPECT_EQ(TRequestProc(), TRequestProc());
}

TEST_F(RequestQueueTest, DelayWithMessagesWaitsForWholeMilliseconds)
{
    int64_t now = 0;
    int reads = 0;
    SetClockSource([&] {
        ++reads;
        return now++;
    });
    DelayWithMessages(0);
    EXPECT_GE(now, 2); // start, then a read more than 0 ms later
    now = 0;
    DelayWithMessages(5);
    EXPECT_EQ(now, 7);
    reads = 0;
    DelayWithMessages(-1);
    EXPECT_EQ(reads, 2);
    SetClockSource({});
}
