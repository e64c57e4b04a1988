#pragma once

// The auto search window: the match times of one chosen search in the current capture,
// following the search's marker, and after each capture the decision of whether the capture
// is kept, not kept or the analyser halted (autosrch.h).
//
// A window whose search was deleted shows "No Search Selected" and takes no part in the
// decisions until the user chooses a search: it never goes on deciding with whichever search
// took the place or the name. A new window takes the last search, and so does a window that
// never held one when searches are created later.

#include "core/NotifyListClass.h"
#include "search/autosrch.h"
#include "windows/kmvlinewin.h"

#include <QLine>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QToolButton;

namespace kel {

class TSearch;
class TSearchMan;

class Tautosrchwin : public Tkmvlineform
{
    Q_OBJECT

public:
    using Tkmvlineform::Tkmvlineform;
    ~Tautosrchwin() override;

    void InitWindow() override;
    void InvalidateView() override;
    void RefreshContents() override;
    void DoCommand(int32_t Command) override;
    void HandleNotify(TMessage &Msg) override;
    void SaveToCfg(Tcfg &Cfg, const QString &Prefix) override;
    void LoadFromCfg(const Tcfg &Cfg, const QString &Prefix) override;
    void BeforePaintRows(int32_t FirstRow, int32_t RowNumber, QPainter &Canvas,
                         const QRect &Rect) override;
    void PaintLine(int32_t Line, int32_t Row, QPainter &Canvas, QRect &Rect) override;
    void AfterPaintRows(int32_t FirstRow, int32_t LastRow, QPainter &Canvas,
                        const QRect &Rect) override;
    void InitColumn(int32_t Col, int32_t Width) override;
    void GridMouseDown(QWidget *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                       int Y) override;
    void GridMouseUp(QWidget *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                     int Y) override;
    void WheelScroll(bool Down) override;

    void SetSearchMan(TSearchMan *Manager);
    void RefreshSearchList();
    void SelectSearch(int32_t I);
    void RefreshMatches();
    // The row of the last match at or before Time, -1 before the first.
    int32_t MatchRowAt(int64_t Time);
    void SetDisabled(bool Disabled);
    // The options dialog (modal); true when OK stored its choice.
    bool EditOptions();
    void CRTboxKeyDown(int &Key, Qt::KeyboardModifiers Shift);
    void CRTboxNavigateKeyDown(int &Key, Qt::KeyboardModifiers Shift) { CRTboxKeyDown(Key, Shift); }

    TSearch *Search() const { return FSearch; }
    int32_t SearchIndex() const { return FIndex; }
    const QString &SearchName() const { return FName; }
    bool Disabled() const { return FDisabled; }
    const QString &MarkerLabel() const { return FMarkerLabel; }

    TAutoSearchOptions Options;
    // Runs the options dialog (tests answer it); default: the status-window service.
    std::function<int(Tautosrchop &Dialog)> RunOptions;

    QToolButton *Bjumptomarker = nullptr;
    QToolButton *EditSearch = nullptr;
    QToolButton *Benable = nullptr;
    QToolButton *Bedit = nullptr;
    QLabel *Panmrkr = nullptr;
    QLabel *LabMatches = nullptr;
    QComboBox *SearchSelect = nullptr;

private:
    // False (and the search forgotten) when the manager no longer holds it.
    bool searchAlive();
    // The times of the rows shown, kept while the view scrolls within them;
    // refetchMatchTimes drops them first (the search's results changed).
    void fetchMatchTimes();
    void refetchMatchTimes();
    void setMatchRows(int32_t Count);
    void followMarker();
    void editCurrentSearch();
    void searchChosen(int Item);

    TSearchMan *FMan = nullptr;
    int32_t FIndex = -3;
    // Set once the window held a search; until then it takes the last search whenever the
    // list changes, as a new window does.
    bool FHadSearch = false;
    QString FName;
    TSearch *FSearch = nullptr;
    int32_t FSeen = 0;
    int32_t FMarker = -1;
    int64_t FMarkerTime;
    TColor FMarkerPanel = 0, FMarkerText = 0, FMarkerFrame = 0;
    QString FMarkerLabel = QStringLiteral(" ");
    bool FDisabled = false;
    bool FMarkerDrawn = false;
    QLine FMarkerLine;
    std::vector<int64_t> FTimes;
    int32_t FTimesTop = -1;
};

} // namespace kel
