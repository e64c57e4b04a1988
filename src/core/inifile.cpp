#include "core/inifile.h"

#include "core/memutils.h"
#include "core/textfile.h"

#include <QFile>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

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
#ifdef __SSE2__
    if (n >= 64) {
        __m128i any = _mm_setzero_si128();
        for (; i + 16 <= n; i += 16)
            any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)));
        if (_mm_movemask_epi8(any) != 0)
            return false;
    }
#endif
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

constexpr uint64_t eachByte = 0x0101010101010101ull;
constexpr uint64_t highBits = 0x8080808080808080ull;
constexpr uint64_t lowBits = 0x7F7F7F7F7F7F7F7Full;

// Eight bytes as a little-endian word: byte k of the text is byte k of the word.
uint64_t load8(const uint8_t *P)
{
    uint64_t w;
    std::memcpy(&w, P, 8);
    if constexpr (std::endian::native == std::endian::big)
        w = __builtin_bswap64(w);
    return w;
}

uint64_t load4(const uint8_t *P)
{
    uint32_t w;
    std::memcpy(&w, P, 4);
    if constexpr (std::endian::native == std::endian::big)
        w = __builtin_bswap32(w);
    return w;
}

// The high bit of each byte of W equal to C.
uint64_t bytesEqual(uint64_t W, uint8_t C)
{
    const uint64_t x = W ^ (eachByte * C);
    return ~(((x & lowBits) + lowBits) | x | lowBits);
}

// W with its ASCII capitals made small; other bytes, beyond ASCII too, unchanged.
uint64_t foldAscii(uint64_t W)
{
    const uint64_t low = W & lowBits;
    const uint64_t atLeastA = low + eachByte * (0x80 - 'A');
    const uint64_t pastZ = low + eachByte * (0x80 - 'Z' - 1);
    return W | ((atLeastA & ~pastZ & ~W & highBits) >> 2);
}

// A hash of N bytes with their ASCII capitals folded, read a word at a time (the shorter
// ends as overlapping words).
uint32_t hashFolded(const uint8_t *P, size_t N)
{
    constexpr uint64_t k = 0x9E3779B97F4A7C15ull;
    uint64_t h = (N + 1) * k;
    const auto mix = [&h](uint64_t W) { h = (h ^ foldAscii(W)) * k; };
    if (N >= 8) {
        for (; N > 8; P += 8, N -= 8)
            mix(load8(P));
        mix(load8(P + N - 8));
    } else if (N >= 4) {
        mix(load4(P) << 32 | load4(P + N - 4));
    } else if (N > 0) {
        mix(uint64_t(P[0]) << 16 | uint64_t(P[N / 2]) << 8 | P[N - 1]);
    }
    h ^= h >> 32;
    h *= k;
    return uint32_t(h >> 32);
}

// A line of the text: where it ends (its '\n' or the text's end), its first '=' (or its
// end) and whether all its bytes are ASCII.
struct Line
{
    const uint8_t *end;
    const uint8_t *equal;
    bool ascii;
};

// Finds the lines of a text from bit masks of 64 bytes at a time, so a line costs a few bit
// operations rather than a loop over its bytes.
class LineScanner
{
public:
    LineScanner(const uint8_t *Text, size_t Size) : m_text(Text), m_size(Size) {}

    // The line starting at At (at most the text's size).
    Line At(size_t At)
    {
        if ((At & ~size_t(63)) != m_base)
            load(At & ~size_t(63));
        const uint64_t keep = ~0ull << (At & 63);
        uint64_t newline = m_block.newline & keep, equal = m_block.equal & keep;
        uint64_t high = m_block.high & keep;
        size_t firstEqual = m_size;
        bool ascii = true;
        while (!newline) {
            if (equal && firstEqual == m_size)
                firstEqual = m_base + size_t(std::countr_zero(equal));
            ascii = ascii && !high;
            if (m_base + 64 >= m_size)
                return {m_text + m_size, m_text + firstEqual, ascii};
            load(m_base + 64);
            newline = m_block.newline;
            equal = m_block.equal;
            high = m_block.high;
        }
        const uint64_t before = (newline & (0 - newline)) - 1;
        const size_t end = m_base + size_t(std::countr_zero(newline));
        if ((equal & before) && firstEqual == m_size)
            firstEqual = m_base + size_t(std::countr_zero(equal & before));
        ascii = ascii && !(high & before);
        return {m_text + end, m_text + std::min(firstEqual, end), ascii};
    }

private:
    struct Block
    {
        uint64_t newline = 0, equal = 0, high = 0; // bit k for byte k
    };
    static Block blockOf(const uint8_t *P)
    {
        Block b;
#ifdef __SSE2__
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(P + 16 * k));
            const auto bits = [k](__m128i M) {
                return uint64_t(uint32_t(_mm_movemask_epi8(M)) & 0xFFFF) << (16 * k);
            };
            b.newline |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
            b.equal |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('=')));
            b.high |= bits(v);
        }
