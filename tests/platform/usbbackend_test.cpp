#include "platform/usb/libusbbackend.h"
#include "platform/usb/simusb.h"

#include <gtest/gtest.h>
#include <libusb.h>

using namespace kel;

TEST(UsbBackend, InterfaceNamesFollowTheDeviceNotificationForm)
{
    EXPECT_EQ(UsbDeviceInterfaceName(0x5a3c, 0x1001, QStringLiteral("1-2.3")),
              QStringLiteral("\\\\?\\USB#VID_5A3C&PID_1001#1-2.3#"
                             "{A5DCBF10-6530-11D2-901F-00C04FB951ED}"));
}

TEST(UsbBackend, LibUsbCopesWithTheMachineItRunsOn)
{
    // Wherever it runs (with or without a USB file system), the real backend lists,
    // refuses unknown names and registers listeners without failing.
    TUsbBackend &usb = LibUsbBackend();
    for (const QString &name : usb.DeviceNames())
        EXPECT_TRUE(name.startsWith(QLatin1String("\\\\?\\USB#VID_"))) << name.toStdString();
    int status = 0;
    EXPECT_EQ(usb.Open(QStringLiteral("\\\\?\\USB#VID_0000&PID_0000#none#{}"), status), nullptr);
    EXPECT_NE(status, 0);
    const int id = usb.AddHotplugListener([](bool, const QString &) {});
    if (id >= 0)
        usb.RemoveHotplugListener(id);
}

TEST(UsbBackend, SimulatedDeviceAnswersStandardRequestsUntilUnplugged)
{
    TSimUsbBackend sim;
    auto device = std::make_shared<TSimUsbDevice>(0x5A3C, 0x1007);
    device->SetString(2, QStringLiteral("KM"));
    const QString name = sim.Plug(device);
    int status = -1;
    auto link = sim.Open(name, status);
    ASSERT_NE(link, nullptr);
    uint8_t data[32] = {};
    int n = 0;
    EXPECT_EQ(link->Control(0x80, 6, 0x0302, 1033, data, sizeof data, 0, n), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(data), n), QByteArray("\x06\x03K\0M\0", 6));
    EXPECT_EQ(link->Control(0x80, 6, 0x0100, 0, data, sizeof data, 0, n), 0);
    EXPECT_EQ(n, 18);
    EXPECT_EQ(data[15], 2); // product string index
    EXPECT_EQ(link->Control(0xC0, 1, 0, 0, data, 1, 0, n), LIBUSB_ERROR_PIPE);

    sim.Unplug(device);
    EXPECT_TRUE(sim.DeviceNames().isEmpty());
    EXPECT_EQ(link->Transfer(0x81, data, 1, 0, n), LIBUSB_ERROR_NO_DEVICE);
    EXPECT_EQ(sim.Open(name, status), nullptr);
}
