#include "signals/signallist.h"

#include "core/beep.h"
#include "core/channelmodes.h"
#include "core/utils_bits.h"
#include "signals/sigevents.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"

#include <QLoggingCategory>

namespace kel {

Q_DECLARE_LOGGING_CATEGORY(lcSigMan)

bool TSignals::ExpandRow(int32_t Row, bool InGroupOrder, bool SkipIgnored, const QString &Prefix)
{
    TSignal *s = GetSignal(Row);
    if (!s)
        return false;
    bool added = false;
    if (s->Expandable) {
        const int32_t groups = s->GetChanGroupCount();
        const int32_t status = s->StatusCode();
        for (int32_t i = 0; i < groups; ++i) {
            // Each child goes directly below the parent, so the last one inserted ends
            // up first.
            const int32_t g = InGroupOrder ? groups - 1 - i : i;
            if (SkipIgnored) {
                const auto &table = s->ChannelTable();
                const bool ignored = g < int32_t(table.size()) && table[size_t(g)].ignored;
                if (ignored || status == SIGSTAT_SIGNALERROR || status == SIGSTAT_PARSERCFGERROR)
                    continue;
            }
            QString groupName;
            s->GetChanGroupName(g, groupName);
            const int32_t r = InsertChildRow(
                Row + 1, Prefix + groupName, s->LAData, s->IsChanGroupBus(g) ? 1 : 0, s,
                s->IsChanGroupIgnored(g), s->IsChanGroupInverted(g), s->GetChanGroupMask(g));
            if (r > Row)
                added = true;
        }
        Notify(SIGEV_ROWEXPANDED, Row);
    }
    return added;
}

int32_t TSignals::InsertChildRow(int32_t Position, const QString &Name, TLAData *Data,
                                 int32_t GroupKind, TSignal *Parent, bool Ignored, bool Inverted,
                                 int64_t Mask)
{
    if (GroupKind != 0 && GroupKind != 1)
        return -1;
    const TSignalKind *kind = FindSignalKind(GroupKind == 0 ? SIGTYPE_BOOLEAN : SIGTYPE_BUS);
    if (!kind || !kind->Create)
        return -1;
    std::unique_ptr<TSignal> c;
    try {
        c = kind->Create(false, QString());
    } catch (const std::exception &e) {
        qCWarning(lcSigMan, "creating a child row failed: %s", e.what());
        return -1;
    }
    if (!c)
        return -1;
    c->LAData = Data;
    c->Name = Name;
    c->BitMask = Mask;
    GetMaskEndBits(c->MaskHighBit, c->MaskLowBit, Mask);
    c->Inverted = Inverted;
    c->IsChildRow = true;
    c->SavedGroupCount = c->GetBitCount();
    c->SetIgnored(Ignored);
    if (Parent) {
        c->Color = Parent->Color;
        c->BgColor = Parent->BgColor;
        c->CanDraw = Parent->CanDraw;
        c->SetStateMode(Parent->StateMode);
        c->SetEnabled(Parent->Enabled);
    }
    const int64_t captured = ChannelModeMask(0, 64);
    c->SetDataValid((Mask & ~captured) == 0);
    c->parentSignal = Parent;
    c->ValidateDefinition();

    const int32_t at = std::clamp(Position, 0, Count());
    TSignal *child = c.get();
    FRows.insert(FRows.begin() + at, child);
    FChildRows.insert(FChildRows.begin() + at, std::move(c));
    FRowData.insert(FRowData.begin() + at, nullptr);
    auto view = std::make_unique<TwfExpdat>();
    view->radix = 2;
    FViews.insert(FViews.begin() + at, std::move(view));
    UpdateRowDigits(at);
    if (Position >= 0 && ProcessChildRows)
        child->ProcessCapture();
    Notify(SIGEV_CHILDROWINSERTED, at);
    return at;
}

void TSignals::CollapseRow(int32_t Row)
{
    if (RemoveChildRows(Row + 1, GetSignal(Row)))
        Notify(SIGEV_ROWCOLLAPSED, Row);
}

bool TSignals::RemoveChildRows(int32_t StartRow, TSignal *Signal)
{
    if (!inRange(StartRow) || !FRows[size_t(StartRow)] || !isChild(StartRow))
        return false;
    bool removed = false;
    for (int32_t r = Count() - 1; r >= StartRow; --r) {
        try {
            TSignal *s = FRows[size_t(r)];
            if (!s)
                continue;
            clearHotSignal(s);
            if (!s->IsChildRow)
                continue;
            const TSignal *parentRowSignal = GetSignal(GetParentRow(r));
            if (s->parentSignal != Signal &&
                !(parentRowSignal && parentRowSignal->parentSignal == Signal))
                continue;
            FRowData[size_t(r)].reset();
            if (FManager)
                FManager->NotifyRowSignalFreed(this, 0, s);
            FChildRows[size_t(r)].reset();
            eraseRow(r);
            removed = true;
            Notify(SIGEV_CHILDROWREMOVED, r);
        } catch (const std::exception &e) {
            qCWarning(lcSigMan, "removing child row %d failed: %s", r, e.what());
        }
    }
    return removed;
}

bool TSignals::FreeChildRow(int32_t Row)
{
    if (!inRange(Row) || !FRows[size_t(Row)] || IsTopRow(Row))
        return false;
    TSignal *s = FRows[size_t(Row)];
    const auto step = [](const auto &Fn) {
        try {
            Fn();
        } catch (...) {
            Beep();
        }
    };
    step([&] { clearHotSignal(s); });
    step([&] {
        if (FManager && !closing())
            FManager->NotifyRowSignalFreed(this, 0, s);
    });
    step([&] { FRowData[size_t(Row)].reset(); });
    step([&] {
        FRows[size_t(Row)] = nullptr;
        FChildRows[size_t(Row)].reset();
    });
    step([&] { FViews[size_t(Row)].reset(); });
    return true;
}

void TSignals::FreeAllChildRows()
{
    for (int32_t r = Count() - 1; r >= 0; --r)
        FreeChildRow(r);
}

void TSignals::RemoveAllChildRows()
{
    FreeAllChildRows();
    for (int32_t r = Count() - 1; r >= 0; --r)
        if (!FRows[size_t(r)])
            eraseRow(r);
    trim();
    if (!closing()) {
        Notify(SIGEV_ROWCOLLAPSED, -1);
        updateMerged();
    }
}

} // namespace kel
