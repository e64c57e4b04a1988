/*
 * Dispatches requests through an array of handlers indexed by request code, and resolves the
 * current driver and link groups on each call, giving null when there is none.
 */
#include "app/appcontext.h"

#include "acquisition/hwif_controller.h"
#include "core/NotifyListClass.h"
#include "core/requestqueue.h"

namespace kel {

void TRequestTable::Register(uint8_t Code, THandler Handler)
{
    // A uint8_t code ends at 255, so it always fits the 256 entries.
    FHandlers[Code] = std::move(Handler);
}

bool TRequestTable::Run(TRequerecord &Req, int32_t Slot) const
{
    const THandler &handler = FHandlers[Req.Code];
    if (!handler)
        return false;
    handler(Req, Slot);
    return true;
}

TKMHW *TAppContext::Driver() const
{
    return Capture ? Capture->Driver() : nullptr;
}

TLinkMan *TAppContext::LinkGroup(int32_t Index) const
{
    if (!LinkGroups || Index < 0 || size_t(Index) >= LinkGroups->size())
        return nullptr;
    return (*LinkGroups)[size_t(Index)].get();
}

} // namespace kel
