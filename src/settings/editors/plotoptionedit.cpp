/*
 * Collects a signal's plottable fields and runs the cycle between a page and its signal. Start and
 * Changed(false) load and then show; Changed(true) applies and then notifies. The load, show and
 * apply steps do nothing here, so a derived page supplies them.
 */
#include "settings/editors/plotoptionedit.h"

#include "settings/editors/sigedittheme.h"
#include "signals/signaltypes.h"

#include <QStringList>

namespace kel {

std::vector<TSimpleField> SelectablePlotFields(TSignal &Signal)
{
    QStringList names;
    std::vector<std::vector<int32_t>> slices;
    Signal.GetPlotFields(names, slices);
    std::vector<TSimpleField> out;
    // Number keeps the index in the unfiltered list: slice counts 0, 2, 1 yield fields 1 and 2.
    for (size_t i = 0; i < slices.size(); ++i)
        if (!slices[i].empty())
            out.push_back({int32_t(i), i < size_t(names.size()) ? names[int(i)] : QString()});
    return out;
}

TPlotEditopbase::TPlotEditopbase(QWidget *Owner, const QString &Prefix, int32_t Series_,
                                 TSignal *Signal_, QWidget *Parent)
    : QFrame(Parent ? Parent : Owner), Series(Series_), Signal(Signal_)
{
    setObjectName(QStringLiteral("PLED") + Prefix + QString::number(Series));
    SigEditColour(this);
    if (Signal) {
        Fields = SelectablePlotFields(*Signal);
        QStringList names;
        Signal->GetPlotFields(names, Slices);
    }
}

void TPlotEditopbase::Start()
{
    if (isEnabled())
        setVisible(true);
    LoadFromSignal(Series);
    ShowValues();
}

void TPlotEditopbase::Changed(bool Apply)
{
    if (!Signal)
        return;
    if (!Apply) {
        LoadFromSignal(Series);
        ShowValues();
        return;
    }
    // An apply returning true has refreshed the page itself; false, as in the base, makes the
    // values be shown again.
    if (!ApplyToSignal(Series))
        ShowValues();
    NotifyChange();
}

bool TPlotEditopbase::ApplyToSignal(int32_t)
{
    return false;
}

void TPlotEditopbase::LoadFromSignal(int32_t) {}

void TPlotEditopbase::ShowValues() {}

void TPlotEditopbase::NotifyChange()
{
    if (OnChange)
        OnChange(this);
}

} // namespace kel
