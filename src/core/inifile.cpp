#include "core/inifile.h"

#include "core/textfile.h"

#include <algorithm>

namespace kel {

namespace {

bool isAscii(QStringView Name)
{
    for (const QChar c : Name)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// As QChar::isSpace, without a call for ASCII.
bool isSpace(char16_t C)
{
    return C < 0x80 ? C == u' ' || (C >= u'\t' && C <= u'\r') : QChar(C).isSpace();
}

char16_t asciiFolded(char16_t C)
{
    return C >= u'A' && C <= u'Z' ? char16_t(C + (u'a' - u'A')) : C;
}

} // namespace

uint32_t IniFile::NameIndex::Hash(QStringView Name)
{
    // FNV-1a over the folded UTF-16 units: an ASCII name and its non-ASCII equals (a Kelvin
    // sign for "k") hash alike.
    uint64_t h = 14695981039346656037ull;
    const auto mix = [&h](char16_t C) { h = (h ^ C) * 1099511628211ull; };
    for (const QChar c : Name) {
        if (c.unicode() >= 0x80) {
            h = 14695981039346656037ull;
            for (const QChar f : Name.toString().toCaseFolded())
                mix(f.unicode());
            break;
        }
        mix(asciiFolded(c.unicode()));
    }
    return uint32_t(h ^ (h >> 32));
}

bool IniFile::NameIndex::Same(QStringView A, QStringView B)
{
    if (isAscii(A) && isAscii(B)) {
        if (A.size() != B.size())
            return false;
        for (qsizetype i = 0; i < A.size(); ++i)
            if (asciiFolded(A[i].unicode()) != asciiFolded(B[i].unicode()))
                return false;
        return true;
    }
    return A.toString().toCaseFolded() == B.toString().toCaseFolded();
}

template <typename TNameOf>
int64_t IniFile::NameIndex::Find(QStringView Name, uint32_t Hash, const TNameOf &NameOf) const
{
    if (m_slots.empty())
        return -1;
    const size_t mask = m_slots.size() - 1;
    for (size_t i = Hash & mask;; i = (i + 1) & mask) {
        const uint64_t slot = m_slots[i];
        if (slot == 0)
            return -1;
        const size_t position = size_t(uint32_t(slot)) - 1;
        if (uint32_t(slot >> 32) == Hash && Same(NameOf(position), Name))
            return int64_t(position);
    }
}

void IniFile::NameIndex::Reserve(size_t Count)
{
    // Half full at most: probes stay short.
    size_t size = 16;
    while (size < 2 * Count)
        size *= 2;
    if (size <= m_slots.size())
        return;
    {
        std::vector<uint64_t> old(size, 0);
        old.swap(m_slots);
        const size_t mask = m_slots.size() - 1;
        for (const uint64_t slot : old) {
            if (slot == 0)
                continue;
            size_t i = uint32_t(slot >> 32) & mask;
            while (m_slots[i] != 0)
                i = (i + 1) & mask;
            m_slots[i] = slot;
        }
    }
}

void IniFile::NameIndex::Insert(uint32_t Hash, size_t Position)
{
    if ((m_used + 1) * 2 > m_slots.size())
        Reserve(std::max<size_t>(m_used + 1, m_slots.size()));
    const size_t mask = m_slots.size() - 1;
    size_t i = Hash & mask;
    while (m_slots[i] != 0)
        i = (i + 1) & mask;
    m_slots[i] = uint64_t(Hash) << 32 | uint64_t(uint32_t(Position + 1));
    ++m_used;
}

void IniFile::NameIndex::Clear()
{
    m_slots.clear();
    m_used = 0;
}

void IniFile::SetText(const QString &text)
{
    Clear();
    m_store = text; // shared, not copied: the entries point into it
    // The lines go into their sections first and are indexed section by section after: a
    // tight indexing loop overlaps the cache misses of a large index.
    std::vector<std::vector<uint32_t>> hashes; // by section
    std::vector<Entry> *entries = nullptr;
    std::vector<uint32_t> *keyHashes = nullptr;
    const QStringView all(m_store);
    const char16_t *chars = reinterpret_cast<const char16_t *>(all.data());
    const qsizetype size = all.size();
    for (qsizetype start = 0; start <= size;) {
        qsizetype end = all.indexOf(u'\n', start);
        if (end < 0)
            end = size;
        qsizetype first = start, last = end; // the trimmed line is [first, last)
        start = end + 1;
        while (first < last && isSpace(chars[first]))
            ++first;
        while (last > first && isSpace(chars[last - 1]))
            --last;
        if (first == last || chars[first] == u';')
            continue;
        if (chars[first] == u'[' && chars[last - 1] == u']') {
            const QStringView name =
                last - first >= 2 ? all.sliced(first + 1, last - first - 2) : QStringView();
            Section &s = findOrAdd(name.trimmed().toString());
            const size_t at = size_t(&s - m_sections.data());
            if (hashes.size() <= at)
                hashes.resize(at + 1);
            entries = &s.entries;
            keyHashes = &hashes[at];
            continue;
        }
        if (!entries)
            continue;
        qsizetype eq = first;
        while (eq < last && chars[eq] != u'=')
            ++eq;
        Entry e;
        e.keyStart = first;
        qsizetype keyEnd = eq;
        while (keyEnd > first && isSpace(chars[keyEnd - 1]))
            --keyEnd;
        e.keyLength = keyEnd - first;
        if (e.keyLength == 0)
            continue;
        if (eq < last) {
            qsizetype v = eq + 1;
            while (v < last && isSpace(chars[v]))
                ++v;
            e.valueStart = v;
            e.valueLength = last - v;
        }
        keyHashes->push_back(NameIndex::Hash(keyOf(e)));
        entries->push_back(e);
    }
    qsizetype used = 0;
    for (size_t i = 0; i < hashes.size(); ++i) {
        indexParsed(m_sections[i], hashes[i]);
        for (const Entry &e : m_sections[i].entries)
            used += e.keyLength + e.valueLength;
    }
    m_unused = size - used;
}

QString IniFile::Text() const
{
    QString out;
    out.reserve(m_store.size() - m_unused + 64 * qsizetype(m_sections.size()));
    for (const Section &s : m_sections) {
        out += QLatin1Char('[') + s.name + QStringLiteral("]\n");
        for (const Entry &e : s.entries) {
            out += keyOf(e);
            out += QLatin1Char('=');
            out += valueText(e);
            out += QLatin1Char('\n');
        }
        out += QLatin1Char('\n');
    }
    return out;
}

bool IniFile::Load(const QString &path, QString *error)
{
    QString text;
    if (!ReadTextFile(path, text, error))
        return false;
    SetText(text);
    return true;
}

bool IniFile::Save(const QString &path, QString *error) const
{
    return WriteFileAtomically(path, Text().toUtf8(), error);
}

qsizetype IniFile::store(QStringView Text)
{
    const qsizetype at = m_store.size();
    m_store.append(Text);
    return at;
}

void IniFile::compactStore()
{
    if (m_unused < 4096 || m_unused * 2 < m_store.size())
        return;
    QString packed;
    packed.reserve(m_store.size() - m_unused);
    for (Section &s : m_sections)
        for (Entry &e : s.entries) {
            const qsizetype at = packed.size();
            packed.append(keyOf(e)).append(valueText(e));
            e.keyStart = at;
            e.valueStart = at + e.keyLength;
        }
    m_store = std::move(packed);
    m_unused = 0;
}

QStringView IniFile::valueOf(const QString &section, const QString &key, bool &found) const
{
    const Section *s = find(section);
    const Entry *e = s ? findEntry(*s, key) : nullptr;
    found = e != nullptr;
    return e ? valueText(*e) : QStringView();
}

QString IniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    bool found = false;
    const QStringView v = valueOf(section, key, found);
    return found ? v.toString() : def;
}

int64_t IniFile::ReadInteger(const QString &section, const QString &key, int64_t def) const
{
    bool found = false;
    const QStringView text = valueOf(section, key, found);
    bool ok = false;
    qlonglong v = text.toLongLong(&ok);
    if (!ok && text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        v = text.mid(2).toLongLong(&ok, 16);
    return ok ? v : def;
}

bool IniFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::ReadFloat(const QString &section, const QString &key, double def) const
{
    bool ok = false;
    bool found = false;
    const double v = valueOf(section, key, found).toDouble(&ok);
    return ok ? v : def;
}

void IniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    Section &s = findOrAdd(section);
    const uint32_t hash = NameIndex::Hash(key);
    if (const Entry *found = findEntry(s, key, hash)) {
        Entry &e = s.entries[size_t(found - s.entries.data())];
        if (valueText(e) == value)
            return;
        m_unused += e.valueLength;
        e.valueStart = store(value);
        e.valueLength = value.size();
        compactStore();
        return;
    }
    addEntry(s, key, value, hash);
}

void IniFile::WriteInteger(const QString &section, const QString &key, int64_t value)
{
    WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::WriteFloat(const QString &section, const QString &key, double value)
{
    WriteString(section, key, QString::number(value, 'g', 15));
}

bool IniFile::SectionExists(const QString &section) const
{
    return find(section) != nullptr;
}

bool IniFile::ValueExists(const QString &section, const QString &key) const
{
    const Section *s = find(section);
    return s && findEntry(*s, key);
}

QStringList IniFile::Sections() const
{
    QStringList out;
    for (const Section &s : m_sections)
        out << s.name;
    return out;
}

QStringList IniFile::Keys(const QString &section) const
{
    QStringList out;
    if (const Section *s = find(section))
        for (const Entry &e : s->entries)
            out << keyOf(e).toString();
    return out;
}

void IniFile::Clear()
{
    m_sections.clear();
    m_index.Clear();
    m_store.clear();
    m_unused = 0;
}

void IniFile::EraseSection(const QString &section)
{
    const Section *s = find(section);
    if (!s)
        return;
    for (const Entry &e : s->entries)
        m_unused += e.keyLength + e.valueLength;
    m_sections.erase(m_sections.begin() + (s - m_sections.data()));
    reindexSections();
    compactStore();
}

void IniFile::DeleteKey(const QString &section, const QString &key)
{
    const Section *found = find(section);
    if (!found)
        return;
    Section &s = m_sections[size_t(found - m_sections.data())];
    const Entry *e = findEntry(s, key);
    if (!e)
        return;
    m_unused += e->keyLength + e->valueLength;
    s.entries.erase(s.entries.begin() + (e - s.entries.data()));
    reindex(s);
    compactStore();
}

const IniFile::Section *IniFile::find(QStringView section) const
{
    const int64_t i = m_index.Find(section, NameIndex::Hash(section),
                                   [this](size_t I) { return QStringView(m_sections[I].name); });
    return i < 0 ? nullptr : &m_sections[size_t(i)];
}

IniFile::Section &IniFile::findOrAdd(const QString &section)
{
    const uint32_t hash = NameIndex::Hash(section);
    const int64_t i =
        m_index.Find(section, hash, [this](size_t I) { return QStringView(m_sections[I].name); });
    if (i >= 0)
        return m_sections[size_t(i)];
    m_index.Insert(hash, m_sections.size());
    m_sections.push_back({section, {}, {}});
    return m_sections.back();
}

const IniFile::Entry *IniFile::findEntry(const Section &s, QStringView key, uint32_t hash) const
{
    const int64_t i = s.index.Find(key, hash, [this, &s](size_t I) { return keyOf(s.entries[I]); });
    return i < 0 ? nullptr : &s.entries[size_t(i)];
}

void IniFile::addEntry(Section &s, QStringView key, QStringView value, uint32_t hash)
{
    s.index.Insert(hash, s.entries.size());
    Entry e;
    e.keyStart = store(key);
    e.keyLength = key.size();
    e.valueStart = store(value);
    e.valueLength = value.size();
    s.entries.push_back(e);
}

void IniFile::indexParsed(Section &s, const std::vector<uint32_t> &hashes)
{
    constexpr size_t ahead = 8;
    s.index.Reserve(hashes.size());
    const auto keyAt = [this, &s](size_t I) { return keyOf(s.entries[I]); };
    size_t kept = 0;
    for (size_t i = 0; i < hashes.size(); ++i) {
        if (i + ahead < hashes.size())
            s.index.Prefetch(hashes[i + ahead]);
        // Entries below kept are in their final places, so the lookup reads only those.
        if (s.index.Find(keyOf(s.entries[i]), hashes[i], keyAt) >= 0)
            continue;
        if (kept != i)
            s.entries[kept] = s.entries[i];
        s.index.Insert(hashes[i], kept++);
    }
    s.entries.resize(kept);
}

void IniFile::reindex(Section &s)
{
    s.index.Clear();
    for (size_t i = 0; i < s.entries.size(); ++i)
        s.index.Insert(NameIndex::Hash(keyOf(s.entries[i])), i);
}

void IniFile::reindexSections()
{
    m_index.Clear();
    for (size_t i = 0; i < m_sections.size(); ++i)
        m_index.Insert(NameIndex::Hash(m_sections[i].name), i);
}

} // namespace kel
