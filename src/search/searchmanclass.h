#pragma once

// Notes on this unit:
//
// - The current index follows the search it designates: deleting a search before it moves it
//   down by one, and the windows are told the real current index, never the deleted one.
// - Every search has a serial number for its whole life (`SearchId`). A delete posted for later
//   (`PostDelete`, request REQ_DELETESEARCH) carries that number and is resolved when it runs,
//   so it never deletes whichever search happens to sit at the old index.
// - A failure while deleting a search is reported through the status-window service.
// - Protocol searches (types 1 to 6) are TParsedSeqSrch; those of older versions (1 to 5)
//   are converted when their signal comes, and written back unchanged until then.
// - Search keys: a project of up to nine searches writes search i's keys under "S" + i; one
//   of ten or more under "S" + i + "_", so the field terms of search 1 ("S1" + "0" + key)
//   never read as keys of search 10. Loading takes either form, per search.
// - Opening the edit dialog goes through `EditDialogHook`; without it an editable search is
//   only made current.

#include "core/NotifyListClass.h"
#include "search/searchbase.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kel {

class TFocusMan;
class TMarkers;
class TParrot;
class TFlyFormNM;
class TSSdata;
class TSigMan;
class TSignal;
class TSignals;

// The key prefix of search Index in a project of Count searches.
QString SearchKeyPrefix(int32_t Index, int32_t Count);

// The program's one search manager: owns the project's searches, knows the current one,
// creates, copies, deletes, selects and runs them, moves the search marker to a result and
// centres the link group there, relays signal events and new captures, and stores it all
// in the project section "Searches".
class TSearchMan
{
public:
    TSearchMan();
    ~TSearchMan();
    TSearchMan(const TSearchMan &) = delete;
    TSearchMan &operator=(const TSearchMan &) = delete;

    void SetSigMan(TSigMan *SigMan);
    TSigMan *SigMan() const { return FSigMan; }

    int32_t GetCount() const { return int32_t(FSearches.size()); }
    TSearch *GetSearch(int32_t I) const;
    int32_t IndexOfSearch(const TSearch *Search) const;
    int32_t IndexOfName(const QString &Name) const;
    void GetNames(QStringList &List) const;
    // " " + name + " " of the current search, "- not selected -" without one.
    void GetCurrentName(QString &Text) const;
    bool IsUniqueName(const QString &Name) const;
    // Base when free, else the first free Base + " " + n.
    void UniqueName(const QString &Base, QString &Name) const;
    int32_t CurrentIndex() const { return FCurrent; }

    // Type 0 pattern search, 1 to 6 protocol search; the new index or -1.
    int32_t NewSearch(int32_t Type, TSearch *CopyFrom);
    // Appends a search made elsewhere (a kind of its own) as NewSearch would; its index.
    int32_t AdoptSearch(std::unique_ptr<TSearch> Search);
    void DeleteSearch(int32_t I);
    // The serial number of a search, 0 for none; the index of a serial number, -1 when gone.
    uint32_t SearchId(const TSearch *Search) const;
    int32_t IndexOfId(uint32_t Id) const;
    // Queues the deletion of Search; it is resolved by identity when the request runs.
    bool PostDelete(const TSearch *Search);

    void SelectSearch(int32_t I);
    void SelectFromWindow(TNotifyReceiver *Window, int32_t I);
    void EditSearch(int32_t I);
    void RunSearch(uint8_t Direction, int32_t Index, int32_t LinkGroup);
    void MoveMarkerToResult(int32_t Marker, int32_t LinkGroup, int64_t Time);

    void DataChanged();
    void ApplyStoredDefinitions();
    void SignalListEvent(uint8_t Code, int32_t Index);
    void ApplyTheme();
    void Dispatch(TMessage &Msg);

    void SaveToCfg(Tcfg &Cfg) const;
    void LoadFromCfg(const Tcfg &Cfg);

    // Simple-search nodes (simplesearch.h): root i belongs to signal i.
    std::unique_ptr<TSSdata> CreateSimpleSearchNode(uint8_t Kind, TSignal *Signal, int64_t Mask,
                                                    bool BitNode, const QString &Name,
                                                    TSSdata *Parent);
    void AddSimpleSearchRoot(TSignal *Signal);
    void ResetSimpleSearchRoot(TSignal *Signal, int32_t I);
    // Roots in line with the signal list, then WM_KM_SEARCHLINKS. Leaving: the number of a
    // signal that is being deleted (still in the list); its root goes.
    void RebuildSimpleSearches(int32_t Leaving = -1);
    // The node of "root", "root:child" or "root:child:grandchild"; null when a part is missing.
    TSSdata *FindSimpleSearch(TSignal *Signal, const QString &Path) const;
    // Closes an open pop-up and opens the one of the signal's kind (null for other kinds).
    TFlyFormNM *OpenSimpleSearchOptions(TSignal *Signal);
    // The open simple-search pop-up, null when none is open.
    TFlyFormNM *SimpleSearchPopup() const;
    int32_t SimpleSearchRootCount() const { return int32_t(FSimpleRoots.size()); }
    TSSdata *SimpleSearchRoot(int32_t I) const;

    TNotifyLst &NotifyList() { return FNotify; }

    TParrot *Parrot = nullptr;
    TFocusMan *FocusMan = nullptr;
    TMarkers *Markers = nullptr;
    // Edit-dialog placement (-1 not stored).
    int32_t EditLeft = -1;
    int32_t EditTop = -1;
    int32_t EditHeight = -1;
    // Opens the edit dialog on an editable search; the search is made current afterwards.
    std::function<void(TSearchMan &Manager, TSearch &Search, int32_t Index)> EditDialogHook;
    // The one edit dialog, owned by the manager (freed with it or by the next edit).
    QPointer<QWidget> EditForm;
    // After the searches took a signal event, with the edit dialog visible: a dialog whose
    // search became unusable (status 3 or above) closes; any other sets its Search button.
    std::function<void(QWidget &Dialog)> EditDialogSignalsChanged;
    // Set while the history search runs over stored captures: signal events are not relayed.
    bool HistorySearchRunning = false;

private:
    int32_t append(std::unique_ptr<TSearch> Search);
    void searchDone(TSearch *Search);
    void searchEdited(TSearch *Search);
    void notify(uint32_t Msg, int64_t Param);

    int32_t FCurrent = 0;
    std::vector<std::unique_ptr<TSearch>> FSearches;
    std::vector<uint32_t> FIds;
    uint32_t FNextId = 1;
    TSigMan *FSigMan = nullptr;
    TSignals *FSignalList = nullptr;
    TNotifyLst FNotify;
    std::vector<std::unique_ptr<TSSdata>> FSimpleRoots;
    QPointer<QWidget> FSimplePopup;
};

} // namespace kel
