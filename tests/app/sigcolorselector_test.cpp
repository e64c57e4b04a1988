/*
 * Plays a user on the colour theme selector and checks the theme globals, the views and the
 * signals after it closes. Open installs a ModalRunner that shows a dialog and calls the test's
 * callback instead of waiting for input: OnSelector for the selector, OnPicker for a colour picker
 * opened from within it. A callback must therefore be set before the step that opens its dialog.
 * The theme tables are global, so tests note or set the starting values before they call Open.
 */
#include "app/sigcolorselector.h"

#include "app/appservices.h"
#include "appfixture.h"
#include "coreui/themebutton.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"
#include "windows/kelmcolorsel.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

namespace kel::test {
namespace {

class ThemeCounter : public TSettingsService
{
public:
    explicit ThemeCounter(int &Count) : m_count(Count) {}
    void Dispatch(TMessage &Msg) override
    {
        if (Msg.Msg == WM_KM_THEMECHANGED)
            ++m_count;
    }

private:
    // Refers to the fixture's counter, because the form owns this service while the test reads the
    // count from outside.
    int &m_count;
};

void ClickRow(QListWidget *List, int Row)
{
    QRect r = List->visualItemRect(List->item(Row));
    // A list that has not been laid out yet can give an empty rectangle, so events are processed
    // once and the row is measured again. The assertion below leaves just this helper; the calling
    // test runs on.
    if (r.isEmpty()) {
        QApplication::processEvents();
        r = List->visualItemRect(List->item(Row));
    }
    ASSERT_FALSE(r.isEmpty()) << Row;
    QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, r.center());
}

// The default point (-1, -1) stands for the centre of the widget; any other point is taken in the
// widget's own coordinates.
void Click(QWidget *W, QPoint At = {-1, -1})
{
    QTest::mouseClick(W, Qt::LeftButton, {}, At == QPoint(-1, -1) ? W->rect().center() : At);
}

// The theme selector opened from the main menu; OnSelector plays the user on it and OnPicker
// on every colour picker it opens.
class ThemeSelector : public AppFixture
{
protected:
    void Open()
    {
        Form().SetSettingsService(std::make_unique<ThemeCounter>(broadcasts));
        // Runs nested: a picker opened by a click inside OnSelector comes back through this same
        // function before that click returns. A result other than Accepted is reported as
        // mrCancel.
        Form().Animan()->ModalRunner = [this](QDialog &D) {
            D.show();
            if (auto *picker = dynamic_cast<Tkelmcolor *>(&D)) {
                pickerTitles << picker->TitleText->text();
                if (OnPicker)
                    OnPicker(*picker);
            } else if (auto *selector = dynamic_cast<TSGCCselect *>(&D)) {
                title = selector->windowTitle();
                // Taken after show and before the callback, so it counts the broadcasts caused by
                // opening alone.
                broadcastsAtOpen = broadcasts;
                if (OnSelector)
                    OnSelector(*selector);
            }
            return D.result() == QDialog::Accepted ? int(mrOk) : int(mrCancel);
        };
        QMenu *configure = Form().SubMenu(QStringLiteral("Configure1"));
        ASSERT_TRUE(configure);
        // Sent by hand because the menu is never really opened, and done before the item's enabled
        // state is checked.
        emit configure->aboutToShow();
        QAction *item = Form().MenuItem(QStringLiteral("ColorTheme1"));
        ASSERT_TRUE(item);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
    }
    // Choose Custom, then edit colour Index in the picker by a map click at At.
    void EditCustom(TSGCCselect &S, int Index, QPoint At, bool PickerOk)
    {
        ClickRow(S.ThemeSetList, 0);
        // Captures by copy because the callback stays in the fixture after EditCustom has
        // returned. It reads the live colour between the map click and the closing click, when the
        // edit is neither accepted nor withdrawn.
        OnPicker = [=, this](Tkelmcolor &P) {
            Click(P.colorwheel, At);
            live = GetThemeColor(Index);
            Click(PickerOk ? static_cast<QWidget *>(P.Bokclose) : P.BCancel);
        };
        // This click opens the picker, so OnPicker has to be in place by now. Row 0 had to be
        // chosen earlier because the colour list is disabled for a built-in theme.
        ClickRow(S.ColorList, Index);
    }
    QColor ViewBackground() { return Form().MainWaveView()->palette().color(QPalette::Window); }

