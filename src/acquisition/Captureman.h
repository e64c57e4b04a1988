#pragma once

// The capture history of a project: one file per stored capture in a folder beside the
// project file, a track file with the last id and the bookmarks, and the limits by count,
// total size and free disk space that decide which old captures are deleted.

#include "acquisition/CapDB.h"
#include "core/historyfiles.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class QObject;

namespace kel {

class TLAData;
class TSigMan;
class Tcfg;

// Flags of the limit checks.
enum : int32_t
{
    CAPLMT_COUNT = 1,
    CAPLMT_SIZE = 2,
    CAPLMT_FREE = 4,
    CAPLMT_DISKLOW = 8,
};

constexpr int64_t CapDiskLowBytes = 10485760; // 10 MB
constexpr int32_t CapMaxPathLength = 240;     // folder + prefix
constexpr int32_t CapBookmarkLimit = 65534;

class TCapman
{
public:
    TCapman();
    TCapman(const TCapman &) = delete;
    TCapman &operator=(const TCapman &) = delete;

    // Project settings ("Capman" section) and the track file.
    void SaveToCfg(Tcfg &Cfg, bool Full);
    void LoadFromCfg(const Tcfg &Cfg, const QString &ProjectPath, bool UseDefaults,
                     const QString &HistoryTag);
    void SetLocation(const QString &ProjectPath, const QString &HistoryTag, bool SetTag);
    void SetCaptureFileId(int64_t Id);
    void SaveTrackFile();
    void LoadTrackFile();
    // Folder + prefix + "kmch"; empty without a location.
    QString TrackFilePath() const;
    bool HasLocation() const { return !FPathBase.isEmpty(); }

    // Limits.
    static int64_t ComputeLimit(bool On, int32_t Value, int64_t Default, int32_t Unit);
    void ApplyLimits(bool Num, bool Size, int32_t FreeUnit, int32_t SizeUnit, int32_t FreeValue,
                     int32_t SizeValue, int32_t NumValue, bool Halt, bool Free);
    void EnforceLimits(int32_t &Flags);
    // Returns the free disk space of the history's file system.
    int64_t CheckLimits(int32_t &Flags);
    void DeleteOldestBySize(int64_t Bytes);
    void DeleteOldestByCount(int64_t Count);

    // Capture files. SaveCapture returns true when the capture was NOT written.
    bool SaveCapture(TLAData *Store, int32_t &LimitFlags, int64_t Id, bool NotSaveableArg,
                     bool Keep, int64_t ChannelMask);
    bool LoadCapture(bool DoBeep, int64_t Id);
    bool LoadCaptureByIndex(TLAData *Store, bool DoBeep, int64_t Index);
    bool StepCapture(TLAData *Store, bool DoBeep, int64_t Step);
    void ValidateHistory(TLAData *Store, int64_t Index, int64_t ChannelMask);
    void RebuildDatabase(int64_t TakeNewest);
    void RemoveHistoryFiles(const QString &HistoryFolder, int32_t Mode);
    bool CopyHistoryTo(const QString &NewProjectPath);

    // Bookmarks.
    void ToggleBookmark();
    void JumpToBookmark(TLAData *Store, int32_t Index);
    void ClearBookmark(int32_t Index);
    void ClearAllBookmarks() { BookMarks.clear(); }
    bool RemoveBookmarkId(int64_t Id);
    void PruneBookmarks();
    std::vector<int64_t> GetBookmarkPositions() const;
    int64_t GetBookmarkId(int32_t Index) const;
    void FillBookmarkMenu(QMenu *Item, int32_t KeepCount, bool Prune,
                          const std::function<void(QAction *)> &OnClick, QObject *Owner);

    QString GetHistorySizeText() const;
    QString GetFreeSpaceLimitText() const;

    // Free bytes of the history's file system (of the current folder without a location);
    // -1 when the system cannot tell, so that no capture is deleted for it.
    int64_t FreeDiskSpace() const;

    QString ProjectName;
    bool Busy = false;
    int64_t CountLimit = 10;
    TCapDB DB;
    TLAData *CaptureData = nullptr; // not owned
    int64_t HistorySize = 0;
    int64_t SizeLimit = 52428800;
    int64_t LastId = 0;
    int64_t CurrentId = 0;
    int64_t StoredCount = 0;
    int64_t Position = 0; // 1-based; 0 none, -1 not stored
    int64_t DisplayedId = 0;
    bool Veto = false;
    bool NotSaveable = false;
    bool DiscardExists = false;
    bool lmtnum = true;
    bool lmtsize = true;
    bool lmtfree = true;
    bool lmthalt = false;
    int32_t lmtnumval = 10;
    int32_t lmtsizeval = 50;
    int32_t lmtfreeval = 100;
    int32_t lmtsizeu = 0;
    int32_t lmtfreeu = 0;
    int64_t FreeLimit = 104857600;
    int32_t currentbuffsearch = -1;
    int32_t haltsrchndx = 0;
    int32_t haltsrchval = 0;
    QString Folder;     // ends with "/"
    QString FilePrefix; // "{" + tag + "}."
    QString CaptureFilePath;
    QString CopyFilePath;
    TBMarray BookMarks;
    QString Tag; // "{" + tag + "}"
    TSigMan *SigMan = nullptr;

private:
    void RecomputeLimits();
    // Deletes the oldest capture; returns the bytes freed.
    int64_t DeleteOldest();
    bool FileExistsForId(int64_t Id);
    int32_t FillLimitFlags(bool Keep);

    QString FPathBase; // folder + prefix, empty while the history is disabled
};

} // namespace kel
