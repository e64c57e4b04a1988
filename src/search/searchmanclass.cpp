/*
 * Keeps the program's searches in one vector and their serial numbers in a second one that runs
 * parallel to it, and turns changes to them into notifications. NewSearch, AdoptSearch and
 * LoadFromCfg all hand a search over through append, which ties its callbacks to this manager; a
 * callback is passed on with the index the search has at that moment. Signal list events arrive
 * through the listener set in SetSigMan, which first bring the simple-search roots in line and
 * then reach the searches. FCurrent is an index, with -1 for no selection and -2 for a selection
 * that must be announced again.
 */
#include "search/searchmanclass.h"

#include "core/dialogtypes.h"
#include "core/requestqueue.h"
#include "core/utils_messages.h"
#include "coreui/animateman.h"
#include "platform/exception.h"
#include "search/ParsedSeq.h"
#include "search/pattsrch.h"
#include "search/simplesearch.h"
#include "signals/marker.h"
#include "signals/sigevents.h"
#include "signals/sigman.h"
#include "signals/signallist.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>

namespace kel {

namespace {

void inform(const QString &Text)
{
    // Without an animation manager the text is dropped silently.
    if (TAniman *a = Animan())
        a->MessageDlg(Text, mtInformation, mbOK);
}

} // namespace

QString SearchKeyPrefix(int32_t Index, int32_t Count)
{
    QString prefix = QStringLiteral("S") + QString::number(Index);
    // Only whether Count reaches 10 matters, so loading passes 10 or 1 merely to choose a form:
    // index 3 gives "S3_" or "S3".
    if (Count >= 10)
        prefix += u'_';
    return prefix;
}

// TSearchMan

TSearchMan::TSearchMan()
{
    FNotify.MembersOnly = false;
    FNotify.SkipSender = true;
}

TSearchMan::~TSearchMan()
{
    // The dialog and the pop-up go first, while the searches and nodes they may point to still
    // exist. Either pointer may be null, which delete accepts.
    delete EditForm.data();
    delete FSimplePopup.data();
    FSimpleRoots.clear();
    FSearches.clear();
    // During application shutdown the signal manager is not touched any more.
    if (FSigMan && !QCoreApplication::closingDown())
        FSigMan->RemoveSignalList(this);
}

void TSearchMan::SetSigMan(TSigMan *SigMan)
{
    // Leaves the old manager before the pointer changes. Passing null therefore just detaches.
    if (FSigMan)
        FSigMan->RemoveSignalList(this);
    FSignalList = nullptr;
    FSigMan = SigMan;
    if (!FSigMan)
        return;
    FSignalList = FSigMan->AddSignalList(this);
    FSignalList->OnListEvent = [this](uint8_t Code, int32_t Index) {
        SignalListEvent(Code, Index);
    };
    FSignalList->TakesStructuralEvents = true;
    FSignalList->TakesRowEvents = false;
}

TSearch *TSearchMan::GetSearch(int32_t I) const
{
    // Returns null for -1, -2 and an index past the end, so the other methods use it as their
    // range check.
    return I >= 0 && I < GetCount() ? FSearches[size_t(I)].get() : nullptr;
}

int32_t TSearchMan::IndexOfSearch(const TSearch *Search) const
{
    // Only addresses are compared; Search itself is not read. A search already taken out of the
    // list gives -1.
    for (int32_t i = 0; i < GetCount(); ++i)
        if (FSearches[size_t(i)].get() == Search)
            return i;
    return -1;
}

int32_t TSearchMan::IndexOfName(const QString &Name) const
{
    for (int32_t i = 0; i < GetCount(); ++i)
        if (FSearches[size_t(i)]->Name == Name)
            return i;
    return -1;
}

void TSearchMan::GetNames(QStringList &List) const
{
    for (const auto &s : FSearches)
        List.append(s->Name);
}

void TSearchMan::GetCurrentName(QString &Text) const
{
    if (TSearch *s = GetSearch(FCurrent))
        Text = QStringLiteral(" ") + s->Name + QStringLiteral(" ");
    else
        Text = QStringLiteral("- not selected -");
}

bool TSearchMan::IsUniqueName(const QString &Name) const
{
    return IndexOfName(Name) < 0;
}

void TSearchMan::UniqueName(const QString &Base, QString &Name) const
{
    Name = Base;
    // With "Search" and "Search 1" taken, the loop tries n = 1, then stops at "Search 2".
    for (int32_t n = 1; !IsUniqueName(Name); ++n)
        Name = Base + QStringLiteral(" ") + QString::number(n);
}

uint32_t TSearchMan::SearchId(const TSearch *Search) const
{
    const int32_t i = IndexOfSearch(Search);
    // 0 can mean "none" because FNextId starts at 1. FIds must have the same order and length as
    // FSearches for this lookup to hold.
    return i < 0 ? 0 : FIds[size_t(i)];
}

int32_t TSearchMan::IndexOfId(uint32_t Id) const
{
    const auto it = std::find(FIds.begin(), FIds.end(), Id);
    return Id == 0 || it == FIds.end() ? -1 : int32_t(it - FIds.begin());
}

bool TSearchMan::PostDelete(const TSearch *Search)
{
    const uint32_t id = SearchId(Search);
    // The request carries the number instead of the pointer, so nothing dangles if the search is
    // gone when it runs. False also when the search is not in this manager.
    return id != 0 && PostRequest(REQ_DELETESEARCH, nullptr, {}, int64_t(id));
}

void TSearchMan::notify(uint32_t Msg, int64_t Param)
{
    FNotify.Notify(TNotifySender(), Msg, Param);
}

void TSearchMan::searchDone(TSearch *Search)
{
    notify(WM_KM_SEARCHDONE, IndexOfSearch(Search));
}

void TSearchMan::searchEdited(TSearch *Search)
{
    notify(WM_KM_SEARCHEDITED, IndexOfSearch(Search));
}

int32_t TSearchMan::append(std::unique_ptr<TSearch> Search)
{
    // -2 equals neither a real index nor -1, so the next SelectSearch passes its "already current"
    // test and notifies. Appending does not select the new search; that is left to the caller.
    FCurrent = -2;
    Search->OnChanged = [this](TSearchBase *S) { searchDone(static_cast<TSearch *>(S)); };
    Search->OnEdited = [this](TSearch *S) { searchEdited(S); };
    Search->manager = this;
    Search->Parrot = Parrot;
    Search->FromCenter = true;
    Search->SetStale(true);
    Search->ResetMatchCount();
    FSearches.push_back(std::move(Search));
    // Pushed together with the search to keep both vectors in step. The counter also runs on
    // across a load, so a number from the previous project does not match a newly loaded search.
    FIds.push_back(FNextId++);
    return GetCount() - 1;
}

int32_t TSearchMan::NewSearch(int32_t Type, TSearch *CopyFrom)
{
    // Only the low byte chooses the kind; a value above SEARCHTYPE_PARSEDSEQ creates nothing and
    // returns -1.
    const int32_t kind = Type & 0xFF;
    std::unique_ptr<TSearch> search;
    if (kind == 0)
        search = std::make_unique<TSearchPatt>(FSigMan);
    else if (kind >= 1 && kind <= SEARCHTYPE_PARSEDSEQ)
        search = std::make_unique<TParsedSeqSrch>(FSigMan);
    else
        return -1;
    // Named before it joins the list, so the search cannot collide with its own name.
    UniqueName(kind == 0 ? QStringLiteral("Search") : QStringLiteral("Protocol Search"),
               search->Name);
    // Kept because the unique_ptr is empty after the move into append.
    TSearch *s = search.get();
    const int32_t index = append(std::move(search));
    if (CopyFrom) {
        // For a protocol search the source's signal is set first, as its index in the signal
        // manager, and the remaining settings are copied afterwards.
        auto *parsed = dynamic_cast<TParsedSeqSrch *>(s);
        if (parsed && FSigMan && CopyFrom->BoundSignal())
            parsed->SetParsedSignal(FSigMan->IndexOfSignal(CopyFrom->BoundSignal()));
        CopyFrom->CopyTo(*s);
    }
    return index;
}

int32_t TSearchMan::AdoptSearch(std::unique_ptr<TSearch> Search)
{
    return Search ? append(std::move(Search)) : -1;
}

void TSearchMan::DeleteSearch(int32_t I)
{
    if (!GetSearch(I))
        return;
    try {
        // The search leaves both vectors before its editor and the object itself are freed, so a
        // lookup made during that teardown gives -1 and the indices are already the new ones.
        std::unique_ptr<TSearch> gone = std::move(FSearches[size_t(I)]);
        FSearches.erase(FSearches.begin() + I);
        FIds.erase(FIds.begin() + I);
        gone->FreeEditor();
        gone.reset();
    } catch (const Exception &E) {
        inform(QStringLiteral("Deleting the search failed.\r\r") + E.message());
    } catch (const std::exception &E) {
        inform(QStringLiteral("Deleting the search failed.\r\r") + QString::fromUtf8(E.what()));
    }
    notify(WM_KM_SEARCHDELETED, I);
    PostRequest(REQ_VIEWCHANGED);
    if (I == FCurrent) {
        // The last one: the new last one; else the one before (none for the first).
        FCurrent = -2;
        // Both arms come to I - 1. Deleting index 4 of five leaves four, so 3 is selected;
        // deleting index 2 selects 1; deleting index 0 gives -1, no selection.
        SelectSearch(I >= GetCount() ? GetCount() - 1 : I - 1);
        return;
    }
    if (FCurrent > I)
        --FCurrent;
    notify(WM_KM_SEARCHSELECTED, FCurrent);
}

void TSearchMan::SelectSearch(int32_t I)
{
    if (!GetSearch(I))
        I = -1;
    // Selecting the current search again sends nothing, unless FCurrent was set to -2 beforehand.
    if (I == FCurrent)
        return;
    FCurrent = I;
    notify(WM_KM_SEARCHSELECTED, I);
}

void TSearchMan::SelectFromWindow(TNotifyReceiver *Window, int32_t I)
{
    if (!GetSearch(I)) {
        // Goes out without a sender, so the calling window is not singled out when its index turns
        // out to be invalid.
        SelectSearch(-1);
        return;
    }
    if (I == FCurrent)
        return;
    FCurrent = I;
    // Names the window as the sender, for the SkipSender setting made in the constructor.
    FNotify.Notify(TNotifySender(Window), WM_KM_SEARCHSELECTED, I);
}

void TSearchMan::EditSearch(int32_t I)
{
    TSearch *s = GetSearch(I);
    if (!s)
        return;
    // Refused before the hook runs, so no dialog is built. Both texts are queued as requests
    // instead of being shown from here.
    if (s->Status() > 2 || s->Deferred()) {
        PostRequest(REQ_DELAY, nullptr,
                    QStringLiteral("Edit Search Failure - Opening Signal Definitions"), 10);
        PostRequest(REQ_MESSAGE, nullptr,
                    QStringLiteral("The Selected Search can not be edited at this time.\r\r"
                                   "Reason: ") +
                        s->StatusText() +
                        QStringLiteral("\r\rSignal Definitions Window will Open after "
                                       "pressing 'OK'."),
                    0x10000 | 64);
        return;
    }
    if (EditDialogHook)
        EditDialogHook(*this, *s, I);
    // Runs after the hook and checks the index again, so a list that shrank meanwhile leads to -1
    // instead of a bad index.
    SelectSearch(I);
    PostRequest(REQ_VIEWCHANGED);
}

void TSearchMan::RunSearch(uint8_t Direction, int32_t Index, int32_t LinkGroup)
{
    if (!FocusMan)
        return;
    // An invalid Index means the current search; if FCurrent is -1 or -2 as well, the user is told
    // that none exists.
    if (!GetSearch(Index))
        Index = FCurrent;
    TSearch *s = GetSearch(Index);
    if (!s) {
        inform(QStringLiteral("Selected Search Does Not Exist.\r\rPlease select another search "
                              "or create one."));
        return;
    }
    if (s->Status() != SEARCHSTAT_READY || s->Deferred()) {
        inform(QStringLiteral("The Selected Search can not complete your request. \r\rReason: ") +
               s->StatusText() + QStringLiteral("\r"));
        return;
    }
    const int32_t count = Markers ? Markers->Count() : TMarkers::MarkerCount;
    // Usable marker numbers run from 1 to count - 1. With a count of 10, both 0 and 10 fall back
    // to marker 1.
    const int32_t m = s->MarkerNum() >= 1 && s->MarkerNum() < count ? s->MarkerNum() : 1;
    int32_t g = LinkGroup;
    // A negative LinkGroup asks for the group of the last wave view, or group 0 when there is no
    // view or it has no group.
    if (g < 0) {
        g = 0;
        if (TNotifyReceiver *view = FocusMan->LastWaveView(); view && view->GetLinkGroup() >= 0)
            g = view->GetLinkGroup();
    }
    TMarker *marker = Markers ? Markers->GetMarker(m) : nullptr;
    int64_t start = 0;
    // The search starts at the group's centre or at the marker; for a shadow marker with an active
    // shadow, otime is the starting time. If the group or marker is missing, it starts at 0.
    if (s->FromCenter) {
        if (TLinkMan *group = GetLinkGroup(g))
            start = group->CenterTime();
    } else if (marker) {
        start = marker->shadow && marker->shadowactive ? marker->otime : marker->time;
    }
    // An ordinary marker is put at the start time and made active before the search. Starting from
    // the marker itself, this writes back the time it already had.
    if (marker && !marker->shadow) {
        Markers->SetMarkerTime(m, false, start);
        if (Markers->Active != m)
            Markers->ActivateMarker(m, -1, false);
        Markers->ResetActiveComplement();
    }
    const int64_t result = s->FindNext(Direction, 0, start, 0);
    MoveMarkerToResult(m, g, result);
    // Set directly, so running a search sends no selection notification from here.
    FCurrent = Index;
}

void TSearchMan::MoveMarkerToResult(int32_t Marker, int32_t LinkGroup, int64_t Time)
{
    if (!Markers || Marker <= 0 || Marker >= Markers->Count() || LinkGroups.empty())
        return;
    // Only groups 0 to 3 are looked up. For another number the marker is activated and moved, but
    // nothing is centred.
    TLinkMan *group = LinkGroup >= 0 && LinkGroup <= 3 ? GetLinkGroup(LinkGroup) : nullptr;
    if (!group || group->ActiveMarkerIndex() != Marker)
        Markers->ActivateMarker(Marker, LinkGroup, false);
    Markers->SetMarkerTime(Marker, false, Time);
    if (group)
        group->Notify(TNotifySender(), WM_KM_CENTERTIME, Time);
    // Comes last, so listeners see the marker both active and at its new time.
    Markers->NotifyMarkersChanged();
}

void TSearchMan::DataChanged()
{
    for (int32_t i = 0; i < GetCount(); ++i) {
        const int32_t count = GetCount();
        FSearches[size_t(i)]->DataChanged();
        // Handling messages here can add or delete searches. If the count changed, i becomes -1
        // and the loop starts again at 0, so DataChanged may reach a search more than once.
        ProcessPendingMessages();
        if (GetCount() != count)
            i = -1;
    }
}

void TSearchMan::ApplyStoredDefinitions()
{
    for (const auto &s : FSearches)
        s->ApplyStoredCfg();
    notify(WM_KM_SEARCHSELECTED, 0);
    notify(WM_KM_SEARCHLINKS, 0);
}

void TSearchMan::SignalListEvent(uint8_t Code, int32_t Index)
{
    // Runs before the history test below, so the roots follow the signal list even while a history
    // search is running.
    switch (Code) {
    case SIGEV_SIGNALREFRESH:
    case SIGEV_SIGNALCHANGED:
    case SIGEV_ALLCHANGED:
    case SIGEV_RENAMED:
    case SIGEV_ADDED:
    case SIGEV_MOVED:
        // Signals added, deleted or moved shift the signal of every later root too.
        RebuildSimpleSearches();
        break;
    case SIGEV_DELETED:
        // Sent while the signal is still in the list: its root must not stay bound to it.
        RebuildSimpleSearches(Index);
        break;
    default:
        break;
    }
    // A new name or colour ends here and is not passed to the searches.
    switch (Code) {
    case SIGEV_RENAMED:
    case SIGEV_COLORCHANGED:
        return;
    default:
        break;
    }
    if (HistorySearchRunning)
        return;
    switch (Code) {
    case SIGEV_SIGNALREFRESH:
    case SIGEV_SIGNALCHANGED:
    case SIGEV_DELETING:
    case SIGEV_DELETED:
    case SIGEV_SIGNALINVALID:
    case SIGEV_ADDED:
    case SIGEV_MOVING:
    case SIGEV_MOVED:
        for (int32_t i = 0; i < GetCount(); ++i)
            FSearches[size_t(i)]->SigManEvent(Code, Index);
        // Called after the loop, so the dialog reads the status the searches have after taking the
        // event.
        if (EditForm && EditForm->isVisible() && EditDialogSignalsChanged)
            EditDialogSignalsChanged(*EditForm);
        break;
    default:
        break;
    }
}

void TSearchMan::ApplyTheme()
{
    for (const auto &s : FSearches)
        s->ApplyTheme();
}

void TSearchMan::Dispatch(TMessage &Msg)
{
    if (Msg.Msg == WM_KM_THEMECHANGED)
        ApplyTheme();
}

void TSearchMan::SaveToCfg(Tcfg &Cfg) const
{
    Cfg.AddInt64(QStringLiteral("count"), GetCount());
    Cfg.AddInt64(QStringLiteral("Srchndx"), FCurrent);
    Cfg.AddInt64(QStringLiteral("EFX"), EditLeft);
    Cfg.AddInt64(QStringLiteral("EFY"), EditTop);
    Cfg.AddInt64(QStringLiteral("EFH"), EditHeight);
    for (int32_t i = 0; i < GetCount(); ++i) {
        // The form depends on the total, so growing from nine to ten searches changes every key
        // prefix, for example from "S0" to "S0_".
        const QString prefix = SearchKeyPrefix(i, GetCount());
        TSearch &s = *FSearches[size_t(i)];
        Cfg.AddInt64(prefix + QStringLiteral("SearchType"), s.GetSearchType() & 0x7F);
        s.SaveToCfg(Cfg, prefix);
    }
}

void TSearchMan::LoadFromCfg(const Tcfg &Cfg)
{
    // The edit dialog goes before the searches it may hold.
    delete EditForm.data();
    FCurrent = -2;
    FSearches.clear();
    // Cleared along with the searches, or the numbers would no longer match their positions.
    FIds.clear();
    // Bounds a value to -1 and up, -1 being "not stored". Left and top get the full int range
    // instead, since a window position can be negative.
    auto clampInt = [](int64_t V) { return int32_t(std::clamp<int64_t>(V, -1, INT32_MAX)); };
    EditLeft = int32_t(
        std::clamp<int64_t>(Cfg.ReadInt64(QStringLiteral("EFX"), EditLeft), INT32_MIN, INT32_MAX));
    EditTop = int32_t(
        std::clamp<int64_t>(Cfg.ReadInt64(QStringLiteral("EFY"), EditTop), INT32_MIN, INT32_MAX));
    EditHeight = clampInt(Cfg.ReadInt64(QStringLiteral("EFH"), EditHeight));
    const int64_t count = Cfg.ReadInt64(QStringLiteral("count"), 0);
    try {
        // A count beyond the entries the section holds makes no search.
        const std::set<int64_t> entries = Cfg.NumberedEntries(QStringLiteral("S"));
        // One key form for the whole section, so that a save writes back what it read: the
        // separated one for ten searches or more when an entry carries it (older files of
        // that size wrote the plain form), else the plain one, as the writer does.
        bool separated = false;
        // INT64_MIN as the default marks an absent key. Passing 10 forces the separated form: with
        // a count of 12, finding "S0_SearchType" is enough to read all entries that way.
        for (int64_t i = 0; count >= 10 && i < count && i < 100000 && !separated; ++i)
            separated =
                Cfg.ReadInt64(SearchKeyPrefix(int32_t(i), 10) + QStringLiteral("SearchType"),
                              INT64_MIN) != INT64_MIN;
        for (int64_t i = 0; i < count && i < 100000; ++i) {
            // The first gap ends the loading: with entries 0, 1 and 3 and a count of 4, two
            // searches are made.
            if (!entries.contains(i))
                break;
            const QString prefix = SearchKeyPrefix(int32_t(i), separated ? 10 : 1);
            // A missing type reads as 0, a pattern search. The low byte picks the class, while the
            // whole 16-bit value is handed to the search's own loading.
            const int32_t type =
                int32_t(Cfg.ReadInt64(prefix + QStringLiteral("SearchType"), 0) & 0xFFFF);
            std::unique_ptr<TSearch> s;
            if ((type & 0xFF) == 0)
                s = std::make_unique<TSearchPatt>(FSigMan);
            else if ((type & 0xFF) <= SEARCHTYPE_PARSEDSEQ)
                s = std::make_unique<TParsedSeqSrch>(FSigMan);
            // An unknown kind is passed over and the entries after it are still read.
            if (!s)
                continue;
            TSearch *raw = s.get();
            // Appending comes before loading, because append sets defaults such as FromCenter that
            // would otherwise overwrite the stored values.
            append(std::move(s));
            raw->LoadFromCfg(Cfg, type, prefix);
        }
    } catch (const std::exception &) {
        // What was read stays; the selection below still happens.
    }
    const int64_t stored = Cfg.ReadInt64(QStringLiteral("Srchndx"), 0);
    // Anything outside the loaded range becomes 0, and SelectSearch turns that into -1 when there
    // are no searches. FCurrent is not a valid index here, so the selection is announced.
    SelectSearch(stored <= 0 || stored >= GetCount() ? 0 : int32_t(stored));
    FSimpleRoots.clear();
    // The roots must exist before their settings can be read; root 0 reads from the prefix "SS0".
    RebuildSimpleSearches();
    for (int32_t i = 0; i < SimpleSearchRootCount(); ++i)
        if (TSSdata *root = SimpleSearchRoot(i))
            root->LoadFromCfg(Cfg, QStringLiteral("SS") + QString::number(i));
}

} // namespace kel
