// The bookmark menu of the capture history.

#include "acquisitionui/capbookmarkmenu.h"

#include "acquisition/caphistfixture.h"

#include <QMenu>

using namespace kel;
using namespace kel::test;

namespace {

struct BookmarkMenu : CapHistoryFixture
{
    void SaveMany(int N)
    {
        for (int i = 0; i < N; ++i) {
            Capture(20, uint64_t(i) + 100);
            ASSERT_FALSE(Save());
        }
    }
};

} // namespace

TEST_F(BookmarkMenu, ListsStoredBookmarksOldestFirst)
{
    SaveMany(3);
    for (int64_t id : {1, 3}) {
        ASSERT_TRUE(man.LoadCapture(false, id));
        man.ToggleBookmark();
    }
    man.BookMarks.push_back({9, 0}); // its capture is gone
    QMenu menu;
    menu.addAction("kept");
    menu.addAction("old item");
    int clicked = -1;
    FillBookmarkMenu(
        man, &menu, 1, false, [&](QAction *A) { clicked = A->data().toInt(); }, &menu);
    const QList<QAction *> items = menu.actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), "kept");
    EXPECT_TRUE(items[1]->text().startsWith("Capture ID: #1"));
    EXPECT_TRUE(items[1]->text().contains("(Index: 1)"));
    EXPECT_TRUE(items[2]->text().startsWith("Capture ID: #3"));
    items[2]->trigger();
    EXPECT_EQ(clicked, 1);
    EXPECT_TRUE(menu.isEnabled());
}
