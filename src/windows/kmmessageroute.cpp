/*
 * Maps a window message number to the place the base class passes it to and the condition for
 * doing so. The data is one constant table, sorted by number and searched by halves, so nothing is
 * built or changed at run time. The span and pointers handed out refer to that table and stay
 * valid for the whole run.
 */
#include "windows/kmmessageroute.h"

#include "core/kmmessages.h"

#include <algorithm>
#include <array>

namespace kel {

namespace {

using enum TRouteTarget;
using enum TRouteCondition;

constexpr std::array<TBaseRoute, 21> kRoutes = {{
    {WM_KM_CENTERTIME, HandleNotify, LinkableOnly},
    {WM_KM_REFRESH, HandleNotify, Always},
    {WM_KM_FOCUSCHANGED, HandleNotify, Always},
    {WM_KM_THEMECHANGED, ApplyColorScheme, Always},
    {WM_KM_RESYNC, HandleNotify, Always},
    {WM_KM_SEARCHDONE, HandleNotify, Always},
    {WM_KM_SEARCHEDITED, HandleNotify, Always},
    {WM_KM_SEARCHSELECTED, HandleNotify, Always},
    {WM_KM_SEARCHDELETED, HandleNotify, Always},
    {WM_KM_SEARCHADDED, HandleNotify, Always},
    {WM_KM_SEARCHLINKS, HandleNotify, Always},
    {WM_KM_MARKERSIGNAL, HandleNotify, Always},
    {WM_KM_VIEWSPANCHANGED, HandleNotify, Always},
    {WM_KM_MOUSETIMECHANGED, HandleNotify, NotWhileCapturing},
    {WM_KM_HOTSIGNALCHANGED, HandleNotify, NotWhileCapturing},
    {WM_KM_DYNMEASURE, HandleNotify, NotWhileCapturing},
    {WM_KM_DYNMEASURELOCK, HandleNotify, Always},
    {WM_KM_DYNMEASURELOCKED, HandleNotify, Always},
    {WM_KM_NEWCAPTURE, HandleNotify, Always},
    {WM_KM_CLEARRESULTS, HandleNotify, Always},
    {WM_KM_SIGNALEVENT, HandleNotify, Always},
}};

// The search in FindBaseRoute needs ascending numbers, so a misplaced entry stops the build. A
// repeated number would pass, but only its first entry would be found.
static_assert(std::is_sorted(kRoutes.begin(), kRoutes.end(),
                             [](const TBaseRoute &a, const TBaseRoute &b) {
                                 return a.Msg < b.Msg;
                             }));

} // namespace

std::span<const TBaseRoute> BaseRoutes()
{
    return kRoutes;
}

const TBaseRoute *FindBaseRoute(uint32_t Msg)
{
    const auto it = std::lower_bound(kRoutes.begin(), kRoutes.end(), Msg,
                                     [](const TBaseRoute &r, uint32_t m) { return r.Msg < m; });
    // lower_bound gives the first entry not below Msg, which can be another message or the end.
    return it != kRoutes.end() && it->Msg == Msg ? &*it : nullptr;
}

} // namespace kel
