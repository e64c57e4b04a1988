#pragma once

// The capture history of a project: one file per stored capture in a folder beside the
// project file, a track file with the last id and the bookmarks, and the limits by count,
// total size and free disk space that decide which old captures are deleted.
//
// Notes on this unit:
//
// TCapman is split by concern behind Captureman.h: settings, location, track file and limits
// (Captureman.cpp), bookmarks (Captureman_bookmarks.cpp; their menu is
// acquisitionui/capbookmarkmenu.h), capture files (Captureman_file.cpp), browsing, validation,
// removal and copying (Captureman_history.cpp). The history's index is TCapDB (CapDB.h), the
// file format capturefile.h.
//
// History folder: the project's folder + project name without extension + "/"; files are
// "{tag}.<id>", "{tag}.discard" and the INI track file "{tag}.kmch". The tag passes through
// SanitizeFileName, so no file content or tag can name a path outside the folder. The process's
// current folder is never changed; free space is asked of the history folder (QueryDiskSpace).
// When the system cannot tell the free space, no capture is deleted for it.
//
// The scan sorts the ids it finds before inserting them, so it stays linear whatever order the
// folder lists its files in.
//
// Message boxes and progress go through the device layer's status hook
// (acquisition/devicestatus.h), those of the history files through the folder-status hook
// (core/folderstatus.h); tests replace both. The free space comes from the injectable
// disk-space source. The channels the signals use come from the UsedChannels hook (the signal
// manager's, filled by the main form).
//
// Capture files are written through QSaveFile: a failed save leaves the previous file, the index
// and the ids as they were, and reports failure (SaveCapture returns true then).
//
// Loading checks the whole text part and the file length against the record count before the
// capture store is touched: a damaged or truncated file gives "Error reading from:" and the
// displayed capture stays. Records are read whenever the mask and DF are non-zero (a capture at
// one time, TF 0, keeps its states); with mask 0 the store is left empty.
//
// A new capture takes the id above both the track file's last id and the newest stored id, so a
// stale or damaged track file never makes a save overwrite a stored capture. A damaged track file
// gives a warning; its readable bookmarks are kept. Only bookmarks whose "ID" and "CD" entries
// both exist are loaded: a count above the entries adds nothing.
//
// Limits read from a project are held in range: count limit at least 1, size units 0..2, negative
// values as 0, products saturate. Flags read from a project (here and in every other loader) go
// through Tcfg::ReadFlag: a value that is not a number takes the default.
//
// RemoveHistoryFiles only empties absolute folders other than "/"; CopyHistoryTo onto the
// project's own history folder does nothing (clearing the destination would delete the source).

#include "acquisition/CapDB.h"
#include "core/historyfiles.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace kel {

class TLAData;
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
    // The channels the signals use (the signal manager's); empty: no signal manager.
    std::function<int64_t()> UsedChannels;

private:
    void RecomputeLimits();
    // Deletes the oldest capture; returns the bytes freed.
    int64_t DeleteOldest();
    bool FileExistsForId(int64_t Id);
    int32_t FillLimitFlags(bool Keep);

    QString FPathBase; // folder + prefix, empty while the history is disabled
};

} // namespace kel
