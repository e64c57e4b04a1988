/*
 * Holds the message and number helpers shared by the description parsers and reads the
 * lookup-table lines, each giving a table number, an index and a text. ParseLookupTableLines feeds
 * its lines one by one to ParseLookupTableLine, which checks both numbers, refuses an entry that
 * already has text and grows the tables as needed.
 */
#include "core/utils_text.h"
#include "decoding/parserdesc.h"

namespace kel {

namespace detail {

QString LineMessage(const QString &text, int32_t n, const QString &line)
{
    return text + QString::number(n) + QStringLiteral(": ") + line;
}

QString LineMessage(const char *text, int32_t n, const QString &line)
{
    return LineMessage(QString::fromLatin1(text), n, line);
}

// Empty, non-numeric and overflowing text all give the fallback, so callers pass a value their
// range check refuses or a harmless default.
int32_t IntOr(const QString &text, int32_t fallback)
{
    bool ok = false;
    const int32_t v = text.toInt(&ok);
    return ok ? v : fallback;
}

} // namespace detail

using detail::IntOr;
using detail::LineMessage;

int32_t BoolTextValue(const QString &text)
{
    const QString t = text.toLower();
    if (t == QLatin1String("true") || t == QLatin1String("yes")) {
        return 1;
    }
    if (t == QLatin1String("false") || t == QLatin1String("no")) {
        return 0;
    }
    return IntOr(text, -1);
}

bool ParseLookupTableLine(int32_t n, const QString &line, TLookupTables &tables, QString &message)
{
    QStringList f;
    if (SplitText(line, QLatin1Char(','), LOOKUP_LINE_FIELDS, f) < LOOKUP_LINE_FIELDS) {
        message = LineMessage("Too few parameters in Lookup Table definition ", n, line);
        return false;
    }
    // Unreadable text becomes -1 and is reported below together with negative numbers.
    const int32_t table = IntOr(f[0], -1);
    if (table >= LOOKUP_MAX_TABLES) {
        message =
            LineMessage("Table Number exceeds limit (31) in Lookup Table definition ", n, line);
        return false;
    }
    if (table < 0) {
        message = LineMessage(QStringLiteral("Invalid Table Number (") + f[0] +
                                  QStringLiteral(") in Lookup Table definition "),
                              n, line);
        return false;
    }
    const int32_t index = IntOr(f[1], -1);
    if (index < 0) {
        message = LineMessage(QStringLiteral("Invalid Table index (") + f[1] +
                                  QStringLiteral(") in Lookup Table definition "),
                              n, line);
        return false;
    }
    if (index >= LOOKUP_MAX_ENTRIES) {
        message =
            LineMessage("Table index exceeds limit (4095) in Lookup Table definition ", n, line);
        return false;
    }
    // Lists reach only to their highest index so far, so the size is tested before the entry is
    // read. An empty entry does not count as taken, which lets lines fill gaps in any order.
    if (IsLookupTableDefined(tables, table) && index < tables[size_t(table)].size() &&
        !tables[size_t(table)][index].isEmpty()) {
        message = LineMessage("Duplicate Entry in Lookup Table definition ", n, line);
        return false;
    }
    if (int32_t(tables.size()) <= table) {
        tables.resize(size_t(table) + 1);
    }
    // Taken after the resize, which may move the lists and would leave an earlier reference
    // dangling.
    QStringList &entries = tables[size_t(table)];
    // Index 3 in an empty table makes four entries, the first three empty.
    while (entries.size() <= index) {
        entries.append(QString());
    }
    entries[index] = f[2];
    return true;
}

bool ParseLookupTableLines(const QStringList &lines, TLookupTables &tables, QString &message)
{
    for (int32_t n = 0; n < lines.size(); ++n) {
        if (!ParseLookupTableLine(n, lines[n], tables, message)) {
            // Drops everything, including entries that were there before the call, so no half-read
            // set remains.
            tables.clear();
            return false;
        }
    }
    return true;
}

} // namespace kel
