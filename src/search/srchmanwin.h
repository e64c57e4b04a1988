#pragma once

// The Search Manager window: one row per search with its state, a search button (left click
// searches left, right click right, held: repeats) and an edit button, and the commands that
// create, copy and delete searches. A search that cannot be created, copied or edited is
// explained through a deferred message that opens the signal definitions.

#include "windows/kmvlinewin.h"

#include <cstdint>

class QAction;
class QMenu;
class QToolButton;

namespace kel {

class TSearchMan;

class TSSearch : public Tkmvlineform
{
    Q_OBJECT

public:
    using Tkmvlineform::Tkmvlineform;
    ~TSSearch() override;

    void InitWindow() override;
    void InvalidateView() override;
    void RefreshContents() override;
    void DoCommand(int32_t Command) override;
    void HandleNotify(TMessage &Msg) override;
    void SetCurrentRow(int32_t Row) override;
    void PaintCell(int32_t Line, int32_t Col, QPainter &Canvas, QRect &Rect, uint32_t State,
                   int32_t Row) override;
    void InitColumn(int32_t Col, int32_t Width) override;
    void ResetColWidth(int32_t Col) override;
    int32_t GetMinRowHeight(int32_t Reserved) override;
    void GridMouseMove(QWidget *Sender, Qt::KeyboardModifiers Shift, int X, int Y) override;
    void GridMouseDown(QWidget *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                       int Y) override;
    void GridMouseUp(QWidget *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                     int Y) override;

    void SetSearchMan(TSearchMan *Manager);
    TSearchMan *SearchMan() const { return FMan; }
    // A new search on signal Index (the signal menus' click).
    void NewSearchForSignal(int32_t Index);
    void CopySearch();
    void DeleteSearch();
    void CRTboxKeyDown(int &Key, Qt::KeyboardModifiers Shift);
    void CRTboxNavigateKeyDown(int &, Qt::KeyboardModifiers) {}
    // The hint of a cell (empty below the last row).
    QString CellHint(int32_t Col, int32_t Row) const;

    QToolButton *Badd = nullptr;
    QToolButton *bcopy = nullptr;
    QToolButton *Bdelete = nullptr;
    QMenu *SelSigMenu1 = nullptr;
    QAction *NewSearchItem = nullptr;
    QAction *CopySearchItem = nullptr;
    QAction *DeleteSearchItem = nullptr;

private:
    void rebuildRows();
    bool validRow(int32_t Row) const;
    void fillSignalMenu(QMenu *Menu, bool Popup);

    TSearchMan *FMan = nullptr;
    int32_t FRowsShown = 0;
    int32_t FHeldCol = -1;
    int32_t FHeldRow = -1;
    int32_t FHintCol = -2;
    int32_t FHintRow = -2;
};

} // namespace kel
