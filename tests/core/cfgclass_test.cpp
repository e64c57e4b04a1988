#include "core/cfgclass.h"
#include "core/cfgnumber.h"

#include "common/test_main.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace kel;

namespace {

Tcfg makeCfg(const QStringList &lines)
{
    Tcfg cfg;
    for (const QString &line : lines)
        cfg.AddLine(line);
    return cfg;
}

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST(Tcfg, FirstLineWinsCaseInsensitivelyAndSetLeavesOneLineAtTheEnd)
{
    Tcfg cfg;
    cfg.AddInt64(S("A"), 1);
    cfg.AddInt64(S("a"), 2);
    cfg.AddStr(S("B"), S("x"));
    EXPECT_EQ(cfg.ReadInt64(S("A"), 0), 1);
    EXPECT_EQ(cfg.ReadInt64(S("a"), 0), 1);
    cfg.SetInt64(S("A"), 3);
    EXPECT_EQ(cfg.Lines(), (QStringList{S("B=x"), S("A=3")}));
}

TEST(Tcfg, ReadersReturnDefaultsForMissingEmptyAndInvalidValues)
{
    const Tcfg cfg = makeCfg({S("empty="), S("word=yes"), S("two=2"), S("neg=-9223372036854775808"),
                              S("f=2.5"), S("nokey"), S("big=9223372036854775808")});
    EXPECT_EQ(cfg.ReadStr(S("empty"), S("def")), S("def"));
    EXPECT_EQ(cfg.ReadStr(S("missing"), S("def")), S("def"));
    EXPECT_EQ(cfg.ReadStr(S("nokey"), S("def")), S("def"));
    EXPECT_EQ(cfg.ReadInt64(S("word"), 7), 7);
    EXPECT_EQ(cfg.ReadInt64(S("big"), 7), 7);
    EXPECT_EQ(cfg.ReadInt64(S("neg"), 0), INT64_MIN);
    EXPECT_DOUBLE_EQ(cfg.ReadFloat(S("f"), 0), 2.5);
    EXPECT_DOUBLE_EQ(cfg.ReadFloat(S("word"), 1.5), 1.5);
    EXPECT_TRUE(cfg.ReadBool(S("two"), false));
    EXPECT_TRUE(cfg.ReadBool(S("empty"), true));
    EXPECT_THROW(cfg.ReadBool(S("word"), false), EConvertError);
    // The project readers' form takes the default instead.
    EXPECT_TRUE(cfg.ReadFlag(S("word"), true));
    EXPECT_FALSE(cfg.ReadFlag(S("word"), false));
    EXPECT_TRUE(cfg.ReadFlag(S("two"), false));
    EXPECT_TRUE(cfg.ReadFlag(S("empty"), true));
    EXPECT_FALSE(cfg.ReadFlag(S("missing"), false));
}

TEST(Tcfg, NumbersTheFieldCannotHoldReadAsTheDefault)
{
    const struct
    {
        const char *Stored;
        int64_t Int32, UInt8, UInt16;
    } cases[] = {
        {"7", 7, 7, 7},
        {"-1", -1, 99, 99},
        {"255", 255, 255, 255},
        {"256", 256, 99, 256},
        {"65536", 65536, 99, 99},
        {"2147483647", 2147483647, 99, 99},
        {"2147483648", -9, 99, 99},
        {"-2147483648", -2147483648LL, 99, 99},
        {"4294967297", -9, 99, 99},
        {"-4294967295", -9, 99, 99},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Stored);
        Tcfg cfg;
        cfg.AddLine(QStringLiteral("n=") + QLatin1String(c.Stored));
        EXPECT_EQ(ReadCfgInt<int32_t>(cfg, "n", -9), c.Int32);
        EXPECT_EQ(ReadCfgInt<uint8_t>(cfg, "n", 99), c.UInt8);
        EXPECT_EQ(ReadCfgInt<uint16_t>(cfg, "n", 99), c.UInt16);
    }
}

TEST(Tcfg, TypedValuesRoundTrip)
{
    Tcfg cfg;
    cfg.AddBool(S("b"), true);
    cfg.AddInt64(S("i"), -1234567890123LL);
    cfg.AddFloat(S("f"), 0.1);
    cfg.AddFloat(S("e"), 1e-7);
    cfg.AddFloat(S("g"), 1e20);
    EXPECT_EQ(cfg.Lines()[0], S("b=1"));
    EXPECT_EQ(cfg.Lines()[2], S("f=0.1"));
    EXPECT_EQ(cfg.Lines()[3], S("e=1E-7"));
    EXPECT_EQ(cfg.Lines()[4], S("g=1E20"));
    EXPECT_TRUE(cfg.ReadBool(S("b"), false));
    EXPECT_EQ(cfg.ReadInt64(S("i"), 0), -1234567890123LL);
    EXPECT_DOUBLE_EQ(cfg.ReadFloat(S("e"), 0), 1e-7);
    EXPECT_DOUBLE_EQ(cfg.ReadFloat(S("g"), 0), 1e20);
}