    std::function<void(TSGCCselect &)> OnSelector;
    std::function<void(Tkelmcolor &)> OnPicker;
    int broadcasts = 0;
    int broadcastsAtOpen = -1;
    QString title;
    QStringList pickerTitles;
    TColor live = 0;
};

TEST_F(ThemeSelector, UserEditsCustomColourThenCancelsOrKeeps)
{
    struct Case
    {
        const char *Name;
        bool Ok;
    };
    const TColor picked = RGBColor(200, 30, 30); // map point (133, 149)
    // Cancel must come first: OK leaves Custom current, and a pass opened on Custom would not find
    // the colour list and the reset button locked.
    for (const Case c : {Case{"Cancel", false}, Case{"OK", true}}) {
        SCOPED_TRACE(c.Name); // OK after Cancel: Cancel left everything as it was
        const TColor slateWindow = GetThemeColor(tciWindow);
        const TColor customWindow = GetThemeColorOf(0, tciWindow);
        bool builtInLocked = false, customOpen = false;
        OnSelector = [&](TSGCCselect &S) {
            builtInLocked = !S.ColorList->isEnabled() && !S.Breset->isEnabled();
            EditCustom(S, tciWindow, {133, 149}, true);
            customOpen = S.ColorList->isEnabled() && S.Breset->isEnabled() && CurrentTheme == 0;
            // Checked while the selector is still open, since the views must follow the edit
            // before OK or Cancel is clicked.
            EXPECT_EQ(ViewBackground(), ToQColor(picked)); // live in the views
            Click(c.Ok ? S.Btn_ok : S.Bcancel);
        };
        Open();
        EXPECT_EQ(title, QStringLiteral("Color Theme Selection"));
        EXPECT_TRUE(builtInLocked);
        EXPECT_TRUE(customOpen);
        EXPECT_EQ(live, picked);
        EXPECT_EQ(pickerTitles.last(), QStringLiteral("Window Background"));
        if (c.Ok) {
            EXPECT_EQ(CurrentTheme, 0);
            EXPECT_EQ(GetThemeColorOf(0, tciWindow), picked);
            EXPECT_EQ(ThemeColors[tciWindow], picked);
            EXPECT_EQ(ViewBackground(), ToQColor(picked));
        } else {
            EXPECT_EQ(CurrentTheme, 1);
            EXPECT_EQ(GetThemeColorOf(0, tciWindow), customWindow);
            EXPECT_EQ(ThemeColors[tciWindow], slateWindow);
            EXPECT_EQ(ViewBackground(), ToQColor(slateWindow));
        }
    }
}

TEST_F(ThemeSelector, CancelInThePickerPutsBackTheColourItHad)
{
    // Starts on Custom and closes the selector with OK, so the old colour can only have come back
    // through the picker's own Cancel.
    SelectTheme(0, true);
    const TColor before = GetThemeColorOf(0, tciTitleText);
    TColor afterPicker = 0;
    OnSelector = [&](TSGCCselect &S) {
        EditCustom(S, tciTitleText, {10, 10}, false);
        afterPicker = GetThemeColorOf(0, tciTitleText);
        Click(S.Btn_ok);
    };
    Open();
    EXPECT_NE(live, before); // the picker changed it live
    EXPECT_EQ(afterPicker, before);
    EXPECT_EQ(ThemeColors[tciTitleText], before);
}

TEST_F(ThemeSelector, CancelRestoresEverythingTheDialogChanged)
{
    // Opened on a built-in theme: copy a theme to Custom, edit Custom, change the marker set,
    // its levels and the background; Cancel puts every part back. The levels start as the
    // preferences leave them: those of the theme's marker set.
    SelectTheme(CurrentTheme, true);
    // Copies the whole Custom theme by value. It is called before, during and after the dialog, so
    // the copies can be compared although the table itself changes.
    const auto custom = [] {
        std::array<TColor, ThemeColorCount> c{};
        for (int i = 0; i < ThemeColorCount; ++i)
            c[size_t(i)] = GetThemeColorOf(0, i);
        return c;
    };
    const auto customBefore = custom();
    const auto setsBefore = ThemeMarkerSets;
    const auto levelsBefore = ThemeMarkerLevels;
    const int32_t theme = CurrentTheme, set = CurrentMarkerSet;
    const int32_t level = MarkerLevel, textLevel = MarkerTextLevel;
    bool changed = false;
    OnSelector = [&](TSGCCselect &S) {
        ClickRow(S.ThemeSetList, 0);
        // Replaces the popup menu by returning the entry a user would choose. The cast on the null
        // pointer gives both return statements the same type, which the lambda needs.
        S.RunPopup = [](QMenu &M, const QPoint &) {
            for (QAction *a : M.actions())
                if (a->text() == QLatin1String("Dusk"))
                    return a;
            return static_cast<QAction *>(nullptr);
        };
        Click(S.Breset);
        EditCustom(S, tciTitleText, {300, 20}, true);
        ClickRow(S.MarkerSetList, 4);
        S.MarkerDimmer->setValue(55);
        S.FontDimmer->setValue(15);
        Click(S.RBgradoff);
        // Evaluated before Escape and checked after closing; without it the test would also pass
        // if none of the edits had taken effect. The frame colour is not edited after the reset,
        // so its match with theme 3 shows that the Dusk copy reached Custom.
        changed = custom() != customBefore && ThemeMarkerSets != setsBefore && GradientMode == 1 &&
                  MarkerLevel == 55 && MarkerTextLevel == 15 &&
                  GetThemeColorOf(0, tciFrame) == GetThemeColorOf(3, tciFrame);
        QTest::keyClick(&S, Qt::Key_Escape);
    };
    Open();
    EXPECT_TRUE(changed);
    EXPECT_EQ(custom(), customBefore);
    EXPECT_EQ(ThemeMarkerSets, setsBefore);
    for (int t = 0; t < ThemeCount; ++t)
        for (int s = 0; s < MarkerSetCount; ++s) {
            // Compares the levels of all themes and marker sets, not just the pair the sliders
            // moved, so a stray write to another pair shows up as well.
            EXPECT_EQ(ThemeMarkerLevels[size_t(t)][size_t(s)].ColorLevel,
                      levelsBefore[size_t(t)][size_t(s)].ColorLevel);
            EXPECT_EQ(ThemeMarkerLevels[size_t(t)][size_t(s)].TextLevel,
                      levelsBefore[size_t(t)][size_t(s)].TextLevel);
        }
    EXPECT_EQ(CurrentTheme, theme);
    EXPECT_EQ(CurrentMarkerSet, set);
    EXPECT_EQ(MarkerLevel, level);
    EXPECT_EQ(MarkerTextLevel, textLevel);
    // Compared with a literal, unlike the values saved above, so the test relies on the gradient
    // mode being 0 at the start.
    EXPECT_EQ(GradientMode, 0);
}

TEST_F(ThemeSelector, OpeningShowsLevelsWithoutRecolouringAndUserChangesBroadcast)
{
    // Set before opening, so that the sliders have to take over 70 and 30 rather than push values
    // of their own into the markers.
    SetMarkerDimLevel(70);
    SetMarkerTextDimLevel(30);
    int afterOpen = -1, afterDimmer = -1, afterGradient = -1;
    QString label;
    OnSelector = [&](TSGCCselect &S) {
        EXPECT_EQ(S.MarkerDimmer->value(), 70);
        EXPECT_EQ(S.FontDimmer->value(), 30);
        EXPECT_EQ(S.CheckedTheme(), 1);
        EXPECT_EQ(S.CheckedMarkerSet(), CurrentMarkerSet);
        const TMarkerLevelPair open = ThemeMarkerLevels[1][size_t(CurrentMarkerSet)];
        EXPECT_EQ(open.ColorLevel, 70);
        EXPECT_EQ(open.TextLevel, 30);
        afterOpen = broadcasts;
        // A slider signals a value only when it changes, and 70 to 60 is a real change. The
        // running count goes from 1 after opening to 2 here, then to 3 with the gradient button.
        S.MarkerDimmer->setValue(60);
        label = S.LabMarkerLevel->text();
        afterDimmer = broadcasts;
        Click(S.RBgradoff);
        afterGradient = broadcasts;
        Click(S.Btn_ok);
    };
    Open();
    // Showing applies the selection once; setting the bars to the levels adds nothing.
    EXPECT_EQ(broadcastsAtOpen, 1);
    EXPECT_EQ(afterOpen, 1);
    EXPECT_EQ(afterDimmer, 2);
    EXPECT_EQ(label, QStringLiteral("60%"));
    EXPECT_EQ(MarkerLevel, 60);
    EXPECT_EQ(afterGradient, 3);
    EXPECT_EQ(GradientMode, 1);
}

TEST_F(ThemeSelector, ResetSignalColoursForcesOnlyWhatTheItemNames)
{
    struct Case
    {
        const char *Item;
        bool ColorReset, BackgroundReset;
    };
    // The doubled ampersand is how Qt writes a literal one in an action's text. The comparison
    // uses the raw text, so it has to be doubled here too.
    const Case cases[] = {{"Reset All Signals && BackGrounds", true, true},
                          {"Reset BackGrounds only", false, true},
                          {"Reset Signals only", true, false}};
    const TColor ownColor = RGBColor(1, 2, 3), ownBack = RGBColor(4, 5, 6);
    Form().SigMan()->AddNewSignal(QStringLiteral("s"), true, QString(), SIGTYPE_BOOLEAN, true,
                                  false, 1);
    TSignal *s = Form().SigMan()->GetSignal(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Item);
        // Both colours are put back for each case. Otherwise the second case would start from the
        // theme colours left by the first, and a colour that should be untouched could not be told
        // from a reset one.
        s->Color = ownColor;
        s->BgColor = ownBack;
        OnSelector = [&](TSGCCselect &S) {
            // The references to c and to this callback's own parameters suffice, because Open runs
            // the whole dialog within the same pass of the loop.
            S.RunPopup = [&](QMenu &M, const QPoint &) {
                for (QAction *a : M.actions())
                    if (a->text() == QLatin1String(c.Item))
                        return a;
                return static_cast<QAction *>(nullptr);
            };
            Click(S.BresetSigColor);
            Click(S.Btn_ok);
        };
        Open();
        // A part the item names must take the current theme's colour, the other must keep its own.
        // For "Reset BackGrounds only", Color stays at (1, 2, 3) while BgColor becomes the theme's
        // signal background.
        EXPECT_EQ(s->Color, c.ColorReset ? GetThemeColor(tciSignal) : ownColor);
        EXPECT_EQ(s->BgColor, c.BackgroundReset ? GetThemeColor(tciSignalBG) : ownBack);
    }
}

} // namespace
} // namespace kel::test
