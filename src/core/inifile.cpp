#include "core/inifile.h"

#include "core/textfile.h"

#include <algorithm>

namespace kel {

namespace {

QString folded(const QString &name)
{
    return name.toCaseFolded();
}

} // namespace

void IniFile::SetText(const QString &text)
{
    Clear();
    Section *current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            current = &findOrAdd(line.mid(1, line.size() - 2).trimmed());
            continue;
        }
        if (!current)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = (eq < 0 ? line : line.left(eq)).trimmed();
        const QString value = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
        if (!key.isEmpty() && !findEntry(*current, key)) {
            current->index.insert(folded(key), current->entries.size());
            current->entries.push_back({key, value});
        }
    }
}

QString IniFile::Text() const
{
    QString out;
    for (const Section &s : m_sections) {
        out += QLatin1Char('[') + s.name + QStringLiteral("]\n");
        for (const Entry &e : s.entries)
            out += e.key + QLatin1Char('=') + e.value + QLatin1Char('\n');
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

QString IniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const Section *s = find(section);
    const Entry *e = s ? findEntry(*s, key) : nullptr;
    return e ? e->value : def;
}

int64_t IniFile::ReadInteger(const QString &section, const QString &key, int64_t def) const
{
    const QString text = ReadString(section, key);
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
    const double v = ReadString(section, key).toDouble(&ok);
    return ok ? v : def;
}

void IniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    Section &s = findOrAdd(section);
    const auto it = s.index.constFind(folded(key));
    if (it != s.index.cend()) {
        s.entries[*it].value = value;
        return;
    }
    s.index.insert(folded(key), s.entries.size());
    s.entries.push_back({key, value});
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
            out << e.key;
    return out;
}

void IniFile::Clear()
{
    m_sections.clear();
    m_index.clear();
}

void IniFile::EraseSection(const QString &section)
{
    const auto it = m_index.constFind(folded(section));
    if (it == m_index.cend())
        return;
    m_sections.erase(m_sections.begin() + static_cast<std::ptrdiff_t>(*it));
    reindexSections();
}

void IniFile::DeleteKey(const QString &section, const QString &key)
{
    const auto it = m_index.constFind(folded(section));
    if (it == m_index.cend())
        return;
    Section &s = m_sections[*it];
    const auto e = s.index.constFind(folded(key));
    if (e == s.index.cend())
        return;
    s.entries.erase(s.entries.begin() + static_cast<std::ptrdiff_t>(*e));
    reindex(s);
}

const IniFile::Section *IniFile::find(const QString &section) const
{
    const auto it = m_index.constFind(folded(section));
    return it == m_index.cend() ? nullptr : &m_sections[*it];
}

IniFile::Section &IniFile::findOrAdd(const QString &section)
{
    const QString name = folded(section);
    const auto it = m_index.constFind(name);
    if (it != m_index.cend())
        return m_sections[*it];
    m_index.insert(name, m_sections.size());
    m_sections.push_back({section, {}, {}});
    return m_sections.back();
}

const IniFile::Entry *IniFile::findEntry(const Section &s, const QString &key)
{
    const auto it = s.index.constFind(folded(key));
    return it == s.index.cend() ? nullptr : &s.entries[*it];
}

void IniFile::reindex(Section &s)
{
    s.index.clear();
    for (size_t i = 0; i < s.entries.size(); ++i)
        s.index.insert(folded(s.entries[i].key), i);
}

void IniFile::reindexSections()
{
    m_index.clear();
    for (size_t i = 0; i < m_sections.size(); ++i)
        m_index.insert(folded(m_sections[i].name), i);
}

} // namespace kel
