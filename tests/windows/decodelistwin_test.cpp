/*
 * Drives the decoded list window Tkmdecodelist1 against a record store filled by hand, so no
 * decoder has to run. SetUp registers a signal kind, adds a signal of that kind, writes seven
 * records into its store and only then opens the window. Tests give the window a signal with
 * SetDecodeSignal, move it by keys, clicks or centre times, and compare row times, field edges and
 * pixels with the records. Link group 0 is shared between the window and the tests: its centre
 * time sets where a list starts and which field is drawn inverse. The fields of the current row
 * are read after a call of render().
 */
#include "listwinfixture.h"

#include "core/cfgclass.h"
#include "decoding/parserdesc.h"
#include "decoding/sigtypeparse.h"
#include "signals/sigevents.h"
#include "windows/decodelistwin.h"
#include "windows/linegrid.h"
#include "windows/listwinbuttons.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace kel::test {
namespace {

// A decoded signal on channel 0 without a bound decoder; the test fills its store.
class StoreSignal : public TParsedSignal
{
public:
    StoreSignal() : TParsedSignal(QStringLiteral("FAKE"), false) {}
    int32_t GetBitCount() override { return 1; }
    int32_t GetMinBits() override { return 1; }
    int32_t GetChanGroupCount() override { return 0; }
};

// Records the centre times its link group sends.
class GroupSpy : public SpyWindow
{
public:
    using SpyWindow::SpyWindow;
    void InitWindow() override
    {
        SpyWindow::InitWindow();
        // Set after the base call, so this value stays whatever the base class assigned.
        linkable = true;
    }
};

// Decoded records over the fixture's capture:
//   frame 0: ADDR 0x41 at 10, DATA 0x42 at 20, DATA 0x43 at 30
//   frame 1: ADDR 0x44 at 50, DATA 0x45 at 60
//   frame 2: ADDR 0x46 at 80;   end marker at 100
class DecodeListTest : public ListWindowFixture
{
protected:
    void SetUp() override
    {
        ListWindowFixture::SetUp();
        // Registered before AddNewSignal, which needs the kind to build the signal. The factory
        // ignores both arguments and returns a StoreSignal.
        RegisterSignalKind(
            SIGTYPE_DECODED,
            {[](bool, const QString &) { return std::make_unique<StoreSignal>(); }, {}});
        man.AddNewSignal(QStringLiteral("dec"), false, QStringLiteral("FAKE"), SIGTYPE_DECODED,
                         true, false, 0x1);
        // The cast gives null if slot 2 is empty or holds another kind of signal. The fatal assert
        // then ends the set-up and the test body does not run, but TearDown still does, with w
        // null.
        dec = dynamic_cast<TParsedSignal *>(man.GetSignal(2));
        ASSERT_NE(dec, nullptr);
        // No decoder is bound: the store below stands for a finished decode.
        dec->Enabled = true;
        dec->Color = 0x0000FF00;
        dec->BgColor = 0x00402010;
        dec->SetDataValid(true);
        QString error;
        // The position in this list is the code that the records carry: code 0 is DATA and code 1
        // is ADDR.
        const QStringList lines{"DATA,,,{7:0}", "ADDR,,,{7:0}"};
        // Both vectors get their size before the loop, because ParseFieldFormat is handed
        // references to the elements themselves.
        dec->FieldFormats.assign(2, TFieldInfoRecord());
        dec->SliceFormats.assign(2, TSliceFormats());
        for (int32_t n = 0; n < 2; ++n)
            ASSERT_TRUE(ParseFieldFormat(n, lines[n], dec->LookupTables,
                                         dec->FieldFormats[size_t(n)], dec->SliceFormats[size_t(n)],
                                         error));
        dec->Store.Clear();
        dec->Store.FormatCount = 2;
        dec->Store.Budget = int64_t(1) << 30;
        // A frame start is also the first field of its frame: the record at 10 opens frame 0 and
        // holds ADDR 0x41. Three frame starts, three further fields and the end marker make 7
        // records, 3 frames and 6 listable items. The times rise from record to record.
        const struct
        {
            uint8_t type, code, value;
            int64_t time;
        } records[] = {{PREC_FRAMESTART, 1, 0x41, 10}, {PREC_FIELD, 0, 0x42, 20},
                       {PREC_FIELD, 0, 0x43, 30},      {PREC_FRAMESTART, 1, 0x44, 50},
                       {PREC_FIELD, 0, 0x45, 60},      {PREC_FRAMESTART, 1, 0x46, 80},
                       {PREC_END, 0, 0, 100}};
        // Make takes the value first and the type third, while the table lists the type first. All
        // four are numbers, so a swap would compile.
        for (const auto &r : records)
            ASSERT_TRUE(
                dec->Store.Store(TParsedRecord::Make(r.value, r.code, r.type, r.time), error));
        dec->Store.Trim();
        ASSERT_EQ(dec->Store.RecordCount, 7);
        ASSERT_EQ(dec->Store.FrameCount, 3);
        // Opened last, when the store is complete. The window has no signal yet; each test decides
        // when it gets one.
        w = open();
    }
    void TearDown() override
    {
        // The window goes before the fixture that it was wired to is taken down.
        w.reset();
        ListWindowFixture::TearDown();
    }
    // The caller owns the window. Tests also use this to get a second list that shares nothing
    // with w but the fixture and the link group.
    std::unique_ptr<Tkmdecodelist1> open()
    {
        auto l = makeWindow<Tkmdecodelist1>(500, 400);
        wire(*l);
        l->show();
        return l;
    }
    TLinkMan &group() { return *LinkGroups[0]; }
    // Besides giving the image, this is the step after which tests read fieldtimes and fieldright,
    // which describe the fields of the current row.
    QImage render()
    {
        QImage image;
        w->RenderToBitmap(image);
        return image;
    }
    // The time of the row on the centre line. at() throws if the cache is shorter than the centre
    // offset, instead of reading past its end.
    int64_t centreLineTime() const { return w->cachetime.at(size_t(w->CenterRowOffset)); }
    void key(int Key, Qt::KeyboardModifiers Mods = {})
    {
        QTest::keyClick(w->CRTbox, Qt::Key(Key), Mods);
    }