#else
        for (int k = 0; k < 64; ++k) {
            b.newline |= uint64_t(P[k] == '\n') << k;
            b.equal |= uint64_t(P[k] == '=') << k;
            b.high |= uint64_t(P[k] >> 7) << k;
        }
#endif
        return b;
    }
    void load(size_t Base)
    {
        m_base = Base;
        if (Base + 64 <= m_size) {
            m_block = blockOf(m_text + Base);
            return;
        }
        uint8_t rest[64] = {};
        std::memcpy(rest, m_text + Base, m_size - Base);
        m_block = blockOf(rest);
    }

    const uint8_t *m_text;
    size_t m_size;
    size_t m_base = SIZE_MAX; // the start of the block in m_block
    Block m_block;
};

// The number of bytes equal to C in [P, End).
size_t countBytes(const uint8_t *P, const uint8_t *End, uint8_t C)
{
    size_t n = 0;
#ifdef __SSE2__
    // Byte counters of 16 lanes, summed before they can wrap.
    const __m128i c = _mm_set1_epi8(char(C));
    while (End - P >= 16) {
        __m128i counts = _mm_setzero_si128();
        for (int k = 0; k < 255 && End - P >= 16; ++k, P += 16)
            counts = _mm_sub_epi8(
                counts, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(P)), c));
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        n += size_t(_mm_cvtsi128_si64(sums)) + size_t(_mm_extract_epi16(sums, 4));
    }
#endif
    for (; End - P >= 8; P += 8)
        n += size_t(((bytesEqual(load8(P), C) >> 7) * eachByte) >> 56);
    for (; P < End; ++P)
        n += *P == C;
    return n;
}

} // namespace

uint32_t IniFile::NameIndex::Hash(QStringView Name)
{
    // As the hash of the name's UTF-8 bytes: ASCII units are its bytes.
    const qsizetype n = Name.size();
    if (n <= 64 && isAscii(Name)) {
        uint8_t bytes[64];
        for (qsizetype i = 0; i < n; ++i)
            bytes[i] = uint8_t(Name[i].unicode());
        return hashFolded(bytes, size_t(n));
    }
    return Hash(QByteArrayView(Name.toUtf8()));
}

uint32_t IniFile::NameIndex::Hash(QByteArrayView Utf8)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(Utf8.data());
    if (isAscii(Utf8))
        return hashFolded(bytes, size_t(Utf8.size()));
    // The folded text's bytes: an ASCII name and its non-ASCII equals (a Kelvin sign for "k")
    // hash alike.
    const QByteArray folded = QString::fromUtf8(Utf8).toCaseFolded().toUtf8();
    return hashFolded(reinterpret_cast<const uint8_t *>(folded.constData()), size_t(folded.size()));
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
    if (m_size == 0)
        return -1;
    const uint32_t mask = uint32_t(m_size - 1);
    const uint32_t tag = Hash & ~mask;
    for (uint32_t i = Hash & mask;; i = (i + 1) & mask) {
        const uint32_t slot = m_slots[i];
        if (slot == 0)
            return -1;
        const size_t position = (slot & mask) - 1;
        if ((slot & ~mask) == tag && Same(NameOf(position), Name))
            return int64_t(position);
    }
}

template <typename TName, typename TNameOf>
int64_t IniFile::NameIndex::FindOrAdd(TName Name, uint32_t Hash, size_t Position,
                                      const TNameOf &NameOf)
{
    const uint32_t mask = uint32_t(m_size - 1);
    const uint32_t tag = Hash & ~mask;
    for (uint32_t i = Hash & mask;; i = (i + 1) & mask) {
        const uint32_t slot = m_slots[i];
        if (slot == 0) {
            m_slots[i] = tag | uint32_t(Position + 1);
            return -1;
        }
        const size_t position = (slot & mask) - 1;
        if ((slot & ~mask) == tag && Same(NameOf(position), Name))
            return int64_t(position);
    }
}

