#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kel {

class TLAData;
class TNotifyReceiver;
class TSigMan;
class TSignal;

// View settings of one row.
struct TwfExpdat
{
    uint8_t radix = 0;  // 0 hex, 1 decimal, 2 binary
    int32_t digits = 0; // digits of a value in that radix
};

// Whatever an owner keeps per row (a view's cached row, a table column); owned by the
// list and freed with its row.
class TRowData
{
public:
    virtual ~TRowData() = default;
};

// The ordered signal rows of one owner (a window, the project settings, an export dialog,
// a search, the markers), made by the signal manager. Top rows show the manager's
// signal definitions; an expanded row has child rows, one per channel group, which are
// signals owned by the list. Row data and view settings run parallel to the rows. The
// list passes the manager's signal-change events on to its owner.
class TSignals
{
public:
    using TListEvent = std::function<void(uint8_t Code, int32_t Index)>;
    using TObjectFreed = std::function<void(uint8_t Reason, TSignal *Signal)>;

    explicit TSignals(TSigMan *Manager, const void *Owner = nullptr);
    virtual ~TSignals();
    TSignals(const TSignals &) = delete;
    TSignals &operator=(const TSignals &) = delete;

    // Virtual operations in slot order
    virtual int32_t AddSignal(int32_t Number);
    virtual int32_t InsertSignal(int32_t Number, int32_t Row);
    virtual void DeleteRow(int32_t Row);
    virtual void Clear();
    virtual int32_t FindByName(const QString &Name, int32_t StartRow);

    int32_t Count() const { return static_cast<int32_t>(FRows.size()); }
    TSignal *GetSignal(int32_t Row) const;
    int32_t IndexOfSignal(const TSignal *Signal) const;
    TRowData *GetRowData(int32_t Row) const;
    // Hands back the previous object of the row (out of range: Data is handed back).
    std::unique_ptr<TRowData> SetRowData(int32_t Row, std::unique_ptr<TRowData> Data);
    uint8_t GetRowRadix(int32_t Row) const;
    void SetRowRadix(int32_t Row, uint8_t Radix);
    void UpdateRowDigits(int32_t Row);
    int32_t AddSignalWithData(int32_t Number, std::unique_ptr<TRowData> Data);
    int32_t InsertSignalWithData(int32_t Number, std::unique_ptr<TRowData> Data, int32_t Row);

    // Child rows
    bool ExpandRow(int32_t Row, bool InGroupOrder, bool SkipIgnored, const QString &Prefix);
    int32_t InsertChildRow(int32_t Position, const QString &Name, TLAData *Data, int32_t GroupKind,
                           TSignal *Parent, bool Ignored, bool Inverted, int64_t Mask);
    void CollapseRow(int32_t Row);
    bool RemoveChildRows(int32_t StartRow, TSignal *Signal);
    void RemoveAllChildRows();
    void FreeAllChildRows();
    bool FreeChildRow(int32_t Row);

    // Order
    void MoveRow(int32_t From, int32_t To);
    bool IsTopRow(int32_t Row) const;
    bool NextRowIsTop(int32_t RowA, int32_t RowB) const;
    bool MoveChildRow(int32_t From, int32_t To);
    bool FindChildRow(const TSignal *Signal, int32_t &Row) const;
    int32_t GetParentRow(int32_t Row) const;
    TSignal *GetRootSignal(int32_t Row) const;

    void SetMerged(bool On);
    bool MergedOn() const { return FMergedOn; }
    TSignal *MergedSignal() const { return FMerged.get(); }

    // Event delivery to the owner
    void Notify(uint8_t Code, int32_t Index);
    void NotifyObjectFreed(uint8_t Reason, TSignal *Signal);

    TSigMan *Manager() const { return FManager; }
    const void *Owner() const { return FOwner; }

    TListEvent OnListEvent;
    TObjectFreed OnObjectFreed;
    bool TakesStructuralEvents = false;
    bool TakesRowEvents = false;
    // A new child row builds its display data at once.
    bool ProcessChildRows = true;

private:
    friend class TSigMan;
    bool closing() const;
    bool inRange(int32_t Row) const { return Row >= 0 && Row < Count(); }
    bool isChild(int32_t Row) const;
    // Inserts a row with its data and new view settings (radix from the signal's width).
    void insertRow(int32_t Row, TSignal *Signal, std::unique_ptr<TRowData> Data);
    void eraseRow(int32_t Row);
    void moveEntries(int32_t From, int32_t To);
    void updateMerged();
    void clearHotSignal(const TSignal *Signal);
    void trim();

    TSigMan *FManager;
    const void *FOwner;
    TNotifyReceiver *FWindow = nullptr; // the owner's entry in the window notify list
    bool FMergedOn = false;
    std::vector<TSignal *> FRows; // the row's signal; top rows belong to the manager
    std::vector<std::unique_ptr<TSignal>> FChildRows; // a child row's signal, null for top rows
    std::vector<std::unique_ptr<TRowData>> FRowData;
    std::vector<std::unique_ptr<TwfExpdat>> FViews;
    std::unique_ptr<TSignal> FMerged;
};

// The name without its leading ":" characters.
QString StripLeadingColons(const QString &Name);

} // namespace kel
