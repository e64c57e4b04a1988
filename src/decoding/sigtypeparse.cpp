/*
 * Binds a decoded signal to its protocol decoder and carries option values from one binding to the
 * next. SetEnabled and EditProperties call BindDecoder, which runs BindSteps: make the decoder,
 * check its format version, then parse its lookup tables, field formats and options, and decode if
 * asked. A null Decoder is the mark of an unbound signal, and LoadError then tells why a binding
 * failed. Plug-in decoders are queried through one shared host, so the plug-in is selected before
 * each query.
 */
#include "decoding/sigtypeparse.h"

#include "core/cfgclass.h"
#include "core/channelmodes.h"
#include "core/dialogtypes.h"
#include "core/utils_text.h"
#include "coreui/animateman.h"
#include "decoding/pluginman.h"
#include "signals/sigfactory.h"
#include "signals/sigman.h"

#include <QApplication>
#include <exception>

namespace kel {

namespace {
// A function-local static is built on first use, so an editor can be registered whatever the order
// of static initialization.
TParsedSignalEditor &Editor()
{
    static TParsedSignalEditor editor;
    return editor;
}

// Highest format version that binds: 2 is accepted, 3 is refused, and a negative version counts as
// undetermined.
constexpr int32_t kMaxOptionFormatVersion = 2;

TPlugins &Host()
{
    return RequirePlugins();
}
} // namespace

void SetParsedSignalEditor(TParsedSignalEditor E)
{
    Editor() = std::move(E);
}

TParsedSignal::TParsedSignal(const QString &DecoderName, bool HasPlots)
    : TSignal(DecoderName, HasPlots)
{
    TypeName = DecoderName;
    Store.Clear();
    parsercfghigh = -1;
    DecodedText = true;
    ExportFormat = 0;
}

TParsedSignal::~TParsedSignal()
{
    ReleaseDecoder();
    CfgRecords.clear();
    PrevCfgRecords.clear();
}

uint8_t TParsedSignal::GetSigType()
{
    return SIGTYPE_DECODED;
}

std::unique_ptr<Tbaseparser> TParsedSignal::CreateDecoder()
{
    return CreateParser(TypeName);
}

// Drops the decoder and the decoded data but leaves CfgRecords alone, so the next binding can take
// over the user's values.
void TParsedSignal::ReleaseDecoder()
{
    ClearData();
    Decoder.reset();
    Enabled = false;
}

// Needs a non-null Decoder; the callers test for it first.
void TParsedSignal::SelectPlugin()
{
    Host().Select(false, Decoder->pluginName);
}

void TParsedSignal::GetOptionLines(QStringList &List)
{
    parsercfghigh = -1;
    if (!Decoder)
        return;
    Decoder->GetSampleOptions(List, ParserCfgFwv, ParserFwv, Decoder->optionFormatVersion);
    if (Decoder->isPlugin) {
        // Taken before the plug-in is asked, so it marks the last of the pre-parser's own options:
        // 2 sample lines give 1. For a built-in decoder it is the last of all lines.
        parsercfghigh = int32_t(List.size()) - 1;
        SelectPlugin();
        Host().GetOptions(List);
    } else {
        Decoder->GetFrameOptions(List, ParserCfgFwv, ParserFwv, Decoder->optionFormatVersion);
        parsercfghigh = int32_t(List.size()) - 1;
    }
}

void TParsedSignal::GetFieldFormatLines(QStringList &List)
{
    if (!Decoder)
        return;
    if (Decoder->isPlugin) {
        SelectPlugin();
        Host().GetFieldFormats(List);
    } else {
        Decoder->GetFieldFormats(List);
    }
}

void TParsedSignal::GetLookupTableLines(QStringList &List)
{
    if (!Decoder)
        return;
    if (Decoder->isPlugin) {
        SelectPlugin();
        Host().GetLookupTables(List);
    } else {
        Decoder->GetLookupTables(List);
    }
}

void TParsedSignal::GetParserDescription(QStringList &List)
{
    if (!Decoder)
        return;
    if (Decoder->isPlugin) {
        SelectPlugin();
        Host().GetDescription(List);
    }
    // Collected apart from List so that the prefix goes only on the decoder's own lines, not on
    // the plug-in's description.
    QStringList own;
    Decoder->GetDescription(own);
    for (const QString &l : own)
        List.append(Decoder->isPlugin ? QStringLiteral("Preparser: ") + l : l);
}

// Each early return leaves a half-bound signal with LoadError set; BindDecoder does the cleaning
// up, so call this only through it.
bool TParsedSignal::BindSteps(bool DecodeNow)
{
    Decoder = CreateDecoder();
    if (!Decoder) {
        LoadError = QStringLiteral("Failed to load parser/plugin: ") + TypeName;
        return false;
    }
    const int32_t fv = Decoder->optionFormatVersion;
    if (fv < 0) {
        LoadError = QStringLiteral("Could not determine Plugin (") + TypeName +
                    QStringLiteral(") framework requirement.");
        return false;
    }
    if (fv > kMaxOptionFormatVersion) {
        LoadError = QStringLiteral("Plugin (") + TypeName +
                    QStringLiteral(") requires newer version of Kelmorat software.");
        return false;
    }

    // Lookup tables come first because parsing a field format needs them.
    LookupTables.clear();
    QStringList lines;
    GetLookupTableLines(lines);
    if (!ParseLookupTableLines(lines, LookupTables, LoadError))
        return false;

    lines.clear();
    GetFieldFormatLines(lines);
    if (lines.isEmpty()) {
        LoadError = QStringLiteral("Plugin must specify at least 1 field format");
        return false;
    }
    FieldFormats.assign(size_t(lines.size()), TFieldInfoRecord());
    SliceFormats.assign(size_t(lines.size()), TSliceFormats());
    for (int32_t n = 0; n < int32_t(lines.size()); ++n)
        if (!ParseFieldFormat(n, lines[n], LookupTables, FieldFormats[size_t(n)],
                              SliceFormats[size_t(n)], LoadError))
            return false;

    const QString noChannels =
        QStringLiteral("Plugin must specify at least 1 CHANSELECT or CHANDATSELECT option");
    lines.clear();
    GetOptionLines(lines);
    if (lines.isEmpty()) {
        LoadError = noChannels;
        return false;
    }
    // The old records are set aside rather than dropped, as they hold the values to carry over.
    PrevCfgRecords = std::move(CfgRecords);
    CfgRecords.assign(size_t(lines.size()), TCfgRecord());
    bool linesOk = true;
    for (int32_t n = 0; n < int32_t(lines.size()) && linesOk; ++n)
        linesOk =
            ParseOptionLine(n, lines[n], PodCount * ProbesPerPod, CfgRecords[size_t(n)], LoadError);
    if (!linesOk) {
        // Saved values stay with the signal for the next binding.
        CfgRecords = std::move(PrevCfgRecords);
        PrevCfgRecords.clear();
        return false;
    }
    // The order matters: clock mode and channel mask are derived from option values, so the
    // carried-over ones must be in place before either is worked out.
    CarryOverOptionValues();
    ApplyClockMode();
    PrevCfgRecords.clear();

    RebuildChannelMask();
    // Options without a channel option among them are refused with the same message as no options
    // at all.
    if (GetChanGroupCount() == 0) {
        LoadError = noChannels;
        return false;
    }

    if (HasPlots() && PlotMap()) {
        PlotMap()->SetSequenceCount(4);
        PlotMap()->SetNeedsRebuild(true);
    }
    for (TPlotSeriesRec &p : PlotSeries) {
        p.compileState = 0;
        p.compileError.clear();
        p.expectedTokens.clear();
    }
    // Lists the slices that carry bits, by index: widths 8, 0 and 4 give 0 and 2.
    for (size_t f = 0; f < FieldFormats.size(); ++f) {
        std::vector<int32_t> &data = FieldFormats[f].dataSlices;
        data.clear();
        for (size_t s = 0; s < SliceFormats[f].size(); ++s)
            if (SliceFormats[f][s].width > 0)
                data.push_back(int32_t(s));
    }

    if (DecodeNow && !Decode())
        return false;
    Enabled = true;
    SetParseError(false);
    SetParserCfgError(false);
    return true;
}

// On false, Decoder is null and Enabled is false, whatever step failed. The configuration error is
// raised up front and cleared only by the last step of BindSteps, and exceptions end here as a
// LoadError text.
bool TParsedSignal::BindDecoder(bool DecodeNow)
{
    Enabled = false;
    SetParserCfgError(true);
    LoadError.clear();
    bool ok = false;
    try {
        ok = BindSteps(DecodeNow);
    } catch (const std::exception &e) {
        // A message already set by a step is more specific than the exception's text, so it is
        // kept.
        if (LoadError.isEmpty())
            LoadError = QString::fromUtf8(e.what());
        ok = false;
    }
    if (!ok) {
        SetParserCfgError(true);
        try {
            ReleaseDecoder();
        } catch (const std::exception &) {
            // Clearing the data threw before the decoder was reset, so it is dropped directly
            // here.
            Decoder.reset();
            Enabled = false;
        }
    }
    return ok;
}

// Matches by name and kind, so a renamed or retyped option keeps its parsed default. The first
// match wins, and a saved record without values is passed over.
void TParsedSignal::CarryOverOptionValues()
{
    for (TCfgRecord &r : CfgRecords) {
        for (const TCfgRecord &p : PrevCfgRecords) {
            if (p.name == r.name && p.kind == r.kind && !p.values.empty()) {
                r.values = p.values;
                r.selectedCount = p.selectedCount;
                break;
            }
        }
    }
}

void TParsedSignal::ApplyClockMode()
{
    bool flag = false;
    // The fifth value switches state mode on when it is 1; fewer than five values mean off. With
    // several such options the last one decides, with none the mode is off.
    for (const TCfgRecord &r : CfgRecords)
        if (r.kind == OPT_CHANCLKSELECT)
            flag = r.values.size() > 4 && r.values[4] == 1;
    SetStateMode(flag);
}

// An index out of range leaves the three output arguments untouched.
void TParsedSignal::GetOption(int32_t Index, uint8_t &Kind, TValArray &Values,
                              QString &OptionName) const
{
    if (Index < 0 || Index >= OptionCount())
        return;
    const TCfgRecord &r = CfgRecords[size_t(Index)];
    Kind = r.kind;
    Values = r.values;
    OptionName = r.name;
}

void TParsedSignal::SetOptionValues(int32_t Index, const TValArray &Values)
{
    if (Index < 0 || Index >= OptionCount())
        return;
    TCfgRecord &r = CfgRecords[size_t(Index)];
    r.selectedCount = SelectedCountOf(r);
    r.values = Values;
    // The mask comes from the channel options alone, so other kinds need no rebuild.
    if (IsChannelOption(r.kind))
        RebuildChannelMask();
}

void TParsedSignal::GetOptionParams(const QString &Line, TParamArray &Params)
{
    Params.clear();
    QStringList f;
    SplitText(Line, QLatin1Char(','), OPTION_LINE_FIELDS, f);
    for (QString &s : f)
        s = s.trimmed();
    if (f.size() <= 3)
        return;
    // An editcombo line has one more leading field: "a,editcombo,b,c,d" gives only d, while
    // another kind in its place gives c and d. Three fields or fewer give nothing.
    const int first = f[1].toLower() == QLatin1String("editcombo") ? 4 : 3;
    Params = f.mid(first);
}

// Enabling an already bound signal does not bind or decode again, but the channel table is rebuilt
// either way, even after a failed binding.
void TParsedSignal::SetEnabled(bool Flag)
{
    if (Flag) {
        if (!Decoder) {
            BindDecoder(true);
            if (!Decoder && SignalLoadMessages && Animan())
                Animan()->TitledMessageDlg(QStringLiteral("Signal Failed to Load properly: ") +
                                               Name + QStringLiteral("\r\r") + LoadError,
                                           QStringLiteral("Problem Loading Signal"), mtWarning,
                                           mbOK);
        }
        RebuildChannelTable();
    } else if (Decoder) {
        ReleaseDecoder();
    }
}

bool TParsedSignal::EditProperties(QWidget *Owner, bool &Changed, int32_t X, int32_t Y)
{
    // Binds without decoding, which is enough to make the option records available to the editor.
    if (!Decoder)
        BindDecoder(false);
    if (!Decoder) {
        if (!LoadError.isEmpty() && Animan())
            Animan()->TitledMessageDlg(LoadError, QStringLiteral("Signal Initialization Error"),
                                       mtWarning, mbOK);
        // Confirmed: the signal stays, unbound, and shows its error.
        return true;
    }
    if (!Editor())
        return false;
    try {
        return Editor()(*this, Owner, Changed, X, Y);
    } catch (const std::exception &) {
        // An exception in the editor counts as an edit that was not accepted.
        QApplication::beep();
        return false;
    }
}

void RegisterParsedSignalKind()
{
    TSignalKind kind;
    kind.Create = [](bool WithPlots, const QString &DecoderName) -> std::unique_ptr<TSignal> {
        return std::make_unique<TParsedSignal>(DecoderName, WithPlots);
    };
    kind.Load = [](TSignal &S, const Tcfg &Entry, int32_t Stored, int32_t New, int64_t Mask) {
        auto *p = dynamic_cast<TParsedSignal *>(&S);
        // Any other signal class is loaded plainly, without the upgrade of older keys.
        if (!p) {
            S.LoadFromCfg(Entry, QString(), Mask);
            return;
        }
        Tcfg own = Entry;
        p->LoadAndUpgrade(own, QString(), uint8_t(Stored), uint8_t(New), Mask);
    };
    RegisterSignalKind(SIGTYPE_DECODED, std::move(kind));
}

} // namespace kel
