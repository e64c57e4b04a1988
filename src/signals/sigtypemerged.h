#pragma once

#include "signals/sigmanhooks.h"
#include "signals/signaltypes.h"

namespace kel {

class TSignals;

// All rows of one window signal list at once: the mask is the union of the rows' masks, so
// a transition is an entry where any row changes. Serves the table window (one value per
// row and transition) and the merged export (one column per row). Made by
// TSignals::SetMerged through the signal manager's factory and owned by that list; it
// draws nothing.
class TMergedSig : public TSignal, public TMergedRows
{
public:
    TMergedSig();

    void LoadFromCfg(const Tcfg &Cfg, const QString &Prefix, int64_t ChannelMask) override;
    // The rows' patterns together.
    bool PatternMasks(int64_t &Care, int64_t &Value) const override;
    void DrawWave(const QRect &Row, QPainter &Canvas, const TWaveDrawParams &Params) override;
    // Values[i x rows + j] is row j's value at point i; the vectors are sized to fit.
    bool GetValuesAround(int32_t Shift, int32_t Count, std::vector<int64_t> &Values,
                         std::vector<int64_t> &Times, int64_t Centre, int64_t Step) override;
    void ExportData(int32_t Zoom, bool Exporting, int64_t From, int64_t Stop, int64_t Limit,
                    bool &Abort) override;
    // The table window opens the merged export dialog itself.
    void ShowExportDialog(QString &Path, const QString &ExportName) override;
    void ExportExample(bool &Abort, int32_t Zoom, int64_t LineCount, int64_t To,
                       int64_t From) override;
    int32_t GetMinBits() override;
    uint8_t GetSigType() override;
    int32_t Reserved75() override;

    void SetOwnerList(TSignals *List) override;
    // Clears the mask and ORs in each row's mask in order; single-channel rows are shown
    // in binary.
    void UpdateMask() override;

    // Options of the merged export, set by its dialog.
    bool DeltaTime = false;
    bool LineNumbers = true;
    int32_t SeparatorKind = 0; // 1 "=", 2 tab, any other ","
    bool TimeColumn = true;
    bool OneRowPerStep = true;
    TSignals *OwnerList = nullptr;
};

} // namespace kel
