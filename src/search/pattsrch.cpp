/*
 * Finds where several signals show given values at once, with an optional limit on how long that
 * lasts. Each row pairs a signal in FSignalList with a text in patterns, so code that adds or
 * drops a row has to keep both in step. Before a search the texts are parsed into value and care
 * masks and set on the signals; FindNext then steps from match to match by time, while ListMatches
 * walks the sample buffer by index. Loaded settings wait in FStoredCfg until the signals they name
 * can be used, and signal manager events trigger that retry along with validation and redrawing.
 */
#include "search/pattsrch.h"

#include "core/LAData.h"
#include "core/capturescale.h"
#include "search/pattsrchedit.h"
#include "signals/sigevents.h"
#include "signals/sigfactory.h"
#include "signals/sigman.h"
#include "signals/signallist.h"
#include "signals/signaltypes.h"

#include <QCoreApplication>
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace kel {

namespace {

int hexDigit(QChar C)
{
    const char16_t c = C.unicode();
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Tries an integer, then a decimal number, then the words, so "2" and "0.5" are both true and
// "0.0" is false. Value stays untouched on failure, which is why the caller initialises its
// variable.
bool readBool(const QString &Text, bool &Value)
{
    bool ok = false;
    const qlonglong n = Text.toLongLong(&ok);
    if (ok) {
        Value = n != 0;
        return true;
    }
    const double d = Text.toDouble(&ok);
    if (ok) {
        Value = d != 0;
        return true;
    }
    const QString t = Text.trimmed();
    if (t.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
        Value = true;
    else if (t.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0)
        Value = false;
    else
        return false;
    return true;
}

} // namespace

bool ParsePatternText(const QString &Text, bool Bus, int64_t &Value, int64_t &Care)
{
    Value = 0;
    Care = 0;
    if (!Bus) {
        if (Text.startsWith(u'x') || Text.startsWith(u'X'))
            return true;
        Care = 1;
        bool high = false;
        if (!readBool(Text, high))
            return false;
        Value = high ? 1 : 0;
        return true;
    }
    // Unsigned arithmetic: long texts shift bits out instead of overflowing.
    uint64_t value = 0;
    // The mask starts with 36 ones, and each digit read shifts them up. Bits above the typed
    // digits therefore stay cared for and must be zero: "0x1x" gives value 0x10 and care
    // 0xFFFFFFFFFF0, leaving just the low four bits free.
    uint64_t care = PatternCareAll;
    bool ok = true;
    if (Text.startsWith(QStringLiteral("0x")) || Text.startsWith(QStringLiteral("0X"))) {
        for (QChar c : Text.mid(2)) {
            value <<= 4;
            care <<= 4;
            const int d = hexDigit(c);
            if (d >= 0) {
                value |= uint64_t(d);
                care |= 0xF;
            } else if (c != u'x' && c != u'X') {
                care |= 0xF;
                ok = false;
            }
        }
    } else if (Text.startsWith(u'b')) {
        // One bit per character, after a lowercase b: "b1x0" gives value 4, and its three low care
        // bits are 101, so the middle bit may be either.
        for (QChar c : Text.mid(1)) {
            value <<= 1;
            care <<= 1;
            if (c == u'1') {
                value |= 1;
                care |= 1;
            } else if (c == u'0') {
                care |= 1;
            } else if (c != u'x' && c != u'X') {
                ok = false;
            }
        }
    } else {
        // Signed 64-bit range: "-1" becomes all ones, compared on the 36 bits of the initial mask.
        // Text that is no number returns early with Value and Care still 0.
        const qlonglong n = Text.toLongLong(&ok, 10);
        if (!ok)
            return false;
        value = uint64_t(n);
    }
    Value = int64_t(value);
    Care = int64_t(care);
    return ok;
}

TSearchPatt::TSearchPatt(TSigMan *SigMan) : TSearch(SigMan)
{
    if (FSignalList) {
        FSignalList->SetMerged(true);
        // Row removals arrive before the signal manager's delete event: the pattern goes
        // with its row.
        FSignalList->OnListEvent = [this](uint8_t Code, int32_t Index) {
            onListEvent(Code, Index);
        };
        FSignalList->TakesRowEvents = true;
    }
}

TSearchPatt::~TSearchPatt()
{
    // The callback captures this and touches patterns. The list belongs to the base part, which is
    // destroyed after patterns, so a late row event must find no callback.
    if (FSignalList)
        FSignalList->OnListEvent = nullptr;
    if (!QCoreApplication::closingDown())
        FreeEditor();
}

void TSearchPatt::onListEvent(uint8_t Code, int32_t Index)
{
    if (Code == SIGEV_ROWREMOVED && Index >= 0 && Index < patterns.size())
        patterns.removeAt(Index);
    else if (Code == SIGEV_ROWSCLEARED)
        patterns.clear();
}

int32_t TSearchPatt::RowCount() const
{
    return FSignalList ? FSignalList->Count() : 0;
}

TSignal *TSearchPatt::RowSignal(int32_t Row) const
{
    return FSignalList && Row >= 0 && Row < FSignalList->Count() ? FSignalList->GetSignal(Row)
                                                                 : nullptr;
}

void TSearchPatt::AssignSignal(int32_t Index)
{
    SetStatus(SEARCHSTAT_DEFINITIONERROR);
    if (FSignalList && sigman) {
        TSignal *s = sigman->GetSignal(Index);
        // The pattern is appended only once the list has accepted the signal. A duplicate or a
        // refused signal must not leave a text behind, or the later texts would belong to the
        // wrong rows.
        if (s && FSignalList->IndexOfSignal(s) < 0 && FSignalList->AddSignal(Index) >= 0)
            patterns.append(QStringLiteral("0"));
    }
    Validate();
}

bool TSearchPatt::AddSignalByName(const QString &Name)
{
    if (!sigman)
        return false;
    const int32_t n = sigman->IndexOfName(Name);
    TSignal *s = sigman->GetSignal(n);
    if (!s || FSignalList->IndexOfSignal(s) >= 0)
        return false;
    AssignSignal(n);
    Changed();
    return true;
}

void TSearchPatt::RemoveRow(int32_t Row)
{
    if (Row < 0 || Row >= RowCount())
        return;
    FSignalList->DeleteRow(Row);
    if (Row < patterns.size())
        patterns.removeAt(Row);
    Changed();
    refresh();
}

// Stores the text unparsed, even when it cannot be read; it is interpreted when a search next
// prepares its patterns.
void TSearchPatt::SetPatternText(int32_t Row, const QString &Text)
{
    if (Row < 0 || Row >= patterns.size())
        return;
    patterns[Row] = Text;
    Changed();
}

void TSearchPatt::refresh()
{
    // FEditor is a QPointer, so it turns null when the widget is destroyed elsewhere, and both
    // branches then do nothing.
    if (auto *editor = dynamic_cast<TPattSrchEdit *>(FEditor.data()))
        editor->RefreshGrid();
    else if (FEditor)
        FEditor->update();
}

void TSearchPatt::applyIfReady()
{
    // Relies on FStatus being current, so callers run Validate first. ApplyStoredCfg clears
    // FDeferred itself; until then each suitable event tries again.
    if (FDeferred && FStatus <= 2)
        ApplyStoredCfg();
}

void TSearchPatt::SigManEvent(uint8_t Code, int32_t Index)
{
    if (!sigman || Code == SIGEV_SIGNALEDITED)
        return;
    TSignal *s = sigman->GetSignal(Index);
    const bool isRow = s && FSignalList->IndexOfSignal(s) >= 0;
    switch (Code) {
    case SIGEV_DELETED:
        // The rows are already gone with their patterns (onListEvent).
        if (isRow) {
            const int32_t row = FSignalList->IndexOfSignal(s);
            FSignalList->DeleteRow(row);
            if (row < patterns.size())
                patterns.removeAt(row);
        }
        DataChanged();
        refresh();
        break;
    case SIGEV_SIGNALCHANGED:
    case SIGEV_SIGNALINVALID:
    case SIGEV_ADDED:
    case SIGEV_RENAMED:
    case SIGEV_COLORCHANGED:
        // Runs even for a signal that is not a row, because its arrival or change may let the
        // stored settings apply. Only a signal that was already a row goes on to DataChanged and
        // refresh.
        Validate();
        applyIfReady();
        if (isRow) {
            DataChanged();
            refresh();
        }
        break;
    case SIGEV_ALLCHANGED:
        Validate();
        applyIfReady();
        DataChanged();
        refresh();
        break;
    default:
        // For the remaining codes Index is taken as a row of the own list, not as a signal manager
        // index as above. The row's signal must also still be known to the manager.
        if (TSignal *row = RowSignal(Index); row && sigman->IndexOfSignal(row) >= 0) {
            Validate();
            applyIfReady();
            DataChanged();
            refresh();
        }
        break;
    }
}

void TSearchPatt::CopyTo(TSearch &Target)
{
    TSearch::CopyTo(Target);
    auto *t = dynamic_cast<TSearchPatt *>(&Target);
    if (!t || !sigman)
        return;
    for (int32_t r = 0; r < RowCount(); ++r) {
        const int32_t n = sigman->IndexOfSignal(RowSignal(r));
        // Merges into the target instead of replacing: a signal the target already has keeps its
        // own pattern there. A row without a text is copied with "0" so that the target's texts
        // stay aligned.
        if (n >= 0 && t->FSignalList && t->FSignalList->IndexOfSignal(RowSignal(r)) < 0) {
            t->FSignalList->AddSignal(n);
            t->patterns.append(r < patterns.size() ? patterns[r] : QStringLiteral("0"));
        }
    }
    t->Duration = Duration;
    t->DurationAtMost = DurationAtMost;
    t->DurationUnit = DurationUnit;
    t->Validate();
}

void TSearchPatt::SaveToCfg(Tcfg &Cfg, const QString &Prefix)
{
    TSearch::SaveToCfg(Cfg, Prefix);
    // While settings are deferred the rows may be incomplete, so the stored keys are written back
    // instead. Saving the rows here would lose signals that are not available yet.
    if (FDeferred && FStoredCfg.Count() > 0) {
        WriteBackStored(FStoredCfg, Prefix, Cfg);
        return;
    }
    Cfg.AddInt64(Prefix + QStringLiteral("wflistcount"), RowCount());
    for (int32_t r = 0; r < RowCount(); ++r)
        Cfg.AddInt64(Prefix + QStringLiteral("WF") + QString::number(r),
                     sigman ? sigman->IndexOfSignal(RowSignal(r)) : -1);
    for (int32_t r = 0; r < RowCount() && r < patterns.size(); ++r)
        Cfg.AddStr(Prefix + QStringLiteral("P") + QString::number(r), patterns[r]);
    Cfg.AddInt64(Prefix + QStringLiteral("Duration"), Duration);
    Cfg.AddBool(Prefix + QStringLiteral("DurLTE"), DurationAtMost);
    Cfg.AddInt64(Prefix + QStringLiteral("DurUnitIndex"), DurationUnit);
}

void TSearchPatt::LoadFromCfg(const Tcfg &Cfg, int32_t StoredType, const QString &Prefix)
{
    TSearch::LoadFromCfg(Cfg, StoredType, Prefix);
    // The rows are not touched here; the keys are kept for ApplyStoredCfg, which reads them
    // without the prefix.
    ExtractOwnKeys(Cfg, Prefix, FStoredCfg);
    FStoredCfg.AddInt64(QStringLiteral("oldsearchtype"), StoredType & 0xFF);
}

void TSearchPatt::ApplyStoredCfg()
{
    if (!FDeferred || FStoredCfg.Count() == 0)
        return;
    const int64_t count = FStoredCfg.ReadInt64(QStringLiteral("wflistcount"), 0);
    // The limit of 4096 bounds the loop when the stored count is absurd. Signals that are already
    // rows are skipped below, so repeated calls add just the ones still absent.
    for (int64_t i = 0; i < count && i < 4096; ++i) {
        const int64_t n = FStoredCfg.ReadInt64(QStringLiteral("WF") + QString::number(i), 0);
        TSignal *s =
            sigman && n >= 0 && n < sigman->SignalCount() ? sigman->GetSignal(int32_t(n)) : nullptr;
        if (!s || FSignalList->IndexOfSignal(s) >= 0)
            continue;
        if (FSignalList->AddSignal(int32_t(n)) < 0)
            continue;
        // The text is looked up by stored position i, not by row. If WF1 names a signal that does
        // not exist, the entry WF2 becomes row 1 and still gets P2.
        patterns.append(FStoredCfg.ReadStr(QStringLiteral("P") + QString::number(i), QString()));
    }
    // Nanoseconds as the duration text gives them: never negative.
    Duration =
        std::clamp<int64_t>(FStoredCfg.ReadInt64(QStringLiteral("Duration"), 0), 0, MaxDuration);
    DurationAtMost = FStoredCfg.ReadFlag(QStringLiteral("DurLTE"), false);
    DurationUnit =
        int32_t(std::clamp<int64_t>(FStoredCfg.ReadInt64(QStringLiteral("DurUnitIndex"), 0), 0, 3));
    Validate();
    // Until the status allows this, FDeferred stays set, so later events retry and SaveToCfg keeps
    // writing the stored keys.
    if (FStatus <= 2)
        FDeferred = false;
}

bool TSearchPatt::ParsePattern(int32_t Row, int64_t &Value, int64_t &Care) const
{
    Value = 0;
    Care = 0;
    TSignal *s = RowSignal(Row);
    if (!s || Row >= patterns.size())
        return false;
    // Every type other than Boolean is read as a bus.
    return ParsePatternText(patterns[Row], s->GetSigType() != SIGTYPE_BOOLEAN, Value, Care);
}

void TSearchPatt::Validate()
{
    SetStatus(SEARCHSTAT_DEFINITIONERROR);
    if (RowCount() == 0) {
        FStatusText = QStringLiteral("No Signal Defined");
        return;
    }
    // The first row that is not ready ends the loop and gives the search its status and text;
    // "Ready" remains only when all rows pass.
    for (int32_t r = 0; r < RowCount(); ++r) {
        TSignal *s = RowSignal(r);
        if (!s) {
            SetStatus(SEARCHSTAT_DEFINITIONERROR);
            FStatusText = QStringLiteral("No Signals Defined");
            return;
        }
        // The signal is brought up to date before its code is read, otherwise the decision would
        // rest on an old status.
        s->CheckCaptureChannels();
        s->UpdateStatus();
        const int32_t code = s->StatusCode();
        if (code == SIGSTAT_READY) {
            SetStatus(SEARCHSTAT_READY);
            FStatusText = QStringLiteral("Ready");
            continue;
        }
        SetStatus(code);
        const QString text = SignalStatusText(code, s->Name, s->StatusText());
        if (!text.isEmpty())
            FStatusText = text;
        else if (code == SEARCHSTAT_DEFINITIONERROR)
            FStatusText = QStringLiteral("Signal Definition Error");
        return;
    }
}

void TSearchPatt::preparePatterns()
{
    for (int32_t r = 0; r < RowCount(); ++r) {
        int64_t value = 0, care = 0;
        ParsePattern(r, value, care);
        // SetPattern takes care first, ParsePattern gives value first. The parse result is ignored
        // on purpose of the loop: whatever masks came out are used. They are held by the signal,
        // which FindNext relies on when Prepared is not 0.
        RowSignal(r)->SetPattern(care, value);
    }
}

int64_t TSearchPatt::durationTicks() const
{
    // In ticks, saturated: a match is never shorter than zero nor longer than any capture.
    const int64_t duration = std::clamp<int64_t>(Duration, 0, MaxDuration);
    // Dividing the limit tests for overflow before multiplying. With TimeScale 10, 500 becomes
    // 5000 ticks, while MaxDuration exceeds the limit and gives the largest int64.
    return TimeScale > 1 && duration > std::numeric_limits<int64_t>::max() / TimeScale
               ? std::numeric_limits<int64_t>::max()
               : (TimeScale > 1 ? duration * TimeScale : duration);
}

TSignal *TSearchPatt::searchedSignal() const
{
    // A single row is searched directly, several through the merged signal. Callers must rule out
    // zero rows first; that check also covers a null FSignalList, since RowCount is then 0.
    return RowCount() == 1 ? RowSignal(0) : FSignalList->MergedSignal();
}

int64_t TSearchPatt::FindNext(uint8_t Direction, uint8_t Prepared, int64_t Start,
                              uint8_t FirstTermFree)
{
    (void)FirstTermFree;
    // Returning Start means that no match was found, here and below.
    if (RowCount() == 0)
        return Start;
    if (Prepared == 0)
        preparePatterns();
    const int64_t ticks = durationTicks();
    TSignal *target = searchedSignal();
    if (!target)
        return Start;
    int64_t t = Start;
    for (;;) {
        int64_t s = 0, length = 0;
        int32_t index = 0;
        if (!target->FindPattern(Direction, s, length, index, t))
            return Start;
        // An at-least match lies where the duration is reached, an at-most match where the run
        // ends. For a run from 1000 lasting 300, at least 200 gives 1200 and at most 400 gives
        // 1300; at most 200 rejects it and the search moves on.
        if (!DurationAtMost && length >= ticks)
            return s + ticks;
        if (DurationAtMost && length <= ticks)
            return s + length;
        // Going backwards, a rejected run at the first entry has nothing before it.
        if (Direction != 1 && index <= 0)
            return Start;
        if (Direction == 1 && s <= t)
            return Start; // no progress: the run cannot be left
        t = s;
    }
}

// The matches FindNext steps through, found in index space: each run that enters the
// pattern after the entry at Position is one FindNext tries in turn; with no duration each
// is a match at its first entry.
bool TSearchPatt::ListMatches(int64_t Position)
{
    if (RowCount() == 0)
        return true;
    preparePatterns();
    TSignal *target = searchedSignal();
    int64_t care = 0, value = 0;
    if (!target || !target->PatternMasks(care, value))
        return true;
    const TLADataBuff *buffer = target->Buffer();
    const int32_t n = buffer->Count;
    if (n < 2)
        return true;
    const int32_t from = buffer->IndexOfTime(Position);
    const int64_t ticks = durationTicks();
    if (ticks == 0 && !DurationAtMost) {
        // A bit per entry that enters the pattern, a block at a time; a match whose time
        // is stored is picked out of its word.
        constexpr int32_t Block = 4096;
        uint64_t bits[Block / 64];
        for (int32_t b = from; b < n - 1; b += Block) {
            const int32_t to = std::min(n - 1, b + Block);
            // Bit 0 stands for entry b + 1, so a block covers entries b + 1 to to. With from 0 and
            // n 5000 the blocks cover 1 to 4096 and 4097 to 4999, without gap or overlap.
            const int32_t k = buffer->EnteringBits(b, to, care, value, bits);
            if (!RecordsAmong(k)) {
                RecordMatches(k, [](int32_t) { return NoTime; });
                continue;
            }
            for (int32_t w = 0; w * 64 < to - b; ++w) {
                const uint64_t word = bits[w];
                const int32_t base = b + 1 + w * 64;
                RecordMatches(std::popcount(word), [word, base, buffer](int32_t m) {
                    // Clears the m lowest set bits, so that the next one is match m of this word.
                    // For 101100 and m = 1, 101000 remains and the match is entry base + 3.
                    uint64_t rest = word;
                    for (int32_t r = 0; r < m; ++r)
                        rest &= rest - 1;
                    return buffer->GetTime(base + std::countr_zero(rest));
                });
            }
        }
        return true;
    }
    // A duration: each such run is measured to the entry that leaves it (or the last entry)
    // and matches as FindNext decides.
    int32_t end = 0;
    for (int32_t i = buffer->NextMaskedRun(from, care, value, end); i < n;
         i = buffer->NextMaskedRun(end, care, value, end)) {
        const int64_t s = buffer->GetTime(i);
        // A run still open at the end of the buffer has no leaving entry, so it is measured to
        // entry n - 1.
        const int64_t length = buffer->GetTime(end < n ? end : n - 1) - s;
        if (!DurationAtMost && length >= ticks)
            RecordMatches(1, [&](int32_t) { return s + ticks; });
        else if (DurationAtMost && length <= ticks)
            RecordMatches(1, [&](int32_t) { return s + length; });
        if (end >= n)
            break;
    }
    return true;
}

void TSearchPatt::GetDescription(QString &Text)
{
    const QChar cr(u'\r');
    Text = DescriptionLine(QStringLiteral("Type: Pattern")) + cr +
           DescriptionLine(QStringLiteral("Marker: M") + QString::number(FMarkerNum)) + cr +
           DescriptionLine(QStringLiteral("Search From Center: ") +
                           (FromCenter ? QStringLiteral("True") : QStringLiteral("False"))) +
           cr + QStringLiteral(" ") + QChar(0x2022) + QStringLiteral(" Signals:") + cr;
    for (int32_t r = 0; r < RowCount(); ++r)
        Text += QStringLiteral("      ") + QString::number(r + 1) + QStringLiteral(". ") +
                RowSignal(r)->Name + QStringLiteral("   ") + cr;
    Text += DescriptionLine(QStringLiteral("Status: ") + FStatusText);
}

// Duration

void TSearchPatt::SetDurationText(const QString &Text)
{
    DurationEntry = Text;
    const QString t = Text.isEmpty() || Text == QStringLiteral(" ") ? QStringLiteral("0") : Text;
    bool ok = false;
    double v = t.toDouble(&ok);
    // Unreadable, infinite and NaN input all count as 0, since the rounding below needs a finite
    // number.
    if (!ok || !std::isfinite(v))
        v = 0;
    // Each unit step is a factor of 1000: "1.5" in unit 2 gives 1500000 ns. The clamp has to
    // precede llround, whose result is unspecified outside the integer range.
    for (int32_t i = 0; i < DurationUnit; ++i)
        v *= 1000;
    v = std::clamp(v, 0.0, double(MaxDuration));
    int64_t ns = int64_t(std::llround(v));
    // With a sample period of 10 ns, an at-most text of "5" gives 10, while DurationEntry keeps
    // the "5".
    if (DurationAtMost && ns < SamplePeriod)
        ns = SamplePeriod;
    Duration = ns;
    Changed();
}

QString TSearchPatt::DurationText() const
{
    double v = double(Duration);
    for (int32_t i = 0; i < DurationUnit; ++i)
        v /= 1000;
    return QString::number(v, 'g', 15);
}

void TSearchPatt::SetDurationUnit(int32_t Unit)
{
    DurationUnit = std::clamp(Unit, 0, 3);
    // A typed number is reinterpreted: "5" goes from 5000 ns in unit 1 to 5000000 ns in unit 2.
    // Without an entry, DurationText already uses the new unit, so 5000 ns reads as "0.005" and
    // the duration is kept.
    SetDurationText(DurationEntry.isNull() ? DurationText() : DurationEntry);
}

void TSearchPatt::SetDurationAtMost(bool AtMost)
{
    DurationAtMost = AtMost;
    Changed();
}

// Editor frame

QWidget *TSearchPatt::CreateEditor(TSearchMan *Manager)
{
    manager = Manager;
    // At most one editor exists per search, so a previous one is deleted before FEditor is pointed
    // at the new one.
    FreeEditor();
    auto *editor = new TPattSrchEdit(this);
    FEditor = editor;
    return editor;
}

void TSearchPatt::ApplyTheme()
{
    if (auto *editor = dynamic_cast<TPattSrchEdit *>(FEditor.data()))
        editor->ApplyTheme();
}

void TSearchPatt::FreeEditor()
{
    // Deleting the widget also clears the QPointer, so a second call does nothing.
    if (FEditor && !QCoreApplication::closingDown())
        delete FEditor.data();
}

} // namespace kel
