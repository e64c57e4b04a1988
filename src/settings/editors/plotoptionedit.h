#pragma once

// The base of the plot-series pages of the signal property editor: it knows the signal, the
// series number and the signal's plottable fields, and runs the apply-reload-notify cycle.

#include <QFrame>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace kel {

class TSignal;

struct TSimpleField
{
    int32_t Number = 0;
    QString Name;
};

// The fields of Signal that have at least one bit slice, in field order.
std::vector<TSimpleField> SelectablePlotFields(TSignal &Signal);

class TPlotEditopbase : public QFrame
{
public:
    // The page named "PLED" + Prefix + Series, placed in Parent.
    TPlotEditopbase(QWidget *Owner, const QString &Prefix, int32_t Series, TSignal *Signal,
                    QWidget *Parent);

    // Apply false: reload and show. True: apply; show again when the apply says so; notify.
    virtual void Changed(bool Apply);
    virtual bool ApplyToSignal(int32_t Series);
    virtual void LoadFromSignal(int32_t Series);
    virtual void ShowValues();
    virtual void NotifyChange();

    int32_t Series = 0;
    TSignal *Signal = nullptr;
    std::vector<TSimpleField> Fields;
    // Slice numbers of every field of the signal (its plot fields), by field number.
    std::vector<std::vector<int32_t>> Slices;
    std::function<void(TPlotEditopbase *)> OnChange;

protected:
    // Called by the last constructor: visible when enabled, load and show.
    void Start();
};

} // namespace kel
