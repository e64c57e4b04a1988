#include "core/inifile.h"

#include "core/textfile.h"

#include <algorithm>

namespace kel {

namespace {

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

void IniFile::SetText(const QString &text)
{
    m_sections.clear();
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
        if (!key.isEmpty() && !findEntry(*current, key))
            current->entries.push_back({key, value});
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
    for (Entry &e : s.entries) {
        if (sameName(e.key, key)) {
            e.value = value;
            return;
        }
    }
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

void IniFile::EraseSection(const QString &section)
{
    std::erase_if(m_sections, [&](const Section &s) { return sameName(s.name, section); });
}

void IniFile::DeleteKey(const QString &section, const QString &key)
{
    for (Section &s : m_sections)
        if (sameName(s.name, section))
            std::erase_if(s.entries, [&](const Entry &e) { return sameName(e.key, key); });
}

const IniFile::Section *IniFile::find(const QString &section) const
{
    for (const Section &s : m_sections)
        if (sameName(s.name, section))
            return &s;
    return nullptr;
}

IniFile::Section &IniFile::findOrAdd(const QString &section)
{
    for (Section &s : m_sections)
        if (sameName(s.name, section))
            return s;
    m_sections.push_back({section, {}});
    return m_sections.back();
}

const IniFile::Entry *IniFile::findEntry(const Section &s, const QString &key)
{
    for (const Entry &e : s.entries)
        if (sameName(e.key, key))
            return &e;
    return nullptr;
}

} // namespace kel
