#include "acquisition/Captureman.h"

#include "acquisition/caphiststatus.h"
#include "acquisition/hwif_controller.h"
#include "core/LAData.h"
#include "core/cfgclass.h"
#include "core/diskspace.h"
#include "core/foldermacros.h"
#include "core/foldertools.h"
#include "core/inifile.h"
#include "core/quantitytexts.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "core/utils_messages.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>

namespace kel {

namespace {

const QString SectionTrack = QStringLiteral("Track");
const QString SectionBookMarks = QStringLiteral("BookMarks");
constexpr int64_t SizeLimitDefault = std::numeric_limits<int64_t>::max() - 10485760;
constexpr int64_t FreeLimitDefault = 10485760;
// The largest count limit; also what "no count limit" means.
constexpr int64_t CountLimitNone = 0x7FFFFFFD;

// A stored integer of the track file; Ok turns false for text that is no number.
int64_t trackInteger(const IniFile &Ini, const QString &Section, const QString &Key, bool &Ok)
{
    const QString text = Ini.ReadString(Section, Key, QStringLiteral("0")).trimmed();
    bool ok = false;
    const int64_t v = text.toLongLong(&ok);
    if (!ok)
        Ok = false;
    return ok ? v : 0;
}

} // namespace

TCapman::TCapman()
{
    RecomputeLimits();
}

void TCapman::RecomputeLimits()
{
    SizeLimit = ComputeLimit(lmtsize, lmtsizeval, SizeLimitDefault, lmtsizeu);
    FreeLimit = ComputeLimit(lmtfree, lmtfreeval, FreeLimitDefault, lmtfreeu);
    // A damaged project must not make every capture go: the count limit is at least 1.
    CountLimit = lmtnum ? std::clamp<int64_t>(lmtnumval, 1, CountLimitNone) : CountLimitNone;
}

int64_t TCapman::ComputeLimit(bool On, int32_t Value, int64_t Default, int32_t Unit)
{
    if (!On)
        return Default;
    // Units 0 MB, 1 GB, 2 TB; stored values outside them are read as the nearest.
    const int64_t unitBytes = int64_t(1) << ((std::clamp(Unit, 0, 2) + 2) * 10);
    const int64_t value = std::max<int64_t>(Value, 0);
    if (value > std::numeric_limits<int64_t>::max() / unitBytes)
        return std::numeric_limits<int64_t>::max();
    return value * unitBytes;
}

void TCapman::SetCaptureFileId(int64_t Id)
{
    if (FPathBase.isEmpty()) {
        CaptureFilePath.clear();
        return;
    }
    CaptureFilePath = FPathBase + (Id < 0 ? QStringLiteral("discard") : QString::number(Id));
}

QString TCapman::TrackFilePath() const
{
    return FPathBase.isEmpty() ? QString() : FPathBase + QStringLiteral("kmch");
}

void TCapman::SetLocation(const QString &ProjectPath, const QString &HistoryTag, bool SetTag)
{
    const QFileInfo project(NormalizeSeparators(ProjectPath));
    const QString name = project.fileName();
    FPathBase.clear();
    CaptureFilePath.clear();
    if (name.isEmpty() || name == QLatin1String(" ")) {
        Folder.clear();
        FilePrefix.clear();
        Tag.clear();
        ProjectName.clear();
        LastId = CurrentId = StoredCount = Position = DisplayedId = 0;
        BookMarks.clear();
        return;
    }
    ProjectName = name;
    if (SetTag) {
        // The tag names files inside the folder; no separator may steer them elsewhere.
        Tag = '{' + SanitizeFileName(HistoryTag) + '}';
    }
    FilePrefix = Tag + '.';
    Folder = project.path() + '/' + project.completeBaseName() + '/';
    const QString base = Folder + FilePrefix;
    if (base.size() > CapMaxPathLength) {
        caphist::ShowBox(QStringLiteral("Error: Capture History File Path too Long:\r\r") + Folder,
                         mtWarning);
        return;
    }
    if (!ForceFolder(Folder))
        return;
    FPathBase = base;
}

void TCapman::SaveTrackFile()
{
    if (Folder.isEmpty() || FilePrefix.isEmpty() || FPathBase.isEmpty())
        return;
    IniFile ini;
    const QString path = TrackFilePath();
    ini.Load(path);
    ini.WriteInteger(SectionTrack, QStringLiteral("total"), LastId);
    ini.WriteInteger(SectionTrack, QStringLiteral("bms"), int64_t(BookMarks.size()));
    ini.EraseSection(SectionBookMarks);
    for (size_t i = 0; i < BookMarks.size(); ++i) {
        ini.WriteInteger(SectionBookMarks, QStringLiteral("ID%1").arg(i), BookMarks[i].Id);
        ini.WriteInteger(SectionBookMarks, QStringLiteral("CD%1").arg(i), BookMarks[i].Date);
    }
    QString error;
    if (!ini.Save(path, &error))
        caphist::ShowBox(QStringLiteral("Error Saving File: \r") + path + QStringLiteral("\r\r") +
                             error,
                         mtError);
}

void TCapman::LoadTrackFile()
{
    BookMarks.clear();
    const QString path = TrackFilePath();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    IniFile ini;
    QString error;
    if (!ini.Load(path, &error)) {
        caphist::ShowBox(QStringLiteral("Error Opening File: \r") + path, mtError);
        return;
    }
    bool ok = true;
    const int64_t total = trackInteger(ini, SectionTrack, QStringLiteral("total"), ok);
    // Capture ids are 32-bit file names; a larger total would overflow the next id.
    if (ok)
        LastId = std::clamp<int64_t>(total, 0, std::numeric_limits<int32_t>::max());
    const int64_t count = std::clamp<int64_t>(
        trackInteger(ini, SectionTrack, QStringLiteral("bms"), ok), 0, CapBookmarkLimit);
    for (int64_t i = 0; i < count; ++i) {
        // A count above the stored entries adds no bookmarks of its own.
        const QString idKey = QStringLiteral("ID%1").arg(i);
        const QString dateKey = QStringLiteral("CD%1").arg(i);
        if (!ini.ValueExists(SectionBookMarks, idKey) ||
            !ini.ValueExists(SectionBookMarks, dateKey))
            continue;
        bool entryOk = true;
        TBMrecord bm;
        bm.Id = trackInteger(ini, SectionBookMarks, idKey, entryOk);
        bm.Date = trackInteger(ini, SectionBookMarks, dateKey, entryOk);
        if (!entryOk) {
            ok = false;
            continue;
        }
        if (bm.Date != -1)
            BookMarks.push_back(bm);
    }
    RemoveBookmarkId(-1);
    if (!ok)
        caphist::ShowBox(QStringLiteral("Error reading from: \r") + path +
                             QStringLiteral("\r\rValues that are not numbers were ignored."),
                         mtWarning);
}

void TCapman::SaveToCfg(Tcfg &Cfg, bool Full)
{
    Cfg.SetInt64(QStringLiteral("CapJmp"), CapJmp);
    Cfg.SetInt64(QStringLiteral("CapJmpMkr"), CapJmpMkr);
    Cfg.SetBool(QStringLiteral("lmtnum"), lmtnum);
    Cfg.SetBool(QStringLiteral("lmtsize"), lmtsize);
    Cfg.SetBool(QStringLiteral("lmtfree"), lmtfree);
    Cfg.SetBool(QStringLiteral("lmthalt"), lmthalt);
    Cfg.SetInt64(QStringLiteral("lmtnumval"), lmtnumval);
    Cfg.SetInt64(QStringLiteral("lmtsizeval"), lmtsizeval);
    Cfg.SetInt64(QStringLiteral("lmtfreeval"), lmtfreeval);
    Cfg.SetInt64(QStringLiteral("lmtsizeu"), lmtsizeu);
    Cfg.SetInt64(QStringLiteral("lmtfreeu"), lmtfreeu);
    Cfg.SetBool(QStringLiteral("globalsave"), GlobalSave);
    Cfg.SetBool(QStringLiteral("useARdelay"), AutoRunDelayOn);
    Cfg.SetInt64(QStringLiteral("ARdelay"), AutoRunDelay);
    if (Full) {
        Cfg.SetInt64(QStringLiteral("CAPID"), CurrentId);
        Cfg.SetBool(QStringLiteral("currentveto"), Veto);
        Cfg.SetInt64(QStringLiteral("currentbuffsearch"), currentbuffsearch);
        Cfg.SetInt64(QStringLiteral("haltsrchndx"), haltsrchndx);
        Cfg.SetInt64(QStringLiteral("haltsrchval"), haltsrchval);
        Cfg.SetBool(QStringLiteral("ispreview"), PreviewDisplayed);
        SaveTrackFile();
    } else {
        CurrentId = 0;
        Veto = false;
        currentbuffsearch = -1;
        haltsrchndx = 0;
        haltsrchval = 0;
        PreviewDisplayed = false;
    }
}

void TCapman::LoadFromCfg(const Tcfg &Cfg, const QString &ProjectPath, bool UseDefaults,
                          const QString &HistoryTag)
{
    const Tcfg none;
    const Tcfg &src = UseDefaults ? none : Cfg;
    auto i32 = [&src](const char *Key, int64_t Default) {
        return int32_t(std::clamp<int64_t>(src.ReadInt64(QLatin1String(Key), Default),
                                           std::numeric_limits<int32_t>::min(),
                                           std::numeric_limits<int32_t>::max()));
    };
    auto flag = [&src](const char *Key, bool Default) {
        return src.ReadFlag(QLatin1String(Key), Default);
    };
    CapJmp = i32("CapJmp", 1);
    CapJmpMkr = i32("CapJmpMkr", 1);
    lmtnum = flag("lmtnum", true);
    lmtsize = flag("lmtsize", true);
    lmtfree = flag("lmtfree", true);
    lmthalt = flag("lmthalt", false);
    lmtnumval = i32("lmtnumval", 10);
    lmtsizeval = i32("lmtsizeval", 50);
    lmtfreeval = i32("lmtfreeval", 100);
    lmtsizeu = i32("lmtsizeu", 0);
    lmtfreeu = i32("lmtfreeu", 0);
    GlobalSave = flag("globalsave", GlobalSave);
    if (!UseDefaults) {
        AutoRunDelayOn = flag("useARdelay", false);
        AutoRunDelay = i32("ARdelay", 4);
    }
    CurrentId = src.ReadInt64(QStringLiteral("CAPID"), 0);
    Veto = flag("currentveto", false);
    currentbuffsearch = i32("currentbuffsearch", -1);
    haltsrchndx = i32("haltsrchndx", 0);
    haltsrchval = i32("haltsrchval", 0);
    PreviewDisplayed = flag("ispreview", false);
    CaptureTimeLimit = DefaultCaptureTimeLimit;

    DiscardExists = false;
    SetLocation(ProjectPath, HistoryTag, true);
    LoadTrackFile();
    RecomputeLimits();
}

int64_t TCapman::FreeDiskSpace() const
{
    int64_t bytesPerSector = 0;
    return QueryDiskSpace(Folder, bytesPerSector) ? DiskFreeBytes : -1;
}

bool TCapman::FileExistsForId(int64_t Id)
{
    SetCaptureFileId(Id);
    return !CaptureFilePath.isEmpty() && QFileInfo(CaptureFilePath).isFile();
}

int64_t TCapman::DeleteOldest()
{
    const int64_t id = DB.FirstId;
    int64_t freed = 0;
    SetCaptureFileId(id);
    QFile file(CaptureFilePath);
    if (!CaptureFilePath.isEmpty() && file.open(QIODevice::ReadOnly)) {
        freed = file.size();
        file.close();
        if (!file.remove())
            freed = 0;
    }
    RemoveBookmarkId(id);
    DB.DropOldest();
    return freed;
}

void TCapman::DeleteOldestBySize(int64_t Bytes)
{
    if (Bytes <= 0)
        return;
    int64_t freed = 0;
    int32_t n = 0;
    while (freed < Bytes && DB.StoredCount > 1) {
        freed += DeleteOldest();
        if (++n % 50 == 0)
            ProcessPendingMessages();
    }
    HistorySize = std::max<int64_t>(HistorySize - freed, 0);
    StoredCount = DB.StoredCount;
}

void TCapman::DeleteOldestByCount(int64_t Count)
{
    int32_t n = 0;
    while (DB.StoredCount > Count && DB.StoredCount > 0) {
        HistorySize = std::max<int64_t>(HistorySize - DeleteOldest(), 0);
        StoredCount = DB.StoredCount;
        if (++n % 50 == 0)
            ProcessPendingMessages();
    }
}

void TCapman::EnforceLimits(int32_t &Flags)
{
    Flags = 0;
    if (HistorySize >= SizeLimit) {
        DeleteOldestBySize(HistorySize - SizeLimit);
        if (lmthalt)
            Flags = CAPLMT_SIZE;
    }
    const int64_t free = FreeDiskSpace();
    if (free >= 0 && free <= FreeLimit) {
        DeleteOldestBySize(FreeLimit - free);
        if (lmthalt)
            Flags = CAPLMT_FREE;
    }
    if (StoredCount >= CountLimit) {
        DeleteOldestByCount(CountLimit);
        if (lmthalt)
            Flags = CAPLMT_COUNT;
    }
}

int32_t TCapman::FillLimitFlags(bool Keep)
{
    int32_t flags = 0;
    const int64_t free = FreeDiskSpace();
    if (Keep && lmthalt) {
        if (lmtnum && StoredCount >= CountLimit)
            flags |= CAPLMT_COUNT;
        if (lmtsize && HistorySize >= SizeLimit)
            flags |= CAPLMT_SIZE;
        if (lmtfree && free >= 0 && FreeLimit >= free)
            flags |= CAPLMT_FREE;
    }
    if (free >= 0 && free < CapDiskLowBytes)
        flags |= CAPLMT_DISKLOW;
    return flags;
}

int64_t TCapman::CheckLimits(int32_t &Flags)
{
    Flags = FillLimitFlags(true);
    return DiskFreeBytes;
}

void TCapman::ApplyLimits(bool Num, bool Size, int32_t FreeUnit, int32_t SizeUnit,
                          int32_t FreeValue, int32_t SizeValue, int32_t NumValue, bool Halt,
                          bool Free)
{
    lmtnum = Num;
    lmtsize = Size;
    lmtfreeu = FreeUnit;
    lmtsizeu = SizeUnit;
    lmtfreeval = FreeValue;
    lmtsizeval = SizeValue;
    lmtnumval = NumValue;
    lmthalt = Halt;
    lmtfree = Free;
    RecomputeLimits();
    if (CountLimit < StoredCount)
        DeleteOldestByCount(CountLimit);
    if (SizeLimit < HistorySize)
        DeleteOldestBySize(HistorySize - SizeLimit);
    const int64_t free = FreeDiskSpace();
    if (free >= 0 && free < FreeLimit)
        DeleteOldestBySize(FreeLimit - free);
    PostRequest(REQ_SAVECAPTURE, nullptr, {}, 0);
}

QString TCapman::GetHistorySizeText() const
{
    QString s;
    FormatByteSize(s, HistorySize);
    return s;
}

QString TCapman::GetFreeSpaceLimitText() const
{
    QString s;
    FormatByteSize(s, FreeLimit);
    return s;
}

} // namespace kel
