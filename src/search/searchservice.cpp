/*
 * Bridges the application's service interface to one search manager, which the service holds by
 * value. Calls from the main form mostly forward straight to that manager, while notices raised by
 * the manager come back through DispatchNotify and go out to the windows. InstallSearchManager
 * builds the service, publishes its manager through the waveform hooks and the context, and then
 * hands ownership to the service host, so Ctx.Services must be set before it runs.
 */
#include "search/searchservice.h"

#include "search/ParsedSeq.h"
#include "search/autohistsrch.h"

#include "core/requestqueue.h"
#include "coreui/animateman.h"
#include "search/searchedit.h"
#include "search/searchwindows.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"
#include "waveview/wavesearchhooks.h"
#include "windows/WinManClass.h"

namespace kel {

// The context is kept by reference, so it must outlive the service.
TSearchManService::TSearchManService(const TAppContext &Ctx) : FCtx(Ctx)
{
    FMan.Markers = Ctx.Markers;
    FMan.Parrot = Ctx.Parrot;
    FMan.FocusMan = Ctx.FocusMan;
    FMan.SetSigMan(Ctx.SigMan);
    FMan.NotifyList().Add(this);
}

TSearchManService::~TSearchManService()
{
    // The hook lambdas refer to FMan, so they are reset before it is destroyed. The owner test
    // leaves hooks alone that belong to another manager.
    if (WaveSearchHooks.Owner == &FMan)
        WaveSearchHooks = TWaveSearchHooks();
    FMan.NotifyList().Remove(this);
}

void TSearchManService::DataChanged(int32_t Value)
{
    (void)Value;
    FMan.DataChanged();
}

void TSearchManService::ApplyStoredDefinitions()
{
    FMan.ApplyStoredDefinitions();
}

void TSearchManService::DeleteSearch(int32_t Value)
{
    // The identity becomes a list position only now, so changes to the list since the delete was
    // posted do not shift the target.
    FMan.DeleteSearch(FMan.IndexOfId(uint32_t(Value)));
}

void TSearchManService::Dispatch(TMessage &Msg)
{
    FMan.Dispatch(Msg);
}

QStringList TSearchManService::GetNames() const
{
    QStringList names;
    FMan.GetNames(names);
    return names;
}

void TSearchManService::NewSearchForSignal(int32_t SignalIndex)
{
    TSignal *signal = FCtx.SigMan ? FCtx.SigMan->GetSignal(SignalIndex) : nullptr;
    if (!signal)
        return;
    const int32_t i = FMan.NewSearch(signal->GetSearchKind(), nullptr);
    TSearch *search = FMan.GetSearch(i);
    if (!search)
        return;
    // Listeners hear of the search before it has its signal and before its editor opens.
    FMan.NotifyList().Notify(TNotifySender(), WM_KM_SEARCHADDED, 0);
    if (auto *parsed = dynamic_cast<TParsedSeqSrch *>(search))
        parsed->SetParsedSignal(SignalIndex);
    else
        search->AssignSignal(SignalIndex);
    FMan.EditSearch(i);
    PostRequest(REQ_VIEWCHANGED);
}

void TSearchManService::ShowHistorySearch(const QPoint &At)
{
    if (!FCtx.SigMan || !FCtx.History)
        return;
    THistsrch dialog;
    dialog.Services = FCtx.Services;
    dialog.SetManagers(&FMan, FCtx.History, FCtx.SigMan);
    dialog.ShowAt(At);
}

void TSearchManService::EditSearch(int32_t Index)
{
    FMan.EditSearch(Index);
}

void TSearchManService::RunSearch(uint8_t Direction, int32_t Index, int32_t LinkGroup)
{
    FMan.RunSearch(Direction, Index, LinkGroup);
}

bool TSearchManService::CurrentSearchReady() const
{
    const TSearch *s = FMan.GetSearch(FMan.CurrentIndex());
    // Ready status is not enough: a deferred search still counts as not ready, as does having no
    // current search.
    return s && s->Status() == SEARCHSTAT_READY && !s->Deferred();
}

QString TSearchManService::CurrentSearchName() const
{
    QString name;
    FMan.GetCurrentName(name);
    return name;
}

void TSearchManService::SaveToCfg(Tcfg &Cfg)
{
    FMan.SaveToCfg(Cfg);
}

void TSearchManService::LoadFromCfg(const Tcfg &Cfg)
{
    FMan.LoadFromCfg(Cfg);
}

void TSearchManService::DispatchNotify(TMessage &Msg)
{
    // Edits, selections and link changes go on; the added notice sent by NewSearchForSignal stops
    // here.
    if (Msg.Msg != WM_KM_SEARCHEDITED && Msg.Msg != WM_KM_SEARCHSELECTED &&
        Msg.Msg != WM_KM_SEARCHLINKS)
        return;
    if (TWinMan *windows = FCtx.WinMan)
        windows->SendToWindows(Msg.Msg, Msg.WParam, Msg.LParam);
}

TSearchMan &InstallSearchManager(TAppContext &Ctx)
{
    auto service = std::make_unique<TSearchManService>(Ctx);
    TSearchMan &man = service->Manager();
    InstallSearchEditDialog(man, Ctx.Animan ? Ctx.Animan->MainForm() : nullptr);
    if (Ctx.WinMan)
        RegisterSearchWindows(*Ctx.WinMan, man);
    // The waveform rows' simple-search nodes and quick-search pop-ups.
    WaveSearchHooks.FindSimpleSearch = [&man](TSignal *Root, const QString &Path) {
        return man.FindSimpleSearch(Root, Path);
    };
    WaveSearchHooks.OpenSimpleSearchOptions = [&man](TSignal *Signal) {
        return man.OpenSimpleSearchOptions(Signal);
    };
    WaveSearchHooks.SimpleSearchPopup = [&man] { return man.SimpleSearchPopup(); };
    // The service's destructor compares this with its own manager before clearing the hooks.
    WaveSearchHooks.Owner = &man;
    // The move transfers only the pointer, so man and the references in the hooks stay valid.
    Ctx.Services->SetSearchService(std::move(service));
    Ctx.SearchMan = &man;
    // Nodes for the signals defined so far; the views look their rows' nodes up.
    man.RebuildSimpleSearches();
    return man;
}

} // namespace kel
