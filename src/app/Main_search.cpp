/*
 * Forwards search requests from a waveform view, or from the shared list-window hooks, to the main
 * form's search service. The view's callbacks hold a plain reference to the form, so the form must
 * outlive every call made through them.
 */
#include "app/Main_search.h"

#include "app/Main.h"
#include "waveview/kmwavegridwin.h"
#include "windows/listwinhooks.h"

#include <QPointer>

namespace kel {

void AttachSearchToView(TForm1 &Form, Twavegridwin &View)
{
    // The service is read at each call: the search manager may be installed later.
    View.OnRunSearch = [&Form](int32_t Direction, int32_t LinkGroup) {
        Form.Search().RunSearch(uint8_t(Direction), -1, LinkGroup);
    };
    View.SearchReady = [&Form] { return Form.Search().CurrentSearchReady(); };
    View.CurrentSearchName = [&Form] { return Form.Search().CurrentSearchName(); };
}

void AttachSearchToListWindows(TForm1 &Form)
{
    // The hooks do not belong to the form and may outlive it. Once it is destroyed, this guarded
    // pointer turns them into no-ops, false or an empty name.
    QPointer<TForm1> form(&Form);
    ListWindowHooks.RunSearch = [form](int32_t Direction, int32_t LinkGroup) {
        if (form)
            form->Search().RunSearch(uint8_t(Direction), -1, LinkGroup);
    };
    ListWindowHooks.SearchReady = [form] { return form && form->Search().CurrentSearchReady(); };
    ListWindowHooks.CurrentSearchName = [form] {
        return form ? form->Search().CurrentSearchName() : QString();
    };
    ListWindowHooks.FocusMainWaveView = [form] {
        if (Tbasekmform *view = form ? form->MainWaveView() : nullptr) {
            view->setFocus();
            view->Setfocussed(true);
        }
    };
}

} // namespace kel
