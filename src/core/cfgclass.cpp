#include "core/cfgclass.h"

#include "core/utils_text.h"

#include <QLocale>

#include <algorithm>

namespace kel {

namespace {

// Parses an integer the way the stored texts are read: optional blanks, sign, decimal
// digits, or hexadecimal after "$" or "0x".
bool parseInt64(const QString &text, int64_t &out)
{
    QStringView s = QStringView(text).trimmed();
    bool negative = false;
    if (!s.isEmpty() && (s[0] == u'-' || s[0] == u'+')) {
        negative = s[0] == u'-';
        s = s.mid(1);
    }
    int base = 10;
    if (s.startsWith(u'$')) {
        base = 16;
        s = s.mid(1);
    } else if (s.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        s = s.mid(2);
    }
    if (s.isEmpty())
        return false;
    bool ok = false;
    const qulonglong magnitude = s.toULongLong(&ok, base);
    if (!ok)
        return false;
    if (base == 10) {
        const qulonglong limit = negative ? (qulonglong(1) << 63) : (qulonglong(1) << 63) - 1;
        if (magnitude > limit)
            return false;
    }
    out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

bool parseFloat(const QString &text, double &out)
{
    QString s = text.trimmed();
    const QChar point = QLocale().decimalPoint().front();
    if (point != u'.')
        s.replace(point, u'.');
    bool ok = false;
    out = QLocale::c().toDouble(s, &ok);
    return ok;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

bool lineHasName(const QString &line, const QString &name)
{
    const qsizetype n = name.size();
    return line.size() > n && line[n] == u'=' &&
           QStringView(line).left(n).compare(name, Qt::CaseInsensitive) == 0;
}

QString lineName(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.left(eq);
}

} // namespace

QString Tcfg::FloatToText(double Value)
{
    QString text = QString::number(Value, 'g', 15);
    const qsizetype e = text.indexOf(u'e');
    if (e >= 0) {
        // 1e+20 -> 1E20, 1e-07 -> 1E-7
        QString exponent = text.mid(e + 1);
        const bool negative = exponent.startsWith(u'-');
        exponent.remove(0, exponent.startsWith(u'-') || exponent.startsWith(u'+') ? 1 : 0);
        while (exponent.size() > 1 && exponent.startsWith(u'0'))
            exponent.remove(0, 1);
        text = text.left(e) + u'E' + (negative ? QStringLiteral("-") : QString()) + exponent;
    }
    const QChar point = QLocale().decimalPoint().front();
    if (point != u'.')
        text.replace(u'.', point);
    return text;
}

void Tcfg::AddBool(const QString &Name, bool Value)
{
    m_lines.append(Name + (Value ? QStringLiteral("=1") : QStringLiteral("=0")));
}

void Tcfg::AddInt64(const QString &Name, int64_t Value)
{
    m_lines.append(Name + u'=' + QString::number(Value));
}

void Tcfg::AddFloat(const QString &Name, double Value)
{
    m_lines.append(Name + u'=' + FloatToText(Value));
}

void Tcfg::AddStr(const QString &Name, const QString &Value)
{
    m_lines.append(Name + u'=' + Value);
}

void Tcfg::AddStream(const QString &Name, QIODevice &Stream)
{
    Stream.seek(0);
    const QByteArray bytes = Stream.readAll();
    m_lines.append(Name + u'=' + QString::fromLatin1(bytes.toHex().toUpper()));
}

void Tcfg::SetBool(const QString &Name, bool Value)
{
    DeleteName(Name);
    AddBool(Name, Value);
}

void Tcfg::SetInt64(const QString &Name, int64_t Value)
{
    DeleteName(Name);
    AddInt64(Name, Value);
}

void Tcfg::SetStr(const QString &Name, const QString &Value)
{
    DeleteName(Name);
    AddStr(Name, Value);
}

void Tcfg::DeleteName(const QString &Name)
{
    m_lines.removeIf([&](const QString &line) { return lineHasName(line, Name); });
}

int Tcfg::indexOfName(const QString &Name) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        if (lineHasName(m_lines[i], Name))
            return static_cast<int>(i);
    return -1;
}

QString Tcfg::valueOf(const QString &Name) const
{
    const int i = indexOfName(Name);
    return i < 0 ? QString() : m_lines[i].mid(Name.size() + 1);
}

bool Tcfg::ReadBool(const QString &Name, bool Default) const
{
    const QString value = valueOf(Name);
    if (value.isEmpty())
        return Default;
    int64_t v = 0;
    if (!parseInt64(value, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(value));
    return v != 0;
}

bool Tcfg::ReadFlag(const QString &Name, bool Default) const
{
    int64_t v = 0;
    return parseInt64(valueOf(Name), v) ? v != 0 : Default;
}

int64_t Tcfg::ReadInt64(const QString &Name, int64_t Default) const
{
    int64_t v = 0;
    return parseInt64(valueOf(Name), v) ? v : Default;
}

double Tcfg::ReadFloat(const QString &Name, double Default) const
{
    double v = 0;
    return parseFloat(valueOf(Name), v) ? v : Default;
}

QString Tcfg::ReadStr(const QString &Name, const QString &Default) const
{
    const QString value = valueOf(Name);
    return value.isEmpty() ? Default : value;
}

bool Tcfg::ReadStream(const QString &Name, QIODevice &Stream) const
{
    const QString value = valueOf(Name);
    if (value.isEmpty())
        return false;
    QByteArray bytes;
    bytes.reserve(value.size() / 2 + 1);
    for (qsizetype i = 0; i < value.size(); i += 2) {
        const int hi = hexDigit(value[i]);
        const int lo = i + 1 < value.size() ? hexDigit(value[i + 1]) : 0;
        if (hi < 0 || lo < 0)
            throw EConvertError(
                QStringLiteral("'%1' is not a valid hexadecimal value").arg(value.mid(i, 2)));
        // A final single digit makes one byte of its own value.
        bytes.append(static_cast<char>(i + 1 < value.size() ? hi * 16 + lo : hi));
    }
    Stream.write(bytes);
    return true;
}

QString Tcfg::FindNameByValue(int64_t Value, const QString &Default) const
{
    const QString text = QString::number(Value);
    for (const QString &line : m_lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && QStringView(line).mid(eq + 1) == text)
            return line.left(eq);
    }
    return Default;
}

void Tcfg::ReplaceText(const QString &Find, const QString &Replace, bool IgnoreCase)
{
    if (Find.isEmpty())
        return;
    for (QString &line : m_lines)
        if (line.contains(Find, Qt::CaseSensitive))
            line.replace(Find, Replace, IgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

void Tcfg::DeletePrefix(const QString &Prefix)
{
    if (Prefix.isEmpty())
        return;
    m_lines.removeIf([&](const QString &line) { return line.startsWith(Prefix); });
}

void Tcfg::RenamePrefix(const QString &Prefix, int N, int M)
{
    const QString from = Prefix + QString::number(N);
    const QString to = Prefix + QString::number(M);
    DeletePrefix(to);
    if (from.isEmpty())
        return;
    QStringList moved;
    m_lines.removeIf([&](const QString &line) {
        if (!line.startsWith(from))
            return false;
        moved.append(to + line.mid(from.size()));
        return true;
    });
    m_lines.append(moved);
}

void Tcfg::ExtractPrefixed(const QString &Prefix, Tcfg &Source, bool Remove)
{
    QStringList picked;
    QStringList kept;
    for (const QString &line : Source.m_lines) {
        if (line.startsWith(Prefix)) // an empty prefix selects every line
            picked.append(line.mid(Prefix.size()));
        else
            kept.append(line);
    }
    if (Remove)
        Source.m_lines = kept;
    m_lines = picked;
}

void Tcfg::MergePrefixed(const QString &Prefix, Tcfg &Target) const
{
    for (const QString &line : m_lines) {
        const QString name = lineName(line);
        if (!name.isEmpty() || line.startsWith(u'='))
            Target.SetStr(Prefix + name, valueOf(name));
    }
}

void Tcfg::DeleteNumberedAfter(const QString &Prefix, int N)
{
    for (int64_t k = int64_t(N) + 1;; ++k) {
        const QString prefix = Prefix + QString::number(k);
        const qsizetype before = m_lines.size();
        DeletePrefix(prefix);
        if (m_lines.size() == before)
            break;
    }
}

std::set<int64_t> Tcfg::NumberedEntries(const QString &Prefix) const
{
    std::set<int64_t> numbers;
    const qsizetype start = Prefix.size();
    for (const QString &line : m_lines) {
        if (!line.startsWith(Prefix, Qt::CaseInsensitive))
            continue;
        qsizetype end = start;
        while (end < line.size() && line[end] >= u'0' && line[end] <= u'9')
            ++end;
        if (end == start || end >= line.size() || line[end] == u'=')
            continue;
        bool ok = false;
        const int64_t n = QStringView(line).sliced(start, end - start).toLongLong(&ok);
        if (ok)
            numbers.insert(n);
    }
    return numbers;
}

TcfgObjList::TcfgObjList(bool OwnsItems) : m_ownsItems(OwnsItems) {}

TcfgObjList::~TcfgObjList()
{
    Clear();
}

int TcfgObjList::Add(Tcfg *Item)
{
    m_items.emplace_back(Item, TItemRelease{m_ownsItems});
    return Count() - 1;
}

Tcfg *TcfgObjList::GetItem(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return m_items[static_cast<size_t>(Index)].get();
}

int TcfgObjList::Remove(Tcfg *Item)
{
    for (int i = 0; i < Count(); ++i) {
        if (m_items[static_cast<size_t>(i)].get() == Item) {
            Delete(i);
            return i;
        }
    }
    return -1;
}

void TcfgObjList::Delete(int Index)
{
    GetItem(Index); // range check
    // The item is freed after it has left the list.
    auto item = std::move(m_items[static_cast<size_t>(Index)]);
    m_items.erase(m_items.begin() + Index);
}

void TcfgObjList::Clear()
{
    decltype(m_items) items;
    items.swap(m_items);
}

bool TcfgObjList::IsValueUnused(const QString &Key, const QString &Text) const
{
    for (const auto &item : m_items)
        if (item && item->ReadStr(Key, QString()) == Text)
            return false;
    return true;
}

QString TcfgObjList::MakeUniqueName(const QString &Key, const QString &Name) const
{
    return kel::MakeUniqueName(
        Name, [&](const QString &Candidate) { return IsValueUnused(Key, Candidate); });
}

int TcfgObjList::SaveToCfg(const QString &CountPrefix, const QString &ItemPrefix,
                           Tcfg *Target) const
{
    if (!Target || m_items.empty())
        return -1;
    Target->AddInt64(CountPrefix + QStringLiteral("Count"), Count());
    for (int i = 0; i < Count(); ++i) {
        const QString prefix = ItemPrefix + QString::number(i);
        for (const QString &line : m_items[static_cast<size_t>(i)]->Lines())
            Target->AddLine(prefix + line);
    }
    return Count() - 1;
}

int TcfgObjList::LoadFromCfg(const QString &CountPrefix, const QString &ItemPrefix,
                             const Tcfg &Source)
{
    int64_t n = Source.ReadInt64(CountPrefix + QStringLiteral("Count"), 0);
    if (n <= 0)
        return -1;
    n = std::min<int64_t>(n, MaxLoadItems);
    const size_t first = m_items.size();
    for (int64_t i = 0; i < n; ++i)
        Add(new Tcfg);
    // Item lines are ItemPrefix + number + the item's own line, which never starts with a
    // digit; reading the whole digit run keeps the lines of items 10 to 19 away from item 1.
    for (const QString &line : Source.Lines()) {
        if (!line.startsWith(ItemPrefix))
            continue;
        qsizetype end = ItemPrefix.size();
        while (end < line.size() && line[end].isDigit() && end - ItemPrefix.size() < 10)
            ++end;
        if (end == ItemPrefix.size())
            continue;
        bool ok = false;
        const int64_t index =
            QStringView(line).mid(ItemPrefix.size(), end - ItemPrefix.size()).toLongLong(&ok);
        if (ok && index < n && QString::number(index).size() == end - ItemPrefix.size())
            m_items[first + static_cast<size_t>(index)]->AddLine(line.mid(end));
    }
    return static_cast<int>(n);
}

int TcfgObjList::Duplicate(int Index, const QString &Key)
{
    if (Index < 0 || Index >= Count())
        return -1;
    auto *copy = new Tcfg(*m_items[static_cast<size_t>(Index)]);
    const QString name = copy->ReadStr(Key, QStringLiteral("?Copy"));
    copy->SetStr(Key, MakeUniqueName(Key, name));
    return Add(copy);
}

} // namespace kel