void IniFile::NameIndex::Add(uint32_t Hash, size_t Position)
{
    const uint32_t mask = uint32_t(m_size - 1);
    uint32_t i = Hash & mask;
    while (m_slots[i] != 0)
        i = (i + 1) & mask;
    m_slots[i] = (Hash & ~mask) | uint32_t(Position + 1);
}

void IniFile::NameIndex::Reset(size_t Count)
{
    // Half full at most: probes stay short, and a position + 1 fits below the hash's bits.
    size_t size = 16;
    while (size < 2 * Count)
        size *= 2;
    if (size > (size_t(1) << 32))
        throw std::bad_alloc();
    if (size == m_size) {
        std::memset(m_slots.get(), 0, size * sizeof(uint32_t));
        return;
    }
    // Fresh zeroed memory from calloc is not written over; large tables are brought in at once.
    m_slots.reset(static_cast<uint32_t *>(std::calloc(size, sizeof(uint32_t))));
    if (!m_slots) {
        m_size = 0;
        throw std::bad_alloc();
    }
    m_size = size;
    MakeResident(m_slots.get(), size * sizeof(uint32_t));
}

void IniFile::NameIndex::FreeSlots::operator()(uint32_t *Slots) const
{
    std::free(Slots);
}

IniFile::NameIndex &IniFile::NameIndex::operator=(const NameIndex &Other)
{
    if (this == &Other)
        return *this;
    Clear();
    if (Other.m_size) {
        Reset(Other.m_size / 2);
        std::memcpy(m_slots.get(), Other.m_slots.get(), m_size * sizeof(uint32_t));
    }
    return *this;
}

void IniFile::NameIndex::Clear()
{
    m_slots.reset();
    m_size = 0;
}

void IniFile::SetText(const QString &text)
{
    Clear();
    m_store = text.toUtf8();
    parse();
}

void IniFile::parse()
{
    if (uint64_t(m_store.size()) > UINT32_MAX)
        throw std::bad_alloc();
    const auto *text = reinterpret_cast<const uint8_t *>(m_store.constData());
    const uint8_t *const end = text + m_store.size();
    // Where a section may start: a '[' with only blanks before it on its line. The lines up
    // to the next such place bound the entries of the section, so its array is made once:
    // growing it takes fresh memory each time, which a new process pays for page by page.
    // The keys are indexed at the section's first lookup.
    std::vector<const uint8_t *> heads;
    for (const uint8_t *q = text;
         (q = static_cast<const uint8_t *>(std::memchr(q, '[', size_t(end - q)))); ++q) {
        const uint8_t *b = q;
        while (b > text && (b[-1] == ' ' || b[-1] == '\t'))
            --b;
        if (b == text || b[-1] == '\n')
            heads.push_back(q);
    }
    heads.push_back(end);
    size_t nextHead = 0;
    Section *section = nullptr;
    // The entries of a section are written in turn into its array sized to its lines.
    Entry *out = nullptr;
    const auto closeSection = [&] {
        if (section)
            section->entries.resize(size_t(out - section->entries.data()));
    };
    // Room in the section's array for the lines from the one at First (ending at End) up to
    // the next place a section may start.
    const auto makeRoom = [&](const uint8_t *First, const uint8_t *End) {
        while (heads[nextHead] <= First)
            ++nextHead;
        std::vector<Entry> &entries = section->entries;
        const auto had = size_t(out - entries.data());
        const size_t count = had + countBytes(End, heads[nextHead], '\n') + 1;
        if (entries.capacity() < count) {
            entries.reserve(std::max(count, 2 * entries.capacity()));
            MakeResident(entries.data() + had, (entries.capacity() - had) * sizeof(Entry));
        }
        entries.resize(count);
        out = entries.data() + had;
    };
    uint64_t used = 0;
    const auto offset = [text](const uint8_t *P) { return uint32_t(P - text); };
    LineScanner scanner(text, size_t(end - text));
    for (const uint8_t *next = text; next;) {
        const Line line = scanner.At(size_t(next - text));
        const uint8_t *first = next, *last = line.end; // the trimmed line is [first, last)
        next = line.end < end ? line.end + 1 : nullptr;
        const auto trimmed = [&](const uint8_t *&First, const uint8_t *&Last) {
            if (line.ascii) {
                while (First < Last && isAsciiSpace(*First))
                    ++First;
                while (Last > First && isAsciiSpace(Last[-1]))
                    --Last;
                return;
            }
            qsizetype f = First - text, l = Last - text;
            trim(text, f, l);
            First = text + f;
            Last = text + l;
        };
        trimmed(first, last);
        if (first == last || *first == ';')
            continue;
        if (*first == '[' && last[-1] == ']') {
            const QString name =
                last - first >= 2
                    ? QString::fromUtf8(reinterpret_cast<const char *>(first) + 1, last - first - 2)
                    : QString();
            closeSection();
            section = &findOrAdd(name.trimmed());
            section->indexed = false;
            out = section->entries.data() + section->entries.size();
            makeRoom(first, line.end);
            continue;
        }
        if (!section)
            continue;
        // A '[' line that heads no section leaves the section going on past it.
        if (out == section->entries.data() + section->entries.size())
            makeRoom(first, line.end);
        const uint8_t *keyEnd = std::min(line.equal, last);
        const uint8_t *keyStart = first;
        trimmed(keyStart, keyEnd);
        if (keyEnd == first)
            continue;
        Place p;
        p.keyStart = offset(first);
        p.keyLength = uint32_t(keyEnd - first);
        if (line.equal < last) {
            const uint8_t *value = line.equal + 1, *valueEnd = last;
            trimmed(value, valueEnd);
            p.valueStart = offset(value);
            p.valueLength = uint32_t(last - value);
        }
        used += p.keyLength + p.valueLength;
        *out++ = entryOf(p, m_wide);
    }
    closeSection();
    m_unused = m_store.size() - qsizetype(used);
}

