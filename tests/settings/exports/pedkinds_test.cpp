/*
 * Checks how the export dialogs turn their controls into settings and columns, for single signals
 * and for merged windows with one column per signal. The tests share a fixed capture and a signal
 * manager; they add signals, open a dialog, work its controls, and read the result back from the
 * signal, the row list, the configuration lines or the exported bytes. A merged window either
 * builds its own column list from the manager or shows the rows of another window's list. Some
 * tests create the dialogs through a window manager, which has to outlive them.
 */
#include "exportdialogfixture.h"

#include "core/cfgclass.h"
#include "core/requestqueue.h"
#include "coreui/formpos.h"
#include "settings/exportdialogs.h"
#include "signals/sigfactory.h"
#include "signals/sigman.h"
#include "signals/signallist.h"
#include "signals/sigtypemerged.h"
#include "windows/WinManClass.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

using namespace kel;
using namespace kel::test;

namespace {

// The low four bits are the value of Bus and bit 4 is Clk or Rx, so 0x1A reads as A and 1. The
// last two samples are equal: the final one only marks where the data ends, without a transition.
const std::vector<std::pair<int64_t, int64_t>> kCapture = {
    {-500, 0x00}, {0, 0x13}, {250, 0x0A}, {1250, 0x1A}, {1700, 0x15}, {2600, 0x55}, {3000, 0x55},
};

class ExportOptionsTest : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        ResetSignalKinds();
        // The capture is filled before the manager is pointed at it, so signals added later find
        // their data in place.
        capture.Load(kCapture);
        man.CaptureData = &capture.Data();
        env.SigMan = &man;
    }
    void TearDown() override
    {
        ResetSignalKinds();
        DialogTest::TearDown();
    }
    void add(const char *Name, uint8_t Type, int64_t Mask, bool Enabled = true)
    {
        // Signals are numbered in the order they are added, from 0. The tests use that number in
        // the SIG keys, in DeleteSignal and as the row in the column box.
        man.AddNewSignal(QString::fromLatin1(Name), Enabled, QString(), Type, true, false, Mask);
    }
    // A merged export window attached to the manager, with the columns checked by name.
    std::unique_ptr<TPEDmerged> window(const QStringList &Columns)
    {
        auto d = std::make_unique<TPEDmerged>(env);
        d->xpath = path("merged.csv");
        d->SetSigMan(&man);
        d->show();
        settle();
        // The order of ticking is the order of the columns, while the box keeps the order of
        // definition. Ticking "Clk" and then "Bus" puts Clk in column 0 although Bus is box row 0.
        for (const QString &c : Columns) {
            d->ItemOf(c)->setCheckState(Qt::Checked);
            settle();
        }
        return d;
    }
    QStringList columns(const TPEDmerged &D) const
    {
        // Reads the list that is exported and not the check marks, so a tick that never reached
        // the list shows up as a missing name.
        QStringList names;
        for (int32_t r = 0; r < D.wflist->Count(); ++r)
            names << D.wflist->GetSignal(r)->Name;
        return names;
    }

    // Declared before the manager, which points into its data, so that it is destroyed after it.
    ExportCapture capture;
    TSigMan man;
};

} // namespace

TEST_F(ExportOptionsTest, ABooleanGreysTheFormatGroupAndExportsBinary)
{
    auto clk = capture.Signal("Clk", 0x10);
    // Starts from a format other than Binary, so the 2 found below proves that opening the dialog
    // rewrote the signal's own field. The bus further down keeps its 1.
    clk->ExportFormat = 0;
    auto d = open<TPEDsignal>(*clk, "clk.csv");
    EXPECT_FALSE(d->Options.FormatEnabled());
    EXPECT_EQ(clk->ExportFormat, 2);
    EXPECT_TRUE(d->Options.format->Buttons[2]->isChecked());
    EXPECT_EQ(d->Labsigname->text(), "Clk");

    auto bus = capture.Signal("Bus", 0x0F);
    bus->ExportFormat = 1;
    auto b = open<TPEDsignal>(*bus, "bus.csv");
    EXPECT_TRUE(b->Options.FormatEnabled());
    EXPECT_TRUE(b->Options.format->Buttons[1]->isChecked());
}

