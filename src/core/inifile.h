#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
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
    // A key and its value as places in the store: a loaded file's text is the store itself,
    // so a load allocates per section, never per line. Writes append to the store; what they
    // leave unused is dropped when it outgrows what is used.
    struct Entry
    {
        qsizetype keyStart = 0, valueStart = 0;
        qsizetype keyLength = 0, valueLength = 0;
    };
    QStringView keyOf(const Entry &E) const
    {
        return QStringView(m_store).sliced(E.keyStart, E.keyLength);
    }
    QStringView valueText(const Entry &E) const
    {
        return QStringView(m_store).sliced(E.valueStart, E.valueLength);
    }
    // Appends Text to the store: its start there.
    qsizetype store(QStringView Text);
    // Rebuilds the store from what the entries use when the unused part has grown past it.
    void compactStore();
    // The value of a key; found tells whether the section holds the key.
    QStringView valueOf(const QString &section, const QString &key, bool &found) const;
    // Names compare and hash by their case-folded form; ASCII names (nearly all) are folded
    // character by character without building a folded copy. The index is an open-addressing
    // table of (hash, position) words, so a lookup mostly touches one cache line besides the
    // name it compares with.
    class NameIndex
    {
    public:
        static uint32_t Hash(QStringView Name);
        static bool Same(QStringView A, QStringView B);

        // The position of Name, NameOf(position) giving the name stored there; -1 when absent.
        template <typename TNameOf>
        int64_t Find(QStringView Name, uint32_t Hash, const TNameOf &NameOf) const;
        void Insert(uint32_t Hash, size_t Position);
        // Room for Count names without growing.
        void Reserve(size_t Count);
        // Starts bringing in the slot a lookup of Hash reads first.
        void Prefetch(uint32_t Hash) const
        {
            if (!m_slots.empty())
                __builtin_prefetch(&m_slots[Hash & (m_slots.size() - 1)]);
        }
        void Clear();

    private:
        std::vector<uint64_t> m_slots; // hash << 32 | position + 1; 0 is free
        size_t m_used = 0;
    };

    // Names are looked up through case-folded indexes, so files with many keys (the capture
    // history's bookmarks) load and save in linear time.
    struct Section
    {
        QString name;
        std::vector<Entry> entries;
        NameIndex index; // key -> entry
    };

    const Section *find(QStringView section) const;
    Section &findOrAdd(const QString &section);
    const Entry *findEntry(const Section &s, QStringView key, uint32_t hash) const;
    const Entry *findEntry(const Section &s, QStringView key) const
    {
        return findEntry(s, key, NameIndex::Hash(key));
    }
    void addEntry(Section &s, QStringView key, QStringView value, uint32_t hash);
    void reindex(Section &s);
    // Indexes the entries of a parsed section in one pass (Hashes: of every entry's key),
    // dropping the later of equal keys.
    void indexParsed(Section &s, const std::vector<uint32_t> &hashes);
    void reindexSections();

    std::vector<Section> m_sections;
    NameIndex m_index; // section name -> section
    QString m_store;
    qsizetype m_unused = 0; // characters of the store no entry uses
};

} // namespace kel
