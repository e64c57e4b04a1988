#include "acquisition/Captureman.h"

#include "acquisition/caphiststatus.h"
#include "acquisition/hwif_controller.h"
#include "core/LAData.h"
#include "core/capturescale.h"
#include "core/channelmodes.h"
#include "core/diskspace.h"
#include "core/foldermacros.h"
#include "core/foldertools.h"
#include "core/quantitytexts.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "core/timetexts.h"
#include "platform/clock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace kel {

namespace {

constexpr uint8_t IndexExact = 3;
constexpr int64_t CopyReportMs = 4000;

int64_t freeBytesAt(const QString &Folder)
{
    int64_t bytesPerSector = 0;
    return QueryDiskSpace(Folder, bytesPerSector) ? DiskFreeBytes : 0;
}

// Holds the capture controller (when there is one) for the life of the object.
struct THeldCapture
{
    THeldCapture()
    {
        if (TKMobj *c = KMobj())
            c->HoldCapture();
    }
    ~THeldCapture()
    {
        if (TKMobj *c = KMobj())
            c->ReleaseCapture();
    }
    THeldCapture(const THeldCapture &) = delete;
    THeldCapture &operator=(const THeldCapture &) = delete;
};

} // namespace

void TCapman::RebuildDatabase(int64_t TakeNewest)
{
    const int32_t statusId = CaptureStatusId;
    int32_t spinId = 0;
    if (statusId != 0)
        caphist::StatusText(statusId, stSaveStatus,
                            QStringLiteral("Verifying/Rebuilding History Database..."));
    else
        spinId = caphist::OpenStatus(skSpinner, 0,
                                     QStringLiteral("Verifying/Rebuilding History Database"));
    if (HasLocation()) {
        HistorySize = DB.Scan(FPathBase);
    } else {
        DB.Reset();
        HistorySize = 0;
    }
    if (TakeNewest == 1)
        LastId = std::max<int64_t>(DB.LastId, 0);
    StoredCount = DB.StoredCount;
    if (CurrentId > 0) {
        Position = DB.IdToIndex(IndexExact, false, CurrentId);
        DisplayedId = CurrentId;
    } else {
        CurrentId = Position = DisplayedId = 0;
    }
    PruneBookmarks();
    caphist::CloseStatus(spinId, 0);
}

void TCapman::ValidateHistory(TLAData *Store, int64_t Index, int64_t ChannelMask)
{
    if (Busy)
        return;
    if (CurrentId == 0)
        CurrentId = 1;
    if (Store)
        CaptureData = Store;
    TLADataBuff *buff = CaptureData ? CaptureData->Buffer() : nullptr;
    if (CaptureDataValid && buff) {
        const int32_t statusId = CaptureStatusId;
        int32_t barId = 0;
        auto say = [&](const QString &Text) {
            if (statusId != 0)
                caphist::StatusText(statusId, stSaveStatus, Text + QStringLiteral("..."));
            else
                caphist::StatusText(barId, stLine, Text);
        };
        if (statusId == 0)
            barId =
                caphist::OpenStatus(skBar, 0, QStringLiteral("Validating Capture History Files"));
        say(QStringLiteral("Validating Capture History Files"));
        if (FolderExists(Folder)) {
            say(QStringLiteral("Saving Current Capture"));
            int32_t flags = 0;
            if (Index == -1) {
                Veto = false;
                DiscardExists = false;
                SaveCapture(CaptureData, flags, -1, false, true, ChannelMask);
                Index = 1;
            } else if (!SaveCapture(CaptureData, flags, CurrentId, NotSaveable, !Veto,
                                    ChannelMask) &&
                       !Veto) {
                QFile file(CaptureFilePath);
                const QDateTime date = buff->FetchDate != 0 ? caphist::DateOfStamp(buff->FetchDate)
                                                            : QDateTime::currentDateTime();
                if (file.open(QIODevice::ReadWrite))
                    file.setFileTime(date, QFileDevice::FileModificationTime);
            }
        }
        RebuildDatabase(Index);
        if (statusId != 0)
            caphist::StatusText(statusId, stSaveStatus,
                                QStringLiteral("History Validation Complete"));
        else
            caphist::StatusText(barId, stLine, QStringLiteral("History Validation Complete"));
        caphist::CloseStatus(barId, 500);
        return;
    }
    if (Index < 0)
        Index = 1;
    RebuildDatabase(Index);
    CurrentId = LastId;
    StoredCount = DB.StoredCount;
    Position = StoredCount;
    DisplayedId = CurrentId;
    if (UsedChannels)
        ClearCaptureChannelModes();
}

