// User path: a protocol search over the simulator's serial line decoded as ASYNC, made from
// the Search menu and defined in the edit dialog, moves the marker and the link group to the
// second byte of the stimulus text; the history search over three stored captures halts on
// the first capture with a match.

#include "app/simkmcfixture.h"

#include "app/projectstore.h"
#include "core/shellglobals.h"
#include "decoding/sigtypeparse.h"
#include "search/ParsedSeq.h"
#include "search/autohistsrch.h"
#include "search/parsedsrchedit.h"
#include "search/searchedit.h"
#include "search/searchservice.h"
#include "search/seqfieldedit.h"
#include "signals/marker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace kel::test {

namespace {

class ProtoSearchUserPathTest : public SimKmcFixture
{
protected:
    void SetUp() override
    {
        SimKmcFixture::SetUp();
        RegisterParsedSignalKind();
    }
    void TearDown() override
    {
        SimKmcFixture::TearDown();
        ResetSignalKinds();
    }
    void capture()
    {
        click(Form().Runbtn);
        runToEnd();
        for (int i = 0; i < 20; ++i)
            Form().Timer1Timer();
    }
    // A DATA term "=" Text on the term editor E.
    static void dataTerm(TSeqEditFieldTerm &E, const QString &Text)
    {
        E.FieldSel1->setCurrentIndex(1);
        emit E.FieldSel1->activated(1);
        auto *logic = E.PanSplices->findChild<QComboBox *>(QStringLiteral("SelLogic"));
        ASSERT_NE(logic, nullptr);
        logic->setCurrentIndex(5);
        auto *value = E.PanSplices->findChild<QLineEdit *>(QStringLiteral("ValueEdit"));
        ASSERT_NE(value, nullptr);
        value->selectAll();
        QTest::keyClicks(value, Text);
    }
};

} // namespace

TEST_F(ProtoSearchUserPathTest, SerialTextIsFoundAndTheHistorySearchHaltsOnIt)
{
    backend.Plug(std::make_shared<TSimKmcAnalyser>(*SimKmcModel("KMC20")));
    const QString copy = root + "/Documents/serial.kmdat";
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(KEL_EXAMPLES_DIR "/KMC20 Counter and Serial.kmdat"), copy));
    TSearchMan &man = InstallSearchManager(Form().Context());
    {
        TProjectStore store(Form());
        QString error, warning;
        ASSERT_TRUE(store.Load(copy, error, warning)) << error.toStdString();
        Form().ProjectLoaded();
    }
    Form().KMobj()->Wait = [](int32_t) {};
    auto *kmc = dynamic_cast<TKMC *>(driver());
    ASSERT_NE(kmc, nullptr);
    kmc->Pause = [](int32_t) {};
    Form().LAData()->Buffer()->SetCapacity(1 << 16);
    Form().Capman()->SetLocation(copy, "serial", true);
    for (int i = 0; i < 40 && driver()->State != HWS_HALTED; ++i)
        Form().KMobj()->PollTimer();
    ASSERT_EQ(driver()->State, HWS_HALTED);
    GlobalSave = true;
    Form().resize(1200, 700);
    Form().show();
    for (int i = 0; i < 3; ++i)
        capture();
    ASSERT_EQ(Form().Capman()->StoredCount, 3);
    auto *serial = dynamic_cast<TParsedSignal *>(Form().SigMan()->GetSignal(2));
    ASSERT_NE(serial, nullptr);
    ASSERT_TRUE(serial->DataValid);

    // Search > New Search > the decoded signal: a protocol search on it.
    QMenu *searchMenu = Form().SubMenu(QStringLiteral("Search1"));
    ASSERT_NE(searchMenu, nullptr);
    emit searchMenu->aboutToShow();
    QMenu *newSearch = Form().SubMenu(QStringLiteral("NewSrch1"));
    ASSERT_NE(newSearch, nullptr);
    QAction *item = nullptr;
    for (QAction *a : newSearch->actions())
        if (a->data().toInt() == 2)
            item = a;
    ASSERT_NE(item, nullptr);
    item->trigger();
    ASSERT_EQ(man.GetCount(), 1);
    auto *search = dynamic_cast<TParsedSeqSrch *>(man.GetSearch(0));
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->Name, QStringLiteral("Protocol Search"));
    EXPECT_EQ(search->SignalTypeName(), QStringLiteral("ASYNC"));

    // The edit dialog opens on it with its editor: 'K' then at once 'e', the marker on 'e'.
    Tsearcheditform *edit = SearchEditDialog(man);
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->isVisible());
    auto *editor = edit->ObjPanel->findChild<TParsedSrchEdit *>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->SigSelect->currentText(), serial->Name);
    TSeqFieldList &fields = search->Frames().GetItem(0)->fields;
    dataTerm(*static_cast<TSeqEditFieldTerm *>(fields.GetItem(0)->editor), QStringLiteral("'K'"));
    static_cast<TSeqEditFieldTerm *>(fields.GetItem(0)->editor)->Badd->click();
    ASSERT_EQ(fields.Count(), 2);
    auto &second = *static_cast<TSeqEditFieldTerm *>(fields.GetItem(1)->editor);
    dataTerm(second, QStringLiteral("'e'"));
    second.SeqSel1->setCurrentIndex(1);
    emit second.SeqSel1->activated(1);
    second.Gripper->click();
    ASSERT_TRUE(fields.GetItem(1)->marked);
    EXPECT_EQ(fields.GetItem(0)->operands[0], 'K');
    EXPECT_EQ(search->Status(), 0) << search->StatusText().toStdString();
    EXPECT_GT(search->MatchCount(), 0);

    // Search right from the start: the marker and the link group land on the 'e'.
    int32_t first = 0;
    while (first < serial->Store.RecordCount && !(IsDataRecord(serial->Store.Record(first)) &&
                                                  serial->Store.Record(first).Value() == 'K'))
        ++first;
    int32_t next = first + 1;
    while (next < serial->Store.RecordCount && !IsDataRecord(serial->Store.Record(next)))
        ++next;
    ASSERT_LT(next, serial->Store.RecordCount);
    ASSERT_EQ(serial->Store.Record(next).Value(), uint64_t('e'));
    const int64_t eTime = serial->Store.Record(next).time;
    TLinkMan &group = *LinkGroups[0];
    group.SetCenterTime(TNotifySender(), false, serial->Store.Record(0).time - 1);
    search->FromCenter = true;
    man.RunSearch(1, 0, 0);
    EXPECT_EQ(group.CenterTime(), eTime);
    EXPECT_EQ(Form().Context().Markers->GetMarker(search->MarkerNum())->ActiveTime(), eTime);

    // The history search from the first stored capture halts there: it holds the text.
    ASSERT_TRUE(Form().Capman()->StepCapture(Form().LAData(), false, -2));
    ASSERT_EQ(Form().Capman()->Position, 1);
    THistsrch dialog;
    dialog.Services = Form().Context().Services;
    dialog.SetManagers(&man, Form().Capman(), Form().SigMan());
    dialog.ShowModal = [](QDialog &) { return 0; };
    dialog.ShowAt(QPoint());
    dialog.EditHaltCount->setText(QStringLiteral("0")); // "1"
    dialog.CBhaltspec->setCurrentIndex(3);              // ">="
    dialog.Bsrchright->click();
    EXPECT_EQ(dialog.LabResults1->text(),
              QStringLiteral("Count Matched in Capture #%1 @ position 1")
                  .arg(Form().Capman()->CurrentId));
    EXPECT_FALSE(dialog.CBincludestart->isChecked());
}

} // namespace kel::test