TEST_F(ExportOptionsTest, CompressionOffStoresTheLinearFlagAndChangesTheExampleAtOnce)
{
    auto bus = capture.Signal("Bus", 0x0F);
    bus->ExLineNumbers = bus->ExTimeStamp = true;
    auto d = open<TPEDsignal>(*bus, "bus.csv");
    d->zoomlevel = 100;
    const QString compressed = d->Memo1->toPlainText();
    // Taken before compression goes off. The linear form adds rows between the transitions, so the
    // estimate has to grow afterwards.
    const int64_t estimate = d->Estimate();
    click(d->Options.comp->Buttons[1]);
    EXPECT_TRUE(bus->ExCompressionOff);
    EXPECT_TRUE(d->islinear);
    EXPECT_NE(d->Memo1->toPlainText(), compressed);
    // Steps of 100 from the trigger to the centre (700), and the transition at 250.
    EXPECT_EQ(d->Memo1->toPlainText().split('\n').mid(1, 4),
              (QStringList{"0 ,0   ,3", "1 ,100 ,3", "2 ,200 ,3", "3 ,250 ,A"}));
    EXPECT_GT(d->Estimate(), estimate);
    // Every option control stores its choice at once.
    click(d->Options.sep->Buttons[2]);
    click(d->Options.time->Buttons[1]);
    // The box was on from the setup above, so this click turns line numbers off.
    click(d->Options.CK_linenum);
    EXPECT_EQ(bus->ExSeparator, 2);
    EXPECT_TRUE(bus->ExDeltaTime);
    EXPECT_FALSE(bus->ExLineNumbers);
}

TEST_F(ExportOptionsTest, AMergedWindowSavesItsColumnsUnderTheExactKeys)
{
    add("Bus", SIGTYPE_BUS, 0x0F);
    add("Clk", SIGTYPE_BOOLEAN, 0x10);
    auto d = window({"Clk", "Bus"});
    ASSERT_EQ(columns(*d), (QStringList{"Clk", "Bus"}));
    // Box row 0 is Bus, but Bus is the second column. The format chosen next must therefore land
    // in SIGformat1, and Clk keeps Binary in SIGformat0.
    d->ColSelBox->setCurrentRow(0); // Bus: four channels
    EXPECT_TRUE(d->Options.FormatEnabled());
    click(d->Options.format->Buttons[1]);
    d->islinear = true;
    Tcfg cfg;
    d->SaveToCfg(cfg, "E0");
    const QStringList lines = cfg.Lines();
    ASSERT_GE(lines.size(), 8);
    // SIG0=1 and SIG1=0 are definition numbers listed in column order. The lines are compared by
    // position, so a change in the order of writing fails here as well.
    EXPECT_EQ(lines.mid(0, 6), (QStringList{"E0noCompress=1", "E0sigcount=2", "E0SIGformat0=2",
                                            "E0SIG0=1", "E0SIGformat1=1", "E0SIG1=0"}));
    // Six lines before and two after are checked by name, which leaves size - 8 in between; each
    // of those must carry the same prefix.
    EXPECT_TRUE(lines.mid(6, lines.size() - 8).filter(QRegularExpression("^E0[a-zA-Z]")).size() ==
                lines.size() - 8); // the merged signal's own settings
    EXPECT_EQ(lines[lines.size() - 2], "E0xpath=" + d->xpath);
    EXPECT_EQ(lines.last(), "E0zlevel=10");
}

TEST_F(ExportOptionsTest, AReloadGivesEachRadixToTheRowItsEntryAdded)
{
    add("Bus", SIGTYPE_BUS, 0x0F);
    add("Clk", SIGTYPE_BOOLEAN, 0x10);
    add("Wide", SIGTYPE_BUS, 0x3F);
    Tcfg cfg;
    // Only entries 2 and 3 name a signal that exists, so they become rows 0 and 1. Entry 2 gives
    // Wide radix 1 and entry 3 gives Bus radix 0. Using the entry number as the row would set the
    // radix of rows that are not there.
    for (const char *line : {"E0sigcount=4", "E0SIG0=9", "E0SIGformat0=1", // no such signal
                             "E0SIGformat1=2",                             // no SIG1 at all
                             "E0SIG2=2", "E0SIGformat2=1", "E0SIG3=0", "E0SIGformat3=0"})
        cfg.AddLine(QString::fromLatin1(line));
    auto d = std::make_unique<TPEDmerged>(env);
    d->SetSigMan(&man);
    d->LoadFromCfg(cfg, "E0");
    ASSERT_EQ(columns(*d), (QStringList{"Wide", "Bus"}));
    EXPECT_EQ(d->wflist->GetRowRadix(0), 1);
    EXPECT_EQ(d->wflist->GetRowRadix(1), 0);
    // And a saved window comes back with the same columns and radixes.
    Tcfg again;
    d->SaveToCfg(again, "E0");
    auto e = std::make_unique<TPEDmerged>(env);
    e->SetSigMan(&man);
    e->LoadFromCfg(again, "E0");
    EXPECT_EQ(columns(*e), (QStringList{"Wide", "Bus"}));
    EXPECT_EQ(e->wflist->GetRowRadix(0), 1);
}

