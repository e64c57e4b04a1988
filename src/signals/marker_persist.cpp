#include "core/cfgclass.h"
#include "core/utils_timescale.h"
#include "signals/marker.h"
#include "signals/sigman.h"

#include <algorithm>

namespace kel {

// The project's "Markers" section: "count", "active", "actsigname" and the keys "M" + n +
// key of the user markers; the trigger marker is never stored.

void TMarkers::SaveToCfg(Tcfg &Cfg) const
{
    Cfg.AddInt64(QStringLiteral("count"), MarkerCount);
    Cfg.AddInt64(QStringLiteral("active"), Active);
    Cfg.AddStr(QStringLiteral("actsigname"), ActiveSignalName);
    const auto number = [this](const TSignal *S) {
        return FManager && S ? FManager->IndexOfSignal(S) : -1;
    };
    for (int32_t n = 1; n < MarkerCount; ++n) {
        const TMarker &m = at(n);
        const QString p = QStringLiteral("M") + QString::number(n);
        Cfg.AddInt64(p + QStringLiteral("time"), m.time);
        Cfg.AddInt64(p + QStringLiteral("otime"), m.otime);
        Cfg.AddInt64(p + QStringLiteral("delta"), m.delta);
        Cfg.AddInt64(p + QStringLiteral("wf"), number(m.wf));
        Cfg.AddInt64(p + QStringLiteral("apwf"), number(m.apwf));
        Cfg.AddStr(p + QStringLiteral("wfname"), m.wfname);
        Cfg.AddStr(p + QStringLiteral("apwfname"), m.apwfname);
        Cfg.AddBool(p + QStringLiteral("enabled"), m.enabled);
        Cfg.AddBool(p + QStringLiteral("sticky"), m.sticky);
        Cfg.AddBool(p + QStringLiteral("shadow"), m.shadow);
        Cfg.AddBool(p + QStringLiteral("shadowactive"), n == Active && m.shadowactive);
        Cfg.AddBool(p + QStringLiteral("locked"), m.locked);
    }
}

void TMarkers::LoadFromCfg(const Tcfg &Cfg, bool Convert, int32_t Scale)
{
    struct TLoadingFlag
    {
        bool &Flag;
        explicit TLoadingFlag(bool &F) : Flag(F) { Flag = true; }
        ~TLoadingFlag() { Flag = false; }
    } loading(Loading);

    Reset();
    const int64_t count = Cfg.ReadInt64(QStringLiteral("count"), 0);
    // An index from the project is used only when it names a marker.
    const int64_t active = Cfg.ReadInt64(QStringLiteral("active"), Active);
    Active = active >= -1 && active < MarkerCount ? int32_t(active) : -1;
    const QString notOn = QStringLiteral("Not on a Signal");
    ActiveSignalName = Cfg.ReadStr(QStringLiteral("actsigname"), notOn);
    const auto signal = [this](int64_t Number) -> TSignal * {
        return FManager && Number >= 0 && Number < FManager->SignalCount()
                   ? FManager->GetSignal(int32_t(Number))
                   : nullptr;
    };
    const auto time = [&](int64_t Value) {
        return Convert ? RescaleTimeValue(Scale, Value) : Value;
    };
    if (count <= 1)
        return;
    const int64_t last = std::min<int64_t>(count, MarkerCount) - 1;
    for (int32_t i = 0; i <= last; ++i) {
        TMarker &m = at(i);
        if (i == 0) {
            m.time = m.otime = m.delta = 0;
            m.enabled = true;
            continue;
        }
        const QString p = QStringLiteral("M") + QString::number(i);
        const int64_t t = Cfg.ReadInt64(p + QStringLiteral("time"), 0);
        m.time = time(t);
        m.otime = time(Cfg.ReadInt64(p + QStringLiteral("otime"), t));
        m.delta = time(Cfg.ReadInt64(p + QStringLiteral("delta"), 0));
        m.enabled = Cfg.ReadFlag(p + QStringLiteral("enabled"), true);
        m.sticky = Cfg.ReadFlag(p + QStringLiteral("sticky"), false);
        m.shadow = Cfg.ReadFlag(p + QStringLiteral("shadow"), false);
        m.shadowactive = i == Active && Cfg.ReadFlag(p + QStringLiteral("shadowactive"), false);
        m.locked = Cfg.ReadFlag(p + QStringLiteral("locked"), false);
        m.wf = signal(Cfg.ReadInt64(p + QStringLiteral("wf"), -1));
        m.apwf = signal(Cfg.ReadInt64(p + QStringLiteral("apwf"), -1));
        m.wfname = Cfg.ReadStr(p + QStringLiteral("wfName"), notOn);
        m.apwfname = Cfg.ReadStr(p + QStringLiteral("apwfName"), notOn);
    }
}

} // namespace kel
