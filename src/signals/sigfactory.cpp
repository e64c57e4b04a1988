#include "signals/sigfactory.h"

#include "signals/signaltypes.h"
#include "signals/sigtypebool.h"
#include "signals/sigtypebus.h"
#include "signals/sigtypemerged.h"

#include <map>

namespace kel {

namespace {

std::map<uint8_t, TSignalKind> &kinds()
{
    static std::map<uint8_t, TSignalKind> table;
    return table;
}

// The kinds of this library; the decoded kind is registered by the decoding subsystem.
void registerBuiltinKinds(std::map<uint8_t, TSignalKind> &Table)
{
    Table[SIGTYPE_BOOLEAN].Create = [](bool WithPlots,
                                       const QString &) -> std::unique_ptr<TSignal> {
        return std::make_unique<TBoolSig>(QString(), WithPlots);
    };
    Table[SIGTYPE_BUS].Create = [](bool WithPlots, const QString &) -> std::unique_ptr<TSignal> {
        return std::make_unique<TBusSig>(QString(), WithPlots);
    };
    Table[SIGTYPE_MERGED].Create = [](bool, const QString &) -> std::unique_ptr<TSignal> {
        return std::make_unique<TMergedSig>();
    };
}

std::map<uint8_t, TSignalKind> &table()
{
    static const bool ready = [] {
        registerBuiltinKinds(kinds());
        return true;
    }();
    (void)ready;
    return kinds();
}

} // namespace

void RegisterSignalKind(uint8_t Code, TSignalKind Kind)
{
    if (Kind.Create)
        table()[Code] = std::move(Kind);
    else
        table().erase(Code);
}

const TSignalKind *FindSignalKind(uint8_t Code)
{
    if (Code == SIGTYPE_BUSPLOT)
        Code = SIGTYPE_BUS;
    const auto &t = table();
    const auto it = t.find(Code);
    return it == t.end() ? nullptr : &it->second;
}

void ResetSignalKinds()
{
    table().clear();
    registerBuiltinKinds(kinds());
}

} // namespace kel