TEST(Tcfg, StreamsRoundTripIncludingAnOddLengthValue)
{
    QByteArray bytes("\x00\xAB\x10", 3);
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    in.seek(2);
    Tcfg cfg;
    cfg.AddStream(S("s"), in);
    cfg.AddStr(S("odd"), S("ABC"));
    cfg.AddStr(S("bad"), S("0G"));
    EXPECT_EQ(cfg.Lines()[0], S("s=00AB10"));

    QByteArray out;
    QBuffer target(&out);
    target.open(QIODevice::WriteOnly);
    EXPECT_TRUE(cfg.ReadStream(S("s"), target));
    EXPECT_EQ(out, bytes);
    EXPECT_TRUE(cfg.ReadStream(S("odd"), target));
    EXPECT_EQ(out.mid(3), QByteArray("\xAB\x0C", 2));
    EXPECT_FALSE(cfg.ReadStream(S("missing"), target));
    EXPECT_THROW(cfg.ReadStream(S("bad"), target), EConvertError);
}

TEST(Tcfg, PrefixOperations)
{
    struct Case
    {
        const char *name;
        std::function<void(Tcfg &)> op;
        QStringList expected;
    };
    const QStringList base{S("Sig1a=1"), S("Sig10b=2"), S("Sig2c=3"), S("x=4")};
    const std::vector<Case> cases{
        {"delete prefix also takes longer numbers",
         [](Tcfg &c) { c.DeletePrefix(S("Sig1")); },
         {S("Sig2c=3"), S("x=4")}},
        {"delete with empty prefix deletes nothing", [](Tcfg &c) { c.DeletePrefix(QString()); },
         base},
        {"rename moves lines to the end in order",
         [](Tcfg &c) { c.RenamePrefix(S("Sig"), 2, 1); },
         {S("x=4"), S("Sig1c=3")}},
        {"replace is case-sensitive to find, optionally not to replace",
         [](Tcfg &c) { c.ReplaceText(S("Sig1"), S("Q"), false); },
         {S("Qa=1"), S("Q0b=2"), S("Sig2c=3"), S("x=4")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tcfg cfg = makeCfg(base);
        c.op(cfg);
        EXPECT_EQ(cfg.Lines(), c.expected);
    }

    Tcfg mixed = makeCfg({S("xXa=1"), S("Xb=2"), S("c=3")});
    mixed.ReplaceText(S("X"), S("y"), true);
    EXPECT_EQ(mixed.Lines(), (QStringList{S("yya=1"), S("yb=2"), S("c=3")}));
}

TEST(Tcfg, ExtractMergeAndNumberedDeletion)
{
    Tcfg source = makeCfg({S("p.a=1"), S("q=2"), S("p.b=3"), S("p.a=9")});
    Tcfg part;
    part.AddLine(S("old=1"));
    part.ExtractPrefixed(S("p."), source, true);
    EXPECT_EQ(part.Lines(), (QStringList{S("a=1"), S("b=3"), S("a=9")}));
    EXPECT_EQ(source.Lines(), (QStringList{S("q=2")}));

    Tcfg all;
    all.ExtractPrefixed(QString(), part, true);
    EXPECT_EQ(all.Count(), 3);
    EXPECT_EQ(part.Count(), 0);

    Tcfg target = makeCfg({S("z.a=0"), S("keep=1")});
    all.MergePrefixed(S("z."), target);
    EXPECT_EQ(target.Lines(), (QStringList{S("keep=1"), S("z.b=3"), S("z.a=1")}));

    Tcfg numbered = makeCfg({S("M2x=1"), S("M3x=1"), S("M4y=1"), S("M6x=1")});
    numbered.DeleteNumberedAfter(S("M"), 2);
    EXPECT_EQ(numbered.Lines(), (QStringList{S("M2x=1"), S("M6x=1")}));

    const Tcfg values = makeCfg({S("a=05"), S("b=5")});
    EXPECT_EQ(values.FindNameByValue(5, S("none")), S("b"));
    EXPECT_EQ(values.FindNameByValue(6, S("none")), S("none"));
}

TEST(TcfgObjList, UniqueNames)
{
    struct Case
    {
        QStringList existing;
        const char *name;
        const char *expected;
    };
    const std::vector<Case> cases{
        {{}, "X", "X"},
        {{S("X")}, "X", "X (1)"},
        {{S("X"), S("X (1)"), S("X (2)")}, "X", "X (3)"},
        {{S("Probe (3)")}, "Probe (3)", "Probe (4)"},
        {{S("Probe (a)")}, "Probe (a)", "Probe (a)(1)"},
        {{S("P (2147483647)")}, "P (2147483647)", "P (2147483648)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TcfgObjList list(true);
        for (const QString &n : c.existing) {
            auto *item = new Tcfg;
            item->AddStr(S("Caption"), n);
            list.Add(item);
        }
        EXPECT_EQ(list.MakeUniqueName(S("Caption"), S(c.name)), S(c.expected));
    }
}

TEST(TcfgObjList, TwelveItemsRoundTripExactly)
{
    TcfgObjList list(true);
    for (int i = 0; i < 12; ++i) {
        auto *item = new Tcfg;
        item->AddStr(S("Caption"), S("T%1").arg(i));
        item->AddInt64(S("v"), i * 10);
        list.Add(item);
    }
    Tcfg stored;
    EXPECT_EQ(list.SaveToCfg(QString(), S("ATC"), &stored), 11);
    EXPECT_EQ(stored.Lines()[0], S("Count=12"));
    EXPECT_EQ(stored.Lines()[3], S("ATC1Caption=T1"));

    TcfgObjList back(true);
    EXPECT_EQ(back.LoadFromCfg(QString(), S("ATC"), stored), 12);
    ASSERT_EQ(back.Count(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(back.GetItem(i)->Lines(), list.GetItem(i)->Lines()) << i;

    TcfgObjList empty(true);
    EXPECT_EQ(empty.SaveToCfg(QString(), S("ATC"), &stored), -1);
    EXPECT_EQ(list.SaveToCfg(QString(), S("ATC"), nullptr), -1);
    EXPECT_EQ(empty.LoadFromCfg(S("none"), S("ATC"), stored), -1);
}

TEST(TcfgObjList, EmptyItemsRoundTrip)
{
    // Empty items store no lines at all, wherever they stand.
    TcfgObjList list(true);
    for (const char *caption : {"", "a", "", "", "b", "", ""}) {
        auto *item = new Tcfg;
        if (*caption != 0)
            item->AddStr(S("Caption"), S(caption));
        list.Add(item);
    }
    Tcfg stored;
    ASSERT_EQ(list.SaveToCfg(QString(), S("ATC"), &stored), 6);
    TcfgObjList back(true);
    EXPECT_EQ(back.LoadFromCfg(QString(), S("ATC"), stored), 7);
    ASSERT_EQ(back.Count(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(back.GetItem(i)->Lines(), list.GetItem(i)->Lines()) << i;
}

TEST(TcfgObjList, DamagedCountDoesNotExplode)
{
    const Tcfg stored = makeCfg({S("Count=2000000000"), S("ATC0Caption=a")});
    TcfgObjList list(true);
    EXPECT_EQ(list.LoadFromCfg(QString(), S("ATC"), stored), TcfgObjList::MaxLoadItems);
    EXPECT_EQ(list.GetItem(0)->ReadStr(S("Caption"), QString()), S("a"));
}

TEST(TcfgObjList, DuplicateRemoveAndIndexErrors)
{
    TcfgObjList list(true);
    auto *a = new Tcfg;
    a->AddStr(S("Caption"), S("Trig"));
    a->AddInt64(S("v"), 1);
    list.Add(a);
    list.Add(new Tcfg);

    EXPECT_EQ(list.Duplicate(0, S("Caption")), 2);
    EXPECT_EQ(list.GetItem(2)->Lines(), (QStringList{S("v=1"), S("Caption=Trig (1)")}));
    EXPECT_EQ(list.Duplicate(1, S("Caption")), 3);
    EXPECT_EQ(list.GetItem(3)->ReadStr(S("Caption"), QString()), S("?Copy"));
    EXPECT_EQ(list.Duplicate(4, S("Caption")), -1);

    EXPECT_EQ(list.Remove(a), 0);
    EXPECT_EQ(list.Remove(a), -1);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_THROW(list.GetItem(3), EListError);
    EXPECT_THROW(list.GetItem(-1), EListError);
}
