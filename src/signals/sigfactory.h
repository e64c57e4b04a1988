#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace kel {

class TSignal;
class Tcfg;

// Type codes the signal manager creates signals by. A bus shown as a plot (2) exists
// only for creation; it is made by the bus kind and saves itself as a bus.
enum : uint8_t
{
    SIGTYPE_BOOLEAN = 0,
    SIGTYPE_BUS = 1,
    SIGTYPE_BUSPLOT = 2,
    SIGTYPE_DECODED = 8,
    SIGTYPE_MERGED = 10,
};

// How one signal kind is made and loaded. The decoded kind lives above the signal model
// and registers itself here when the program starts.
struct TSignalKind
{
    // Makes an unlisted signal; DecoderName is used by the decoded kind only.
    std::function<std::unique_ptr<TSignal>(bool WithPlots, const QString &DecoderName)> Create;
    // Loads a signal made by Create from its project entry (keys without prefix),
    // migrating older entries: StoredType is the entry's "sigtype", NewType the code it
    // was created with. Empty: TSignal::LoadFromCfg.
    std::function<void(TSignal &Signal, const Tcfg &Entry, int32_t StoredType, int32_t NewType,
                       int64_t ChannelMask)>
        Load;
};

// Registers (or replaces, or with an empty Create removes) the kind of a type code:
// SIGTYPE_BOOLEAN, SIGTYPE_BUS, SIGTYPE_DECODED or SIGTYPE_MERGED.
void RegisterSignalKind(uint8_t Code, TSignalKind Kind);
// The kind of a type code; SIGTYPE_BUSPLOT gives the bus kind. Null when none is registered.
const TSignalKind *FindSignalKind(uint8_t Code);
// Back to the kinds of the signal model itself (tests).
void ResetSignalKinds();

} // namespace kel