// The common part of loading by position and stepping: Forward says which way to search
// when the capture's file is missing.
static bool loadAtPosition(TCapman &M, TLAData *Store, bool DoBeep, int64_t Target, bool Forward)
{
    int64_t id = -1;
    if (Target < 1)
        Target = 1;
    if (Target > M.DB.StoredCount) {
        if (M.DiscardExists)
            return M.LoadCapture(DoBeep, -1);
        Target = M.DB.StoredCount;
    }
    id = M.DB.IndexToId(Target);
    M.SetCaptureFileId(id);
    if (id < 0 || !QFileInfo(M.CaptureFilePath).isFile()) {
        if (M.UsedChannels)
            M.ValidateHistory(Store, 0, M.UsedChannels());
        else
            M.RebuildDatabase(0);
        PostRequest(REQ_UPDATEHISTORYBAR);
        for (int64_t tries = 0; tries <= int64_t(M.DB.StoredCount); ++tries) {
            M.SetCaptureFileId(id);
            if (id >= 0 && QFileInfo(M.CaptureFilePath).isFile())
                break;
            const int64_t next = M.DB.IndexToId(M.DB.IdToIndex(Forward ? 1 : 0, true, id));
            if (next == id || next < 0)
                return false;
            id = next;
        }
        M.SetCaptureFileId(id);
        if (id < 0 || !QFileInfo(M.CaptureFilePath).isFile())
            return false;
    }
    return M.LoadCapture(DoBeep, id);
}

bool TCapman::LoadCaptureByIndex(TLAData *Store, bool DoBeep, int64_t Index)
{
    if (Busy || !Store || DB.StoredCount == 0)
        return false;
    CaptureData = Store;
    const int64_t requested = DB.IndexToId(std::clamp<int64_t>(Index, 1, DB.StoredCount));
    const int64_t current = DB.IdToIndex(IndexExact, false, CurrentId);
    const bool forward = current < 0 || DB.IdToIndex(IndexExact, false, requested) >= current;
    return loadAtPosition(*this, Store, DoBeep, Index, forward);
}

bool TCapman::StepCapture(TLAData *Store, bool DoBeep, int64_t Step)
{
    if (Busy || !Store || DB.StoredCount == 0)
        return false;
    CaptureData = Store;
    if (Veto && (Position != StoredCount || Step == -1))
        Step = 0;
    return loadAtPosition(*this, Store, DoBeep, Position + Step, Step >= 0);
}

void TCapman::RemoveHistoryFiles(const QString &HistoryFolder, int32_t Mode)
{
    const QString f = NormalizeSeparators(HistoryFolder).trimmed();
    static const QStringList refused = {QString(), QStringLiteral("/"), QStringLiteral(".."),
                                        QStringLiteral("."), QStringLiteral("*")};
    // Only an absolute folder below the root is ever emptied.
    if (refused.contains(f) || QDir::isRelativePath(f) || QDir::cleanPath(f) == QLatin1String("/"))
        return;
    THeldCapture hold;
    DeleteHistoryFiles(f, QStringLiteral("Removing History Files"), BookMarks, Mode, false,
                       CurrentId);
}

