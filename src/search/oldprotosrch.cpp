// Older protocol searches: an I2C form (type 1) and data-term lists for ASYNC, SYNC and
// STATE signals (types 2 to 4), rewritten as one-slice field terms of the current form.

#include "core/radixparse.h"
#include "search/seqterms.h"

#include <algorithm>

namespace kel {

namespace {

// I2C field formats by position in the decoder's list.
enum : int32_t
{
    // These positions count from 0, while convertI2C stores Format + 1 as the field index:
    // I2C_ADDR, 2 here, is written as fldndx 3.
    I2C_START = 0,
    I2C_ADDR = 2,
    I2C_DATA = 4,
    I2C_NAK = 6,
    I2C_WRITE = 7,
    I2C_READ = 8,
    I2C_GENERALCALL = 9,
    I2C_STARTBYTE = 10,
    I2C_HSMASTER = 11,
    I2C_CBUS = 12,
    I2C_RESERVED = 13,
    I2C_10BIT = 14,
    I2C_TRUNCATED = 15,
};

// Appends numbered terms to Cfg, held by reference, so Cfg must outlive the writer. Count is both
// the number of the next term and the total that Finish stores.
class TTermWriter
{
public:
    TTermWriter(Tcfg &Cfg, const QString &Prefix) : FCfg(Cfg), FPrefix(Prefix) {}

    void Write(bool Marked, int32_t SeqIndex, int32_t SkipCount, int32_t FieldIndex, int32_t Urad,
               int32_t Operator, int32_t Logic, const TInt64Rad &Value)
    {
        // The term number ends each key, so the third term's mark goes to FPrefix + "marked2".
        const QString n = QString::number(Count);
        const auto key = [&](const char *K) { return FPrefix + QLatin1String(K) + n; };
        FCfg.AddBool(key("marked"), Marked);
        FCfg.AddInt64(key("seqndx"), SeqIndex);
        FCfg.AddInt64(key("fldndx"), FieldIndex);
        FCfg.AddInt64(key("skipcount"), SkipCount);
        FCfg.AddInt64(key("urad"), Urad);
        // MAC and VAC stay 1 because a single set of M0/UO0 and V0/UR0 entries is written for the
        // term.
        FCfg.AddInt64(key("MAC"), 1);
        FCfg.AddInt64(key("M0ndx"), Operator);
        FCfg.AddInt64(key("UO0ndx"), Logic);
        FCfg.AddInt64(key("VAC"), 1);
        FCfg.AddInt64(key("V0ndx"), Value.Value);
        FCfg.AddInt64(key("UR0ndx"), int32_t(Value.Radix));
        // Raised after the last key, so a term cut short by an exception is not counted.
        ++Count;
    }
    void Finish() { FCfg.SetInt64(FPrefix + QStringLiteral("FTcount"), Count); }

