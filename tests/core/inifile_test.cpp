#include "core/inifile.h"
#include "core/textfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>

using namespace kel;

TEST(IniFile, NamesAreCaseInsensitiveAndFirstWins)
{
    IniFile ini;
    ini.SetText(
        QStringLiteral("[Main]\r\nKey=1\r\nkey=2\r\n[main]\nOther = x \n[Second]\nA=b=c\n"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("MAIN"), QStringLiteral("KEY"), 0), 1);
    EXPECT_EQ(ini.ReadString(QStringLiteral("main"), QStringLiteral("other")), QStringLiteral("x"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("second"), QStringLiteral("a")), QStringLiteral("b=c"));
    EXPECT_EQ(ini.Sections(), (QStringList{QStringLiteral("Main"), QStringLiteral("Second")}));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("missing"), 7), 7);
}

TEST(IniFile, WriteKeepsOrderAndRoundTripsThroughFile)
{
    IniFile ini;
    ini.WriteString(QStringLiteral("S"), QStringLiteral("b"), QStringLiteral("2"));
    ini.WriteString(QStringLiteral("S"), QStringLiteral("a"), QStringLiteral("1"));
    ini.WriteInteger(QStringLiteral("s"), QStringLiteral("B"), 3);
    ini.WriteBool(QStringLiteral("T"), QStringLiteral("flag"), true);
    EXPECT_EQ(ini.Keys(QStringLiteral("S")),
              (QStringList{QStringLiteral("b"), QStringLiteral("a")}));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.ini"));
    ASSERT_TRUE(ini.Save(path));
    IniFile back;
    ASSERT_TRUE(back.Load(path));
    EXPECT_EQ(back.Text(), ini.Text());
    EXPECT_EQ(back.ReadInteger(QStringLiteral("S"), QStringLiteral("b"), 0), 3);
    EXPECT_TRUE(back.ReadBool(QStringLiteral("T"), QStringLiteral("flag"), false));

    back.DeleteKey(QStringLiteral("s"), QStringLiteral("A"));
    back.EraseSection(QStringLiteral("t"));
    EXPECT_FALSE(back.ValueExists(QStringLiteral("S"), QStringLiteral("a")));
    EXPECT_FALSE(back.SectionExists(QStringLiteral("T")));
}