TEST_F(ExportOptionsTest, DeletingASignalDropsOnlyItsColumn)
{
    add("A", SIGTYPE_BOOLEAN, 0x1);
    add("B", SIGTYPE_BOOLEAN, 0x2);
    add("C", SIGTYPE_BOOLEAN, 0x4);
    auto d = window({"C", "A", "B"});
    ASSERT_EQ(columns(*d), (QStringList{"C", "A", "B"}));
    // The dialog is not told directly: the deletion reaches its open list and its box through the
    // manager.
    man.DeleteSignal(1); // B: its row is the dialog's third, definition 1 names A's row
    EXPECT_EQ(columns(*d), (QStringList{"C", "A"}));
    EXPECT_EQ(d->ColSelBox->count(), 2);
}

TEST_F(ExportOptionsTest, AWindowsMergedExportListsItsRowsGreyed)
{
    add("Bus", SIGTYPE_BUS, 0x0F);
    add("Clk", SIGTYPE_BOOLEAN, 0x10, false);
    // The fixture's address serves as the key of the list, and RemoveSignalList at the end takes
    // the same one.
    TSignals *rows = man.AddSignalList(this);
    rows->AddSignal(0);
    rows->AddSignal(1);
    rows->SetMerged(true);
    // Adds the channels of Bus as rows of their own below it, so Clk, added as row 1, moves to the
    // end of the list.
    ASSERT_TRUE(rows->ExpandRow(0, false, false, QString()));
    auto dialog = std::make_unique<TPEDmerged>(env);
    TPEDmerged &d = *dialog;
    d.exportname = "Table";
    d.xpath = path("table.csv");
    d.SetWindowList(rows, rows->MergedSignal());
    d.show();
    settle();
    ASSERT_GE(d.ColSelBox->count(), 3);
    EXPECT_EQ(d.ColSelBox->item(0)->text(), "Bus");
    EXPECT_TRUE(d.ColSelBox->item(1)->text().startsWith(" - "));
    // Greyed and fixed, but selectable.
    const QColor greyed = d.ColSelBox->palette().color(QPalette::Disabled, QPalette::Text);
    for (int i = 0; i < d.ColSelBox->count(); ++i) {
        EXPECT_FALSE(d.ColSelBox->item(i)->flags() & Qt::ItemIsUserCheckable);
        EXPECT_TRUE(d.ColSelBox->item(i)->flags() & Qt::ItemIsSelectable);
        EXPECT_EQ(d.ColSelBox->item(i)->foreground().color(), greyed);
    }
    EXPECT_EQ(d.ColSelBox->item(0)->checkState(), Qt::Checked);
    // Clk was added disabled, and its check mark shows that state. The user can't change it here,
    // because the rows belong to the other window.
    EXPECT_EQ(d.ColSelBox->item(d.ColSelBox->count() - 1)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(d.Bclearall->isHidden());
    EXPECT_EQ(d.windowTitle(), "Export Table");

    // A click on the bus shows its row's number format, and a format chosen goes to its column.
    EXPECT_FALSE(d.Options.FormatEnabled());
    QListWidget &list = *d.ColSelBox;
    // A real mouse click is used because it could also toggle a check mark; the state is tested
    // again below to show that it only selects.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualItemRect(list.item(0)).center());
    ASSERT_EQ(list.currentRow(), 0);
    EXPECT_TRUE(d.Options.FormatEnabled());
    click(d.Options.format->Buttons[1]);
    EXPECT_EQ(rows->GetRowRadix(0), 1);
    EXPECT_EQ(list.item(0)->checkState(), Qt::Checked);
    // The first argument picks the end of the range: false sets the start, true the end.
    d.TimeRange11->ReferenceChosen(false, RefDataStart);
    d.TimeRange11->ReferenceChosen(true, RefDataEnd);
    d.Export();
    // The bus is 0x0A at 250: its column is decimal, the others stay.
    EXPECT_TRUE(fileBytes(path("table.csv")).contains(",250 ,10,1,0,1,0,0\r\n"));
    // A one-channel child row greys the group and is Binary.
    list.setCurrentRow(1);
    EXPECT_FALSE(d.Options.FormatEnabled());
    EXPECT_EQ(rows->GetRowRadix(1), 2);
    // The dialog works on the manager's list, so it has to go before the list is removed.
    dialog.reset();
    man.RemoveSignalList(this);
}

TEST_F(ExportOptionsTest, AWindowsOneChannelRowsExportBinaryBeforeAnyClick)
{
    // A table window keeps a one-channel decoded or bus row in hex (its own display).
    add("Bus", SIGTYPE_BUS, 0x0F);
    add("Rx", SIGTYPE_BUS, 0x10);
    TSignals *rows = man.AddSignalList(this);
    rows->AddSignal(0);
    rows->AddSignal(1);
    rows->SetMerged(true);
    // Sets hex on the one-channel row on purpose; the export must change it to Binary without the
    // row ever being selected.
    rows->SetRowRadix(1, 0);
    auto dialog = std::make_unique<TPEDmerged>(env);
    TPEDmerged &d = *dialog;
    d.xpath = path("table.csv");
    d.SetWindowList(rows, rows->MergedSignal());
    d.show();
    settle();
    // No row is current, so the selection handling can't be what corrects the radix.
    EXPECT_EQ(d.ColSelBox->currentRow(), -1);
    d.TimeRange11->ReferenceChosen(false, RefDataStart);
    d.TimeRange11->ReferenceChosen(true, RefDataEnd);
    d.Export();
    // 0x0A at 250, 0x1A at 1250: the Rx column is one binary digit, not the merged hex width.
    const QByteArray bytes = fileBytes(path("table.csv"));
    // Bus fills two hex digits although it has four channels, while Rx is a single digit: 0 in
    // 0x0A and 1 in 0x1A.
    EXPECT_TRUE(bytes.contains(",0A,0\r\n")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains(",0A,1\r\n")) << bytes.toStdString();
    EXPECT_EQ(rows->GetRowRadix(1), 2);
    dialog.reset();
    man.RemoveSignalList(this);
}

TEST_F(ExportOptionsTest, AMergedExportOfTwoRowsMatchesTheGoldenFile)
{
    add("Bus", SIGTYPE_BUS, 0x0F);
    add("Clk", SIGTYPE_BOOLEAN, 0x10);
    auto d = window({"Bus", "Clk"});
    d->ColSelBox->setCurrentRow(0);
    click(d->Options.format->Buttons[0]);
    click(d->Options.comp->Buttons[0]);
    // Set directly instead of clicked, because a click would toggle whatever state the box starts
    // in. The separator and the time mode are left alone, so the expected file also depends on
    // their defaults.
    d->Options.CK_linenum->setChecked(true);
    d->Options.CK_time->setChecked(true);
    d->TimeRange11->ReferenceChosen(false, RefDataStart);
    d->TimeRange11->ReferenceChosen(true, RefDataEnd);
    d->Export();
    EXPECT_EQ(fileBytes(path("merged.csv")),
              goldenCrLf("export/merged_on_lines_time_abs_comma.csv"));
}

TEST_F(ExportOptionsTest, TheWindowManagerMakesMergedExportWindowsFromTheProject)
{
    add("Bus", SIGTYPE_BUS, 0x0F);
    add("Clk", SIGTYPE_BOOLEAN, 0x10);
    TWinMan windows;
    // Set before the install call, so that the dialog classes are registered with this window
    // manager and can be created by name.
    env.WinMan = &windows;
    InstallExportDialogs(env);
    std::unique_ptr<QWidget> form(windows.CreateWindowByName("TPEDmerged"));
    // A borrowed pointer: the form owns the window and is released before the dialogs are
    // uninstalled and the local window manager goes out of scope.
    auto *w = dynamic_cast<TPEDmerged *>(form.get());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->SigMan(), &man);
    Tcfg cfg;
    for (const char *line : {"X0sigcount=1", "X0SIG0=1", "X0SIGformat0=2"})
        cfg.AddLine(QString::fromLatin1(line));
    const TWindowClass *c = windows.FindWindowClassByName("TPEDmerged");
    ASSERT_NE(c, nullptr);
    // Loading and saving go through the functions registered for the class, the path a project
    // takes, and not through the dialog's own methods.
    c->Load(*w, cfg, "X0");
    EXPECT_EQ(columns(*w), QStringList{"Clk"});
    Tcfg saved;
    c->Save(*w, saved, "X0");
    EXPECT_TRUE(saved.Lines().contains("X0SIG0=1"));
    form.reset();
    UninstallExportDialogs();
}

