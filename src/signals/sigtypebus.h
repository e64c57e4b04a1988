#pragma once

#include "signals/signaltypes.h"

namespace kel {

// The multi-channel signal: its row is a sequence of value boxes, or plot series when it is
// shown as a plot. It builds the same display index as the Boolean signal.
class TBusSig : public TSignal
{
public:
    explicit TBusSig(const QString &TypeName = QString(), bool HasPlots = false);

    void ClearData() override;
    void ProcessCapture() override;
    bool EditProperties(QWidget *Owner, bool &Changed, int32_t X, int32_t Y) override;
    void DrawTypeIcon(QPainter &Canvas, const QRect &Rect) override;
    void DrawWave(const QRect &Row, QPainter &Canvas, const TWaveDrawParams &Params) override;
    int32_t GetMaxBits() override;
    int32_t GetChanGroupMaxBits(int32_t Group) override;
    uint8_t GetSigType() override;
    void GetTypeChar(QChar &Ch) override;
    int32_t QuickMeasureAt(int64_t &T1, QString &Text, int64_t &T3, int64_t &T2, int64_t Range,
                           int64_t Time) override;
    int32_t GetQuickMeasureCount() override;
    void GetQuickMeasureText(int32_t Record, int32_t ItemId, QString &Text, int64_t From,
                             int64_t To) override;
    int32_t GetQuickMeasureId(int32_t Index) override;
};

} // namespace kel
