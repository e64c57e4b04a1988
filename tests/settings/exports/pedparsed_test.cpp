/*
 * Exports the decoded fields of a parsed signal to a CSV file through the dialog and compares the
 * bytes with a stored golden file. SetUp makes the signal ready over a capture from 0 to 1000, the
 * test sets the options by clicks, and Export writes the file.
 */
#include "exportdialogfixture.h"

#include "decoding/parsedfixture.h"

#include <QCheckBox>
#include <QRadioButton>

using namespace kel;
using namespace kel::test;

namespace {

// The dialog over the decoded signal of the parsed-store fixture (fields DATA 0x41..0x44).
class ParsedExportTest : public ParsedStoreFixture
{
protected:
    void SetUp() override
    {
        ParsedStoreFixture::SetUp();
        dialogs.Start();
        CaptureFirstTime = 0;
        CaptureLastTime = 1000;
        FillTimeSpans(0, 1000);
        s.DataValid = true;
        s.UpdateStatus();
    }
    void TearDown() override
    {
        dialogs.Stop();
        CaptureDataValid = false;
        ParsedStoreFixture::TearDown();
    }
    DialogHarness dialogs;
};

} // namespace

TEST_F(ParsedExportTest, FieldNamesInAsciiMatchTheGoldenFile)
{
    ASSERT_EQ(s.StatusCode(), SIGSTAT_READY);
    s.ExFromNdx = RefDataStart;
    s.ExToNdx = RefDataEnd;
    TPEDparsed d(dialogs.env);
    d.xpath = dialogs.path("parsed.csv");
    d.SetSignal(&s);
    d.show();
    dialogs.settle();
    EXPECT_TRUE(d.Radix->Buttons[0]->isChecked()); // the signal's own radix, hex
    dialogs.click(d.Radix->Buttons[4]);
    d.CK_fieldnames->setChecked(true);
    d.CK_linenum->setChecked(true);
    d.CK_time->setChecked(true);
    // The options are checked on the signal, not the dialog: the clicks have already written them
    // there before Export runs.
    EXPECT_EQ(s.ExParsedRadix, 4);
    EXPECT_TRUE(s.ExFieldNames);
    d.Export();
    EXPECT_EQ(dialogs.fileBytes(dialogs.path("parsed.csv")),
              dialogs.goldenCrLf("export/parsed_fields_names_ascii.csv"));
}
