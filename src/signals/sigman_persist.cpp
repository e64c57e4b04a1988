#include "signals/sigman.h"

#include "core/cfgclass.h"
#include "core/foldertools.h"
#include "core/shellglobals.h"
#include "core/themes.h"
#include "signals/signaltypes.h"

#include <QLoggingCategory>
#include <map>

namespace kel {

Q_DECLARE_LOGGING_CATEGORY(lcSigMan)

namespace {

const QString kEntryPrefix = QStringLiteral("WF");
// Given to a stored signal whose name is empty.
const QString kDefaultSignalName = QStringLiteral("Signal");

// The entries of the section by number: "WF" + n + key lines with the prefix cut off.
// Splitting at the digits keeps "WF1" from taking the lines of "WF10".
std::map<int32_t, Tcfg> splitEntries(const Tcfg &Cfg)
{
    std::map<int32_t, Tcfg> entries;
    for (const QString &line : Cfg.Lines()) {
        if (!line.startsWith(kEntryPrefix))
            continue;
        qsizetype end = kEntryPrefix.size();
        while (end < line.size() && line[end].isDigit() && line[end].unicode() < 128)
            ++end;
        if (end == kEntryPrefix.size() || end - kEntryPrefix.size() > 9)
            continue;
        const int32_t n = line.mid(kEntryPrefix.size(), end - kEntryPrefix.size()).toInt();
        entries[n].AddLine(line.mid(end));
    }
    return entries;
}

int64_t readInt(const Tcfg &Cfg, const QString &Key, int64_t Default)
{
    try {
        return Cfg.ReadInt64(Key, Default);
    } catch (const EConvertError &) {
        return Default;
    }
}

// Restores a global switch when the scope ends, also after an exception.
class FlagScope
{
public:
    FlagScope(bool &Flag, bool Value) : m_flag(Flag), m_saved(Flag) { Flag = Value; }
    ~FlagScope() { m_flag = m_saved; }
    FlagScope(const FlagScope &) = delete;
    FlagScope &operator=(const FlagScope &) = delete;

private:
    bool &m_flag;
    bool m_saved;
};

} // namespace

void TSigMan::SaveToCfg(Tcfg &Cfg) const
{
    Cfg.AddInt64(QStringLiteral("TRGMODE"), TriggerMode);
    Cfg.AddInt64(QStringLiteral("smplHL"), smplHL);
    Cfg.AddInt64(QStringLiteral("smplEE"), smplEE);
    Cfg.AddInt64(QStringLiteral("smplIG"), smplIG);
    Cfg.AddInt64(QStringLiteral("smplTM"), smplTM);
    for (int32_t n = 0; n < SignalCount(); ++n)
        FSignals[size_t(n)]->SaveToCfg(Cfg, kEntryPrefix + QString::number(n));
}

void TSigMan::LoadFromCfg(const Tcfg &Cfg)
{
    DeleteAllSignals();
    const int64_t all = AllChannelsMask();
    DefaultBgColor = GetThemeColor(3);
    DefaultColor = GetThemeColor(2);

    // A mode outside 0..3 is taken as SetTriggerMode takes it.
    const int64_t mode = readInt(Cfg, QStringLiteral("TRGMODE"), 0);
    TriggerMode =
        mode >= 0 && mode <= TRIGMODE_ADVANCED ? uint8_t(mode) : uint8_t(TRIGMODE_ADVANCED);
    TriggerModeName = TriggerModeText(TriggerMode);
    smplHL = readInt(Cfg, QStringLiteral("smplHL"), 0);
    smplEE = readInt(Cfg, QStringLiteral("smplEE"), 0);
    smplIG = readInt(Cfg, QStringLiteral("smplIG"), 0);
    smplTM = readInt(Cfg, QStringLiteral("smplTM"), 0);

    // Loading stops at the first number without any line; an entry with an empty name
    // still loads, under a default name.
    const std::map<int32_t, Tcfg> entries = splitEntries(Cfg);
    for (int32_t n = 0;; ++n) {
        const auto it = entries.find(n);
        if (it == entries.end())
            break;
        try {
            loadEntry(it->second, all);
        } catch (const std::exception &e) {
            qCWarning(lcSigMan, "signal entry %d could not be loaded: %s", n, e.what());
        }
    }
}

void TSigMan::loadEntry(const Tcfg &Entry, int64_t AllChannels)
{
    const int32_t stored = int32_t(readInt(Entry, QStringLiteral("sigtype"), -1));
    QString decoder = Entry.ReadStr(QStringLiteral("sigtypename"), QString());
    int32_t type = stored;
    static const char *const kOldDecoders[] = {"I2C", "ASYNC", "SYNC", "STATE"};
    if (stored >= 3 && stored <= 6) {
        type = SIGTYPE_DECODED;
        decoder = QString::fromLatin1(kOldDecoders[stored - 3]);
    }
    if (type < 0 || type > 255)
        return;

    std::unique_ptr<TSignal> s;
    {
        FlagScope quiet(SignalLoadMessages, false);
        s = NewSignal(uint8_t(type), decoder);
    }
    if (!s)
        return;
    DefaultColor = s->DefaultColor;
    DefaultBgColor = s->DefaultBgColor;
    const TSignalKind *kind = FindSignalKind(uint8_t(type));
    if (kind && kind->Load)
        kind->Load(*s, Entry, stored, type, AllChannels);
    else
        s->LoadFromCfg(Entry, QString(), AllChannels);

    QString name = SanitizeFileName(s->Name);
    if (name.isEmpty())
        name = kDefaultSignalName;
    s->Name = MakeUniqueName(name);
    s->ValidateDefinition();
    FSignals.push_back(std::move(s));
}

void TSigMan::EnableLoadedSignals()
{
    struct MessagesOn
    {
        ~MessagesOn() { SignalLoadMessages = true; }
    } on;
    for (const auto &s : FSignals) {
        if (s->StoredEnabled)
            s->SetEnabled(true);
        if (s->Enabled) {
            SignalsLoading = true;
            struct LoadingOff
            {
                ~LoadingOff() { SignalsLoading = false; }
            } off;
            s->ProcessCapture();
        }
    }
    for (const auto &s : FSignals)
        s->RebuildChannelTable();
}

} // namespace kel
