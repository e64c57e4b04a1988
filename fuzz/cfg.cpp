// Configuration text: a store of "name=value" lines read the ways the loaders read it, and
// the numbered object lists built from it.

#include "core/cfgclass.h"
#include "fuzzkit.h"

#include <QBuffer>

using namespace kel;

// The whole input becomes one store, and each line's name is read back as every value type. The
// same store then feeds an object list, which is saved again, and a copy on which the prefix and
// text edits run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    fuzz::TFuzzInput in(Data, Size);
    const Tcfg cfg = in.RestLines();
    for (const QString &line : cfg.Lines()) {
        // The name ends at the first equals sign: "a=b=c" gives "a", and a line without one is
        // used whole.
        const QString name = line.section(QLatin1Char('='), 0, 0);
        (void)cfg.ReadInt64(name, 0);
        (void)cfg.ReadFloat(name, 0);
        (void)cfg.ReadStr(name, QString());
        // A value that cannot be converted may throw, which is an accepted outcome; any other
        // exception type still ends the run.
        try {
            (void)cfg.ReadBool(name, false);
        } catch (const EConvertError &) {
        }
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        try {
            (void)cfg.ReadStream(name, stream);
        } catch (const EConvertError &) {
        }
    }
    TcfgObjList list(true);
    (void)list.LoadFromCfg(QStringLiteral("L"), QStringLiteral("L"), cfg);
    // Duplicate takes index 0, so the list must hold an entry.
    if (list.Count() > 0) {
        (void)list.MakeUniqueName(QStringLiteral("name"), QStringLiteral("x"));
        (void)list.Duplicate(0, QStringLiteral("name"));
    }
    Tcfg saved;
    (void)list.SaveToCfg(QStringLiteral("L"), QStringLiteral("L"), &saved);

    // The edits need a store of their own because cfg is const.
    Tcfg work;
    for (const QString &line : cfg.Lines())
        work.AddLine(line);
    work.RenamePrefix(QStringLiteral("L"), 0, 1);
    work.DeleteNumberedAfter(QStringLiteral("L"), 2);
    work.ReplaceText(QStringLiteral("a"), QStringLiteral("bb"), true);
    Tcfg part;
    part.ExtractPrefixed(QStringLiteral("L"), work, true);
    part.MergePrefixed(QStringLiteral("L"), work);
    return 0;
}
