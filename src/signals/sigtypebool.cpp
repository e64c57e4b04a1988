#include "signals/sigtypebool.h"

#include "core/LAData.h"
#include "core/beep.h"
#include "core/shellglobals.h"
#include "core/utils_bits.h"
#include "platform/keyboard.h"

#include <QLoggingCategory>

namespace kel {

Q_LOGGING_CATEGORY(lcBoolSig, "kel.signals")

namespace {

constexpr TQuickMeasureItem kBoolItems[] = {
    {2, "Transition Count"}, {4, "Duration Average"}, {7, "Duration High"},
    {10, "Duration Low"},    {13, "Duty High"},       {14, "Duty Low"},
    {29, "Cycle Count"},     {30, "Cycle Period"},    {33, "Cycle Frequency"},
};

} // namespace

bool EditSignalProperties(TSignal &Signal, QWidget *Owner, bool &Changed, int32_t X, int32_t Y)
{
    if (!Signal.Enabled)
        Signal.SetEnabled(true);
    if (!SignalHooks.EditProperties)
        return false;
    try {
        return SignalHooks.EditProperties(Signal, Owner, Changed, X, Y);
    } catch (const std::exception &e) {
        qCWarning(lcBoolSig) << "property editor failed:" << e.what();
        Beep();
        return false;
    }
}

void QuickMeasureItemText(TSignal &Signal, std::span<const TQuickMeasureItem> Items, uint8_t Source,
                          int32_t Record, int32_t ItemId, QString &Text, int64_t From, int64_t To)
{
    const auto item = std::find_if(Items.begin(), Items.end(),
                                   [&](const TQuickMeasureItem &i) { return i.Id == ItemId; });
    if (item == Items.end()) {
        Text.clear();
        return;
    }
    const QString name = QString::fromLatin1(item->Name);
    bool done = false;
    QString value;
    int64_t mark = NoValue;
    // Quick measurements are made only while the store holds valid data.
    if (CaptureDataValid)
        Signal.ComputeMeasurement(0, 0, From, To, Signal.BitMask, Source, item->Id, Record, done,
                                  value, mark);
    Text = done ? name + QStringLiteral(": ") + value : name + QStringLiteral(": - ");
}

TBoolSig::TBoolSig(const QString &TypeName_, bool HasPlots) : TSignal(TypeName_, HasPlots)
{
    TypeName = QStringLiteral("Boolean");
}

void TBoolSig::ClearData()
{
    ClearDisplayIndex(*this);
    TSignal::ClearData();
}

void TBoolSig::ProcessCapture()
{
    TSignal::ProcessCapture();
    BuildDisplayIndex(*this);
}

bool TBoolSig::EditProperties(QWidget *Owner, bool &Changed, int32_t X, int32_t Y)
{
    return EditSignalProperties(*this, Owner, Changed, X, Y);
}

int64_t TBoolSig::FindEdge(int32_t Direction, int64_t Time)
{
    if (!CapturePresent() || Direction < 0 || Direction > 2)
        return Time;
    const TLADataBuff &b = *Buffer();
    if (Direction == 2)
        return b.NearestEdgeTime(BitMask, Time);
    // SHIFT swaps the snap mode the preference chooses.
    const bool cycle = SnapToBooleanCycle != ShiftKeyDown();
    if (Direction == 0)
        return cycle ? b.PrevSameStateTime(BitMask, Time) : b.PrevEdgeTime(BitMask, Time);
    return cycle ? b.NextSameStateTime(BitMask, Time) : b.NextEdgeTime(BitMask, Time);
}

int32_t TBoolSig::GetBitCount()
{
    const int32_t n = CountBits(BitMask);
    Expandable = false;
    SetHexWidth(1);
    return n;
}

uint8_t TBoolSig::GetSigType()
{
    return 0;
}

int32_t TBoolSig::GetQuickMeasureCount()
{
    return int32_t(std::size(kBoolItems));
}

void TBoolSig::GetQuickMeasureText(int32_t Record, int32_t ItemId, QString &Text, int64_t From,
                                   int64_t To)
{
    QuickMeasureItemText(*this, kBoolItems, 0, Record, ItemId, Text, From, To);
}

int32_t TBoolSig::GetQuickMeasureId(int32_t Index)
{
    return Index >= 0 && Index < GetQuickMeasureCount() ? kBoolItems[Index].Id : -1;
}

} // namespace kel
