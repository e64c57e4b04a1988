// The project sections the engine loads: signals (decoded ones bind their decoders), markers,
// link groups, capture history settings, the drivers' settings and window placements. The
// input is project text; "[Name]" lines start the sections. A saved signal section loads
// back to the same text.

#include "acquisition/Captureman.h"
#include "acquisition/kmaif.h"
#include "acquisition/kmcmodels.h"
#include "core/NotifyListClass.h"
#include "core/cfgclass.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "coreui/formpos.h"
#include "decoding/sigtypeparse.h"
#include "fuzzkit.h"
#include "signals/SignalMan.h"
#include "signals/marker.h"

#include <QHash>
#include <cstdlib>

using namespace kel;

namespace {

// Splits the input into named sections and hands each recognised one to the class that loads it,
// in a fixed order whatever the order in the text. Signals come first because the markers are tied
// to the same signal manager. The signals section is also saved, loaded into a second manager and
// saved again, and a difference between the two texts aborts; the other sections are not compared.
QHash<QString, Tcfg> Sections(const QString &Text)
{
    QHash<QString, Tcfg> sections;
    Tcfg *current = nullptr;
    for (const QString &line : Text.split(QLatin1Char('\n'))) {
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // Lower-cased names make [Signals] and [SIGNALS] one section, and a repeated header
            // adds to the earlier lines. An insertion can move the entries of the hash, so the
            // pointer is taken anew at each header.
            current = &sections[line.mid(1, line.size() - 2).toLower()];
            continue;
        }
        // Lines before the first header belong to no section and are dropped.
        if (current)
            current->AddLine(line);
    }
    return sections;
}

template <class T> void LoadDriver(const Tcfg &Cfg, int32_t Mode)
{
    auto driver = CreateDriver<T>(Mode);
    driver->LoadFromCfg(Cfg);
    Tcfg saved;
    driver->SaveToCfg(saved);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    fuzz::TFuzzInput in(Data, Size);
    // These values are drawn in the order WriteProjectSeeds writes them: a byte, two 32-bit words,
    // then the text. Reordering them changes what stored inputs mean.
    const bool convert = in.Bool();
    const int32_t scale = 1 + int32_t(in.Below(2));
    const int32_t mode = int32_t(in.Below(4));
    const QHash<QString, Tcfg> sections = Sections(in.RestText());
    ResetShellGlobals();
    ResetRequestQueue();

    TSigMan man;
    TMarkers markers;
    markers.SetSigMan(&man);
    if (sections.contains("signals")) {
        man.LoadFromCfg(sections["signals"]);
        man.EnableLoadedSignals();
        // The comparison starts from this saved text and not from the input, which may hold lines
        // that loading drops or rewrites.
        Tcfg saved;
        man.SaveToCfg(saved);
        TSigMan again;
        again.LoadFromCfg(saved);
        again.EnableLoadedSignals();
        Tcfg resaved;
        again.SaveToCfg(resaved);
        if (resaved.Lines() != saved.Lines()) {
            // Runs to the longer count; value() gives an empty string past the shorter end.
            for (int i = 0; i < std::max(saved.Count(), resaved.Count()); ++i)
                if (saved.Lines().value(i) != resaved.Lines().value(i))
                    fprintf(stderr, "DIFF %d [%s] [%s]\n", i, qPrintable(saved.Lines().value(i)),
                            qPrintable(resaved.Lines().value(i)));
            std::abort();
        }
    }
    if (sections.contains("markers")) {
        markers.LoadFromCfg(sections["markers"], convert, scale);
        Tcfg saved;
        markers.SaveToCfg(saved);
    }
    if (sections.contains("linkgroups")) {
        TLinkMan group;
        group.LoadFromCfg(sections["linkgroups"], QStringLiteral("LG1"));
    }
    if (sections.contains("capman")) {
        TCapman history;
        history.LoadFromCfg(sections["capman"], QString(), false, QString());
        Tcfg saved;
        history.SaveToCfg(saved, true);
    }
    if (sections.contains("formpos")) {
        TFormPosRec pos;
        LoadFormPos(sections["formpos"], QStringLiteral("main"), pos, true);
    }
    if (sections.contains("kma"))
        LoadDriver<TKMA>(sections["kma"], mode);
    if (sections.contains("kmc10"))
        LoadDriver<TKMC10>(sections["kmc10"], mode);
    if (sections.contains("kmc19"))
        LoadDriver<TKMC19>(sections["kmc19"], mode);
    if (sections.contains("kmc40"))
        LoadDriver<TKMC40>(sections["kmc40"], mode);
    if (sections.contains("kmc50"))
        LoadDriver<TKMC50>(sections["kmc50"], mode);
    // Unties the markers while the manager is still alive.
    markers.SetSigMan(nullptr);
    ResetRequestQueue();
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::StartOffscreenApp();
    fuzz::QuietMessages();
    RegisterParsedSignalKind();
    return 0;
}
