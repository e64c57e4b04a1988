#include "decoding/parserdesc.h"
#include "decoding/parserman.h"

#include <gtest/gtest.h>

using namespace kel;

// Every built-in decoder describes itself with lines that pass the binding's checks, for the
// current and the older option rows, and lists at least one channel option.
TEST(BuiltInDecoders, SelfDescriptionPassesEveryCheck)
{
    QStringList names;
    GetParserNames(names);
    names.append(QStringLiteral("RAW"));
    int created = 0;
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        auto p = CreateParser(name);
        ASSERT_TRUE(p);
        ++created;
        EXPECT_EQ(p->name, name);
        EXPECT_EQ(p->optionFormatVersion, 2);
        QStringList description, tables, formats;
        p->GetDescription(description);
        ASSERT_EQ(description.size(), 1);
        EXPECT_TRUE(description[0].startsWith(name)); // the factory made the named decoder
        p->GetLookupTables(tables);
        p->GetFieldFormats(formats);
        TLookupTables lookup;
        QString msg;
        ASSERT_TRUE(ParseLookupTableLines(tables, lookup, msg)) << msg.toStdString();
        for (int n = 0; n < formats.size(); ++n) {
            TFieldInfoRecord f;
            TSliceFormats s;
            EXPECT_TRUE(ParseFieldFormat(n, formats[n], lookup, f, s, msg)) << msg.toStdString();
        }
        for (int cfgVersion : {1, 2}) {
            QStringList options;
            p->GetSampleOptions(options, cfgVersion, 0, 2);
            p->GetFrameOptions(options, cfgVersion, 0, 2);
            int channelOptions = 0;
            for (int n = 0; n < options.size(); ++n) {
                TCfgRecord r;
                EXPECT_TRUE(ParseOptionLine(n, options[n], 36, r, msg)) << msg.toStdString();
                channelOptions += (r.kind == OPT_CHANSELECT || r.kind == OPT_CHANDATSELECT ||
                                   r.kind == OPT_CHANCLKSELECT);
            }
            if (name != QLatin1String("RAW")) {
                EXPECT_GT(channelOptions, 0) << cfgVersion;
                EXPECT_FALSE(formats.isEmpty());
            }
        }
        QStringList none;
        p->GetSampleOptions(none, 3, 0, 2);
        EXPECT_TRUE(none.isEmpty());
    }
    EXPECT_EQ(created, 8);
}
