/*
 * Tests the pop-up that creates a signal, from its entry arithmetic up to a click on the main
 * form's button. The tests replace the form's ModalRunner, so the pop-up is shown without a modal
 * loop and a callback plays the user. What was chosen is then read from the signal manager, while
 * a counting settings service tells how often the signal grid was refreshed.
 */
#include "app/createsigpopup.h"

#include "app/appservices.h"
#include "appfixture.h"
#include "coreui/themebutton.h"
#include "signals/sigfactory.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"

#include <QTest>

namespace kel::test {
namespace {

TEST(CreateSignalEntries, TypeCodesAndHitTest)
{
    // Entries 0 and 1 are types of their own; the later ones checked here share type 8 and differ
    // only by name.
    EXPECT_EQ(SignalTypeOfEntry(0), 0);
    EXPECT_EQ(SignalTypeOfEntry(1), 1);
    EXPECT_EQ(SignalTypeOfEntry(2), 8);
    EXPECT_EQ(SignalTypeOfEntry(8), 8);
    struct Case
    {
        int X, Y, Expected;
    };
    // 5 columns of 90 x 20, 9 entries.
    const Case cases[] = {{0, 0, 0},    {89, 19, 0},  {90, 0, 1},  {449, 0, 4}, {0, 20, 5},
                          {359, 39, 8}, {450, 0, -1}, {0, 40, -1}, {-1, 0, -1}, {400, 25, -1}};
    // For example, (359, 39) is column 359/90 = 3 in row 39/20 = 1, so entry 1*5 + 3 = 8. (400,
    // 25) falls in column 4 of that row, which would be entry 9, and only 0 to 8 exist.
    for (const Case &c : cases)
        EXPECT_EQ(SignalEntryAt(c.X, c.Y, 5, 90, 20, 9), c.Expected) << c.X << "," << c.Y;
}

class CountingSettings : public TSettingsService
{
public:
    // The form owns the service, so the count lives outside it and stays readable by the test.
    explicit CountingSettings(int &Count) : m_count(Count) {}
    void RefreshSignalGrid() override { ++m_count; }

private:
    int &m_count;
};

class CreateSignalPopup : public AppFixture
{
protected:
    void TearDown() override
    {
        AppFixture::TearDown();
        // Runs after the base has destroyed the form, so the kinds are not reset under a living
        // form.
        ResetSignalKinds();
    }
    // Runs the pop-up; Act plays the user on the shown form.
    void Run(const std::function<void(TcreateSignalForm &)> &Act)
    {
        Form().SetSettingsService(std::make_unique<CountingSettings>(refreshes));
        Form().Animan()->ModalRunner = [&](QDialog &D) {
            auto &f = dynamic_cast<TcreateSignalForm &>(D);
            entries = f.Entries();
            title = f.windowTitle();
            D.show();
            Act(f);
            // Nothing waits for the dialog here: Act has to finish it before this result is read.
            return D.result();
        };
        ShowCreateSignalPopup(Form(), nullptr);
    }
    int refreshes = 0;
    QStringList entries;
    QString title;
};

TEST_F(CreateSignalPopup, ClickedEntriesCreateTheirTypes)
{
    struct Case
    {
        const char *Entry;
        uint8_t Type;
    };
    const Case cases[] = {{"Boolean", 0}, {"Bus", 1}, {"SPI", 8}, {"CAN", 8}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Entry);
        Run([&](TcreateSignalForm &f) {
            const QRect r = f.EntryRect(int32_t(f.Entries().indexOf(QLatin1String(c.Entry))));
            QTest::mouseClick(f.List(), Qt::LeftButton, {}, r.center());
        });
        ++n;
        // The form is kept between the runs, so signals and refreshes both add up: after the third
        // entry each stands at 3.
        ASSERT_EQ(Form().SigMan()->SignalCount(), n);
        TSignal *s = Form().SigMan()->GetSignal(n - 1);
        EXPECT_EQ(s->GetSigType(), c.Type);
        if (c.Type == 8) {
            QString name;
            s->GetSigTypeName(name);
            EXPECT_EQ(name, QLatin1String(c.Entry));
        }
        EXPECT_EQ(refreshes, n);
    }
    EXPECT_EQ(title, QStringLiteral("Create New Signal"));
    EXPECT_EQ(entries, (QStringList{"Boolean", "Bus", "ASYNC", "SYNC", "STATE", "I2C", "SPI", "I2S",
                                    "CAN"}));
}

TEST_F(CreateSignalPopup, EscapeAndEmptySpaceCreateNothing)
{
    Run([](TcreateSignalForm &f) {
        // Nine entries are numbered 0 to 8, so 9 is the free cell after the last one. The click
        // there must leave the pop-up open for the Escape that follows.
        QTest::mouseClick(f.List(), Qt::LeftButton, {}, f.EntryRect(9).center()); // past the end
        EXPECT_TRUE(f.isVisible());
        QTest::keyClick(&f, Qt::Key_Escape);
    });
    EXPECT_EQ(Form().SigMan()->SignalCount(), 0);
    // The grid is refreshed once even when no signal was made.
    EXPECT_EQ(refreshes, 1);
}

TEST_F(CreateSignalPopup, AddSignalButtonOfTheMainFormOpensItUnderTheButton)
{
    Form().SetSettingsService(std::make_unique<CountingSettings>(refreshes));
    Form().resize(780, 560);
    Form().show();
    auto *button = Form().findChild<TthemeButton *>(QStringLiteral("Baddsig"));
    ASSERT_NE(button, nullptr);
    QPoint shownAt;
    Form().Animan()->ModalRunner = [&](QDialog &D) {
        auto &f = dynamic_cast<TcreateSignalForm &>(D);
        D.show();
        // Taken before the click, while the pop-up is still open at its place.
        shownAt = D.pos();
        const QRect r = f.EntryRect(int32_t(f.Entries().indexOf(QStringLiteral("Bus"))));
        QTest::mouseClick(f.List(), Qt::LeftButton, {}, r.center());
        return D.result();
    };
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(Form().SigMan()->SignalCount(), 1);
    EXPECT_EQ(Form().SigMan()->GetSignal(0)->GetSigType(), 1);
    EXPECT_EQ(refreshes, 1);
    // At the button's left edge, below the top bar.
    EXPECT_EQ(shownAt, Form().PointUnderButton(button));
    // Checks the height against the button itself, so the test does not rest on PointUnderButton
    // alone.
    EXPECT_GE(shownAt.y(), button->mapToGlobal(QPoint(0, button->height())).y());
}

} // namespace
} // namespace kel::test
