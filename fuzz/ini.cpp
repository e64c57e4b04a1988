// INI text: parse, query, write back and parse again; the second text must be the first.

#include "core/inifile.h"
#include "fuzzkit.h"

#include <cstdlib>

using namespace kel;

// Parses the input, reads each key as every value type, checks that written text survives another
// parse, and finally edits the first section.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(Data), qsizetype(Size));
    IniFile ini;
    ini.SetText(text);
    for (const QString &section : ini.Sections()) {
        for (const QString &key : ini.Keys(section)) {
            (void)ini.ReadInteger(section, key, 0);
            (void)ini.ReadBool(section, key, false);
            (void)ini.ReadFloat(section, key, 0);
            (void)ini.ReadString(section, key);
        }
    }
    // Taken before the edits below. The comparison is between two written texts, so the input
    // itself may be laid out differently.
    const QString once = ini.Text();
    IniFile again;
    again.SetText(once);
    if (again.Text() != once)
        std::abort();
    if (!ini.Sections().isEmpty()) {
        // A copy of the name, still valid once its section is erased.
        const QString first = ini.Sections().first();
        ini.WriteString(first, QStringLiteral("k"), QStringLiteral("v"));
        ini.DeleteKey(first, QStringLiteral("k"));
        ini.EraseSection(first);
    }
    return 0;
}
