#include "core/utils_bits.h"
#include "signals/exportrows.h"
#include "signals/signaltypes.h"

namespace kel {

// Export rows of the base signal: one value column, the signal's own.

namespace {

class TSignalColumn : public TExportColumns
{
public:
    explicit TSignalColumn(TSignal &Signal) : S(Signal), Digits(CountBits(Signal.BitMask)) {}

    void AppendNames(TExportText &Row, char Separator, bool Lead) override
    {
        if (Lead)
            Row.Append(Separator);
        Row.AppendText(S.Name);
    }

    size_t ValueBytes() const override { return 1 + RadixValueBytes(S.HexWidth, Digits); }

    char *PutValues(char *Out, int64_t State, char Separator, bool Lead) override
    {
        if (Lead)
            *Out++ = Separator;
        return PutRadixValue(Out, S.SampleToValue(State), S.ExportFormat, S.HexWidth, Digits);
    }

private:
    TSignal &S;
    const int32_t Digits;
};

} // namespace

void TSignal::ExportData(int32_t Zoom, bool Exporting, int64_t From, int64_t Stop, int64_t Limit,
                         bool &Abort)
{
    if (StatusCode() != SIGSTAT_READY) {
        WriteExportMessage(*this, StatusText(), Abort);
        return;
    }
    TExportLayout layout;
    layout.LineNumbers = ExLineNumbers;
    layout.TimeStamp = ExTimeStamp;
    layout.DeltaTime = ExDeltaTime;
    layout.StepMode = ExCompressionOff;
    layout.Separator = ExportSeparatorChar(ExSeparator);
    TSignalColumn column(*this);
    WriteExportRows(*this, BitMask, layout, column, Zoom, Exporting, From, Stop, Limit, Abort);
}

void TSignal::OpenExport()
{
    ShowExportDialog(ExPath, QStringLiteral("Signal"));
}

void TSignal::ShowExportDialog(QString &Path, const QString &ExportName)
{
    if (SignalHooks.ShowExportDialog)
        SignalHooks.ShowExportDialog(*this, Path, ExportName);
}

void TSignal::ExportExample(bool &Abort, int32_t Zoom, int64_t LineCount, int64_t To, int64_t From)
{
    RunExportExample(*this, BitMask, ExCompressionOff, Abort, Zoom, LineCount, To, From);
}

} // namespace kel