namespace {

// Counts the paint events a widget receives.
struct PaintCounter : QObject
{
    int paints = 0;
    bool eventFilter(QObject *, QEvent *E) override
    {
        // Adds 1 for a paint event and 0 otherwise. Returning false lets every event go on to the
        // widget, so counting doesn't change its behaviour.
        paints += E->type() == QEvent::Paint;
        return false;
    }
};

} // namespace

TEST_F(ExportOptionsTest, WindowMessagesRepaintTheDialogsAndApplyTheTheme)
{
    add("Bus", SIGTYPE_BUS, 0x0F);
    TWinMan windows;
    env.WinMan = &windows;
    InstallExportDialogs(env);
    std::unique_ptr<QWidget> form(windows.CreateWindowByName("TPEDmerged"));
    auto *w = dynamic_cast<TPEDmerged *>(form.get());
    ASSERT_NE(w, nullptr);
    w->show();
    settle();
    auto bus = capture.Signal("Bus", 0x0F);
    auto d = open<TPEDsignal>(*bus, "bus.csv");
    PaintCounter counter;
    d->installEventFilter(&counter);
    // Works off the paints still pending from opening the dialog before the counter is zeroed;
    // otherwise they could pass for the effect of the refresh.
    QCoreApplication::processEvents();
    counter.paints = 0;
    // The signal manager's refresh (after a capture, a signal change) reaches every dialog.
    man.NotifyWindows(nullptr, WM_KM_REFRESH, 1);
    QCoreApplication::processEvents();
    EXPECT_GT(counter.paints, 0);
    // A theme change reaches the windows of the window manager.
    ThemeColors[tciWindow] = 0x123456;
    windows.BroadcastColorScheme();
    EXPECT_EQ(w->palette().color(QPalette::Window), ToQColor(0x123456));
    d.reset();
    form.reset();
    UninstallExportDialogs();
}