QString IniFile::Text() const
{
    QByteArray out;
    out.reserve(m_store.size() - m_unused + 64 * qsizetype(m_sections.size()));
    for (const Section &s : m_sections) {
        ensureIndexed(s);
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
    // Read straight into an array of the file's size whose pages are brought in at once.
    const auto tooLarge = [error] {
        if (error)
            *error = QStringLiteral("The file is too large.");
        return false;
    };
    const qint64 size = file.size();
    if (uint64_t(size) > UINT32_MAX)
        return tooLarge();
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    MakeResident(bytes.data(), uint64_t(size));
    const qint64 got = file.read(bytes.data(), size);
    if (got < 0) {
        if (error)
            *error = file.errorString();
        return false;
    }
    bytes.truncate(qsizetype(got));
    bytes += file.readAll(); // what the file grew by, or all of a file without a size
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // ASCII text is its own UTF-8; any other goes through the decoding of text files.
    if (!isAscii(bytes))
        bytes = DecodeFileText(bytes).toUtf8();
    if (uint64_t(bytes.size()) > UINT32_MAX)
        return tooLarge();
    Clear();
    m_store = std::move(bytes);
    parse();
    return true;
}

bool IniFile::Save(const QString &path, QString *error) const
{
    return WriteFileAtomically(path, Text().toUtf8(), error);
}

uint32_t IniFile::store(QByteArrayView Text)
{
    const qsizetype at = m_store.size();
    if (uint64_t(at) + uint64_t(Text.size()) > UINT32_MAX)
        throw std::bad_alloc();
    m_store.append(Text);
    return uint32_t(at);
}

void IniFile::compactStore()
{
    if (m_unused < 4096 || m_unused * 2 < m_store.size())
        return;
    QByteArray packed;
    packed.reserve(m_store.size() - m_unused);
    std::vector<Place> packedWide;
    for (Section &s : m_sections)
        for (Entry &e : s.entries) {
            Place p = placeOf(e);
            const auto at = uint32_t(packed.size());
            packed.append(textAt(p.keyStart, p.keyLength))
                .append(textAt(p.valueStart, p.valueLength));
            p.keyStart = at;
            p.valueStart = at + p.keyLength;
            e = entryOf(p, packedWide);
        }
    m_store = std::move(packed);
    m_wide = std::move(packedWide);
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
        Place p = placeOf(e);
        m_unused += p.valueLength;
        p.valueStart = store(bytes);
        p.valueLength = uint32_t(bytes.size());
        setPlace(e, p);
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
    if (const Section *s = find(section)) {
        ensureIndexed(*s);
        for (const Entry &e : s->entries)
            out << QString::fromUtf8(keyOf(e));
    }
    return out;
}

void IniFile::Clear()
{
    m_sections.clear();
    m_wide.clear();
    m_index.Clear();
    m_store.clear();
    m_unused = 0;
}

void IniFile::EraseSection(const QString &section)
{
    const Section *s = find(section);
    if (!s)
        return;
    for (const Entry &e : s->entries) {
        const Place p = placeOf(e);
        m_unused += p.keyLength + p.valueLength;
    }
    m_sections.erase(m_sections.begin() + (s - m_sections.data()));
    reindexSections(m_sections.size());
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
    const Place p = placeOf(*e);
    m_unused += p.keyLength + p.valueLength;
    s.entries.erase(s.entries.begin() + (e - s.entries.data()));
    reindex(s, s.entries.size());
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
    if (!m_index.Fits(m_sections.size() + 1))
        reindexSections(2 * m_sections.size() + 1);
    m_index.Add(hash, m_sections.size());
    m_sections.push_back({section, {}, {}});
    return m_sections.back();
}

void IniFile::ensureIndexed(const Section &s) const
{
    if (s.indexed)
        return;
    s.indexed = true;
    std::vector<Entry> &entries = s.entries;
    const size_t count = entries.size();
    s.index.Reset(count);
    // The hashes of the next keys are made ahead and the slots they read first brought in:
    // a large fresh index is out of the caches.
    constexpr size_t ahead = 16;
    uint32_t hashes[ahead] = {};
    const auto hashAt = [this, &entries](size_t I) { return NameIndex::Hash(keyOf(entries[I])); };
    for (size_t i = 0; i < std::min(ahead, count); ++i) {
        hashes[i] = hashAt(i);
        s.index.Prefetch(hashes[i]);
    }
    const auto keyAt = [this, &entries](size_t I) { return keyOf(entries[I]); };
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t hash = hashes[i % ahead];
        // Entries from kept on are not yet in their final places; i + ahead is past them.
        if (i + ahead < count) {
            hashes[i % ahead] = hashAt(i + ahead);
            s.index.Prefetch(hashes[i % ahead]);
        }
        const Entry e = entries[i];
        // The first of equal keys wins.
        if (s.index.FindOrAdd(keyOf(e), hash, kept, keyAt) >= 0) {
            const Place p = placeOf(e);
            m_unused += p.keyLength + p.valueLength;
            continue;
        }
        entries[kept++] = e;
    }
    entries.resize(kept);
}

