// The notes viewer's reader of ".rtf" files. The input is the file. The text read is written
// back as plain RTF (text, escapes, \par, \tab, \'hh and \uN), and that reads to the same text.

#include "fuzzkit.h"
#include "settings/editors/rtfviewer.h"

#include <cstdlib>

using namespace kel;

namespace {

QByteArray asRtf(const QString &Text)
{
    QByteArray out("{\\rtf1\\uc1 ");
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += '\\';
            out += char(u);
        } else if (u == u'\n') {
            out += "\\par ";
        } else if (u == u'\t') {
            out += "\\tab ";
        } else if (u < 0x20 || u == 0x7F) {
            out += "\\'" + QByteArray::number(int(u), 16).rightJustified(2, '0');
        } else if (u < 0x7F) {
            out += char(u);
        } else {
            out += "\\u" + QByteArray::number(u < 0x8000 ? int(u) : int(u) - 65536) + '?';
        }
    }
    return out + '}';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QString text =
        RtfToPlainText(QByteArray(reinterpret_cast<const char *>(Data), qsizetype(Size)));
    if (RtfToPlainText(asRtf(text)) != text)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::QuietMessages();
    return 0;
}
