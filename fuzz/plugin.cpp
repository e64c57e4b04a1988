// Plug-in replies: a decoded signal binds a plug-in (its pre-parser, option format, lookup
// tables, field formats and options), then the host exchanges a configuration and records
// with it. The plug-in (kel_replayplugin) answers each command, the end of the configuration
// and the end of the data with the next chunk of the input (chunks end at F5 F5 F5 F5).

#include "core/LAData.h"
#include "core/foldermacros.h"
#include "core/shellglobals.h"
#include "decoding/pluginman.h"
#include "decoding/sigtypeparse.h"
#include "fuzzkit.h"
#include "platform/clock.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

using namespace kel;

namespace {

struct TBench
{
    TBench()
    {
        if (!folder.isValid() ||
            !QFile::copy(QStringLiteral(KEL_FUZZ_REPLAY_PLUGIN), folder.filePath("replay.plg")))
            std::abort();
        ProgramPluginFolder = folder.path();
        UserPluginFolder.clear();
        // Every wait on the plug-in runs out after a few turns.
        SetClockSource([this] { return now += 100; });
        buff = data.CreateBuffer(DeviceIdKMCFirst);
        buff->SetCapacity(600);
        buff->Clear();
        for (int64_t i = 0; i < 600; ++i)
            buff->Append(i * 1000 - 300000, (i * 7 / 3) & 0xF);
        buff->FinishCapture(300, 600);
    }

    QTemporaryDir folder;
    TPlugins host;
    TLAData data{2000000};
    TLADataBuff *buff = nullptr;
    int64_t now = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    static TBench bench;
    {
        QFile reply(bench.folder.filePath("reply.bin"));
        if (!reply.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        reply.write(reinterpret_cast<const char *>(Data), qint64(Size));
    }
    const QString name = QStringLiteral("replay.plg");
    TParsedSignal signal(name, false);
    signal.LAData = &bench.data;
    if (signal.BindDecoder(false) && bench.host.Select(false, name)) {
        try {
            bench.host.SendConfiguration({PluginOptionWord(0, 0, 1), PluginRunParamWord(0, 0, 1)},
                                         1);
            for (int64_t t = 0; t < 4; ++t)
                (void)bench.host.SendRecord(TParsedRecord::Make(0x41 + t, 0, 4, t * 100));
            (void)bench.host.SendEndOfData();
            TParsedRecord record;
            for (int turn = 0; turn < 400 && bench.host.ExchangeActive(); ++turn)
                (void)bench.host.ReceiveRecord(record);
        } catch (const Exception &) {
            // A plug-in that breaks the protocol is ended with a clear error.
        }
    }
    // Ended at once: a plug-in released the polite way is given a quarter second to quit.
    if (bench.host.Select(false, name))
        bench.host.Kill();
    signal.ReleaseDecoder();
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::StartOffscreenApp();
    fuzz::QuietMessages();
    return 0;
}
