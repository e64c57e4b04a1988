#pragma once

#include "common/test_main.h"
#include "core/LAData.h"
#include "core/capturescale.h"
#include "core/channelmodes.h"
#include "core/numberformat.h"
#include "core/shellglobals.h"
#include "core/utils_bits.h"
#include "signals/exportrows.h"
#include "signals/signaltypes.h"
#include "signals/sigtypebool.h"
#include "signals/sigtypebus.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace kel::test {

// A small finished capture in its own store, and signals over it that are ready to export.
class ExportCapture
{
public:
    ExportCapture() : m_data(2000000) { m_data.CreateBuffer(DeviceIdKMCFirst); }

    void Load(const std::vector<std::pair<int64_t, int64_t>> &Entries)
    {
        TLADataBuff &b = *m_data.Buffer();
        b.SetCapacity(int64_t(Entries.size()));
        b.Clear();
        int32_t trigger = 0;
        for (size_t i = 0; i < Entries.size(); ++i) {
            b.Append(Entries[i].first, Entries[i].second);
            if (Entries[i].first == 0)
                trigger = int32_t(i);
        }
        b.FinishCapture(trigger, int32_t(Entries.size()));
    }

    // A Boolean (one channel) or bus signal over Mask, enabled and with valid data, so its
    // status is ready when the store holds a capture.
    std::unique_ptr<TSignal> Signal(const QString &Name, int64_t Mask)
    {
        std::unique_ptr<TSignal> s;
        if (CountBits(Mask) == 1)
            s = std::make_unique<TBoolSig>();
        else
            s = std::make_unique<TBusSig>();
        s->Name = Name;
        s->SetBitMask(Mask);
        s->LAData = &m_data;
        s->SetEnabled(true);
        s->SetDataValid(true);
        return s;
    }

    TLAData &Data() { return m_data; }

private:
    TLAData m_data;
};

// Collects the rows a signal hands to its callbacks, each with a line end.
struct RowRecorder
{
    QString Text;
    QStringList Rows;
    std::vector<int64_t> Times;

    void Attach(TSignal &S)
    {
        S.OnExportRow = [this, &S](int64_t &Time, bool &) { take(S, Time); };
        S.OnShowExample = [this, &S](int64_t &Time, bool &) { take(S, Time); };
    }

private:
    void take(const TSignal &S, int64_t Time)
    {
        Rows.append(S.ExportRow);
        Times.push_back(Time);
        Text += S.ExportRow + QLatin1Char('\n');
    }
};

// Takes the blocks of an export (TExportSink), checking that each holds whole rows; sets
// Abort from the AbortAfter-th block on.
struct BlockSink : TExportSink
{
    QByteArray Bytes;
    int64_t Rows = 0;
    int Blocks = 0;
    bool WholeRows = true;
    int AbortAfter = 0;

    size_t TakeExportRows(std::string_view Block, int64_t N, bool &Abort) override
    {
        const QByteArray block(Block.data(), qsizetype(Block.size()));
        WholeRows = WholeRows && block.endsWith("\r\n") && block.count("\r\n") == N;
        Bytes += block;
        Rows += N;
        if (++Blocks == AbortAfter)
            Abort = true;
        return Block.size();
    }
};

// The text of a golden file in tests/data.
inline QString Golden(const QString &Name)
{
    QFile f(kel::test::dataPath(Name));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing golden file %1>").arg(Name);
    return QString::fromUtf8(f.readAll());
}

// Start-up state of what exports read: channel modes, time scale, number format, shell.
class ExportTest : public ::testing::Test
{
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

private:
    static void reset()
    {
        ResetChannelModes();
        ResetCaptureScale();
        ResetShellGlobals();
        SetNumberFormat(TNumberFormat{});
        ExportThreading = TExportThreading{};
    }
};

} // namespace kel::test
