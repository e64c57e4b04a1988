// The history's track file and the index of stored captures: files with names from the input
// in the history folder, then the track file text, loaded as a project load does; the index
// must map positions and ids both ways, and a saved track file must load the same.

#include "fuzzkit.h"
#include "history.h"

using namespace kel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    static fuzz::THistory history;
    static TLAData data(2000000);
    static TCapman setup;
    static bool ready = false;
    if (!ready) {
        history.Load(setup);
        data.CreateBuffer(DeviceIdKMCFirst);
        ready = true;
    }
    fuzz::THistory::Empty(setup);
    fuzz::TFuzzInput in(Data, Size);
    const uint32_t files = in.Below(12);
    for (uint32_t i = 0; i < files; ++i) {
        const QString ext = in.Text();
        if (!ext.isEmpty() && !ext.contains(u'/') && !ext.contains(QChar(0)))
            (void)fuzz::THistory::Write(setup.Folder + setup.FilePrefix + ext, QByteArray());
    }
    if (!fuzz::THistory::Write(setup.TrackFilePath(), in.Rest()))
        std::abort();

    TCapman man;
    history.Load(man);
    man.CaptureData = &data;
    man.RebuildDatabase(in.Bool() ? 1 : 0);
    const TCapDB &db = man.DB;
    if (db.StoredCount < 0 || man.LastId < 0)
        std::abort();
    for (int64_t p = 1; p <= db.StoredCount && p <= 64; ++p) {
        const int64_t id = db.IndexToId(p);
        if (id < 0 || db.IdToIndex(0, false, id) != p)
            std::abort();
    }
    for (uint8_t mode = 0; mode < 3; ++mode)
        (void)db.IdToIndex(mode, true, man.LastId / 2);
    (void)man.GetBookmarkPositions();
    (void)man.StepCapture(&data, false, 1);
    man.ToggleBookmark();

    man.SaveTrackFile();
    TCapman again;
    history.Load(again);
    if (again.LastId != man.LastId || again.BookMarks.size() != man.BookMarks.size())
        std::abort();
    ResetCaptureValues();
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::QuietMessages();
    return 0;
}