bool TCapman::CopyHistoryTo(const QString &NewProjectPath)
{
    if (HistorySize == 0 || !HasLocation())
        return true;
    const QFileInfo project(NormalizeSeparators(NewProjectPath));
    const QString newFolder = project.path() + '/' + project.completeBaseName() + '/';

    QString sizeText;
    FormatByteSize(sizeText, HistorySize);
    QString msg = QStringLiteral("Capture History Size: ") + sizeText + QStringLiteral("\r\r");
    const int64_t free = freeBytesAt(newFolder);
    if (HistorySize >= free - CapDiskLowBytes) {
        QString freeText;
        FormatByteSize(freeText, free);
        msg +=
            QStringLiteral("NOTICE: Some Capture Files will not be copied:\r  Free Disk Space: ") +
            freeText + QStringLiteral("\r\r");
    }
    if (caphist::ShowBox(QStringLiteral("Include Capture History Files?\r\r") + msg, mtConfirmation,
                         mbYesNo) != mrYes)
        return true;

    const QString name = project.fileName();
    if (name.isEmpty() || name == QLatin1String(" ")) {
        caphist::ShowBox(QStringLiteral("Destination File Name Invalid\r\r") + NewProjectPath,
                         mtWarning);
        return false;
    }
    if ((newFolder + FilePrefix).size() >= CapMaxPathLength) {
        caphist::ShowBox(
            QStringLiteral("Error Creating Capture History File Location (path too long):\r\r") +
                newFolder,
            mtWarning);
        return false;
    }
    // Clearing the destination first would delete the very files to be copied.
    if (QDir::cleanPath(QFileInfo(newFolder).absoluteFilePath()) ==
        QDir::cleanPath(QFileInfo(Folder).absoluteFilePath()))
        return true;
    if (!ForceFolder(newFolder))
        return false;
    THeldCapture hold;
    if (DeleteHistoryFiles(newFolder, QStringLiteral("Deleting Old History Files"), BookMarks, 0,
                           false, CurrentId))
        return false;

    const int64_t n = DB.StoredCount;
    const int32_t barId = caphist::OpenStatus(skBarCancel, int32_t(std::min<int64_t>(n, INT32_MAX)),
                                              QStringLiteral("Saving Files"));
    caphist::StatusText(barId, stLine,
                        QStringLiteral("Copied: 0 of %1 Files,  Rate: 0/fps\rEstimated Time "
                                       "Remaining: unknown\rElapsed Time: unknown")
                            .arg(n));
    const QString newBase = newFolder + FilePrefix;
    QFile::remove(newBase + QStringLiteral("kmch"));
    QFile::copy(TrackFilePath(), newBase + QStringLiteral("kmch"));

    const int64_t start = NowMs();
    int64_t lastAt = start;
    int64_t lastCopied = 0;
    double average = 0;
    int64_t copied = 0;
    bool failed = false;
    for (int64_t p = n; p >= 1; --p) {
        if (freeBytesAt(newFolder) < CapDiskLowBytes) {
            caphist::ShowBox(QStringLiteral("Disk Space Too Low.\r\rOnly %1 Files copied out of "
                                            "%2.    ")
                                 .arg(copied)
                                 .arg(n),
                             mtWarning);
            failed = true;
            break;
        }
        const QString id = QString::number(DB.IndexToId(p));
        QFile::remove(newBase + id);
        if (QFile::copy(FPathBase + id, newBase + id))
            ++copied;
        else
            failed = true;
        const int64_t now = NowMs();
        if (now - lastAt >= CopyReportMs) {
            const double interval = double(copied - lastCopied) * 1000.0 / double(now - lastAt);
            average = average > 0 ? (interval + average) / 2 : interval;
            const QString rate =
                average >= 1
                    ? QString::number(std::llround(1000 * average)) + QStringLiteral("/fps")
                    : caphist::MsText(now - lastAt) + QStringLiteral("/pf");
            const QString remaining = average > 0
                                          ? caphist::MsText(int64_t(double(p - 1) / average * 1000))
                                          : QStringLiteral("unknown");
            caphist::StatusValue(barId, svPosition, int32_t(std::min<int64_t>(copied, INT32_MAX)));
            if (caphist::StatusText(
                    barId, stLine,
                    QStringLiteral("Copied: %1 of %2 Files,  Rate: ").arg(copied).arg(n) + rate +
                        QStringLiteral("\rEstimated Time Remaining: ") + remaining +
                        QStringLiteral("\rElapsed Time: ") + caphist::MsText(now - start)))
                break;
            lastAt = now;
            lastCopied = copied;
        }
    }
    caphist::StatusText(
        barId, stLine,
        QStringLiteral("Copied: %1 of %2 Files\rElapsed Time: ").arg(copied).arg(n) +
            caphist::MsText(NowMs() - start));
    caphist::CloseStatus(barId, 500);
    return !failed;
}

} // namespace kel