TEST(TextFile, InvalidUtf8IsReadAsWindows1252)
{
    EXPECT_EQ(DecodeFileText(QByteArray("caf\xC3\xA9")), QString::fromUtf8("caf\xC3\xA9"));
    EXPECT_EQ(DecodeFileText(QByteArray("caf\xE9 \x80")),
              QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC"));
}

TEST(IniFile, LookupsStayRightAfterErasingEarlierSectionsAndKeys)
{
    IniFile ini;
    ini.SetText(QStringLiteral("[A]\nx=1\n[B]\nk1=a\nk2=b\nk3=c\n[C]\ny=2\n"));
    ini.EraseSection(QStringLiteral("a"));
    ini.DeleteKey(QStringLiteral("B"), QStringLiteral("K1"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("b"), QStringLiteral("k3")), QStringLiteral("c"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("c"), QStringLiteral("Y")), QStringLiteral("2"));
    ini.WriteString(QStringLiteral("B"), QStringLiteral("k2"), QStringLiteral("z"));
    EXPECT_EQ(ini.Keys(QStringLiteral("B")),
              (QStringList{QStringLiteral("k2"), QStringLiteral("k3")}));
    EXPECT_EQ(ini.ReadString(QStringLiteral("B"), QStringLiteral("K2")), QStringLiteral("z"));
    EXPECT_EQ(ini.Sections(), (QStringList{QStringLiteral("B"), QStringLiteral("C")}));
}

TEST(IniFile, ManyKeysAndFoldedNamesIndexAlike)
{
    // Enough keys to grow the index several times, repeated in a later copy of the section
    // (first wins), and names equal only by case folding beyond ASCII.
    QString text = QStringLiteral("[Big]\n");
    for (int i = 0; i < 5000; ++i)
        text += QStringLiteral("Key%1=%1\n").arg(i);
    text += QStringLiteral("[Other]\nStra\u00DFe=1\n\u212Aelvin=2\n\u00C9t\u00E9=3\n[big]\n");
    for (int i = 0; i < 5000; i += 7)
        text += QStringLiteral("KEY%1=x\n").arg(i);
    text += QStringLiteral("extra=5\n");
    IniFile ini;
    ini.SetText(text);
    EXPECT_EQ(ini.Keys(QStringLiteral("BIG")).size(), 5001);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(ini.ReadInteger(QStringLiteral("big"), QStringLiteral("key%1").arg(i), -1), i);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Big"), QStringLiteral("EXTRA"), 0), 5);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("other"), QStringLiteral("kelvin"), 0), 2);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("other"), QStringLiteral("\u00E9T\u00C9"), 0), 3);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("other"), QStringLiteral("STRA\u00DFE"), 0), 1);
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Big"), QStringLiteral("Key5000")));
    ini.DeleteKey(QStringLiteral("big"), QStringLiteral("key0"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("big"), QStringLiteral("key4999"), -1), 4999);
}

// Writes, deletes and erasures over a loaded file, checked against a plain model: values
// stay right while the text they live in is appended to and packed again.
TEST(IniFile, ValuesSurviveManyRewritesOfALoadedFile)
{
    IniFile ini;
    ini.SetText(QStringLiteral("[A]\nk0=start\n\xa0k1\t= one \n[B]\nx=1\n"));
    std::map<std::pair<QString, QString>, QString> model{
        {{"A", "k0"}, "start"}, {{"A", "k1"}, "one"}, {{"B", "x"}, "1"}};
    for (int i = 0; i < 20000; ++i) {
        const QString section = i % 3 ? QStringLiteral("A") : QStringLiteral("B");
        const QString key = QStringLiteral("k%1").arg(i % 7);
        if (i % 97 == 0) {
            ini.DeleteKey(section, key);
            model.erase({section, key});
        } else {
            const QString value = QString(i % 50 + 1, QChar(u'a' + i % 26));
            ini.WriteString(section, key, value);
            model[{section, key}] = value;
        }
    }
    ini.EraseSection(QStringLiteral("b"));
    std::erase_if(model, [](const auto &Item) { return Item.first.first == "B"; });
    for (const auto &[name, value] : model)
        EXPECT_EQ(ini.ReadString(name.first, name.second, QStringLiteral("?")), value)
            << name.second.toStdString();
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("B")));
    IniFile back;
    back.SetText(ini.Text());
    EXPECT_EQ(back.Text(), ini.Text());
}

// A file is read as its bytes; what it holds must be what the decoded text holds: white space
// beyond ASCII around names and values, a byte-order mark, line ends, Windows-1252 bytes.
TEST(IniFile, LoadingAFileReadsWhatItsDecodedTextHolds)
{
    const QByteArray files[] = {
        "[Track]\r\ntotal=3\r\n[Bookmarks]\r\nid0=1\r\n; note\r\ndate0 = 45000.5 \r\n",
        "\xEF\xBB\xBF[ S\xC2\xA0]\n\xE2\x80\x83k\xC3\xA9y\xE3\x80\x80=\xC2\x85v\xC3\xA4l "
        "\xC2\xA0\nK\xC3\x89Y=second\n\xE2\x84\xAA=kelvin\n[s]\nx= \xE2\x80\x8A\n",
        "[Caf\xE9]\nn\xE9=\x80 \xA0\n=no key\nplain\n[]\n\tx\t=\t1\n",
        "no section=1\n[A]\nk=1\n[B\n]=2\n[a]\nk=2\nlast=unterminated",
    };
    QTemporaryDir dir;
    for (const QByteArray &bytes : files) {
        SCOPED_TRACE(bytes.toStdString());
        const QString path = dir.filePath(QStringLiteral("f.ini"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        IniFile loaded, decoded;
        ASSERT_TRUE(loaded.Load(path));
        decoded.SetText(DecodeFileText(bytes));
        EXPECT_EQ(loaded.Text(), decoded.Text());
        EXPECT_EQ(loaded.Sections(), decoded.Sections());
        for (const QString &section : decoded.Sections())
            for (const QString &key : decoded.Keys(section)) {
                EXPECT_EQ(loaded.ReadString(section, key.toUpper(), QStringLiteral("?")),
                          decoded.ReadString(section, key));
                EXPECT_EQ(loaded.ReadString(section.toLower(), key, QStringLiteral("?")),
                          decoded.ReadString(section, key));
            }
    }
    IniFile ini;
    ini.SetText(DecodeFileText(files[1]));
    EXPECT_EQ(ini.Sections(), QStringList({QStringLiteral("S")}));
    EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QString::fromUtf8("K\xC3\xA9Y")),
              QString::fromUtf8("v\xC3\xA4l"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("k")), QStringLiteral("kelvin"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("x"), QStringLiteral("?")),
              QString());
}

