#include "acquisition/U_Usb.h"

#include "platform/usb/simusb.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

using namespace kel;

namespace {

TEST(DeviceNameToVidPid, ReadsTheVendorAndProductDigits)
{
    struct Case
    {
        const char *name;
        uint32_t vidpid;
    } cases[] = {
        {"\\\\?\\USB#VID_5A3C&PID_1001#SIM-1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", 0x5A3C1001},
        {"usb\\vid_5a3c&pid_1009\\0123", 0x5A3C1009},
        {"USB\\ROOT_HUB20\\4&1234", 0},
        {"USB\\VID_ZZ3C&PID_1001", 0x00001001}, // a bad part counts as 0
        {"USB\\VID_5A3C&PID_10G1", 0x5A3C0000},
        {"USB\\VID_5A3C&PID_10", 0x5A3C0010}, // cut short
        {"VID_5A3C", 0x5A3C0000},
        {"", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeviceNameToVidPid(QString::fromLatin1(c.name)), c.vidpid);
    }
}

// A component over two isolated simulated backends, recording its events.
class ComponentUsbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetUsbBackends({&first, &second});
        component = std::make_unique<TComponentUSB>();
        component->OnUSBArrival = [this](TComponentUSB *sender, uint32_t vidpid) {
            record(sender, "+", vidpid);
        };
        component->OnUSBRemove = [this](TComponentUSB *sender, uint32_t vidpid) {
            record(sender, "-", vidpid);
        };
    }
    void TearDown() override
    {
        component.reset();
        SetUsbBackends({});
    }

    void record(TComponentUSB *sender, const char *what, uint32_t vidpid)
    {
        EXPECT_EQ(sender, component.get());
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        events.append(QString::fromLatin1(what) + QString::number(vidpid, 16));
    }

    static std::shared_ptr<TSimUsbDevice> device(uint32_t id)
    {
        return std::make_shared<TSimUsbDevice>(id >> 16, id & 0xFFFF);
    }

    TSimUsbBackend first, second;
    std::unique_ptr<TComponentUSB> component;
    QStringList events;
};

TEST_F(ComponentUsbTest, CountsAttachedDevicesByIdOverEveryBackend)
{
    first.Plug(device(0x5A3C1001));
    first.Plug(device(0x5A3C1009));
    first.Plug(device(0x12345678));
    second.Plug(device(0x5A3C1001));
    auto leaving = device(0x5A3C1003);
    second.Plug(leaving);
    second.Unplug(leaving);

    EXPECT_EQ(component->CountDevices(0x5A3C1001), 2);
    EXPECT_EQ(component->CountDevices(0x5A3C1009), 1);
    EXPECT_EQ(component->CountDevices(0x5A3C1003), 0);
    EXPECT_EQ(component->CountDevices(0x5A3C1008), 0);
}

TEST_F(ComponentUsbTest, ArrivalAndRemovalReachTheOwnersThreadInOrder)
{
    auto a = device(0x5A3C1001);
    auto b = device(0x5A3C1008);
    first.Plug(a);
    std::thread([&] {
        second.Plug(b);
        first.Unplug(a);
    }).join();
    EXPECT_TRUE(events.isEmpty()); // delivered by the event loop, not inside Plug
    QCoreApplication::processEvents();
    EXPECT_EQ(events, QStringList({"+5a3c1001", "+5a3c1008", "-5a3c1001"}));
}

TEST_F(ComponentUsbTest, NoEventReachesADestroyedComponentOrEscapesAHandler)
{
    first.Plug(device(0x5A3C1002));
    component.reset(); // with the arrival still queued
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.isEmpty());
    first.Plug(device(0x5A3C1003)); // nobody is listening any more
    QCoreApplication::processEvents();

    TComponentUSB throwing;
    int calls = 0;
    throwing.OnUSBArrival = [&](TComponentUSB *, uint32_t) {
        ++calls;
        throw std::runtime_error("handler failed");
    };
    first.Plug(device(0x5A3C1004));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(events.isEmpty());
}

} // namespace