    int32_t Count = 0;

private:
    Tcfg &FCfg;
    QString FPrefix;
};

// A missing key reads as 0. Larger stored numbers are clamped, not wrapped: 5000000000 becomes
// INT32_MAX.
int32_t readInt(const Tcfg &Cfg, const QString &Key)
{
    return int32_t(std::clamp<int64_t>(Cfg.ReadInt64(Key, 0), INT32_MIN, INT32_MAX));
}

DynInt64RadArray parseValues(const Tcfg &Cfg, const QString &Key)
{
    QString text = Cfg.ReadStr(Key, QStringLiteral("0x00"));
    DynInt64RadArray values;
    ParseValueList(text, values);
    return values;
}

const TInt64Rad kZero{0, Tcformattype(0)};

// Walks the old form in bus order: start, address, direction, data, status. A part set to
// "anything" writes no term but calls gap(), which loosens the link to the next one. With
// formatndx 0 and cyclendx 2, the read term gets seqndx 0; with formatndx 2 and cyclendx 2, it
// gets seqndx 1 after the general call.
void convertI2C(const Tcfg &Cfg, const QString &Prefix, TTermWriter &W)
{
    DynInt64RadArray values{kZero};
    bool anyBefore = false;
    // The lambda sees values as they are at the call, and an index past their end gives kZero. The
    // first term written carries the mark. Any is passed by value, so clearing anyBefore
    // afterwards cannot affect the term just written.
    const auto term = [&](int32_t Format, size_t ValueIndex, int32_t Op, int32_t Logic, bool Any) {
        const TInt64Rad v = ValueIndex < values.size() ? values[ValueIndex] : kZero;
        W.Write(W.Count == 0, Any ? 0 : 1, 0, Format + 1, 0, Op, Logic, v);
        anyBefore = false;
    };
    const auto gap = [&] { anyBefore = true; };
    const auto key = [&](const char *K) { return Prefix + QLatin1String(K); };

    switch (readInt(Cfg, key("Stypendx"))) {
    case 0:
        term(I2C_START, 0, kOpAny, 0, true);
        break;
    case 1:
    case 2:
        // The choice number itself, 1 or 2, becomes the value matched through kOpTable.
        values[0] = TInt64Rad{readInt(Cfg, key("Stypendx")), Tcformattype(0)};
        term(I2C_START, 0, kOpTable, 1, true);
        break;
    default:
        break;
    }

    // Uses just the first parsed address value. The choice goes through ops, so addndx 3 gives
    // operator 1; a choice outside 0 to 4 writes nothing and leaves anyBefore alone. The final
    // reset keeps the address out of later terms.
    const auto addressTerm = [&](int32_t Format) {
        values = parseValues(Cfg, key("Addstr"));
        const int32_t a = readInt(Cfg, key("addndx"));
        static const int32_t ops[] = {0, 5, 6, 1, 2};
        if (a == 0)
            gap();
        else if (a >= 1 && a <= 4)
            term(Format, 0, ops[a], ops[a], anyBefore);
        values.assign(1, kZero);
    };
    switch (readInt(Cfg, key("formatndx"))) {
    case 0:
        gap();
        break;
    case 1:
        addressTerm(I2C_ADDR);
        break;
    case 2:
        term(I2C_GENERALCALL, 0, kOpAny, 0, anyBefore);
        break;
    case 3:
        term(I2C_STARTBYTE, 0, kOpAny, 0, anyBefore);
        break;
    case 4:
        term(I2C_CBUS, 0, kOpAny, 0, anyBefore);
        break;
    case 5:
    case 6:
    case 8:
        addressTerm(I2C_RESERVED);
        break;
    case 7:
        addressTerm(I2C_HSMASTER);
        break;
    case 9:
        addressTerm(I2C_10BIT);
        break;
    default:
        break;
    }

    switch (readInt(Cfg, key("cyclendx"))) {
    case 0:
        gap();
        break;
    case 1:
        term(I2C_WRITE, 0, kOpAny, 0, anyBefore);
        break;
    case 2:
        term(I2C_READ, 0, kOpAny, 0, anyBefore);
        break;
    default:
        break;
    }

    values = parseValues(Cfg, key("Datastr"));
    const int32_t d = readInt(Cfg, key("datandx"));
    // The first data value may follow after a gap whatever the direction was, and the rest must
    // follow directly: three values get seqndx 0, 1, 1. An empty list writes no term.
    for (size_t i = 0; i < values.size(); ++i) {
        if (d == 0)
            gap();
        else if (d >= 1 && d <= 4) {
            const int32_t op = d == 1 || d == 3 ? 5 : 6;
            term(I2C_DATA, i, op, op, i == 0);
        }
    }

    // Status terms also store value 0 of the list, so the data values must be dropped first.
    values.assign(1, kZero);
    switch (readInt(Cfg, key("statusndx"))) {
    case 0:
        gap();
        break;
    case 1:
        term(I2C_NAK, 0, kOpAny, 0, true);
        break;
    case 2:
        // Kept as older versions wrote it: the address format.
        term(I2C_ADDR, 0, kOpAny, 0, true);
        break;
    case 3:
    case 4:
        term(I2C_TRUNCATED, 0, kOpAny, 0, true);
        break;
    default:
        break;
    }
}

// Turns each old term into one new term per value in its list. An old term whose value list parses
// to nothing disappears.
void convertTermList(Tcfg &Cfg, const QString &Prefix, int32_t Type, TTermWriter &W)
{
    const int64_t count = Cfg.ReadInt64(Prefix + QStringLiteral("termcount"), 0);
    // Old terms are read from this extracted set, with keys such as udatndx0, while the writer
    // adds its keys to Cfg.
    Tcfg old;
    old.ExtractPrefixed(Prefix, Cfg, true);
    for (int64_t t = 0; t < count && t < 4096; ++t) {
        const QString n = QString::number(t);
        const int32_t u = readInt(old, QStringLiteral("udatndx") + n);
        int32_t op = kOpAny;
        switch (u) {
        case 1:
            op = 5;
            break;
        case 2:
            op = 6;
            break;
        case 3:
            op = 1;
            break;
        case 4:
            op = 2;
            break;
        default:
            break;
        }
        // Types 3 and 4 keep field 0. For type 2 the code also picks the field: code 3 gives
        // operator 1 on field 1, code 6 gives kOpAny on field 3.
        int32_t field = 0;
        if (Type == 2) {
            if ((u >= 1 && u <= 4) || u > 9)
                field = 1;
            else if (u == 8)
                field = 2;
            else if (u == 6)
                field = 3;
            else if (u == 5 || u == 7 || u == 9)
                field = 4;
        }
        const DynInt64RadArray values = parseValues(old, QStringLiteral("Datastr") + n);
        // The first value inherits the old mark, sequence and skip count; the others must follow
        // at once. Two values with seqndx 0 and skipcount 3 become (0, 3) and (1, 0).
        for (size_t i = 0; i < values.size(); ++i) {
            const TInt64Rad &v = values[i];
            if (i == 0)
                W.Write(old.ReadFlag(QStringLiteral("marked") + n, false),
                        readInt(old, QStringLiteral("seqndx") + n),
                        readInt(old, QStringLiteral("skipcount") + n), field, int32_t(v.Radix), op,
                        op, v);
            else
                W.Write(false, 1, 0, field, int32_t(v.Radix), op, op, v);
        }
    }
}

} // namespace

// New keys go under the returned prefix, Prefix plus "0". A type outside 1 to 4 yields a count of
// 0.
QString ConvertOldProtocolSearch(Tcfg &Cfg, const QString &Prefix, int32_t Type)
{
    const QString prefix = Prefix + QStringLiteral("0");
    TTermWriter writer(Cfg, prefix);
    try {
        if (Type == 1)
            convertI2C(Cfg, Prefix, writer);
        else if (Type >= 2 && Type <= 4)
            convertTermList(Cfg, Prefix, Type, writer);
    } catch (const std::exception &) {
        // What was written stays; the count below covers it.
    }
    writer.Finish();
    return prefix;
}

} // namespace kel
