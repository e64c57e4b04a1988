#include "core/inifile.h"

#include "core/textfile.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace kel {

namespace {

bool isAscii(QStringView Name)
{
    for (const QChar c : Name)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

bool isAscii(QByteArrayView Bytes)
{
    const char *p = Bytes.data();
    const qsizetype n = Bytes.size();
    qsizetype i = 0;
    uint64_t high = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        high |= w;
    }
    for (; i < n; ++i)
        high |= uint8_t(p[i]);
    return (high & 0x8080808080808080ull) == 0;
}

bool isAsciiSpace(uint8_t C)
{
    return C == ' ' || (C >= '\t' && C <= '\r');
}

char16_t asciiFolded(char16_t C)
{
    return C >= u'A' && C <= u'Z' ? char16_t(C + (u'a' - u'A')) : C;
}

// The code point of the UTF-8 sequence starting at P (valid UTF-8 ending at End); its length
// in Length.
char32_t codePointAt(const uint8_t *P, const uint8_t *End, int &Length)
{
    const uint8_t b = P[0];
    Length = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (End - P < Length) {
        Length = 1;
        return 0xFFFD;
    }
    char32_t c = b & (0x7F >> Length);
    for (int k = 1; k < Length; ++k)
        c = (c << 6) | (P[k] & 0x3F);
    return c;
}

// The trimmed line [First, Last) of valid UTF-8: white space (QChar::isSpace) off both ends.
void trim(const uint8_t *Text, qsizetype &First, qsizetype &Last)
{
    while (First < Last) {
        const uint8_t c = Text[First];
        if (c < 0x80) {
            if (!isAsciiSpace(c))
                break;
            ++First;
            continue;
        }
        int length = 0;
        if (!QChar::isSpace(codePointAt(Text + First, Text + Last, length)))
            break;
        First += length;
    }
    while (Last > First) {
        const uint8_t c = Text[Last - 1];
        if (c < 0x80) {
            if (!isAsciiSpace(c))
                break;
            --Last;
            continue;
        }
        qsizetype lead = Last - 1;
        while (lead > First && (Text[lead] & 0xC0) == 0x80)
            --lead;
        int length = 0;
        if (!QChar::isSpace(codePointAt(Text + lead, Text + Last, length)))
            break;
        Last = lead;
    }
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

uint32_t IniFile::NameIndex::Hash(QByteArrayView Utf8)
{
    // As the hash of the name's UTF-16 text: ASCII bytes are its units.
    uint64_t h = 14695981039346656037ull;
    for (const char c : Utf8) {
        if (uint8_t(c) >= 0x80)
            return Hash(QString::fromUtf8(Utf8));
        h = (h ^ asciiFolded(char16_t(uint8_t(c)))) * 1099511628211ull;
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

namespace {

char16_t unitAt(QByteArrayView Text, qsizetype I)
{
    return char16_t(uint8_t(Text[I]));
}

char16_t unitAt(QStringView Text, qsizetype I)
{
    return Text[I].unicode();
}

QString textOf(QByteArrayView Utf8)
{
    return QString::fromUtf8(Utf8);
}

QString textOf(QStringView Text)
{
    return Text.toString();
}

// Names equal case-folded, ASCII compared unit by unit; A holds UTF-8, B UTF-8 or UTF-16.
template <typename TB> bool sameName(QByteArrayView A, TB B)
{
    if (A.size() == B.size()) {
        qsizetype i = 0;
        for (; i < B.size(); ++i) {
            const char16_t a = unitAt(A, i);
            const char16_t b = unitAt(B, i);
            if (a >= 0x80 || b >= 0x80)
                break;
            if (asciiFolded(a) != asciiFolded(b))
                return false;
        }
        if (i == B.size())
            return true;
    } else if (isAscii(A) && isAscii(B)) {
        return false;
    }
    return textOf(A).toCaseFolded() == textOf(B).toCaseFolded();
}

} // namespace

bool IniFile::NameIndex::Same(QByteArrayView Utf8, QStringView B)
{
    return sameName(Utf8, B);
}

bool IniFile::NameIndex::Same(QByteArrayView Utf8, QByteArrayView B)
{
    return sameName(Utf8, B);
}

template <typename TName, typename TNameOf>
int64_t IniFile::NameIndex::Find(TName Name, uint32_t Hash, const TNameOf &NameOf) const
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
    m_store = text.toUtf8();
    parse();
}

void IniFile::parse()
{
    const auto *chars = reinterpret_cast<const uint8_t *>(m_store.constData());
    const qsizetype size = m_store.size();
    // Where a section may start: a '[' with only blanks before it on its line. The lines up
    // to the next such place bound the entries of the section, so its array is made once:
    // growing it takes fresh memory each time, which a new process pays for page by page.
    std::vector<qsizetype> heads;
    for (const uint8_t *q = chars;
         (q = static_cast<const uint8_t *>(std::memchr(q, '[', size_t(chars + size - q)))); ++q) {
        const uint8_t *b = q;
        while (b > chars && (b[-1] == ' ' || b[-1] == '\t'))
            --b;
        if (b == chars || b[-1] == '\n')
            heads.push_back(q - chars);
    }
    heads.push_back(size);
    size_t nextHead = 0;
    std::vector<Entry> *entries = nullptr;
    for (qsizetype start = 0; start <= size;) {
        const void *nl = std::memchr(chars + start, '\n', size_t(size - start));
        const qsizetype end = nl ? static_cast<const uint8_t *>(nl) - chars : size;
        qsizetype first = start, last = end; // the trimmed line is [first, last)
        start = end + 1;
        trim(chars, first, last);
        if (first == last || chars[first] == ';')
            continue;
        if (chars[first] == '[' && chars[last - 1] == ']') {
            const QString name =
                last - first >= 2
                    ? QString::fromUtf8(m_store.constData() + first + 1, last - first - 2)
                    : QString();
            Section &s = findOrAdd(name.trimmed());
            entries = &s.entries;
            while (heads[nextHead] <= first)
                ++nextHead;
            const size_t lines =
                size_t(std::count(chars + end, chars + heads[nextHead], uint8_t('\n'))) + 1;
            if (entries->capacity() < entries->size() + lines)
                entries->reserve(std::max(entries->size() + lines, 2 * entries->capacity()));
            continue;
        }
        if (!entries)
            continue;
        const void *equal = std::memchr(chars + first, '=', size_t(last - first));
        const qsizetype eq = equal ? static_cast<const uint8_t *>(equal) - chars : last;
        Entry e;
        e.keyStart = first;
        qsizetype keyFirst = first, keyEnd = eq;
        trim(chars, keyFirst, keyEnd);
        e.keyLength = keyEnd - first;
        if (e.keyLength == 0)
            continue;
        if (eq < last) {
            qsizetype v = eq + 1, valueEnd = last;
            trim(chars, v, valueEnd);
            e.valueStart = v;
            e.valueLength = last - v;
        }
        entries->push_back(e);
    }
    // The sections are indexed after: a tight indexing loop overlaps the cache misses of a
    // large index.
    qsizetype used = 0;
    for (Section &s : m_sections) {
        indexParsed(s);
        for (const Entry &e : s.entries)
            used += e.keyLength + e.valueLength;
    }
    m_unused = size - used;
}

QString IniFile::Text() const
{
    QByteArray out;
    out.reserve(m_store.size() - m_unused + 64 * qsizetype(m_sections.size()));
    for (const Section &s : m_sections) {
        out += '[' + s.name.toUtf8() + "]\n";
        for (const Entry &e : s.entries) {
            out.append(keyOf(e));
            out += '=';
            out.append(valueText(e));
            out += '\n';
        }
        out += '\n';
    }
    return QString::fromUtf8(out);
}

bool IniFile::Load(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QByteArray bytes = file.readAll();
    Clear();
    // ASCII text is its own UTF-8; any other goes through the decoding of text files.
    if (isAscii(bytes))
        m_store = std::move(bytes);
    else
        m_store = DecodeFileText(bytes).toUtf8();
    parse();
    return true;
}

bool IniFile::Save(const QString &path, QString *error) const
{
    return WriteFileAtomically(path, Text().toUtf8(), error);
}

qsizetype IniFile::store(QByteArrayView Text)
{
    const qsizetype at = m_store.size();
    m_store.append(Text);
    return at;
}

void IniFile::compactStore()
{
    if (m_unused < 4096 || m_unused * 2 < m_store.size())
        return;
    QByteArray packed;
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

QByteArrayView IniFile::valueOf(const QString &section, const QString &key, bool &found) const
{
    const Section *s = find(section);
    const Entry *e = s ? findEntry(*s, key) : nullptr;
    found = e != nullptr;
    return e ? valueText(*e) : QByteArrayView();
}

QString IniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    bool found = false;
    const QByteArrayView v = valueOf(section, key, found);
    return found ? QString::fromUtf8(v) : def;
}

int64_t IniFile::ReadInteger(const QString &section, const QString &key, int64_t def) const
{
    bool found = false;
    const QString text = QString::fromUtf8(valueOf(section, key, found));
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
    const double v = QString::fromUtf8(valueOf(section, key, found)).toDouble(&ok);
    return ok ? v : def;
}

void IniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    Section &s = findOrAdd(section);
    const uint32_t hash = NameIndex::Hash(key);
    const QByteArray bytes = value.toUtf8();
    if (const Entry *found = findEntry(s, key, hash)) {
        Entry &e = s.entries[size_t(found - s.entries.data())];
        if (valueText(e) == bytes)
            return;
        m_unused += e.valueLength;
        e.valueStart = store(bytes);
        e.valueLength = bytes.size();
        compactStore();
        return;
    }
    addEntry(s, key, bytes, hash);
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
            out << QString::fromUtf8(keyOf(e));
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

void IniFile::addEntry(Section &s, QStringView key, QByteArrayView value, uint32_t hash)
{
    s.index.Insert(hash, s.entries.size());
    const QByteArray name = key.toUtf8();
    Entry e;
    e.keyStart = store(name);
    e.keyLength = name.size();
    e.valueStart = store(value);
    e.valueLength = value.size();
    s.entries.push_back(e);
}

void IniFile::indexParsed(Section &s)
{
    // The hashes of the next keys are made ahead, and the slots they read first brought in.
    constexpr size_t ahead = 8;
    const size_t count = s.entries.size();
    s.index.Reserve(count);
    const auto keyAt = [this, &s](size_t I) { return keyOf(s.entries[I]); };
    uint32_t hashes[ahead] = {};
    for (size_t i = 0; i < std::min(ahead, count); ++i) {
        hashes[i] = NameIndex::Hash(keyOf(s.entries[i]));
        s.index.Prefetch(hashes[i]);
    }
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t hash = hashes[i % ahead];
        // Entries from kept on are not yet in their final places; i + ahead is past them.
        if (i + ahead < count) {
            hashes[i % ahead] = NameIndex::Hash(keyOf(s.entries[i + ahead]));
            s.index.Prefetch(hashes[i % ahead]);
        }
        // Entries below kept are in their final places, so the lookup reads only those.
        if (s.index.Find(keyOf(s.entries[i]), hash, keyAt) >= 0)
            continue;
        if (kept != i)
            s.entries[kept] = s.entries[i];
        s.index.Insert(hash, kept++);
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
