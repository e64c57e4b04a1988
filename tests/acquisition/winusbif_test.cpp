#include "acquisition/winusbif.h"

#include "platform/usb/simusbscripted.h"

#include <gtest/gtest.h>
#include <libusb.h>

using namespace kel;

namespace {

constexpr uint8_t CmdPipe = 0x01, ReplyPipe = 0x81, UploadPipe = 0x86;

std::shared_ptr<TScriptedUsbDevice> makeDevice(uint16_t Vendor, uint16_t Product)
{
    auto device = std::make_shared<TScriptedUsbDevice>(Vendor, Product);
    device->SetEndpoints(
        {{2, CmdPipe, 512, 0}, {2, ReplyPipe, 512, 0}, {2, 0x02, 512, 0}, {2, UploadPipe, 512, 0}});
    return device;
}

QByteArray bytes(std::initializer_list<uint8_t> List)
{
    return QByteArray(reinterpret_cast<const char *>(std::data(List)),
                      static_cast<qsizetype>(List.size()));
}

// A transport opened on one scripted analyser behind an isolated simulated backend.
class WinUsbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetUsbBackends({&backend});
        device = makeDevice(0x5A3C, 0x1001);
        backend.Plug(device);
        usb.Guid = KmcDeviceInterfaceGuid;
        usb.TimeOut = 2500;
        ASSERT_TRUE(usb.Open(0));
    }
    void TearDown() override
    {
        usb.Close();
        SetUsbBackends({});
    }

    // The message of the EUSBIF raised by Call, or "none".
    template <typename F> static QString raised(F Call)
    {
        try {
            Call();
        } catch (const EUSBIF &error) {
            return error.message();
        }
        return QStringLiteral("none");
    }

    TSimUsbBackend backend;
    std::shared_ptr<TScriptedUsbDevice> device;
    TWinUSB usb;
};

TEST(WinUsbOpen, CountsOnlyInterfacesOfTheClassAcrossBackends)
{
    TSimUsbBackend first, second;
    SetUsbBackends({&first, &second});
    first.Plug(makeDevice(0x1234, 0x5678)); // not of the class
    first.Plug(makeDevice(0x5A3C, 0x1001));
    first.Plug(makeDevice(0x5A3C, 0x1008));  // fifth generation: another driver
    second.Plug(makeDevice(0x04B4, 0x8613)); // controller without firmware
    second.Plug(makeDevice(0x5A3C, 0x1007));

    TWinUSB usb;
    usb.Guid = KmcDeviceInterfaceGuid;
    const uint16_t expected[] = {0x1001, 0x8613, 0x1007};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(usb.Open(i));
        uint8_t d[18] = {};
        uint32_t n = 0;
        usb.GetDeviceDescriptor(d, sizeof d, n);
        EXPECT_EQ(n, 18u);
        EXPECT_EQ(d[10] | d[11] << 8, expected[i]);
    }
    EXPECT_FALSE(usb.Open(3));
    EXPECT_FALSE(usb.IsHandleValid());
    EXPECT_FALSE(usb.Open(-1));

    TWinUSB other; // no class set: no interfaces
    EXPECT_FALSE(other.Open(0));
    SetUsbBackends({});
}

TEST(WinUsbOpen, WithoutAnyAnalyserOnTheDefaultBackendsFails)
{
    // libusb may be unusable here (no USB file system); that must look like no device.
    TWinUSB usb;
    usb.Guid = KmcDeviceInterfaceGuid;
    EXPECT_FALSE(usb.Open(0));
}

TEST_F(WinUsbTest, StringDescriptorKeepsTheLowByteOfEachCharacterWithin64Bytes)
{
    device->SetString(2, QStringLiteral("KMC-\u00E9\u0141"));
    QString text;
    usb.GetStringDescriptor(2, text);
    EXPECT_EQ(text, QStringLiteral("KMC-\u00E9A"));

    device->SetString(3, QString(40, QLatin1Char('x')));
    usb.GetStringDescriptor(3, text);
    EXPECT_EQ(text.size(), 31); // (64 - 2) / 2

    EXPECT_EQ(raised([&] { usb.GetStringDescriptor(9, text); }),
              QStringLiteral("GetDescriptor ERROR: Pipe error"));
}

