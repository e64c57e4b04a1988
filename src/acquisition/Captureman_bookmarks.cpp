#include "acquisition/Captureman.h"

#include "acquisition/caphiststatus.h"
#include "core/LAData.h"

#include <algorithm>

namespace kel {

bool TCapman::RemoveBookmarkId(int64_t Id)
{
    const auto from = std::remove_if(BookMarks.begin(), BookMarks.end(),
                                     [Id](const TBMrecord &b) { return b.Id == Id; });
    const bool removed = from != BookMarks.end();
    BookMarks.erase(from, BookMarks.end());
    return removed;
}

void TCapman::ToggleBookmark()
{
    if (RemoveBookmarkId(CurrentId))
        return;
    if (BookMarks.size() >= size_t(CapBookmarkLimit)) {
        TDeviceStatusHook *h = DeviceStatus();
        const QString msg = QStringLiteral("This will delete the oldest bookmark before adding a "
                                           "new one.\r\rContinue adding a new bookmark?");
        const int answer = h ? h->MessageDlg(QStringLiteral("Book Mark Limit Reached\r\r") + msg,
                                             mtConfirmation, mbYesNo)
                             : mrNo;
        if (answer != mrYes)
            return;
        BookMarks.erase(BookMarks.begin(),
                        BookMarks.begin() +
                            std::ptrdiff_t(BookMarks.size() - (CapBookmarkLimit - 1)));
    }
    TLADataBuff *buff = CaptureData ? CaptureData->Buffer() : nullptr;
    BookMarks.push_back({CurrentId, buff ? buff->FetchDate : CaptureFetchDate});
}

void TCapman::ClearBookmark(int32_t Index)
{
    if (Index < 0 || size_t(Index) >= BookMarks.size())
        return;
    BookMarks[size_t(Index)].Id = -1;
    RemoveBookmarkId(-1);
}

void TCapman::PruneBookmarks()
{
    BookMarks.erase(std::remove_if(BookMarks.begin(), BookMarks.end(),
                                   [this](const TBMrecord &b) {
                                       return DB.IdToIndex(0, false, b.Id) < 0 ||
                                              DB.IndexToId(DB.IdToIndex(0, false, b.Id)) != b.Id;
                                   }),
                    BookMarks.end());
}

std::vector<int64_t> TCapman::GetBookmarkPositions() const
{
    std::vector<int64_t> out;
    for (const TBMrecord &b : BookMarks) {
        const int64_t p = DB.IdToIndex(0, false, b.Id);
        if (p > 0 && DB.IndexToId(p) == b.Id)
            out.push_back(p);
    }
    return out;
}

int64_t TCapman::GetBookmarkId(int32_t Index) const
{
    return Index >= 0 && size_t(Index) < BookMarks.size() ? BookMarks[size_t(Index)].Id : -1;
}

void TCapman::JumpToBookmark(TLAData *Store, int32_t Index)
{
    const int64_t id = GetBookmarkId(Index);
    if (id <= 0)
        return;
    if (Store)
        CaptureData = Store;
    LoadCapture(true, id);
    Position = DB.IdToIndex(2, false, id);
}

} // namespace kel
