#pragma once

// The base routing of the window messages as data (the numbers and the name table are in
// core/kmmessages.h): Tbasekmform::DispatchNotify passes a routed message to HandleNotify or
// ApplyColorScheme under its condition, any other message to OtherMessage.

#include <cstdint>
#include <span>

namespace kel {

// Where the analysis-window base class passes a notification message.
enum class TRouteTarget : uint8_t
{
    HandleNotify,
    ApplyColorScheme,
};

// When it passes it.
enum class TRouteCondition : uint8_t
{
    Always,
    LinkableOnly,      // only windows that take part in link groups
    NotWhileCapturing, // not while CaptureProcessing is set
};

struct TBaseRoute
{
    uint32_t Msg;
    TRouteTarget Target;
    TRouteCondition Condition;
};

// The base class's routing table, sorted by message number. A message that is not in it
// is not routed by the base (a window may still handle it in OtherMessage).
std::span<const TBaseRoute> BaseRoutes();
// The route of Msg; null when the base does not route it.
const TBaseRoute *FindBaseRoute(uint32_t Msg);

} // namespace kel