TEST_F(WinUsbTest, QueryPipeReportsTheEndpoints)
{
    TWinUsbPipeInformation info;
    usb.QueryPipe(0, 3, info);
    EXPECT_EQ(info.PipeType, UsbdPipeTypeBulk);
    EXPECT_EQ(info.PipeId, UploadPipe);
    EXPECT_EQ(info.MaximumPacketSize, 512);
    EXPECT_EQ(raised([&] { usb.QueryPipe(0, 4, info); }),
              QStringLiteral("QueryPipe ERROR: Entity not found"));
}

TEST_F(WinUsbTest, ReadPipeResetsThePipeAndReadsOnceMore)
{
    struct Case
    {
        int failures;
        bool quiet;
        uint32_t result;
        int resets;
        const char *error;
    } cases[] = {
        {0, false, 3, 0, "none"},
        {1, false, 3, 1, "none"},
        {2, true, 0, 1, "none"},
        {2, false, 0, 1, "ReadPipe ERROR: Operation timed out"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failures * 10 + c.quiet);
        auto fresh = makeDevice(0x5A3C, 0x1001);
        backend.UnplugAll();
        backend.Plug(fresh);
        ASSERT_TRUE(usb.Open(0));
        fresh->FailNext(ReplyPipe, c.failures, LIBUSB_ERROR_TIMEOUT);
        fresh->QueueRead(ReplyPipe, bytes({1, 2, 3}));
        uint8_t buffer[16] = {};
        uint32_t result = 0;
        EXPECT_EQ(raised([&] { result = usb.ReadPipe(ReplyPipe, 16, c.quiet, buffer); }),
                  QString::fromLatin1(c.error));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(fresh->ClearHalts(ReplyPipe), c.resets);
    }
}

TEST_F(WinUsbTest, WritePipeRepeatsAFailedWriteOnce)
{
    const QByteArray command = bytes({3});
    device->FailNext(CmdPipe, 1, LIBUSB_ERROR_IO);
    usb.WritePipe(CmdPipe, 1, reinterpret_cast<const uint8_t *>(command.constData()));
    ASSERT_EQ(device->Writes().size(), 1u);
    EXPECT_EQ(device->Writes()[0].Data, command);
    EXPECT_EQ(device->ClearHalts(CmdPipe), 0);

    device->FailNext(CmdPipe, 3, LIBUSB_ERROR_IO);
    EXPECT_EQ(raised([&] {
                  usb.WritePipe(CmdPipe, 1, reinterpret_cast<const uint8_t *>(command.constData()));
              }),
              QStringLiteral("WritePipe ERROR: Input/Output Error"));
    // Exactly two attempts: one injected failure is left for the next write.
    EXPECT_EQ(raised([&] {
                  usb.WritePipe(CmdPipe, 1, reinterpret_cast<const uint8_t *>(command.constData()));
              }),
              QStringLiteral("none"));
    EXPECT_EQ(device->Writes().size(), 2u);
}

TEST_F(WinUsbTest, PipeTimeoutPolicyOverridesTheTransportTimeOut)
{
    uint8_t buffer[4];
    usb.ReadPipe(UploadPipe, 4, true, buffer);
    EXPECT_EQ(device->LastReadTimeout(UploadPipe), 2500);
    usb.SetPipePolicy(UploadPipe, PIPE_TRANSFER_TIMEOUT, 50, 4);
    usb.ReadPipe(UploadPipe, 4, true, buffer);
    EXPECT_EQ(device->LastReadTimeout(UploadPipe), 50);
    EXPECT_EQ(raised([&] { usb.SetPipePolicy(UploadPipe, PIPE_TRANSFER_TIMEOUT, 50, 1); }),
              QStringLiteral("SetPipePolicy ERROR: Invalid parameter"));
    EXPECT_EQ(raised([&] { usb.SetPipePolicy(UploadPipe, 99, 1, 1); }),
              QStringLiteral("SetPipePolicy ERROR: Invalid parameter"));
    // Policies belong to the open interface.
    ASSERT_TRUE(usb.Open(0));
    usb.ReadPipe(UploadPipe, 4, true, buffer);
    EXPECT_EQ(device->LastReadTimeout(UploadPipe), 2500);
}

