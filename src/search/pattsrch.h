#pragma once

#include "search/searchbase.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace kel {

class TPattSrchEdit;

// Care mask of a pattern before its text is read: one bit per channel of the largest analyser.
constexpr uint64_t PatternCareAll = 0xFFFFFFFFFull;

// Value and care mask of one pattern text for a Boolean (Bus false) or bus signal. Hex
// "0x..", binary "b..", decimal, with "x" digits as don't care; a Boolean text starting
// with "x" is don't care, else a number or True/False. False when the text cannot be
// read; Value and Care then hold what was read up to that point, so an unreadable bus
// text matches any value and an unreadable Boolean one requires low. Never an error.
bool ParsePatternText(const QString &Text, bool Bus, int64_t &Value, int64_t &Care);

// Finds where a set of Boolean and bus signals show given values at once, optionally only
// where that lasts at least, or at most, a duration. Pattern i belongs to row i of the
// own signal list; a removed row takes its pattern with it.
class TSearchPatt : public TSearch
{
public:
    explicit TSearchPatt(TSigMan *SigMan);
    ~TSearchPatt() override;

    void AssignSignal(int32_t Index) override;
    void SigManEvent(uint8_t Code, int32_t Index) override;
    void CopyTo(TSearch &Target) override;
    void SaveToCfg(Tcfg &Cfg, const QString &Prefix) override;
    void LoadFromCfg(const Tcfg &Cfg, int32_t StoredType, const QString &Prefix) override;
    void ApplyStoredCfg() override;
    int32_t GetSearchType() override { return 0; }
    QWidget *CreateEditor(TSearchMan *Manager) override;
    void ApplyTheme() override;
    void FreeEditor() override;
    int64_t FindNext(uint8_t Direction, uint8_t Prepared, int64_t Start,
                     uint8_t FirstTermFree) override;
    void GetDescription(QString &Text) override;
    void Validate() override;

    // Value and care mask of row Row; false (and 0, 0) outside the rows or when the text
    // cannot be read (see ParsePatternText).
    bool ParsePattern(int32_t Row, int64_t &Value, int64_t &Care) const;

    // Rows
    int32_t RowCount() const;
    TSignal *RowSignal(int32_t Row) const;
    // Adds the signal by name as a new row with pattern "0" (not when it is a row already).
    bool AddSignalByName(const QString &Name);
    void RemoveRow(int32_t Row);
    void SetPatternText(int32_t Row, const QString &Text);

    // Duration in nanoseconds from a text in the unit (0 ns .. 3 s); raised to the sample
    // period with the at-most sense.
    void SetDurationText(const QString &Text);
    QString DurationText() const;
    void SetDurationUnit(int32_t Unit);
    void SetDurationAtMost(bool AtMost);

    QStringList patterns;
    bool DurationAtMost = false;
    // Nanoseconds, 0 .. MaxDuration.
    static constexpr int64_t MaxDuration = 9200000000000000000;
    int64_t Duration = 0;
    int32_t DurationUnit = 0;
    QString DurationEntry; // the duration as typed, re-read on a unit change

protected:
    bool ListMatches(int64_t Position) override;

private:
    void preparePatterns();
    int64_t durationTicks() const;
    TSignal *searchedSignal() const;
    void onListEvent(uint8_t Code, int32_t Index);
    void applyIfReady();
    void refresh();

    QPointer<QWidget> FEditor;
};

} // namespace kel
