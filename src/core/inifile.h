#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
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
    struct Entry
    {
        QString key;
        QString value;
    };
    // Names are looked up through case-folded indexes, so files with many keys (the capture
    // history's bookmarks) load and save in linear time.
    struct Section
    {
        QString name;
        std::vector<Entry> entries;
        QHash<QString, size_t> index; // folded key -> entry
    };

    const Section *find(const QString &section) const;
    Section &findOrAdd(const QString &section);
    static const Entry *findEntry(const Section &s, const QString &key);
    static void reindex(Section &s);
    void reindexSections();

    std::vector<Section> m_sections;
    QHash<QString, size_t> m_index; // folded section name -> section
};

} // namespace kel
