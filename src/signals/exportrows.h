#pragma once

#include <QChar>
#include <QString>
#include <cstdint>

namespace kel {

class TSignal;

// Options of an export that shape its rows.
struct TExportLayout
{
    bool LineNumbers = false;
    bool TimeStamp = false;
    bool DeltaTime = false;
    // One row per zoom step and at each transition, in fixed-width columns, instead of
    // one row per transition.
    bool StepMode = false;
    QChar Separator = u',';
};

// The separator of a separator kind: 1 equal sign, 2 tab, any other value comma.
QChar ExportSeparatorChar(int32_t Kind);

// The value columns of an export: what follows the line-number and time columns.
class TExportColumns
{
public:
    virtual ~TExportColumns() = default;
    // Appends the column names of the header; Lead puts the separator before the first.
    virtual void AppendNames(QString &Row, QChar Separator, bool Lead) = 0;
    // Appends the value texts of a (masked) channel state, likewise.
    virtual void AppendValues(QString &Row, int64_t State, QChar Separator, bool Lead) = 0;
};

// Builds the rows of one export pass of Signal over the transitions of Mask and hands them
// to the signal's row callbacks, the row text in Signal.ExportRow (see TSignal::ExportData).
// The caller has checked that the signal can export. Exporting false is the size pass,
// which reports its estimate through OnExportRow.
void WriteExportRows(TSignal &Signal, int64_t Mask, const TExportLayout &Layout,
                     TExportColumns &Columns, int32_t Zoom, bool Exporting, int64_t From,
                     int64_t Stop, int64_t Limit, bool &Abort);

// Builds the single row "!-" + Text + " -!", hands it to OnExportRow with time 0 (when set)
// and sets Abort.
void WriteExportMessage(TSignal &Signal, const QString &Text, bool &Abort);

// The example pass: the first LineCount rows from From (at most to To), shown through
// OnShowExample. Runs Signal.ExportData with the example flag set.
void RunExportExample(TSignal &Signal, int64_t Mask, bool StepMode, bool &Abort, int32_t Zoom,
                      int64_t LineCount, int64_t To, int64_t From);

// Text pieces of export rows, appended without building intermediate strings.
void AppendDecimal(QString &Row, int64_t Value);
// Upper-case hexadecimal, padded with zeros to Width digits.
void AppendHexDigits(QString &Row, uint64_t Value, int32_t Width);
// Exactly Digits binary digits, most significant first; an ellipsis for Digits <= 0.
void AppendBinaryDigits(QString &Row, uint64_t Value, int32_t Digits);
// A time: ticks as a decimal integer while TimeScale is below 2, else ticks / TimeScale
// with one decimal.
void AppendExportTime(QString &Row, int64_t Ticks);

} // namespace kel
