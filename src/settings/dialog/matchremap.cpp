/*
 * Keeps the row numbers stored in trigger match units in step with the signal list. A unit is the
 * set of keys under one "TC1MGM<n>" prefix, and its entries sig0, sig1 and so on name a signal by
 * its row in "wndx". After edits, name snapshots from before and after translate old rows to new
 * ones in RemapUnit. On load, UpgradeOnLoad goes from old row to name through FOldIndexMap and
 * from name to new row through FNameMap. RecomputeMatchUnit then derives a unit's masks and flags
 * from the signals its rows name.
 */
#include "settings/dialog/matchremap.h"

#include "core/cfgclass.h"
#include "core/channelmodes.h"
#include "core/radixparse.h"
#include "signals/sigfactory.h"
#include "signals/signallist.h"
#include "signals/signaltypes.h"
#include "trigger/matchunit.h"

#include <map>

namespace kel {

namespace {

const QString kUnitPrefix = QStringLiteral("TC1MGM");

// Stored values are outside input: a value that does not read gives the default.
int64_t readInt(const Tcfg &Cfg, const QString &Name, int64_t Default)
{
    try {
        return Cfg.ReadInt64(Name, Default);
    } catch (const Exception &) {
        return Default;
    }
}

bool readBool(const Tcfg &Cfg, const QString &Name, bool Default)
{
    try {
        return Cfg.ReadBool(Name, Default);
    } catch (const Exception &) {
        return Default;
    }
}

QString entryKey(int32_t K, const char *Name)
{
    return QStringLiteral("sig%1%2").arg(K).arg(QLatin1String(Name));
}

QString unitPrefix(int32_t N)
{
    return kUnitPrefix + QString::number(N);
}

QString lineName(const QString &Line)
{
    // "SigCount=3" gives "SigCount"; a line without an equals sign counts as a name in full.
    const qsizetype eq = Line.indexOf(u'=');
    return eq < 0 ? Line : Line.left(eq);
}

// The entry number of a "sig<k><name>" key (name not starting with a digit), else -1; Rest
// takes the name.
int32_t entryOfKey(const QString &Key, QString *Rest = nullptr)
{
    if (!Key.startsWith(QLatin1String("sig"), Qt::CaseInsensitive))
        return -1;
    qsizetype i = 3;
    while (i < Key.size() && Key[i].isDigit())
        ++i;
    // At least one digit is required, so "SigCount" is no entry although it starts with "sig" in
    // this comparison. At most nine digits are taken, which keeps the number within int32_t.
    // "sig12wndx" gives 12 with "wndx" as the rest.
    if (i == 3 || i - 3 > 9)
        return -1;
    if (Rest)
        *Rest = Key.mid(i);
    return Key.mid(3, i - 3).toInt();
}

// Prefixes compare exactly, as everywhere in Tcfg ("sig" leaves "SigCount").
void deleteLinesStartingWith(Tcfg &Cfg, const QString &Prefix)
{
    Tcfg kept;
    for (const QString &line : Cfg.Lines())
        if (!line.startsWith(Prefix))
            kept.AddLine(line);
    Cfg = kept;
}

// The type name must come in upper case, as BuildSignalIndexMap passes it. An empty own name
// counts as a match too.
bool isStateChild(const QString &TypeName, const QString &Own)
{
    return TypeName == QLatin1String("STATE") &&
           (Own.isEmpty() || Own == QLatin1String(":Frame SYNC Channel"));
}

bool isSyncChild(const QString &TypeName, const QString &Own)
{
    return TypeName == QLatin1String("SYNC") &&
           (Own.isEmpty() || Own == QLatin1String(":Field Sync") ||
            Own == QLatin1String(":Frame Sync"));
}

// Missing configurations are skipped but keep their place in the count, so the index handed to Fn
// is the position in the list; RemapConfigs compares it with the current one.
template <class F> void forEachConfig(TcfgObjList *Configs, F &&Fn)
{
    if (!Configs)
        return;
    for (int i = 0; i < Configs->Count(); ++i)
        if (Tcfg *c = Configs->GetItem(i))
            Fn(i, *c);
}

} // namespace

TNameSnapshot SignalRowNames(TSignals *List)
{
    TNameSnapshot names;
    if (!List)
        return names;
    for (int32_t r = 0; r < List->Count(); ++r) {
        QString name;
        if (TSignal *s = List->GetSignal(r))
            s->GetFullName(name);
        // A row without a signal is still recorded, with an empty name. That keeps the position in
        // the snapshot equal to the row, which LookupNewSignalIndex and RenameSignal rely on when
        // they index FBefore.
        names.push_back({r, name});
    }
    return names;
}

// Renumbers the keys of one entry and keeps the line order and the values: moving 5 to 2 turns
// "sig5U1mask=3" into "sig2U1mask=3". The target's old keys go first, or the entry would hold two
// sets of them. Equal numbers must return before that step, since it would delete the entry
// itself.
void MoveUnitEntry(Tcfg &Unit, int32_t From, int32_t To)
{
    if (From == To)
        return;
    DeleteUnitEntry(Unit, To);
    Tcfg moved;
    for (const QString &line : Unit.Lines()) {
        QString rest;
        if (entryOfKey(lineName(line), &rest) == From)
            moved.AddLine(QStringLiteral("sig%1").arg(To) + rest + line.mid(lineName(line).size()));
        else
            moved.AddLine(line);
    }
    Unit = moved;
}

// Removes the entry's keys only. The numbers above it do not close up and SigCount stays, so
// readers must accept a gap; a missing "wndx" reads as -1.
void DeleteUnitEntry(Tcfg &Unit, int32_t K)
{
    Tcfg kept;
    for (const QString &line : Unit.Lines())
        if (entryOfKey(lineName(line)) != K)
            kept.AddLine(line);
    Unit = kept;
}

// Rebuilds what a unit derives from its signals: per-entry masks cut to the signal's value bits,
// the unit-wide mask1 and mask2 in sample bits, and the error and domain flags. The result tells
// whether the configuration must be saved even without an edit by the user.
bool RecomputeMatchUnit(Tcfg &Unit, TSignals *List)
{
    const int64_t style = readInt(Unit, QStringLiteral("Style"), matchstyle::Undefined);
    const bool upgraded = readBool(Unit, QStringLiteral("incomplete"), false);
    auto reference = static_cast<uint16_t>(readInt(Unit, QStringLiteral("DFilter"), 0));
    const int64_t count = readInt(Unit, QStringLiteral("SigCount"), 0);
    int64_t mask1 = 0, mask2 = 0;
    bool error = false, disabled = false, mixed = false, forceSave = false;
    const int32_t rows = List ? List->Count() : 0;
    for (int32_t k = 0; k < count && k < 64; ++k) {
        const int64_t w = readInt(Unit, entryKey(k, "wndx"), -1);
        // Entries without a live row are passed over and add nothing to the masks. This covers the
        // gaps that DeleteUnitEntry leaves.
        if (w < 0 || w >= rows)
            continue;
        TSignal *s = List->GetSignal(int32_t(w));
        if (!s)
            continue;
        s->ValidateDefinition();
        if (s->SignalError)
            error = forceSave = true;
        if (!s->Enabled)
            disabled = forceSave = true;
        const uint16_t domain = SignalDomainWord(s);
        // The first entry sets the domain that the later ones are compared with; one that differs
        // marks the unit as mixed, which becomes an error below.
        if (k == 0)
            reference = domain;
        else if (domain != reference)
            mixed = true;
        const int64_t v = s->GetValueMask();
        // After an upgrade the trustworthy values are in the "in" copies, such as "sig0inU1mask",
        // while results go to the plain keys. As the copies are not overwritten, a pass that ends
        // in an error can be repeated from the same input.
        const auto stored = [&](const char *Name, int64_t Default) {
            const QString in = QStringLiteral("in") + QLatin1String(Name);
            return readInt(Unit,
                           upgraded ? entryKey(k, in.toLatin1().constData()) : entryKey(k, Name),
                           Default);
        };
        const auto spread = [&](int64_t Value) { return s->ValueToSample(Value); };
        if (style == matchstyle::Edge) {
            // U3mask bits count for both unit masks. With value bits 0xF and U1, U2 and U3 of 1, 2
            // and 4, mask1 gets the sample bits of 5 and mask2 those of 6.
            const int64_t u1 = stored("U1mask", 0) & v, u2 = stored("U2mask", 0) & v,
                          u3 = stored("U3mask", 0) & v;
            Unit.SetInt64(entryKey(k, "U1mask"), u1);
            Unit.SetInt64(entryKey(k, "U2mask"), u2);
            Unit.SetInt64(entryKey(k, "U3mask"), u3);
            mask1 |= spread(u1 | u3);
            mask2 |= spread(u2 | u3);
        } else if (style == matchstyle::Stable) {
            const int64_t u1 = stored("U1mask", 0) & v;
            Unit.SetInt64(entryKey(k, "U1mask"), u1);
            mask1 |= spread(u1);
            mask2 |= spread(u1);
        } else if (style == matchstyle::Pattern) {
            const int64_t u1 = stored("U1mask", 0) & v;
            // Without a stored U2mask the signal's whole bit mask, turned into value bits, is
            // used, so a pattern with no mask of its own covers the full signal.
            const int64_t u2 = stored("U2mask", s->SampleToValue(s->BitMask)) & v;
            Unit.SetInt64(entryKey(k, "U1mask"), u1);
            Unit.SetInt64(entryKey(k, "U2mask"), u2);
            mask1 |= spread(u1);
            mask2 |= spread(u2);
        } else if (style == matchstyle::Undefined) {
            // An undefined unit keeps neither entries nor connections. The loop must end here
            // because the keys of the entries still to come have just been deleted; both masks are
            // still 0.
            deleteLinesStartingWith(Unit, QStringLiteral("sig"));
            for (const char *name : {"incomplete", "dbits", "dstate", "EDomain", "DFilter"})
                Unit.DeleteName(QLatin1String(name));
            deleteLinesStartingWith(Unit, QStringLiteral("PPNC"));
            break;
        } else if (IsCompareStyle(int(style))) {
            QString text = Unit.ReadStr(upgraded ? entryKey(k, "inU1str") : entryKey(k, "U1str"),
                                        QStringLiteral("0"));
            int64_t u1 = 0;
            // Text that is no number is replaced by "0x00" with value 0, so the stored text and
            // the stored value agree. For a comparison U2mask holds the signal's full value mask
            // instead of a stored one.
            if (CompareValueParses(text)) {
                Tcformattype radix = cfHex;
                u1 = ParseValueText(text, radix, v);
            } else {
                text = QStringLiteral("0x00");
            }
            Unit.SetStr(entryKey(k, "U1str"), text);
            Unit.SetInt64(entryKey(k, "U1mask"), u1);
            Unit.SetInt64(entryKey(k, "U2mask"), v);
            mask1 |= spread(u1);
            mask2 |= spread(v);
        }
    }
    Unit.SetInt64(QStringLiteral("mask1"), mask1);
    Unit.SetInt64(QStringLiteral("mask2"), mask2);
    // At this point error can only come from a faulty signal. In that case the unit stays marked,
    // and the next pass reads the "in" copies again; a mixed domain, found below, does not keep
    // the mark.
    if (upgraded && !error)
        Unit.SetBool(QStringLiteral("incomplete"), false);
    if ((style != matchstyle::Undefined && count < 1) || mixed)
        error = true;
    if (error) {
        // The request to save is made before the connection test, so it holds even when an unwired
        // unit drops its error.
        forceSave = true;
        if (readInt(Unit, QStringLiteral("PPNCons"), 0) <= 0)
            error = false; // an unwired unit never carries the error
    }
    Unit.SetBool(QStringLiteral("dbit"), error);
    Unit.SetBool(QStringLiteral("dstate"), disabled);
    Unit.SetInt64(QStringLiteral("Dfilter"), reference);
    Unit.SetBool(QStringLiteral("EDomain"), mixed);
    return forceSave;
}

void ExpandChildRows(TSignals &List, int32_t Row)
{
    TSignal *parent = List.GetSignal(Row);
    // Group 0 first, as the waveform view lists a bus by default: the k-th child row is group k.
    if (!parent || !List.ExpandRow(Row, true, false, QStringLiteral(":")))
        return;
    // A child's data is valid only when its bits lie within this mask: with 0xFF allowed, a child
    // using 0x101 has bit 8 outside and is marked invalid.
    const int64_t allowed = ChannelModeMask(0, 64);
    parent->RebuildChannelTable();
    int32_t c = Row + 1;
    for (int32_t k = 0; k < parent->GetChanGroupCount(); ++k, ++c) {
        if (!List.FindChildRow(parent, c))
            break;
        TSignal *child = List.GetSignal(c);
        // A parent in state mode hands its own domain to the children; otherwise each child takes
        // the mode of its channel group. RebuildChannelTable runs before the loop that asks for
        // these groups.
        child->InheritedMode = parent->StateMode ? static_cast<int16_t>(SignalDomainWord(parent))
                                                 : parent->GetChanGroupMode(k);
        child->SetDataValid((child->BitMask & ~allowed) == 0);
        child->SetEnabled(parent->Enabled);
        if (child->Expandable)
            ExpandChildRows(List, c);
    }
}

TMatchRemap::TMatchRemap() = default;
TMatchRemap::~TMatchRemap() = default;

bool TMatchRemap::SaveSignalNames(TSignals *List)
{
    // An empty list leaves the earlier snapshot as it was, so a failed call does not wipe names
    // that later lookups need.
    if (!List || List->Count() == 0)
        return false;
    FBefore = SignalRowNames(List);
    return true;
}

bool TMatchRemap::SaveNewSignalNames(TSignals *List)
{
    if (!List || List->Count() == 0)
        return false;
    FAfter = SignalRowNames(List);
    return true;
}

// Translates a row of the first snapshot into a row of the second by exact full name, the first
// match winning. If "Bus:2" was row 4 and is now row 6, 4 gives 6. A name that is gone, a row out
// of range or a missing second snapshot gives -1.
int32_t TMatchRemap::LookupNewSignalIndex(int32_t OldRow) const
{
    if (OldRow < 0 || OldRow >= int32_t(FBefore.size()) || FAfter.empty())
        return -1;
    const QString &name = FBefore[size_t(OldRow)].Name;
    for (const NameIndexRecord &r : FAfter)
        if (r.Name == name)
            return r.Row;
    return -1;
}

bool TMatchRemap::RenameSignal(TSignals *List, int32_t Row, const QString &NewName)
{
    if (Row < 0 || Row >= int32_t(FBefore.size()) || !List)
        return false;
    // The new name is written into the earlier snapshot, so that a later lookup matches the
    // renamed signal instead of taking it for deleted. The list must already carry the new name,
    // as the signal is searched by it.
    const QString old = FBefore[size_t(Row)].Name;
    FBefore[size_t(Row)].Name = NewName;
    const int32_t p = List->FindByName(NewName, 0);
    TSignal *s = List->GetSignal(p);
    if (!s)
        return false;
    // The child names of a row, recursively.
    std::function<void(TSignal *, int32_t, const QString &)> rename =
        [&](TSignal *Parent, int32_t ParentRow, const QString &Prefix) {
            int32_t c = ParentRow + 1;
            for (int32_t k = 0; k < Parent->GetChanGroupCount(); ++k, ++c) {
                if (!List->FindChildRow(Parent, c))
                    return;
                QString group;
                Parent->GetChanGroupName(k, group);
                const QString child = Prefix + QStringLiteral(":") + group;
                for (NameIndexRecord &r : FBefore)
                    if (r.Name == child) {
                        // Only the first occurrence is replaced, so a group named like its signal
                        // survives: renaming "Bus" to "Data" turns "Bus:Bus" into "Data:Bus". The
                        // recursion goes on with the old child name, since the deeper records
                        // still begin with it.
                        const qsizetype at = r.Name.indexOf(old, 0, Qt::CaseInsensitive);
                        if (at >= 0)
                            r.Name.replace(at, old.size(), NewName);
                        break;
                    }
                TSignal *cs = List->GetSignal(c);
                if (cs && cs->Expandable)
                    rename(cs, c, child);
            }
        };
    rename(s, p, old);
    return false;
}

bool TMatchRemap::RemapUnit(Tcfg &Unit, bool &Dropped) const
{
    const int64_t count = readInt(Unit, QStringLiteral("SigCount"), 0);
    // Surviving entries: (old position, new row).
    std::vector<std::pair<int32_t, int32_t>> kept;
    bool changed = false;
    for (int32_t k = 0; k < count && k < 64; ++k) {
        const int64_t w = readInt(Unit, entryKey(k, "wndx"), -1);
        // Clamping comes before the narrowing to 32 bits; a huge stored number would otherwise
        // wrap round and could hit an existing row.
        const int32_t b = LookupNewSignalIndex(int32_t(std::clamp<int64_t>(w, -1, INT32_MAX)));
        if (b < 0) {
            // Dropped is only ever set, never cleared, so one flag can collect the losses of many
            // units; the caller starts it at false.
            changed = Dropped = true;
            continue;
        }
        // An entry counts as changed when its row differs or when an earlier one was dropped. If
        // the second of three entries goes, entry 2 must become entry 1 even if its row stays the
        // same.
        if (b != w || int32_t(kept.size()) != k)
            changed = true;
        kept.emplace_back(k, b);
    }
    if (!changed)
        return false;
    // Whole entries move to their new positions; positions past the new count go.
    Tcfg out;
    // Entry lines are gathered by old number without their "sig<k>" part, so they can be given a
    // new number below. Lines that belong to no entry are copied at once. Entries not in kept are
    // gathered too but never written out.
    std::map<int32_t, QStringList> entries;
    for (const QString &line : Unit.Lines()) {
        QString rest;
        const int32_t k = entryOfKey(lineName(line), &rest);
        if (k < 0)
            out.AddLine(line);
        else
            entries[k].append(rest + line.mid(lineName(line).size()));
    }
    for (int32_t j = 0; j < int32_t(kept.size()); ++j) {
        for (const QString &rest : entries[kept[size_t(j)].first])
            if (lineName(rest).compare(QLatin1String("wndx"), Qt::CaseInsensitive) != 0)
                out.AddLine(QStringLiteral("sig%1").arg(j) + rest);
        out.SetInt64(entryKey(j, "wndx"), kept[size_t(j)].second);
    }
    out.SetInt64(QStringLiteral("SigCount"), int64_t(kept.size()));
    Unit = out;
    return true;
}

// Remaps the units in each configuration and tells whether the one at Current was altered. Changes
// in the others do not show in the result, though Dropped covers them too.
bool TMatchRemap::RemapConfigs(TcfgObjList &Configs, int32_t UnitCount, int32_t Current,
                               bool &Dropped) const
{
    bool currentWritten = false;
    forEachConfig(&Configs, [&](int i, Tcfg &Config) {
        for (int32_t n = 0; n < UnitCount; ++n) {
            Tcfg unit;
            unit.ExtractPrefixed(unitPrefix(n), Config, false);
            if (unit.Count() == 0 || !RemapUnit(unit, Dropped))
                continue;
            // Replaced as a whole, so keys of dropped positions leave the configuration.
            Tcfg drop;
            drop.ExtractPrefixed(unitPrefix(n), Config, true);
            unit.MergePrefixed(unitPrefix(n), Config);
            if (i == Current)
                currentWritten = true;
        }
    });
    return currentWritten;
}

bool TMatchRemap::RecomputeConfigs(TcfgObjList &Configs, int32_t UnitCount, TSignals *List)
{
    bool forceSave = false;
    forEachConfig(&Configs, [&](int, Tcfg &Config) {
        for (int32_t n = 0; n < UnitCount; ++n) {
            Tcfg unit;
            // The unit is taken out of the configuration before the work and merged back
            // afterwards, so keys that the recomputing deletes do not survive in the
            // configuration.
            unit.ExtractPrefixed(unitPrefix(n), Config, true);
            if (RecomputeMatchUnit(unit, List))
                forceSave = true;
            unit.MergePrefixed(unitPrefix(n), Config);
        }
    });
    return forceSave;
}

// Older projects and other hardware.

void TMatchRemap::BuildSignalIndexMap(TSignals *List, bool OldLayout)
{
    if (!FNameMap)
        FNameMap = std::make_unique<Tcfg>();
    FNameMap->Clear();
    if (!List)
        return;
    // In the old layout some sync and state children of decoded signals had no row of their own.
    // They are left out and the rows behind them move up: if row 2 is such a child, row 3 is
    // recorded as 2.
    int32_t skipped = 0;
    for (int32_t r = 0; r < List->Count(); ++r) {
        TSignal *s = List->GetSignal(r);
        if (!s)
            continue;
        if (OldLayout && s->parentSignal && s->parentSignal->GetSigType() == SIGTYPE_DECODED) {
            QString type;
            s->parentSignal->GetSigTypeName(type);
            type = type.toUpper();
            if (isStateChild(type, s->Name) || isSyncChild(type, s->Name)) {
                ++skipped;
                continue;
            }
        }
        QString name;
        s->GetFullName(name);
        if (!name.isEmpty())
            FNameMap->AddInt64(name, r - skipped);
    }
}

// Records the name behind each row number that the units use, without changing the units. FNameMap
// must describe the layout those numbers were stored in, so this runs before the map is rebuilt
// for the present layout.
void TMatchRemap::UpgradeMatchUnits(TcfgObjList *Configs, int32_t UnitCount)
{
    if (!Configs || !FNameMap)
        return;
    if (!FOldIndexMap)
        FOldIndexMap = std::make_unique<Tcfg>();
    FOldIndexMap->Clear();
    forEachConfig(Configs, [&](int, Tcfg &Config) {
        for (int32_t n = 0; n < UnitCount; ++n) {
            Tcfg unit;
            unit.ExtractPrefixed(unitPrefix(n), Config, false);
            const int64_t count = readInt(unit, QStringLiteral("SigCount"), 0);
            for (int32_t k = 0; k < count && k < 64; ++k) {
                const int64_t w = readInt(unit, entryKey(k, "wndx"), -1);
                // A number already recorded is not looked up again, as many units can name the
                // same row; -1 stands for an entry without a row.
                if (w == -1 || !FOldIndexMap->ReadStr(QString::number(w), QString()).isEmpty())
                    continue;
                const QString name = FNameMap->FindNameByValue(w, QString());
                if (!name.isEmpty())
                    FOldIndexMap->AddStr(QString::number(w), name);
            }
        }
    });
}

// Moves a unit's entries to present rows by name and sets their values aside for
// RecomputeMatchUnit, which fits them to the signal found. An entry whose name leads to no row is
// deleted.
void TMatchRemap::RemapUnitByName(Tcfg &Unit, int32_t Channels) const
{
    const int64_t count = readInt(Unit, QStringLiteral("SigCount"), 0);
    int32_t kept = 0;
    for (int32_t k = 0; k < count && k < 64; ++k) {
        const int64_t w = readInt(Unit, entryKey(k, "wndx"), -1);
        const QString name = w == -1 || !FOldIndexMap
                                 ? QString()
                                 : FOldIndexMap->ReadStr(QString::number(w), QString());
        int64_t row = name.isEmpty() || !FNameMap ? -1 : readInt(*FNameMap, name, -1);
        if (row < 0 && name.contains(u':')) {
            // A bit row the hardware no longer has: the highest bit row of the signal.
            const QString stem = name.left(name.lastIndexOf(u':') + 1);
            // The search runs downwards from the last channel: "Bus:12" with 8 channels tries
            // "Bus:7", then "Bus:6", and stops at the first that exists. Several lost bits can
            // therefore end on the same row.
            for (int32_t c = Channels - 1; c >= 0 && row < 0; --c)
                row = readInt(*FNameMap, stem + QString::number(c), -1);
        }
        if (row < 0) {
            DeleteUnitEntry(Unit, k);
            continue;
        }
        // The values are copied to the "in" keys because RecomputeMatchUnit overwrites the plain
        // ones with values cut to the new signal.
        Unit.SetStr(entryKey(k, "inU1str"),
                    Unit.ReadStr(entryKey(k, "U1str"), QStringLiteral("0x00")));
        for (const char *m : {"U1mask", "U2mask", "U3mask"})
            Unit.SetInt64(
                entryKey(k, (QStringLiteral("in") + QLatin1String(m)).toLatin1().constData()),
                readInt(Unit, entryKey(k, m), 0));
        Unit.SetInt64(entryKey(k, "wndx"), row);
        ++kept;
    }
    // Without a surviving entry the unit becomes undefined and loses its connections, so
    // reachesTriggerOutput no longer finds a path from it. A unit that had no entries to begin
    // with ends here as well.
    if (kept == 0) {
        Unit.SetInt64(QStringLiteral("Style"), matchstyle::Undefined);
        Unit.SetInt64(QStringLiteral("mask1"), 0);
        Unit.SetInt64(QStringLiteral("mask2"), 0);
        for (const char *name : {"incomplete", "dbits", "dstate", "inmask1", "inmask2"})
            Unit.DeleteName(QLatin1String(name));
        deleteLinesStartingWith(Unit, QStringLiteral("PPNC"));
        return;
    }
    Unit.SetBool(QStringLiteral("incomplete"), true);
    Unit.SetInt64(QStringLiteral("inmask1"), readInt(Unit, QStringLiteral("mask1"), 0));
    Unit.SetInt64(QStringLiteral("inmask2"), readInt(Unit, QStringLiteral("mask2"), 0));
}

namespace {

// Follows the wiring for two steps: from the unit to an object, and from that object directly to
// the trigger output. A pin "TC1TGT0PIPN3" names the object "TC1TGT0", whose outputs are then read
// from "TC1TGT0POPNC0" on. The limit of 256 keeps a damaged count from running on for long.
bool reachesTriggerOutput(const Tcfg &Config, int32_t N)
{
    const QString unit = unitPrefix(N);
    const int64_t cons = readInt(Config, unit + QStringLiteral("PPNCons"), 0);
    for (int64_t c = 0; c < cons && c < 256; ++c) {
        const QString pin =
            Config.ReadStr(unit + QStringLiteral("PPNC") + QString::number(c), QStringLiteral("X"));
        const qsizetype at = pin.indexOf(QLatin1String("PIPN"));
        if (at < 0)
            continue;
        const QString object = pin.left(at);
        const int64_t outs = readInt(Config, object + QStringLiteral("POPNCons"), 0);
        for (int64_t d = 0; d < outs && d < 256; ++d)
            if (Config.ReadStr(object + QStringLiteral("POPNC") + QString::number(d), QString()) ==
                QLatin1String("TC1TOFTPIPN"))
                return true;
    }
    return false;
}

} // namespace

void ConvertFromFirstGeneration(Tcfg &Config)
{
    // Only a first term with exactly one connection is rewired. "TC1SGFG1PT" is then put between
    // it and the trigger output, the link that ConvertToFirstGeneration takes out again.
    if (readInt(Config, QStringLiteral("TC1TGT0POPNCons"), 0) != 1)
        return;
    Config.SetStr(QStringLiteral("TC1TGT0POPNC0"), QStringLiteral("TC1SGFG1PTPIPN"));
    Config.SetInt64(QStringLiteral("TC1SGFG1PTPOPNCons"), 1);
    Config.SetStr(QStringLiteral("TC1SGFG1PTPOPNC0"), QStringLiteral("TC1TOFTPIPN"));
}

void ConvertToFirstGeneration(Tcfg &Config)
{
    // The rewiring has to come first: reachesTriggerOutput accepts only an object tied directly to
    // the trigger output, so a path through "TC1SGFG1PT" would not be found below. A term that
    // used it is left with a single connection.
    for (int32_t t = 0; t < 8; ++t) {
        const QString term = QStringLiteral("TC1TGT%1").arg(t);
        const int64_t cons = readInt(Config, term + QStringLiteral("POPNCons"), 0);
        for (int64_t c = 0; c < cons && c < 256; ++c)
            if (Config.ReadStr(term + QStringLiteral("POPNC") + QString::number(c), QString()) ==
                QLatin1String("TC1SGFG1PTPIPN")) {
                Config.SetInt64(term + QStringLiteral("POPNCons"), 1);
                Config.SetStr(term + QStringLiteral("POPNC0"), QStringLiteral("TC1TOFTPIPN"));
                break;
            }
    }
    // The first pattern unit and the first edge unit that reach the trigger output are chosen; the
    // pattern unit has to end at number 0 and the edge unit at number 1.
    int32_t p = -1, e = -1;
    for (int32_t n = 0; n < 8; ++n) {
        if (!reachesTriggerOutput(Config, n))
            continue;
        const int64_t style = readInt(Config, unitPrefix(n) + QStringLiteral("Style"), -1);
        if (style == matchstyle::Pattern && p < 0)
            p = n;
        else if (style == matchstyle::Edge && e < 0)
            e = n;
    }
    if (p > 0) {
        if (e == 0) {
            // Number 9 lies outside the eight units and serves as a parking place. With the
            // pattern at 1 and the edge at 0, 0 goes to 9, 1 goes to 0 and 9 goes to 1; without
            // the detour the pattern would land on the edge unit's keys.
            Config.RenamePrefix(kUnitPrefix, 0, 9);
            e = 9;
        }
        Config.RenamePrefix(kUnitPrefix, p, 0);
    } else if (p < 0 && e != 0) {
        // With no pattern unit, number 0 is emptied, unless the chosen edge unit still sits there;
        // that one is moved to 1 below.
        Config.DeletePrefix(unitPrefix(0));
    }
    if (e < 0)
        Config.DeletePrefix(unitPrefix(1));
    else if (e != 1)
        Config.RenamePrefix(kUnitPrefix, e, 1);
}

void TMatchRemap::MigrateTriggerConfigs(TcfgObjList *Configs, uint32_t NewId, uint32_t OldId,
                                        int32_t Channels)
{
    // Both maps are needed, one for each half of the way from old row to new row. Without them the
    // configurations stay untouched, since no entry could be matched by name.
    if (!Configs || !FNameMap || !FOldIndexMap)
        return;
    const bool oldFirst = OldId == FirstGenerationHardwareId;
    const bool newFirst = NewId == FirstGenerationHardwareId;
    forEachConfig(Configs, [&](int, Tcfg &Config) {
        for (int32_t n = 0; n < 8; ++n) {
            Tcfg unit;
            unit.ExtractPrefixed(unitPrefix(n), Config, true);
            // Entries are remapped before the conversion between generations, because the
            // conversion picks units by style and wiring, and both are cleared for a unit that has
            // lost its entries.
            RemapUnitByName(unit, Channels);
            unit.MergePrefixed(unitPrefix(n), Config);
        }
        if (oldFirst && !newFirst)
            ConvertFromFirstGeneration(Config);
        if (newFirst && !oldFirst)
            ConvertToFirstGeneration(Config);
    });
}

void TMatchRemap::ReplaceInConfigs(TcfgObjList *Configs, const QString &Find,
                                   const QString &Replace)
{
    forEachConfig(Configs, [&](int, Tcfg &Config) { Config.ReplaceText(Find, Replace, true); });
}

void TMatchRemap::UpgradeOnLoad(TcfgObjList *Configs, TSignals *List, int32_t Format,
                                bool HardwareChanged, uint32_t HardwareId, uint32_t FileHardwareId,
                                int32_t Channels, const std::function<void()> &RestoreSelection,
                                const std::function<int32_t()> &UnitCount)
{
    if (Format >= 1 && Format <= 4) {
        if (RestoreSelection)
            RestoreSelection();
        if (!HardwareChanged) {
            // The two builds share FNameMap, so the order matters: the old layout's rows must be
            // turned into names in FOldIndexMap before the second build overwrites the map. With
            // changed hardware this step is skipped, and FOldIndexMap must have been filled
            // beforehand.
            BuildSignalIndexMap(List, true);
            UpgradeMatchUnits(Configs, UnitCount ? UnitCount() : 0);
        }
        BuildSignalIndexMap(List, false);
        // With unchanged hardware the same id is passed twice, so rows are remapped but no
        // conversion between generations takes place.
        MigrateTriggerConfigs(Configs, HardwareId, HardwareChanged ? FileHardwareId : HardwareId,
                              Channels);
    } else if (HardwareChanged) {
        // Other hardware can change the rows of a current project too.
        BuildSignalIndexMap(List, false);
        MigrateTriggerConfigs(Configs, HardwareId, FileHardwareId, Channels);
    }
    if (HardwareChanged && FOldIndexMap)
        FOldIndexMap.reset(); // prepared for this load only
    // This renaming comes last because the conversions above look for and write the old spelling:
    // "TC1SGFG1PTPIPN" becomes "TC1FG1PTPIPN" only once they are done. It runs whatever the
    // format.
    ReplaceInConfigs(Configs, QStringLiteral("TC1SGFG1"), QStringLiteral("TC1FG1"));
}

} // namespace kel
