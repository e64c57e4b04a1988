#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <vector>

namespace kel {

// INI file with the Windows semantics the system relies on: section and key names are
// compared case-insensitively, the first occurrence wins, and sections and keys keep
// their order. Used for the preferences, template and slide catalogues and the capture
// history's track file.
class IniFile
{
public:
    IniFile() = default;

    // Parses INI text (any line ending). Lines before the first section are ignored,
    // as are comment lines starting with ';'.
    void SetText(const QString &text);
    QString Text() const;

    // File I/O; Save writes UTF-8 through a temporary file.
    bool Load(const QString &path, QString *error = nullptr);
    bool Save(const QString &path, QString *error = nullptr) const;

    QString ReadString(const QString &section, const QString &key, const QString &def = {}) const;
    int64_t ReadInteger(const QString &section, const QString &key, int64_t def) const;
    bool ReadBool(const QString &section, const QString &key, bool def) const;
    double ReadFloat(const QString &section, const QString &key, double def) const;

    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int64_t value);
    void WriteBool(const QString &section, const QString &key, bool value);
    void WriteFloat(const QString &section, const QString &key, double value);

    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    QStringList Sections() const;
    QStringList Keys(const QString &section) const;
    void EraseSection(const QString &section);
    void DeleteKey(const QString &section, const QString &key);
    void Clear();

private:
    // A key and its value as places in the store, the UTF-8 text the file was read as: a load
    // scans its bytes line by line and allocates per section, never per line. Writes append
    // to the store; what they leave unused is dropped when it outgrows what is used. Places
    // are 32-bit, so the store holds at most 4 GB (a larger file is refused; growing past it
    // throws std::bad_alloc as running out of memory does).
    struct Place
    {
        uint32_t keyStart = 0, keyLength = 0;
        uint32_t valueStart = 0, valueLength = 0;
    };
    // An entry is its place in 8 bytes (a fresh process pays for every page of them): the
    // key's start and, in shape, the key's length (10 bits), the gap from the key's end to
    // the value (4 bits) and the value's length (18 bits), as nearly every line of a file
    // has them. Any other place is kept whole in m_wide, shape then wide and start its index.
    struct Entry
    {
        uint32_t start = 0, shape = 0;
    };
    static constexpr uint32_t wide = UINT32_MAX;
    Place placeOf(const Entry &E) const
    {
        if (E.shape == wide)
            return m_wide[E.start];
        const uint32_t keyLength = E.shape & 1023;
        return {E.start, keyLength, E.start + keyLength + (E.shape >> 10 & 15), E.shape >> 14};
    }
    // The entry of P, in Wide when it does not fit 8 bytes.
    static Entry entryOf(const Place &P, std::vector<Place> &Wide)
    {
        const uint32_t keyEnd = P.keyStart + P.keyLength;
        if (P.keyLength < 1024 && P.valueLength < (1u << 18) - 1 &&
            (P.valueLength == 0 || (P.valueStart >= keyEnd && P.valueStart - keyEnd < 16)))
            return {P.keyStart, P.keyLength | (P.valueLength ? P.valueStart - keyEnd : 0) << 10 |
                                    P.valueLength << 14};
        return wideEntry(P, Wide);
    }
    static Entry wideEntry(const Place &P, std::vector<Place> &Wide);
    // Moves E to P, into its own wide place if it has one.
    void setPlace(Entry &E, const Place &P);
    QByteArrayView keyOf(const Entry &E) const
    {
        if (E.shape == wide)
            return textAt(m_wide[E.start].keyStart, m_wide[E.start].keyLength);
        return textAt(E.start, E.shape & 1023);
    }
    QByteArrayView valueText(const Entry &E) const
    {
        const Place p = placeOf(E);
        return textAt(p.valueStart, p.valueLength);
    }
    QByteArrayView textAt(uint32_t Start, uint32_t Length) const
    {
        return QByteArrayView(m_store.constData() + Start, qsizetype(Length));
    }
    // Parses the store (valid UTF-8).
    void parse();
    // Appends Text to the store: its start there.
    uint32_t store(QByteArrayView Text);
    // Rebuilds the store from what the entries use when the unused part has grown past it.
    void compactStore();
    // The value of a key; found tells whether the section holds the key.
    QByteArrayView valueOf(const QString &section, const QString &key, bool &found) const;
    // Names compare and hash by their case-folded form; ASCII names (nearly all) are folded
    // eight bytes at a time without building a folded copy, stored keys in their UTF-8 bytes.
    // The index is an open-addressing table of 32-bit slots, each a position and the high bits
    // of its name's hash, so a lookup mostly touches one cache line besides the name it
    // compares with. Its owner rebuilds it from the names when it needs more room.
    class NameIndex
    {
    public:
        static uint32_t Hash(QStringView Name);
        static uint32_t Hash(QByteArrayView Utf8);
        static bool Same(QStringView A, QStringView B);
        static bool Same(QByteArrayView Utf8, QStringView B);
        static bool Same(QByteArrayView Utf8, QByteArrayView B);