    TParsedSignal *dec = nullptr;
    std::unique_ptr<Tkmdecodelist1> w;
};

TEST_F(DecodeListTest, ANewListStartsInFieldViewAtTheGroupCentre)
{
    EXPECT_EQ(w->datastate, Tkmdecodelist1::dsNoSignal);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Decoded List: No Signal"));
    EXPECT_EQ(w->FindMenuItem(QStringLiteral("MenuCaption1"))->text(),
              QStringLiteral("Decoded List Menu"));
    // Set before the list gets its signal, because the list takes its start position from the
    // group at that moment: 30 selects the item DATA 0x43.
    group().SetCenterTime(nullptr, false, 30);
    w->SetDecodeSignal(2);
    EXPECT_TRUE(w->fieldview);
    EXPECT_EQ(w->datastate, Tkmdecodelist1::dsOk);
    EXPECT_EQ(w->crowtime, 30);
    EXPECT_EQ(centreLineTime(), 30);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Decoded List: dec"));
    // Seven records less the end marker, which is not a row.
    EXPECT_EQ(w->RowCount, 6);
    // Without a group the list starts at time 0: the first item.
    auto other = open();
    other->SetLinkGroup(-1);
    other->SetDecodeSignal(2);
    EXPECT_EQ(other->crowtime, 10);
}

TEST_F(DecodeListTest, KeysStepItemsAndFields)
{
    w->SetDecodeSignal(2);
    struct Case
    {
        int key;
        Qt::KeyboardModifiers mods;
        int64_t crowtime;
    };
    // The walk starts at 10, so the row times run 20, 30, 20. Ctrl+End goes to the last item at
    // 80, where a plain End changes nothing in field view, and Ctrl+Home returns to 10. The -1 for
    // Page Down skips the exact check, as the distance depends on how many rows fit; the line
    // after the loop only asks for a move forward.
    for (const Case &c :
         {Case{Qt::Key_Down, {}, 20}, Case{Qt::Key_Down, {}, 30}, Case{Qt::Key_Up, {}, 20},
          Case{Qt::Key_End, Qt::ControlModifier, 80}, Case{Qt::Key_End, {}, 80},
          Case{Qt::Key_Home, Qt::ControlModifier, 10}, Case{Qt::Key_PageDown, {}, -1}}) {
        key(c.key, c.mods);
        if (c.crowtime >= 0) {
            EXPECT_EQ(w->crowtime, c.crowtime) << c.key;
        }
    }
    EXPECT_GT(w->crowtime, 10);
    // Frame view: End selects the last field of the centre frame and tells the group.
    w->Btoggleframes->click();
    ASSERT_FALSE(w->fieldview);
    group().SetCenterTime(nullptr, false, 0);
    w->SetDecodeSignal(2);
    // A row is now a whole frame. Time 20 lies inside frame 0, so the row time becomes that
    // frame's start, 10.
    w->Setcentertime(20);
    EXPECT_EQ(w->crowtime, 10);
    render();
    ASSERT_EQ(w->fieldtimes, (std::vector<int64_t>{10, 20, 30}));
    key(Qt::Key_End);
    EXPECT_EQ(group().CenterTime(), 30);
    // In frame view Left steps between the fields of a frame, here from 30 back to 20, while Down
    // steps to the next frame, whose start is 50.
    key(Qt::Key_Left);
    EXPECT_EQ(group().CenterTime(), 20);
    key(Qt::Key_Down);
    EXPECT_EQ(w->crowtime, 50);
}

TEST_F(DecodeListTest, AFieldClickMovesTheGroupOnce)
{
    auto spy = makeWindow<GroupSpy>();
    spy->SetLinkGroup(0);
    w->Btoggleframes->click();
    w->SetDecodeSignal(2);
    w->Setcentertime(60);
    render();
    ASSERT_EQ(w->fieldtimes, (std::vector<int64_t>{50, 60}));
    // Emptied after the positioning above, so that only messages caused by the click are counted.
    spy->received.clear();
    // The group is at 60 already (field 1): a click on field 0 moves it.
    const int x = w->fieldright[0] - 3 + w->GridRect.left() - w->HorzOffset;
    // The click lands 2 pixels below the top of the centre row and 3 pixels left of the right edge
    // of field 0. The x value adds the grid's left edge and subtracts the horizontal scroll, since
    // fieldright is measured in unscrolled grid coordinates.
    const int y = w->GridRect.top() + w->CenterRowOffset * w->RowHeight + 2;
    w->CRTboxMouseDown(w->CRTbox, Qt::LeftButton, {}, x, y);
    w->CRTboxMouseUp(w->CRTbox, Qt::LeftButton, {}, x, y);
    // Checked after both press and release: the two handlers together may send just one message.
    ASSERT_EQ(spy->received.size(), 1u);
    EXPECT_EQ(spy->received[0].Msg, WM_KM_CENTERTIME);
    EXPECT_EQ(MessageParam64(spy->received[0]), 50);
    EXPECT_EQ(w->curfield, 0);
}

TEST_F(DecodeListTest, FieldWidthLimitsAndTheCurrentRowClamp)
{
    w->SetDecodeSignal(2);
    // Command 23 widens the fields and 24 narrows them. 200 repeats are meant to run well past
    // either limit, so the width has to stop at 1024 and at 20.
    for (int i = 0; i < 200; ++i)
        w->DoCommand(23);
    EXPECT_EQ(w->fieldwidth, 1024);
    for (int i = 0; i < 200; ++i)
        w->DoCommand(24);
    EXPECT_EQ(w->fieldwidth, 20);
    // The list has six rows, so a request for row 17 ends at the last index, 5.
    w->SetCurrentRow(17);
    EXPECT_EQ(w->CurrentRow, 5);
    // The fields are written directly, past their setters, to get a current row of 8.
    // SetRowCount(4) must then pull it back to 3, the last row that is left.
    w->RowCount = 9;
    w->CurrentRow = 8;
    w->SetRowCount(4);
    EXPECT_EQ(w->CurrentRow, 3);
}

TEST_F(DecodeListTest, StateMessagesOnTheFirstLine)
{
    struct Case
    {
        int32_t state;
        bool fieldView;
        const char *text;
    };
    // State 1 is the one whose text depends on the view, so it appears twice: "No DATA" in field
    // view and "No Frame Data" in frame view.
    for (const Case &c : {Case{8, true, "No Signal Selected"}, Case{1, true, "No DATA"},
                          Case{1, false, "No Frame Data"}, Case{6, true, "Signal Disabled"},
                          Case{5, true, "Parser CFG error"}})
        EXPECT_EQ(DecodeListStateText(c.state, c.fieldView), QLatin1String(c.text)) << c.state;
    // Rendered before any signal is set. The background colour is sampled 5 pixels from the lower
    // right corner, away from the message on the first line.
    const QImage empty = render();
    const QRgb background = empty.pixel(empty.width() - 5, empty.height() - 5);
    int marked = 0;
    // Scans one pixel line through the left 22 columns and counts what differs from the
    // background. Asking for more than 3 pixels leaves the icon's exact shape open.
    for (int x = 0; x < 22; ++x)
        marked += empty.pixel(x, 10) != background;
    EXPECT_GT(marked, 3); // the icon
    w->SetDecodeSignal(2);
    dec->Enabled = false;
    // Called by hand, because the test changes Enabled directly on the signal and sends no event.
    w->UpdateDataState();
    EXPECT_EQ(w->datastate, SIGSTAT_DISABLED);
}

TEST_F(DecodeListTest, FieldBoxesAndTheInverseField)
{
    w->Btoggleframes->click();
    w->SetDecodeSignal(2);
    // The group's centre decides which field is inverse, and Setcentertime decides which frame is
    // on the centre line. The test needs both at 60: field 1 of the frame that starts at 50.
    group().SetCenterTime(nullptr, false, 60);
    w->Setcentertime(60);
    ASSERT_EQ(w->crowtime, 50);
    const QImage image = render();
    ASSERT_EQ(w->fieldright.size(), 2u);
    EXPECT_EQ(w->fieldright[1] - w->fieldright[0], w->fieldwidth);
    EXPECT_EQ(w->curfield, 1);
    // Field 1 holds the group's centre: drawn inverse on the current line, not on the
    // line above (frame 0, whose second field lies at the same place).
    const int x = w->fieldright[0] + 3 - w->HorzOffset;
    const int current = w->CenterRowOffset * w->RowHeight + 3;
    // Three samples at the same offset within a box: field 1 of the current row has the text
    // colour as its fill, while the box above it and field 0 to its left keep the normal
    // background.
    EXPECT_EQ(image.pixel(x, current), rgb(dec->Color));
    EXPECT_EQ(image.pixel(x, current - w->RowHeight), rgb(dec->BgColor));
    EXPECT_EQ(image.pixel(x - w->fieldwidth, current), rgb(dec->BgColor));
    w->AutoFieldWidthsClick();
    render();
    // Measured with the window's own font, so the expected width holds on any platform. Each value
    // is two hex digits, such as 45 for 0x45, and ColUnit is added to the text width.
    const QFontMetrics fm(w->CRTbox->font());
    EXPECT_EQ(w->fieldright[1] - w->fieldright[0],
              fm.horizontalAdvance(QStringLiteral("45")) + w->ColUnit);
}

TEST_F(DecodeListTest, APlainSignalListsItsTransitions)
{
    w->SetLinkGroup(-1);
    w->SetDecodeSignal(1);
    EXPECT_FALSE(w->parsed);
    // No transition lies at 45, so the row is the last one before it, at 40. The slice below ends
    // before offset +2 and so holds the centre row and one neighbour on each side: 20, 40 and 60.
    w->Setcentertime(45);
    EXPECT_EQ(w->crowtime, 40);
    std::vector<int64_t> around(w->cachetime.begin() + w->CenterRowOffset - 1,
                                w->cachetime.begin() + w->CenterRowOffset + 2);
    EXPECT_EQ(around, (std::vector<int64_t>{20, 40, 60}));
    render();
    // A plain signal has no fields to split a row into, so the row gives a single time, its own.
    ASSERT_EQ(w->fieldtimes, std::vector<int64_t>{40});
}

TEST_F(DecodeListTest, SignalEventsFillAndEmptyTheList)
{
    w->SignalsChanged(SIGEV_ADDED, 2);
    EXPECT_EQ(w->ListedSignal(), dec);
    w->SignalsChanged(SIGEV_ADDED, 0); // the list is not empty: it stays with its signal
    EXPECT_EQ(w->ListedSignal(), dec);
    // The event carries 0 while the list shows signal 2, and the list still lets go of its signal.
    // It then looks like a new window: no signal, default title, dsNoSignal.
    w->SignalsChanged(SIGEV_ROWREMOVED, 0);
    EXPECT_EQ(w->ListedSignal(), nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Decoded List: No Signal"));
    EXPECT_EQ(w->datastate, Tkmdecodelist1::dsNoSignal);
}

TEST_F(DecodeListTest, SavingAndLoadingKeepsTheViewAndItsWidths)
{
    w->SetDecodeSignal(2);
    w->Bshownames->click();
    w->Btoggleframes->click();
    ASSERT_TRUE(w->TwoLineRows);
    w->SetColWidth(3, 900);
    // Each view keeps its own width for the data column. This stores the 900 just set as the frame
    // view's width; the field view stays at 40, and both are saved.
    w->RememberDataWidth();
    w->SetTimeUnit(1);
    w->SetRadixClick(3);
    Tcfg cfg;
    w->SaveToCfg(cfg, QStringLiteral("Win2"));
    for (const auto &[k, v] :
         {std::pair{"Win2showFD", "0"}, std::pair{"Win2showFN", "1"}, std::pair{"Win2FrmCW", "900"},
          std::pair{"Win2FldCW", "40"}, std::pair{"Win2timeunits", "1"}, std::pair{"Win2WF0", "2"}})
        EXPECT_EQ(cfg.ReadStr(QLatin1String(k), QStringLiteral("<none>")), QLatin1String(v)) << k;
    // A new window that was never given a signal, a view or a width, so what is checked below
    // comes from the configuration, the listed signal included.
    auto copy = open();
    copy->LoadFromCfg(cfg, QStringLiteral("Win2"));
    EXPECT_FALSE(copy->fieldview);
    EXPECT_TRUE(copy->TwoLineRows);
    EXPECT_TRUE(copy->Btoggleframes->isChecked());
    EXPECT_EQ(copy->Columns[3].width, 900);
    EXPECT_EQ(copy->fieldviewwidth, 40);
    EXPECT_EQ(copy->Radix(), 3);
    EXPECT_EQ(copy->ListedSignal(), dec);
    EXPECT_EQ(copy->PanTU->text(), QStringLiteral("us"));
    struct Case
    {
        int64_t stored; // -1: no key
        int32_t unit;
    };
    // A stored 8 gives unit 9, the same as no key at all, while 7 is taken as it is. The width
    // 2000000000 still fits in 32 bits, so it is the limit MaxGridExtent that is tested here and
    // not a numeric overflow.
    for (const Case &c : {Case{8, 9}, Case{-1, 9}, Case{7, 7}}) {
        Tcfg t;
        if (c.stored >= 0)
            t.AddInt64(QStringLiteral("timeunits"), c.stored);
        t.AddInt64(QStringLiteral("FrmCW"), 2000000000);
        copy->LoadFromCfg(t, QString());
        EXPECT_EQ(copy->timeunit, c.unit) << c.stored;
        EXPECT_EQ(copy->frameviewwidth, MaxGridExtent);
    }
}

TEST_F(DecodeListTest, AnExportRequestOfAClosedListDoesNothing)
{
    int shown = 0;
    // Stands in for the dialog and counts its calls. It captures shown by reference, so the hook
    // has to be cleared before this test returns.
    SignalHooks.ShowExportDialog = [&](TSignal &, QString &Path, const QString &Name) {
        ++shown;
        EXPECT_EQ(Name, QStringLiteral("List"));
        Path = QStringLiteral("{userDocs}list.csv");
    };
    w->SetDecodeSignal(1);
    for (bool closeFirst : {false, true}) {
        // Cleared on each pass, so that FindRequest finds the request of this click and not one
        // from the pass before.
        ResetRequestQueue();
        w->exportlist1Click();
        const int32_t slot = FindRequest(REQ_CALL);
        ASSERT_GE(slot, 0);
        // A copy of the queued call, invoked later by hand. On the second pass the window is
        // destroyed in between, and Invoke must then return false without reaching the dialog,
        // which leaves shown at 1.
        const TRequerecord r = RequestRing[size_t(slot)];
        if (closeFirst)
            w.reset();
        EXPECT_EQ(r.Proc.Invoke(r.Text, r.Value), !closeFirst);
    }
    EXPECT_EQ(shown, 1);
    SignalHooks = {};
}

} // namespace
} // namespace kel::test
