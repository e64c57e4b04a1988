#include "signals/signallist.h"

#include "core/utils_bits.h"
#include "signals/sigevents.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"

#include <QLoggingCategory>

namespace kel {

Q_DECLARE_LOGGING_CATEGORY(lcSigMan)

QString StripLeadingColons(const QString &Name)
{
    qsizetype i = 0;
    while (i < Name.size() && Name[i] == u':')
        ++i;
    return Name.mid(i);
}

TSignals::TSignals(TSigMan *Manager, const void *Owner) : FManager(Manager), FOwner(Owner) {}

// Child-row signals and row data still present go with the list, without events.
TSignals::~TSignals()
{
    FChildRows.clear();
}

bool TSignals::closing() const
{
    return FManager && FManager->Closing();
}

bool TSignals::isChild(int32_t Row) const
{
    return inRange(Row) && FRows[size_t(Row)] && FRows[size_t(Row)]->IsChildRow;
}

void TSignals::insertRow(int32_t Row, TSignal *Signal, std::unique_ptr<TRowData> Data)
{
    auto view = std::make_unique<TwfExpdat>();
    view->radix = Signal->GetBitCount() > 1 ? 0 : 2;
    FRows.insert(FRows.begin() + Row, Signal);
    FChildRows.insert(FChildRows.begin() + Row, nullptr);
    FRowData.insert(FRowData.begin() + Row, std::move(Data));
    FViews.insert(FViews.begin() + Row, std::move(view));
    UpdateRowDigits(Row);
}

void TSignals::eraseRow(int32_t Row)
{
    FRows.erase(FRows.begin() + Row);
    FChildRows.erase(FChildRows.begin() + Row);
    FRowData.erase(FRowData.begin() + Row);
    FViews.erase(FViews.begin() + Row);
}

namespace {

template <class V> void moveItem(V &List, int32_t From, int32_t To)
{
    auto item = std::move(List[size_t(From)]);
    List.erase(List.begin() + From);
    List.insert(List.begin() + To, std::move(item));
}

} // namespace

void TSignals::moveEntries(int32_t From, int32_t To)
{
    moveItem(FRows, From, To);
    moveItem(FChildRows, From, To);
    moveItem(FRowData, From, To);
    moveItem(FViews, From, To);
}

void TSignals::trim()
{
    FRows.shrink_to_fit();
    FChildRows.shrink_to_fit();
    FRowData.shrink_to_fit();
    FViews.shrink_to_fit();
}

void TSignals::clearHotSignal(const TSignal *Signal)
{
    if (FManager && Signal && FManager->HotSignal == Signal)
        FManager->HotSignal = nullptr;
}

void TSignals::updateMerged()
{
    if (FMergedOn && FMerged)
        if (auto *rows = dynamic_cast<TMergedRows *>(FMerged.get()))
            rows->UpdateMask();
}

// Rows

int32_t TSignals::AddSignal(int32_t Number)
{
    TSignal *s = FManager && Number >= 0 ? FManager->GetSignal(Number) : nullptr;
    if (!s || IndexOfSignal(s) >= 0)
        return -1;
    return AddSignalWithData(Number, nullptr);
}

int32_t TSignals::AddSignalWithData(int32_t Number, std::unique_ptr<TRowData> Data)
{
    TSignal *s = FManager && Number >= 0 ? FManager->GetSignal(Number) : nullptr;
    if (!s)
        return -1; // the data object goes here
    s->ValidateDefinition();
    const int32_t row = Count();
    insertRow(row, s, std::move(Data));
    updateMerged();
    return row;
}

int32_t TSignals::InsertSignal(int32_t Number, int32_t Row)
{
    if (!inRange(Row))
        return AddSignal(Number);
    return InsertSignalWithData(Number, nullptr, Row);
}

int32_t TSignals::InsertSignalWithData(int32_t Number, std::unique_ptr<TRowData> Data, int32_t Row)
{
    if (!inRange(Row))
        return AddSignalWithData(Number, std::move(Data));
    TSignal *s = FManager && Number >= 0 ? FManager->GetSignal(Number) : nullptr;
    if (!s)
        return -1;
    // Never inside a run of child rows: above its top row.
    while (Row > 0 && isChild(Row))
        --Row;
    insertRow(Row, s, std::move(Data));
    updateMerged();
    return Row;
}

void TSignals::DeleteRow(int32_t Row)
{
    if (!inRange(Row))
        return;
    try {
        clearHotSignal(FRows[size_t(Row)]);
        CollapseRow(Row);
        if (isChild(Row)) {
            // A child row's signal is the list's own.
            TSignal *child = FRows[size_t(Row)];
            FRowData[size_t(Row)].reset();
            if (FManager)
                FManager->NotifyRowSignalFreed(this, 0, child);
            FChildRows[size_t(Row)].reset();
        }
        eraseRow(Row);
        updateMerged();
    } catch (const std::exception &e) {
        qCWarning(lcSigMan, "deleting row %d failed: %s", Row, e.what());
    }
}

void TSignals::Clear()
{
    FreeAllChildRows();
    FRows.clear();
    FChildRows.clear();
    FRowData.clear();
    FViews.clear();
    trim();
    Notify(SIGEV_ROWSCLEARED, -1);
    updateMerged();
}

int32_t TSignals::FindByName(const QString &Name, int32_t StartRow)
{
    if (FRows.empty() || StartRow >= Count())
        return -1;
    const QString wanted = StripLeadingColons(Name);
    for (int32_t r = std::max(StartRow, 0); r < Count(); ++r) {
        const TSignal *s = FRows[size_t(r)];
        if (s && StripLeadingColons(s->Name) == wanted)
            return r;
    }
    return -1;
}

TSignal *TSignals::GetSignal(int32_t Row) const
{
    return inRange(Row) ? FRows[size_t(Row)] : nullptr;
}

int32_t TSignals::IndexOfSignal(const TSignal *Signal) const
{
    if (!Signal)
        return -1;
    for (int32_t r = Count() - 1; r >= 0; --r)
        if (FRows[size_t(r)] == Signal)
            return r;
    return -1;
}

TRowData *TSignals::GetRowData(int32_t Row) const
{
    return inRange(Row) ? FRowData[size_t(Row)].get() : nullptr;
}

std::unique_ptr<TRowData> TSignals::SetRowData(int32_t Row, std::unique_ptr<TRowData> Data)
{
    if (!inRange(Row))
        return Data;
    std::swap(FRowData[size_t(Row)], Data);
    return Data;
}

uint8_t TSignals::GetRowRadix(int32_t Row) const
{
    return inRange(Row) && FViews[size_t(Row)] ? FViews[size_t(Row)]->radix : 0;
}

void TSignals::SetRowRadix(int32_t Row, uint8_t Radix)
{
    if (!inRange(Row) || !FViews[size_t(Row)])
        return;
    FViews[size_t(Row)]->radix = Radix;
    UpdateRowDigits(Row);
}

void TSignals::UpdateRowDigits(int32_t Row)
{
    if (!inRange(Row) || !FViews[size_t(Row)] || !FRows[size_t(Row)])
        return;
    TwfExpdat &v = *FViews[size_t(Row)];
    const int32_t channels = CountBits(FRows[size_t(Row)]->BitMask);
    const int32_t per = v.radix == 1 ? 3 : v.radix == 2 ? 1 : 4;
    v.digits = (channels + per - 1) / per;
}

// Order

void TSignals::MoveRow(int32_t From, int32_t To)
{
    if (From == To || !inRange(From) || !inRange(To) || !FRows[size_t(From)] ||
        !FRows[size_t(To)] || isChild(From))
        return;
    const int32_t last = Count() - 1;
    if (isChild(To) || isChild(To + 1)) {
        if (From < To) {
            while (To < last && isChild(To + 1))
                ++To;
            // The target is the moved row's own run: go past the following run.
            int32_t ownEnd = From;
            while (ownEnd < last && isChild(ownEnd + 1))
                ++ownEnd;
            if (ownEnd > From && ownEnd == To && To < last) {
                ++To;
                while (To < last && isChild(To + 1))
                    ++To;
            }
        } else {
            while (To > 0 && isChild(To))
                --To;
        }
    }
    if (To == From)
        return;
    moveEntries(From, To);
    if (From < To) {
        while (isChild(From))
            moveEntries(From, To);
    } else {
        for (int32_t k = 1; isChild(From + k); ++k)
            moveEntries(From + k, To + k);
    }
}

bool TSignals::IsTopRow(int32_t Row) const
{
    return inRange(Row) && FRows[size_t(Row)] && !FRows[size_t(Row)]->IsChildRow;
}

bool TSignals::NextRowIsTop(int32_t RowA, int32_t RowB) const
{
    (void)RowA;
    return IsTopRow(RowB);
}

bool TSignals::MoveChildRow(int32_t From, int32_t To)
{
    if (!isChild(From) || !inRange(To))
        return false;
    moveEntries(From, To);
    return true;
}

bool TSignals::FindChildRow(const TSignal *Signal, int32_t &Row) const
{
    for (int32_t r = std::max(Row, 0); r < Count(); ++r) {
        const TSignal *s = FRows[size_t(r)];
        if (!s || !s->parentSignal)
            return false;
        if (s->parentSignal == Signal) {
            Row = r;
            return true;
        }
    }
    return false;
}

int32_t TSignals::GetParentRow(int32_t Row) const
{
    if (!inRange(Row) || !FRows[size_t(Row)] || IsTopRow(Row))
        return Row;
    const int32_t parent = IndexOfSignal(FRows[size_t(Row)]->parentSignal);
    if (parent >= 0)
        return parent;
    for (int32_t r = Row - 1; r >= 0; --r)
        if (FRows[size_t(r)] && FRows[size_t(r)]->Expandable)
            return r;
    return Row;
}

TSignal *TSignals::GetRootSignal(int32_t Row) const
{
    TSignal *s = GetSignal(Row);
    for (int level = 0; s && s->parentSignal && level < 2; ++level)
        s = s->parentSignal;
    return s;
}

void TSignals::SetMerged(bool On)
{
    if (On) {
        if (!FMergedOn) {
            std::unique_ptr<TSignal> m =
                FManager ? FManager->NewSignal(SIGTYPE_MERGED, QStringLiteral("Merged")) : nullptr;
            auto *rows = dynamic_cast<TMergedRows *>(m.get());
            if (!rows) {
                qCWarning(lcSigMan, "no merged signal kind");
                return;
            }
            m->Name = QStringLiteral("merged");
            m->SetBitMask(0);
            m->SetEnabled(true);
            m->SetDataValid(true);
            rows->SetOwnerList(this);
            FMerged = std::move(m);
            FMergedOn = true;
        }
        updateMerged();
    } else {
        FMerged.reset();
        FMergedOn = false;
    }
}

// Events

void TSignals::Notify(uint8_t Code, int32_t Index)
{
    if (closing() || !OnListEvent)
        return;
    if (IsStructuralEvent(Code) ? TakesStructuralEvents : TakesRowEvents)
        OnListEvent(Code, Index);
}

void TSignals::NotifyObjectFreed(uint8_t Reason, TSignal *Signal)
{
    if (!closing() && OnObjectFreed && TakesStructuralEvents)
        OnObjectFreed(Reason, Signal);
}

} // namespace kel
