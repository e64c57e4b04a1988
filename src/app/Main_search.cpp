#include "app/Main_search.h"

#include "app/Main.h"
#include "waveview/kmwavegridwin.h"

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

} // namespace kel