// A loaded section's keys are indexed, and the later of equal keys dropped, when it is first
// used: whatever is asked first must see the same section as a lookup would.
TEST(IniFile, TheFirstUseOfALoadedSectionSeesItsKeysOnce)
{
    const QString text = QStringLiteral("[A]\nk=1\nK=2\nx=3\n[B]\nk=4\n[a]\nX=5\ny=6\n");
    const QString firstWins = QStringLiteral("[A]\nk=1\nx=3\ny=6\n\n[B]\nk=4\n\n");
    const auto big = QString(5000, QChar(u'v'));
    struct Case
    {
        const char *name;
        std::function<void(IniFile &)> use;
        QString text; // the whole text after the use
    };
    const Case cases[] = {
        {"text", [](IniFile &) {}, firstWins},
        {"keys",
         [](IniFile &Ini) {
             EXPECT_EQ(
                 Ini.Keys(QStringLiteral("a")),
                 (QStringList{QStringLiteral("k"), QStringLiteral("x"), QStringLiteral("y")}));
         },
         firstWins},
        {"read",
         [](IniFile &Ini) {
             EXPECT_EQ(Ini.ReadInteger(QStringLiteral("A"), QStringLiteral("K"), 0), 1);
         },
         firstWins},
        {"write of a repeated key",
         [](IniFile &Ini) {
             Ini.WriteString(QStringLiteral("a"), QStringLiteral("X"), QStringLiteral("7"));
         },
         QStringLiteral("[A]\nk=1\nx=7\ny=6\n\n[B]\nk=4\n\n")},
        {"delete of a repeated key",
         [](IniFile &Ini) { Ini.DeleteKey(QStringLiteral("A"), QStringLiteral("k")); },
         QStringLiteral("[A]\nx=3\ny=6\n\n[B]\nk=4\n\n")},
        {"erase of another section, then the store packed",
         [big](IniFile &Ini) {
             Ini.EraseSection(QStringLiteral("b"));
             for (int i = 0; i < 4; ++i)
                 Ini.WriteString(QStringLiteral("C"), QStringLiteral("big"),
                                 big + QString::number(i));
             Ini.DeleteKey(QStringLiteral("c"), QStringLiteral("big"));
         },
         QStringLiteral("[A]\nk=1\nx=3\ny=6\n\n[C]\n\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IniFile ini;
        ini.SetText(text);
        c.use(ini);
        EXPECT_EQ(ini.Text(), c.text);
        IniFile expected;
        expected.SetText(c.text);
        for (const QString &section : expected.Sections())
            for (const QString &key : expected.Keys(section))
                EXPECT_EQ(ini.ReadString(section, key.toUpper()),
                          expected.ReadString(section, key));
    }
}

// A file that opens but cannot be read is a failed load, not an empty one.
TEST(IniFile, AFileThatCannotBeReadFailsToLoad)
{
    IniFile ini;
    QString error;
    EXPECT_FALSE(ini.Load(QStringLiteral("/proc/self/mem"), &error));
    EXPECT_FALSE(error.isEmpty());
}

// Keys and values of every length and spacing read back as written, also after rewrites and
// after the text they live in is packed again: long keys and values, many blanks after '='.
TEST(IniFile, KeysAndValuesOfAnyLengthAndSpacingReadBack)
{
    const QString longKey = QString(1500, QChar(u'k'));
    const QString longValue = QString(300000, QChar(u'v'));
    const std::pair<QString, QString> lines[] = {
        {QStringLiteral("a"), QStringLiteral("1")},
        {longKey, QStringLiteral("long key")},
        {QStringLiteral("b"), longValue},
        {QString(1023, QChar(u'c')), QString((1 << 18) - 2, QChar(u'w'))},
        {QStringLiteral("spaced"), QStringLiteral("after 15 blanks")},
        {QStringLiteral("wider"), QStringLiteral("after 16 blanks")},
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("plain"), QString()},
    };
    QString text = QStringLiteral("[S]\n");
    for (const auto &[key, value] : lines) {
        const int blanks = key == QStringLiteral("spaced")  ? 14
                           : key == QStringLiteral("wider") ? 15
                                                            : 0;
        text += key + (key == QStringLiteral("plain") ? QString() : QStringLiteral("=")) +
                QString(blanks, QChar(u' ')) + value + QStringLiteral("\n");
    }
    IniFile ini;
    ini.SetText(text);
    const auto expectAll = [&](const char *When) {
        SCOPED_TRACE(When);
        for (const auto &[key, value] : lines)
            EXPECT_EQ(ini.ReadString(QStringLiteral("s"), key, QStringLiteral("?")), value)
                << key.left(20).toStdString();
        EXPECT_EQ(ini.Keys(QStringLiteral("S")).size(), qsizetype(std::size(lines)));
    };
    expectAll("parsed");
    // Rewrites move values away from their keys; the large ones leave enough unused to pack.
    ini.WriteString(QStringLiteral("S"), QStringLiteral("a"), QStringLiteral("1"));
    ini.WriteString(QStringLiteral("S"), QStringLiteral("plain"), QString());
    ini.WriteString(QStringLiteral("S"), QStringLiteral("b"), longValue.left(10));
    ini.WriteString(QStringLiteral("S"), QStringLiteral("b"), longValue);
    expectAll("rewritten and packed");
    IniFile back;
    back.SetText(ini.Text());
    EXPECT_EQ(back.Text(), ini.Text());
}

// Lines of every make, short and across many 64-byte stretches, with white space and letters
// beyond ASCII around names and values, read as a plain line-by-line reading of the text does.
TEST(IniFile, ReadsLinesAsAPlainLineReadingDoes)
{
    const QString pieces[] = {
        QString(),
        QStringLiteral(" "),
        QStringLiteral("\t"),
        QStringLiteral("\u00A0"),
        QStringLiteral("\u3000"),
        QStringLiteral("k"),
        QStringLiteral("K"),
        QStringLiteral("\u00E9"),
        QStringLiteral("\u00C9"),
        QStringLiteral("="),
        QStringLiteral("v"),
        QString(70, QChar(u'x')),
        QStringLiteral(";"),
        QStringLiteral("["),
        QStringLiteral("]"),
        QStringLiteral("\r"),
    };
    std::mt19937 random(7);
    QString text;
    for (int i = 0; i < 3000; ++i) {
        for (int n = int(random() % 9); n > 0; --n)
            text += pieces[random() % std::size(pieces)];
        text += i % 50 == 0 ? QStringLiteral("[S%1]\n").arg(i % 3) : QStringLiteral("\n");
    }
    // The plain reading: sections and keys by their folded names, the first of each wins.
    std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>> model;
    std::vector<std::pair<QString, QString>> *keys = nullptr;
    const auto same = [](const QString &A, const QString &B) {
        return A.toCaseFolded() == B.toCaseFolded();
    };
    for (const QString &raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            auto s = std::find_if(model.begin(), model.end(),
                                  [&](const auto &S) { return same(S.first, name); });
            if (s == model.end())
                s = model.insert(model.end(), {name, {}});
            keys = &s->second;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        const QString key = line.left(eq < 0 ? line.size() : eq).trimmed();
        if (!keys || key.isEmpty() || std::any_of(keys->begin(), keys->end(), [&](const auto &K) {
                return same(K.first, key);
            }))
            continue;
        keys->push_back({key, eq < 0 ? QString() : line.mid(eq + 1).trimmed()});
    }
    IniFile ini;
    ini.SetText(text);
    QStringList sections;
    for (const auto &[name, entries] : model) {
        sections << name;
        QStringList names;
        for (const auto &[key, value] : entries) {
            names << key;
            EXPECT_EQ(ini.ReadString(name.toLower(), key.toUpper(), QStringLiteral("?")), value)
                << key.toStdString();
        }
        EXPECT_EQ(ini.Keys(name), names);
    }
    EXPECT_EQ(ini.Sections(), sections);
}
