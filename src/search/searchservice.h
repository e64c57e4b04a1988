#pragma once

// Puts the search manager in the main form's search seam (InstallSearchManager, called by main with
// the application context) and carries the project's "Searches" section.

#include "app/appcontext.h"
#include "app/appservices.h"
#include "core/NotifyListClass.h"
#include "search/searchmanclass.h"

namespace kel {

// The search manager in the main form's place for it: created over the context's managers,
// it takes the new-capture notices, the stored definitions, the deferred deletes (by
// search identity) and the "Searches" section; the form's windows are told of edits and
// selections.
class TSearchManService : public TSearchService, private TNotifyReceiver
{
public:
    explicit TSearchManService(const TAppContext &Ctx);
    ~TSearchManService() override;

    TSearchMan &Manager() { return FMan; }

    void DataChanged(int32_t Value) override;
    void ApplyStoredDefinitions() override;
    // Value is the identity a posted delete carries (TSearchMan::PostDelete).
    void DeleteSearch(int32_t Value) override;
    void Dispatch(TMessage &Msg) override;
    // The "Auto Search History" dialog over the context's history, run modally.
    void ShowHistorySearch(const QPoint &At) override;
    bool Available() const override { return true; }
    QStringList GetNames() const override;
    // A new search of the kind the signal asks for, bound to it and opened for editing.
    void NewSearchForSignal(int32_t SignalIndex) override;
    void EditSearch(int32_t Index) override;
    void RunSearch(uint8_t Direction, int32_t Index, int32_t LinkGroup) override;
    bool CurrentSearchReady() const override;
    QString CurrentSearchName() const override;
    void SaveToCfg(Tcfg &Cfg) override;
    void LoadFromCfg(const Tcfg &Cfg) override;

private:
    void DispatchNotify(TMessage &Msg) override;

    const TAppContext &FCtx;
    TSearchMan FMan;
};

// Gives the context's service host its search manager (also Ctx.SearchMan); returns it.
TSearchMan &InstallSearchManager(TAppContext &Ctx);

} // namespace kel