TEST_F(WinUsbTest, AutomaticStallClearingClearsEachStalledTransfer)
{
    uint8_t buffer[4];
    device->FailNext(UploadPipe, 2, LIBUSB_ERROR_PIPE);
    EXPECT_EQ(usb.ReadPipe(UploadPipe, 4, true, buffer), 0u);
    EXPECT_EQ(device->ClearHalts(UploadPipe), 1); // the reset before the second read

    usb.SetPipePolicy(UploadPipe, AUTO_CLEAR_STALL, 1, 1);
    device->FailNext(UploadPipe, 2, LIBUSB_ERROR_PIPE);
    EXPECT_EQ(usb.ReadPipe(UploadPipe, 4, true, buffer), 0u);
    EXPECT_EQ(device->ClearHalts(UploadPipe), 1 + 3);
}

TEST_F(WinUsbTest, WriteCodeIsAVendorWriteToTheControllerRam)
{
    const uint8_t run = 1;
    usb.WriteCode(0xE600, 1, &run);
    ASSERT_EQ(device->Requests().size(), 1u);
    const auto &request = device->Requests()[0];
    EXPECT_EQ(request.RequestType, 0x40);
    EXPECT_EQ(request.Request, 0xA0);
    EXPECT_EQ(request.Value, 0xE600);
    EXPECT_EQ(request.Index, 0);
    EXPECT_EQ(request.Data, bytes({1}));

    device->FailNext(0, 1, LIBUSB_ERROR_PIPE);
    EXPECT_EQ(raised([&] { usb.WriteCode(0xE600, 1, &run); }),
              QStringLiteral("WriteCode ERROR: Pipe error"));
}

TEST_F(WinUsbTest, EveryOperationOfAVanishedDeviceNamesItsStep)
{
    backend.Unplug(device);
    EXPECT_TRUE(usb.IsHandleValid());
    const QString gone = QStringLiteral("No such device (it may have been disconnected)");
    uint8_t buffer[18];
    uint32_t n = 0;
    TWinUsbPipeInformation info;
    EXPECT_EQ(raised([&] { usb.GetDeviceDescriptor(buffer, 18, n); }),
              "GetDescriptor ERROR: " + gone);
    EXPECT_EQ(raised([&] { usb.QueryPipe(0, 0, info); }), "QueryPipe ERROR: " + gone);
    EXPECT_EQ(raised([&] { usb.WritePipe(CmdPipe, 1, buffer); }), "WritePipe ERROR: " + gone);
    EXPECT_EQ(raised([&] { usb.WriteCode(0xE600, 1, buffer); }), "WriteCode ERROR: " + gone);
    // A failed read resets the pipe first, and that step fails.
    EXPECT_EQ(raised([&] { usb.ReadPipe(ReplyPipe, 1, true, buffer); }),
              "ResetPipe ERROR: " + gone);

    usb.Close();
    EXPECT_FALSE(usb.IsHandleValid());
    EXPECT_EQ(raised([&] { usb.SetPipePolicy(ReplyPipe, AUTO_CLEAR_STALL, 1, 1); }),
              "SetPipePolicy ERROR: " + gone);
    EXPECT_EQ(raised([&] { usb.FlushPipe(UploadPipe); }), "FlushPipe ERROR: " + gone);
    EXPECT_EQ(raised([&] { usb.ResetPipe(UploadPipe); }), "ResetPipe ERROR: " + gone);
}

TEST_F(WinUsbTest, PipesAreUsedOnlyInTheirDirection)
{
    uint8_t buffer[4] = {};
    EXPECT_EQ(raised([&] { usb.ReadPipe(CmdPipe, 4, false, buffer); }),
              QStringLiteral("ReadPipe ERROR: Invalid parameter"));
    EXPECT_EQ(raised([&] { usb.WritePipe(ReplyPipe, 4, buffer); }),
              QStringLiteral("WritePipe ERROR: Invalid parameter"));
    EXPECT_TRUE(device->Writes().empty());
}

} // namespace
