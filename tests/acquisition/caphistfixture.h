#pragma once

// A capture history in a temporary folder, with a capture store, a fake status service
// (message boxes recorded and answered) and an injected free disk space.

#include "acquisition/Captureman.h"
#include "acquisition/devicestatus.h"
#include "core/LAData.h"
#include "core/cfgclass.h"
#include "core/diskspace.h"
#include "core/folderstatus.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace kel::test {

// Both the history's own status hook and that of the history files.
class TFakeHistoryStatus : public TFolderStatusHook, public TDeviceStatusHook
{
public:
    int32_t Open(uint8_t, int32_t, int32_t, int32_t, const QString &Message,
                 const QString &) override
    {
        Opened << Message;
        return ++LastId;
    }
    bool SetText(int32_t, uint8_t, const QString &Text, bool) override
    {
        Texts << Text;
        return Cancel;
    }
    bool SetValue(int32_t, uint8_t, int32_t, bool) override { return Cancel; }
    int32_t Close(int32_t, int32_t) override { return 1; }
    int MessageDlg(const QString &Msg, int, uint32_t) override
    {
        Messages << Msg;
        return Answer;
    }

    QStringList Opened;
    QStringList Texts;
    QStringList Messages;
    int Answer = 6; // Yes
    bool Cancel = false;
    int32_t LastId = 0;
};

struct CapHistoryFixture : ::testing::Test
{
    static constexpr const char *HistoryTag = "$5A3C1001-$00";

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ResetShellGlobals();
        ResetRequestQueue();
        SetFolderStatusHook(&status);
        SetDeviceStatusHook(&status);
        SetDiskSpaceSource([this](const QString &, TDiskGeometry &G, QString &) {
            G.SectorsPerCluster = 1;
            G.BytesPerSector = 1;
            G.FreeClusters = FreeBytes;
            G.TotalClusters = FreeBytes;
            return true;
        });
        buff = data.CreateBuffer(DeviceIdKMCFirst);
        ProjectPath = dir.path() + QStringLiteral("/proj.kmdat");
        man.LoadFromCfg(Tcfg(), ProjectPath, true, HistoryTag);
    }
    void TearDown() override
    {
        SetFolderStatusHook(nullptr);
        SetDeviceStatusHook(nullptr);
        SetDiskSpaceSource({});
        ResetRequestQueue();
    }

    // A capture of N entries at increasing times with random states, trigger in the middle.
    void Capture(int32_t N, uint64_t Seed, int64_t MaxStep = 1000)
    {
        std::mt19937_64 rng(Seed);
        buff->SetCapacity(N);
        buff->Clear();
        int64_t t = -int64_t(rng() % 1000);
        for (int32_t i = 0; i < N; ++i) {
            buff->Append(t, int64_t(rng()));
            t += 1 + int64_t(rng() % uint64_t(MaxStep));
        }
        buff->FinishCapture(N / 2, N);
    }
    bool Save(bool Keep = true)
    {
        int32_t flags = 0;
        return man.SaveCapture(&data, flags, -1, false, Keep, Mask);
    }
    QString FileOf(int64_t Id) const
    {
        return man.Folder + man.FilePrefix + (Id < 0 ? QString("discard") : QString::number(Id));
    }

    QTemporaryDir dir;
    TFakeHistoryStatus status;
    int64_t FreeBytes = int64_t(1) << 40;
    TLAData data{4000000};
    TLADataBuff *buff = nullptr;
    TCapman man;
    QString ProjectPath;
    int64_t Mask = 0xFF;
};

} // namespace kel::test
