#include "signals/signaltypes.h"

#include "core/LAData.h"
#include "core/canvas.h"
#include "core/cfgclass.h"
#include "core/cfgnumber.h"
#include "core/foldermacros.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "core/themes.h"
#include "core/utils_bits.h"

#include <QPainter>
#include <algorithm>

namespace kel {

TSignalHooks SignalHooks;

const QString DefaultSignalExportPath =
    QStringLiteral("{userDocs}Quorbanix\\Kelmorat\\Export\\newexport.csv");

QString SignalStatusText(int32_t Code)
{
    switch (Code) {
    case SIGSTAT_READY:
        return QStringLiteral(" Ready");
    case SIGSTAT_NOCAPTURE:
        return QStringLiteral(" No Capture Data");
    case SIGSTAT_DATAINVALID:
        return QStringLiteral(" Capture Data is Invalid");
    case SIGSTAT_SIGNALERROR:
        return QStringLiteral(" Error in Signal Detected");
    case SIGSTAT_PARSEERROR:
        return QStringLiteral(" Error while Parsing data");
    case SIGSTAT_PARSERCFGERROR:
        return QStringLiteral(" Error in Parser Configuration");
    case SIGSTAT_DISABLED:
        return QStringLiteral(" Signal is DISABLED");
    case SIGSTAT_IGNORED:
        return QStringLiteral(" Signal is set to IGNORE");
    default:
        return QStringLiteral(" Signal Definition Error");
    }
}

TSignal::TSignal(const QString &TypeName_, bool HasPlots)
    : ExPath(DefaultSignalExportPath),
      TypeName(TypeName_.isEmpty() ? QStringLiteral("Untyped") : TypeName_), FHasPlots(HasPlots),
      FStatusText(SignalStatusText(SIGSTAT_DEFINITIONERROR))
{
    DefaultColor = GetThemeColor(2);
    DefaultBgColor = GetThemeColor(3);
    // The flags start cleared; the status keeps the definition-error code until the first
    // status update.
    for (int s = 0; s < 4; ++s)
        PlotSeries[static_cast<size_t>(s)] = TPlotSeriesRec::Default(s);
    if (HasPlots)
        FPlotMap = std::make_unique<TplotMap>();
}

TSignal::~TSignal() = default;

bool TSignal::CapturePresent() const
{
    const TLADataBuff *buffer = Buffer();
    return buffer && buffer->Valid;
}

TLADataBuff *TSignal::Buffer() const
{
    return LAData ? LAData->Buffer() : nullptr;
}

// Flags: every setter re-runs the status.

void TSignal::SetParserCfgError(bool Flag)
{
    ParserCfgError = Flag;
    UpdateStatus();
}

void TSignal::SetParseError(bool Flag)
{
    ParseError = Flag;
    UpdateStatus();
}

void TSignal::SetSignalError(bool Flag)
{
    SignalError = Flag;
    UpdateStatus();
}

void TSignal::SetIgnored(bool Flag)
{
    Ignored = Flag;
    UpdateStatus();
}

void TSignal::SetEnabled(bool Flag)
{
    Enabled = Flag;
    RebuildChannelTable();
    if (FHasPlots) {
        FPlotMap->SetSequenceCount(2);
        FPlotMap->SetNeedsRebuild(true);
        PlotSeries[0].compileState = 0;
        PlotSeries[0].compileError.clear();
        PlotSeries[0].expectedTokens.clear();
    }
    UpdateStatus();
}

void TSignal::SetDataValid(bool Flag)
{
    DataValid = Flag;
    UpdateStatus();
}

void TSignal::SetMeasureCount(int32_t N)
{
    if (N == MeasureCount)
        return;
    if (N <= 0) {
        N = 0;
        if (MeasureCount != 0)
            SetHasMeasure(false);
    } else if (MeasureCount == 0) {
        SetHasMeasure(true);
    }
    MeasureCount = N;
}

void TSignal::SetHasMeasure(bool Flag)
{
    HasMeasure = Flag;
}

void TSignal::UpdateStatus()
{
    int32_t code;
    if (ParserCfgError)
        code = SIGSTAT_PARSERCFGERROR;
    else if (SignalError)
        code = SIGSTAT_SIGNALERROR;
    else if (ParseError)
        code = SIGSTAT_PARSEERROR;
    else if (Ignored)
        code = SIGSTAT_IGNORED;
    else if (!Enabled)
        code = SIGSTAT_DISABLED;
    else if (!DataValid)
        code = SIGSTAT_DATAINVALID;
    else if (CapturePresent())
        code = SIGSTAT_READY;
    else
        code = SIGSTAT_NOCAPTURE;
    FStatusCode = code;
    FStatusText = SignalStatusText(code);
}

// Persistence

void TSignal::SaveToCfg(Tcfg &Cfg, const QString &Prefix)
{
    SavedGroupCount = GetChanGroupCount();
    for (int32_t g = 0; g < SavedGroupCount; ++g)
        StoreChanGroupBitCount(g, GetChanGroupBitCount(g));

    const auto key = [&](const char *k) { return Prefix + QLatin1String(k); };
    QString typeName;
    GetSigTypeName(typeName);
    Cfg.AddStr(key("name"), Name);
    Cfg.AddInt64(key("sigtype"), GetSigType() & 0x7F);
    Cfg.AddStr(key("sigtypename"), typeName);
    Cfg.AddInt64(key("bitmask"), BitMask);
    if (Color != DefaultColor)
        Cfg.AddInt64(key("color"), Color);
    if (BgColor != DefaultBgColor)
        Cfg.AddInt64(key("bgcolor"), BgColor);
    Cfg.AddBool(key("isenabled"), Enabled);
    Cfg.AddBool(key("isinverted"), Inverted);
    Cfg.AddInt64(key("exfromndx"), ExFromNdx);
    Cfg.AddInt64(key("extondx"), ExToNdx);
    Cfg.AddInt64(key("CustExFrom"), CustExFrom);
    Cfg.AddInt64(key("CustExTo"), CustExTo);
    Cfg.AddInt64(key("CBFromUNdx"), CBFromUNdx);
    Cfg.AddInt64(key("CBToUNdx"), CBToUNdx);
    Cfg.AddInt64(key("cf"), ExportFormat);
    Cfg.AddStr(key("EXPath"), ExPath);
    Cfg.AddInt64(key("lccount"), SavedGroupCount);
    Cfg.AddBool(key("hasmeasure"), HasMeasure);
    Cfg.AddInt64(key("mmcount"), MeasureCount);
    Cfg.AddBool(key("dplot"), ShowAsPlot);
    for (int n = 0; n < 4; ++n) {
        const TPlotSeriesRec &s = PlotSeries[static_cast<size_t>(n)];
        const auto pkey = [&](const char *k) { return key(k) + QString::number(n); };
        Cfg.AddStr(pkey("plotsname"), s.name);
        Cfg.AddInt64(pkey("plotsbits"), s.bits);
        Cfg.AddInt64(pkey("plotszoff"), s.zeroOffset);
        Cfg.AddInt64(pkey("plotsbasep"), s.basePosition);
        Cfg.AddBool(pkey("plotsintp"), s.interpolate);
        Cfg.AddInt64(pkey("plotscolor"), s.color);
        Cfg.AddFloat(pkey("plotsgain"), s.gain);
        Cfg.AddInt64(pkey("plotsvoff"), s.verticalOffset);
        Cfg.AddBool(pkey("plotsbases"), s.showBaseLine);
        Cfg.AddBool(pkey("plotsen"), s.enabled);
        Cfg.AddInt64(pkey("plotsignformat"), s.signFormat);
        Cfg.AddBool(pkey("plotsync"), s.sync);
        Cfg.AddInt64(pkey("plotfieldsel"), s.fieldSelection);
        Cfg.AddInt64(pkey("plotslicesel"), s.sliceSelection);
        Cfg.AddStr(pkey("plotsrc"), s.sequence);
    }
    Cfg.AddInt64(key("PARSERCFGFWV"), ParserCfgFwv);
    Cfg.AddInt64(key("PARSERFWV"), ParserFwv);
}

namespace {

int32_t readInt32(const Tcfg &Cfg, const QString &Key, int32_t Default)
{
    return ReadCfgInt(Cfg, Key, Default);
}

} // namespace

void TSignal::LoadFromCfg(const Tcfg &Cfg, const QString &Prefix, int64_t ChannelMask)
{
    const auto key = [&](const char *k) { return Prefix + QLatin1String(k); };
    Name = Cfg.ReadStr(key("name"), QString());
    BitMask = Cfg.ReadInt64(key("bitmask"), 1) & ChannelMask;
    GetMaskEndBits(MaskHighBit, MaskLowBit, BitMask);
    if (ProjectFileFormat >= 6) {
        Color = static_cast<TColor>(Cfg.ReadInt64(key("color"), DefaultColor));
        BgColor = static_cast<TColor>(Cfg.ReadInt64(key("bgcolor"), DefaultBgColor));
    } else {
        Color = DefaultColor;
        BgColor = DefaultBgColor;
    }
    StoredEnabled = Cfg.ReadFlag(key("isenabled"), true);
    Inverted = Cfg.ReadFlag(key("isinverted"), false);
    ExFromNdx = readInt32(Cfg, key("exfromndx"), 1);
    ExToNdx = readInt32(Cfg, key("extondx"), 2);
    CustExFrom = Cfg.ReadInt64(key("CustExFrom"), 0);
    CustExTo = Cfg.ReadInt64(key("CustExTo"), 0);
    CBFromUNdx = readInt32(Cfg, key("CBFromUNdx"), 3);
    CBToUNdx = readInt32(Cfg, key("CBToUNdx"), 3);
    ExportFormat = ReadCfgInt<uint8_t>(Cfg, key("cf"), 0);
    ExPath = CollapseFolderMacros(Cfg.ReadStr(key("EXPath"), ExPath));
    // A signal has at most one group per channel: a damaged count must not make the group
    // loops here and in ValidateDefinition run billions of times.
    SavedGroupCount = static_cast<int32_t>(
        std::clamp<int64_t>(Cfg.ReadInt64(key("lccount"), GetChanGroupCount()), 0, 64));
    HasMeasure = Cfg.ReadFlag(key("hasmeasure"), false);
    MeasureCount = std::max(0, readInt32(Cfg, key("mmcount"), 0));
    ShowAsPlot = Cfg.ReadFlag(key("dplot"), ShowAsPlot);
    for (int n = 0; n < 4; ++n) {
        TPlotSeriesRec &s = PlotSeries[static_cast<size_t>(n)];
        const auto pkey = [&](const char *k) { return key(k) + QString::number(n); };
        s.name = Cfg.ReadStr(pkey("plotsname"), s.name);
        s.bits = readInt32(Cfg, pkey("plotsbits"), s.bits);
        s.zeroOffset = Cfg.ReadInt64(pkey("plotszoff"), s.zeroOffset);
        s.basePosition = readInt32(Cfg, pkey("plotsbasep"), s.basePosition);
        s.interpolate = Cfg.ReadFlag(pkey("plotsintp"), s.interpolate);
        s.color = static_cast<TColor>(Cfg.ReadInt64(pkey("plotscolor"), s.color));
        s.gain = Cfg.ReadFloat(pkey("plotsgain"), s.gain);
        s.verticalOffset = readInt32(Cfg, pkey("plotsvoff"), s.verticalOffset);
        s.showBaseLine = Cfg.ReadFlag(pkey("plotsbases"), s.showBaseLine);
        s.enabled = Cfg.ReadFlag(pkey("plotsen"), s.enabled);
        s.signFormat = ReadCfgInt<uint8_t>(Cfg, pkey("plotsignformat"), s.signFormat);
        s.sync = Cfg.ReadFlag(pkey("plotsync"), s.sync);
        s.fieldSelection = readInt32(Cfg, pkey("plotfieldsel"), s.fieldSelection);
        s.sliceSelection = readInt32(Cfg, pkey("plotslicesel"), s.sliceSelection);
        s.sequence = Cfg.ReadStr(pkey("plotsrc"), s.sequence);
    }
    ParserCfgFwv = readInt32(Cfg, key("PARSERCFGFWV"), 0);
    ParserFwv = readInt32(Cfg, key("PARSERFWV"), 0);
    for (int32_t g = 0; g < SavedGroupCount; ++g)
        StoreChanGroupBitCount(g, GetChanGroupBitCount(g));
}

void TSignal::ClearData()
{
    if (FHasPlots)
        FPlotMap->SetNeedsRebuild(true);
    for (int32_t s = 0; s < 4; ++s)
        ClearStatistics(s);
    ClearMeasurements(0, true);
}

void TSignal::ProcessCapture()
{
    if (FHasPlots)
        FPlotMap->SetNeedsRebuild(true);
    // Results cached for a span belong to the capture they were measured on.
    for (int32_t s = 0; s < 4; ++s)
        ClearStatistics(s);
    ClearMeasurements(0, true);
}

bool TSignal::EditProperties(QWidget *Owner, bool &Changed, int32_t X, int32_t Y)
{
    return false;
}

int64_t TSignal::JumpEdge(int32_t Direction, int64_t Time)
{
    throw EAbstractError(QStringLiteral("Abstract Error"));
}

void TSignal::DrawWave(const QRect &Row, QPainter &Canvas, const TWaveDrawParams &Params)
{
    throw EAbstractError(QStringLiteral("Abstract Error"));
}

bool TSignal::Reserved26()
{
    return false;
}

bool TSignal::Reserved27()
{
    return false;
}

bool TSignal::Reserved28()
{
    return false;
}

bool TSignal::Reserved36()
{
    return false;
}

int32_t TSignal::Reserved75()
{
    return 0;
}

// Radixes

namespace {
const char *const kRadixNames[5] = {"Hex", "Decimal", "Binary", "Octal", "ASCII"};
}

int32_t TSignal::GetRadixCount()
{
    return 5;
}

void TSignal::GetRadixName(int32_t Index, QString &Text)
{
    Text = Index >= 0 && Index < 5 ? QString::fromLatin1(kRadixNames[Index])
                                   : QStringLiteral("Default");
}

int32_t TSignal::RadixFromName(const QString &Text)
{
    for (int32_t i = 0; i < 5; ++i)
        if (Text == QLatin1String(kRadixNames[i]))
            return i;
    return 0;
}

// Type

uint8_t TSignal::GetSigType()
{
    return 0;
}

void TSignal::GetSigTypeName(QString &Text)
{
    Text = TypeName;
}

uint8_t TSignal::GetSearchKind()
{
    return 0;
}

void TSignal::GetSearchKindName(QString &Text)
{
    Text = QStringLiteral("Pattern");
}

uint8_t TSignal::IsDecoded()
{
    return 0;
}

void TSignal::GetTypeChar(QChar &Ch)
{
    Ch = QChar(1);
}

void TSignal::GetFullName(QString &Text)
{
    Text = Name;
    for (const TSignal *p = parentSignal; p; p = p->parentSignal)
        Text = p->Name + Text;
}

void TSignal::DrawTypeIcon(QPainter &Canvas, const QRect &Rect)
{
    const QRect box = Rect.adjusted(2, 2, -2, -2);
    Canvas.save();
    TCanvas canvas(&Canvas);
    canvas.Pen.Color = clBlack;
    canvas.Brush.Color = BgColor;
    canvas.Rectangle(box);
    const int m = box.top() + box.height() / 2;
    const int c = box.left() + box.width() / 2;
    int low = m + 5;
    int high = m - 5;
    if (Inverted)
        std::swap(low, high);
    // Line ends are not drawn, as on the platform canvas.
    canvas.Pen.Color = Color;
    canvas.MoveTo(c - 15, low);
    canvas.LineTo(c - 4, low);
    canvas.LineTo(c - 4, high);
    canvas.LineTo(c + 4, high);
    canvas.LineTo(c + 4, low);
    canvas.LineTo(c + 15, low);
    Canvas.restore();
}

void TSignal::SetBitMask(int64_t Mask)
{
    SavedGroupCount = GetChanGroupCount();
    BitMask = Mask;
    GetMaskEndBits(MaskHighBit, MaskLowBit, Mask);
    RebuildChannelTable();
}

void TSignal::ValidateDefinition()
{
    bool error = GetBitCount() < GetMinBits();
    for (int32_t g = 0; !error && g < SavedGroupCount; ++g)
        error = GetChanGroupBitCount(g) < GetChanGroupMinBits(g);
    SetSignalError(error);
    if (SignalError)
        SetEnabled(false);
    else
        RebuildChannelTable();
}

void TSignal::SendRefreshMsg()
{
    PostRequest(REQ_VIEWCHANGED);
}

void TSignal::SetPlotSeries(int32_t Series, const TPlotSeriesRec &Rec)
{
    if (Series < 0 || Series > 3)
        return;
    TPlotSeriesRec &s = PlotSeries[static_cast<size_t>(Series)];
    const bool recompile = Rec.sequence != s.sequence || Rec.sync != s.sync ||
                           Rec.fieldSelection != s.fieldSelection ||
                           Rec.sliceSelection != s.sliceSelection;
    s = Rec;
    if (recompile) {
        s.compileState = 0;
        if (FHasPlots)
            FPlotMap->SetNeedsRebuild(true);
        BuildPlotMap();
    }
}

void TSignal::GetPlotSeries(int32_t Series, TPlotSeriesRec &Rec) const
{
    if (Series >= 0 && Series <= 3)
        Rec = PlotSeries[static_cast<size_t>(Series)];
}

} // namespace kel