TEST_F(ExportOptionsTest, AMergedWindowRecordsItsPlacementForTheNextOne)
{
    add("Bus", SIGTYPE_BUS, 0x0F);
    TFormPosRec placement;
    env.Placement = &placement;
    ResetRequestQueue();
    // Without a record yet, a window placed beyond the work area comes inside it when shown.
    auto far = std::make_unique<TPEDmerged>(env);
    // Built by hand instead of with window(), because it has to be moved before it is first shown.
    far->SetSigMan(&man);
    far->move(20000, 20000);
    far->show();
    EXPECT_TRUE(Monitors().front().WorkArea.contains(far->frameGeometry()));
    // Destroyed without being closed, so it leaves no record; the check below relies on the
    // placement still being invalid.
    far.reset();
    auto d = window({"Bus"});
    EXPECT_FALSE(placement.Valid);
    EXPECT_LT(FindRequest(REQ_VIEWCHANGED), 0); // showing is no change of the project
    // A move by the user ends: recorded, and the project counts as modified.
    d->move(d->pos() + QPoint(40, 30));
    // Stands in for the end of a drag. Moving the window from code alone doesn't record anything,
    // so the test has to make this call itself.
    d->ExitSizeMove();
    EXPECT_TRUE(placement.Valid);
    EXPECT_GE(FindRequest(REQ_VIEWCHANGED), 0);
    // Closing records it too.
    d->move(d->pos() + QPoint(10, 20));
    TFormPosRec last;
    GetFormPos(d.get(), last, false);
    click(d->BClose);
    EXPECT_EQ(QPoint(placement.Left, placement.Top), QPoint(last.Left, last.Top));
    // The next merged window opens there, at its own size.
    auto e = window({"Bus"});
    TFormPosRec now;
    GetFormPos(e.get(), now, false);
    // Only the corner is compared; the size is not taken from the record.
    EXPECT_EQ(QPoint(now.Left, now.Top), QPoint(last.Left, last.Top));
    ResetRequestQueue();
}