        NameIndex() = default;
        NameIndex(const NameIndex &Other) { *this = Other; }
        NameIndex(NameIndex &&Other) noexcept = default;
        NameIndex &operator=(const NameIndex &Other);
        NameIndex &operator=(NameIndex &&Other) noexcept = default;

        // The position of Name, NameOf(position) giving the name stored there; -1 when absent.
        template <typename TName, typename TNameOf>
        int64_t Find(TName Name, uint32_t Hash, const TNameOf &NameOf) const;
        // As Find, but an absent name is added at Position (which needs room).
        template <typename TName, typename TNameOf>
        int64_t FindOrAdd(TName Name, uint32_t Hash, size_t Position, const TNameOf &NameOf);
        // Adds a name known to be absent (which needs room).
        void Add(uint32_t Hash, size_t Position);
        // Whether Count names fit without rebuilding.
        bool Fits(size_t Count) const { return 2 * Count <= m_size; }
        // Empties the index, with room for Count names.
        void Reset(size_t Count);
        // Starts bringing in the slot a lookup of Hash reads first.
        void Prefetch(uint32_t Hash) const
        {
            if (m_size)
                __builtin_prefetch(&m_slots[Hash & (m_size - 1)]);
        }
        void Clear();

    private:
        struct FreeSlots
        {
            void operator()(uint32_t *Slots) const;
        };
        std::unique_ptr<uint32_t[], FreeSlots> m_slots; // hash's high bits | position + 1
        size_t m_size = 0;                              // a power of two, or 0
    };

    // Names are looked up through case-folded indexes, so files with many keys (the capture
    // history's bookmarks) load and save in linear time.
    // A parsed section's keys are indexed, and the later of equal keys dropped, at its first
    // lookup (so reads of one object from several threads at once are not safe).
    struct Section
    {
        QString name;
        mutable std::vector<Entry> entries;
        mutable NameIndex index; // key -> entry
        mutable bool indexed = true;
    };

    const Section *find(QStringView section) const;
    Section &findOrAdd(const QString &section);
    void ensureIndexed(const Section &s) const;
    const Entry *findEntry(const Section &s, QStringView key, uint32_t hash) const;
    const Entry *findEntry(const Section &s, QStringView key) const
    {
        return findEntry(s, key, NameIndex::Hash(key));
    }
    void addEntry(Section &s, QStringView key, QByteArrayView value, uint32_t hash);
    // Rebuilds a section's index with room for Count keys.
    void reindex(Section &s, size_t Count);
    void reindexSections(size_t Count);

    std::vector<Section> m_sections;
    NameIndex m_index; // section name -> section
    QByteArray m_store;
    std::vector<Place> m_wide;      // places of entries that do not fit 8 bytes
    mutable qsizetype m_unused = 0; // bytes of the store no entry uses
};

} // namespace kel
