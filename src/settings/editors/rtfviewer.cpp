/*
 * Converts RTF bytes to plain text and shows the result in a read-only dialog. SetFile only stores
 * a path; the file is read and converted each time the dialog becomes visible, so the path has to
 * be set before the dialog is shown. The converter goes through the bytes once, with a stack of
 * group states that decides whether text is kept and a counter that drops the fallback characters
 * after a Unicode escape.
 */
#include "settings/editors/rtfviewer.h"

#include "settings/editors/sigedittheme.h"

#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace kel {

namespace {

// Windows-1252 bytes 0x80..0x9F; the rest of the code page is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Only 0x80..0x9F goes through the table, 0x80 to entry 0 and 0x9F to entry 31; any other byte is
// its own code point, so 0xE9 becomes U+00E9.
QChar cp1252(uint8_t B)
{
    return B >= 0x80 && B < 0xA0 ? QChar(kCp1252High[B - 0x80]) : QChar(char16_t(B));
}

// Returns -1 for a character that is no hex digit, which lets the caller tell a broken escape from
// the value 0.
int hexDigit(char C)
{
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

// The match is exact and case-sensitive. A word added here hides the rest of the group it stands
// in, nested groups included.
bool isDestination(const QByteArray &Word)
{
    static const char *const names[] = {
        "fonttbl", "colortbl",  "stylesheet",        "info",    "pict",      "header",
        "footer",  "listtable", "listoverridetable", "rsidtbl", "generator", "xmlnstbl"};
    for (const char *n : names)
        if (Word == n)
            return true;
    return false;
}

} // namespace

QString RtfToPlainText(const QByteArray &Rtf)
{
    // One entry per open group: an opening brace copies the top entry, so inner groups inherit it,
    // and the closing brace brings the outer values back.
    struct State
    {
        bool skip = false;
        int uc = 1; // fallback characters after \u
    };
    // The bottom entry serves text outside any group and is never popped, so stack.back() is valid
    // even with surplus closing braces.
    std::vector<State> stack{State{}};
    QString out;
    int pendingSkip = 0; // fallback characters still to drop
    const int n = int(Rtf.size());
    // The fallback counter is checked before the skip flag, so fallback characters are used up in
    // hidden groups too.
    const auto put = [&](QChar C) {
        if (pendingSkip > 0) {
            --pendingSkip;
            return;
        }
        if (!stack.back().skip)
            out += C;
    };
    // Each branch leaves i on the last byte it used, because the loop adds one more.
    for (int i = 0; i < n; ++i) {
        const char c = Rtf[i];
        if (c == '{') {
            stack.push_back(stack.back());
            pendingSkip = 0;
        } else if (c == '}') {
            if (stack.size() > 1)
                stack.pop_back();
            pendingSkip = 0;
        } else if (c == '\\') {
            if (i + 1 >= n)
                break;
            const char d = Rtf[i + 1];
            if (d == '\\' || d == '{' || d == '}') {
                put(QChar(char16_t(uint8_t(d))));
                ++i;
            } else if (d == '\'') {
                const int h = i + 2 < n ? hexDigit(Rtf[i + 2]) : -1;
                const int l = i + 3 < n ? hexDigit(Rtf[i + 3]) : -1;
                if (h >= 0 && l >= 0) {
                    put(cp1252(uint8_t(h * 16 + l)));
                    i += 3;
                } else {
                    // With a bad or cut-off hex pair only the backslash and quote are passed over;
                    // what follows is read as ordinary text.
                    ++i;
                }
            } else if (d == '*') {
                stack.back().skip = true;
                ++i;
            } else if (d == '~') {
                put(QChar(0x00A0));
                ++i;
            } else if (d == '-' || d == '_') {
                ++i;
            } else if (d == '\n' || d == '\r') {
                // A backslash before a line end is a paragraph break. For CR LF the LF is left to
                // the plain line end branch, so only one break results.
                put(QLatin1Char('\n'));
                ++i;
            } else if ((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z')) {
                int j = i + 1;
                QByteArray word;
                while (j < n &&
                       ((Rtf[j] >= 'a' && Rtf[j] <= 'z') || (Rtf[j] >= 'A' && Rtf[j] <= 'Z')))
                    word += Rtf[j++];
                bool hasArg = false;
                bool negative = false;
                int64_t arg = 0;
                if (j < n && Rtf[j] == '-') {
                    negative = true;
                    ++j;
                }
                while (j < n && Rtf[j] >= '0' && Rtf[j] <= '9') {
                    hasArg = true;
                    // Capping after each digit keeps a long run of digits from overflowing.
                    arg = std::min<int64_t>(arg * 10 + (Rtf[j++] - '0'), 1 << 30);
                }
                if (negative)
                    arg = -arg;
                if (j < n && Rtf[j] == ' ')
                    ++j; // the delimiter belongs to the word
                // For "\par Text" with the backslash at 0, the word ends at 4, the blank moves j
                // to 5 and i becomes 4, so reading goes on at the T.
                i = j - 1;
                if (word == "par" || word == "line" || word == "sect" || word == "page") {
                    put(QLatin1Char('\n'));
                } else if (word == "tab") {
                    put(QLatin1Char('\t'));
                } else if (word == "uc" && hasArg) {
                    stack.back().uc = int(std::clamp<int64_t>(arg, 0, 8));
                } else if (word == "u" && hasArg) {
                    // The argument is a signed 16-bit number, so codes above 32767 arrive
                    // negative: -3913 stands for 61623.
                    const int64_t code = arg < 0 ? arg + 65536 : arg;
                    // Appended directly and not through put, which would count this character as
                    // fallback of the escape before it.
                    if (!stack.back().skip && code > 0 && code < 65536)
                        out += QChar(char16_t(code));
                    pendingSkip = stack.back().uc;
                } else if (word == "emdash") {
                    put(QChar(0x2014));
                } else if (word == "endash") {
                    put(QChar(0x2013));
                } else if (word == "bullet") {
                    put(QChar(0x2022));
                } else if (word == "lquote") {
                    put(QChar(0x2018));
                } else if (word == "rquote") {
                    put(QChar(0x2019));
                } else if (word == "ldblquote") {
                    put(QChar(0x201C));
                } else if (word == "rdblquote") {
                    put(QChar(0x201D));
                } else if (isDestination(word)) {
                    stack.back().skip = true;
                }
            } else {
                ++i; // an unknown control symbol
            }
        } else if (c == '\r' || c == '\n') {
            // Line ends of the file are not text.
        } else {
            put(cp1252(uint8_t(c)));
        }
    }
    return out;
}

TRTFform::TRTFform(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("RTFform"));
    setWindowTitle(QStringLiteral("Additional Signal Configuration Information"));
    resize(658, 658);
    SigEditColour(this);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(8, 8, 8, 8);
    RichEdit1 = new QPlainTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setReadOnly(true);
    RichEdit1->setStyleSheet(QStringLiteral("background:white;color:black;"));
    l->addWidget(RichEdit1, 1);
    Btn_ok = new QPushButton(QStringLiteral("Close"), this);
    Btn_ok->setObjectName(QStringLiteral("Btn_ok"));
    Btn_ok->setDefault(true);
    l->addWidget(Btn_ok, 0, Qt::AlignRight);
    connect(Btn_ok, &QPushButton::clicked, this, &QDialog::close);
}

bool TRTFform::SetFile(const QString &Path)
{
    // A failed call leaves the earlier path in place.
    if (!QFileInfo(Path).isFile())
        return false;
    FPath = Path;
    return true;
}

void TRTFform::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    if (FPath.isEmpty())
        return;
    // Cleared before opening, so a file that cannot be opened shows an empty box and not the
    // previous text.
    RichEdit1->clear();
    QFile f(FPath);
    // Notes are small; a damaged or huge file shows what the first megabytes hold.
    if (f.open(QIODevice::ReadOnly))
        RichEdit1->setPlainText(RtfToPlainText(f.read(4 << 20)));
}

} // namespace kel
