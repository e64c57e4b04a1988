#pragma once

// Match units name their signals by row index in the project settings' own signal list
// ("sig<k>wndx"). These operations keep them on the right signals: name snapshots before and
// after a change of the list, the remap of every unit by name, the recomputation of a unit's
// channel masks and error flags from the current signals, and the upgrade of configurations
// stored by older projects or for other hardware. The dialog owns one TMatchRemap; nothing
// here needs a widget.
//
// Notes on this unit:
//
// A remap moves whole entries: every "sig<k>..." key of a surviving entry goes with its row
// index to the entry's new position and the keys of positions past the new "SigCount" are
// deleted, so each signal keeps its own masks and texts after another entry was dropped.
//
// The old-index map that the main form prepares before it reopens a project for other
// hardware serves the next migration only; it is emptied once used, so no later load
// migrates with a map of another project.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kel {

class Tcfg;
class TcfgObjList;
class TSignals;

// The first generation's hardware id; every other id counts as a later generation.
constexpr uint32_t FirstGenerationHardwareId = 0x5A3C1000;

struct NameIndexRecord
{
    int32_t Row = -1;
    QString Name;
};
using TNameSnapshot = std::vector<NameIndexRecord>;

// (row, full name) of every row of the list.
TNameSnapshot SignalRowNames(TSignals *List);

// Recomputes one unit (lines without prefix) from the signals of List; true when the
// dialog's force-save flag is to be set.
bool RecomputeMatchUnit(Tcfg &Unit, TSignals *List);

// Adds the child rows of Row (group 0 first, the waveform view's default order, so a match
// unit's row names the same bit on the page and in the view) with their clock domain,
// data-valid and enabled flags; child rows that have child rows themselves are expanded too.
void ExpandChildRows(TSignals &List, int32_t Row);

// Moves entry From's lines of a unit to position To (deleting what To held).
void MoveUnitEntry(Tcfg &Unit, int32_t From, int32_t To);
// Deletes every line of entry K ("sig" + K + a name that does not start with a digit).
void DeleteUnitEntry(Tcfg &Unit, int32_t K);

class TMatchRemap
{
public:
    TMatchRemap();
    ~TMatchRemap();

    // Snapshots; false, the snapshot untouched, when the list is missing or empty.
    bool SaveSignalNames(TSignals *List);
    bool SaveNewSignalNames(TSignals *List);
    const TNameSnapshot &Before() const { return FBefore; }
    const TNameSnapshot &After() const { return FAfter; }
    // The "after" row of the "before" row's name; -1 when there is none.
    int32_t LookupNewSignalIndex(int32_t OldRow) const;
    // Corrects the "before" snapshot after the signal of Row was renamed to NewName (its
    // child and grandchild rows too). Always false.
    bool RenameSignal(TSignals *List, int32_t Row, const QString &NewName);

    // One unit by the snapshots: true when its lines changed; Dropped is set when an entry
    // was dropped.
    bool RemapUnit(Tcfg &Unit, bool &Dropped) const;
    // Every unit of every configuration; true when a unit of configuration Current changed.
    bool RemapConfigs(TcfgObjList &Configs, int32_t UnitCount, int32_t Current,
                      bool &Dropped) const;
    // Recomputes the units of every configuration; true when force-save is to be set.
    static bool RecomputeConfigs(TcfgObjList &Configs, int32_t UnitCount, TSignals *List);

    // Older projects and other hardware.
    void BuildSignalIndexMap(TSignals *List, bool OldLayout);
    void UpgradeMatchUnits(TcfgObjList *Configs, int32_t UnitCount);
    void MigrateTriggerConfigs(TcfgObjList *Configs, uint32_t NewId, uint32_t OldId,
                               int32_t Channels);
    static void ReplaceInConfigs(TcfgObjList *Configs, const QString &Find, const QString &Replace);
    // Entries by old row index -> name -> current row index (one unit, no prefix).
    void RemapUnitByName(Tcfg &Unit, int32_t Channels) const;
    // The format-dependent steps of the "Triggers" load, after the configurations were read.
    // RestoreSelection loads the stored current configuration into the diagram (which gives
    // the match unit count that UnitCount then returns).
    void UpgradeOnLoad(TcfgObjList *Configs, TSignals *List, int32_t Format, bool HardwareChanged,
                       uint32_t HardwareId, uint32_t FileHardwareId, int32_t Channels,
                       const std::function<void()> &RestoreSelection,
                       const std::function<int32_t()> &UnitCount);

    const Tcfg *NameMap() const { return FNameMap.get(); }
    const Tcfg *OldIndexMap() const { return FOldIndexMap.get(); }

private:
    TNameSnapshot FBefore;
    TNameSnapshot FAfter;
    std::unique_ptr<Tcfg> FNameMap;
    std::unique_ptr<Tcfg> FOldIndexMap;
};

// The conversions between the first and the later generations on one configuration.
void ConvertFromFirstGeneration(Tcfg &Config);
void ConvertToFirstGeneration(Tcfg &Config);

} // namespace kel