const IniFile::Entry *IniFile::findEntry(const Section &s, QStringView key, uint32_t hash) const
{
    ensureIndexed(s);
    const int64_t i = s.index.Find(key, hash, [this, &s](size_t I) { return keyOf(s.entries[I]); });
    return i < 0 ? nullptr : &s.entries[size_t(i)];
}

void IniFile::addEntry(Section &s, QStringView key, QByteArrayView value, uint32_t hash)
{
    if (!s.index.Fits(s.entries.size() + 1))
        reindex(s, 2 * s.entries.size() + 1);
    const QByteArray name = key.toUtf8();
    Place p;
    p.keyStart = store(name);
    p.keyLength = uint32_t(name.size());
    p.valueStart = store(value);
    p.valueLength = uint32_t(value.size());
    s.index.Add(hash, s.entries.size());
    s.entries.push_back(entryOf(p, m_wide));
}

IniFile::Entry IniFile::wideEntry(const Place &P, std::vector<Place> &Wide)
{
    Wide.push_back(P);
    return {uint32_t(Wide.size() - 1), wide};
}

void IniFile::setPlace(Entry &E, const Place &P)
{
    if (E.shape == wide)
        m_wide[E.start] = P;
    else
        E = entryOf(P, m_wide);
}

void IniFile::reindex(Section &s, size_t Count)
{
    s.index.Reset(Count);
    for (size_t i = 0; i < s.entries.size(); ++i)
        s.index.Add(NameIndex::Hash(keyOf(s.entries[i])), i);
}

void IniFile::reindexSections(size_t Count)
{
    m_index.Reset(Count);
    for (size_t i = 0; i < m_sections.size(); ++i)
        m_index.Add(NameIndex::Hash(m_sections[i].name), i);
}

} // namespace kel
