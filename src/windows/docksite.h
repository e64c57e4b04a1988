#pragma once

// Dock-site widgets: a site renders one TDockSiteState of the dock model. Its clients lie
// in a splitter (side by side in top and bottom sites, stacked elsewhere), each inside a
// frame that paints the client's caption strip with its button and starts a drag from
// it. The two waveform sites hold their view without a frame.

#include "windows/dockmodel.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QSplitter;

namespace kel {

class Tbasekmform;
class TDockSite;

// One docked client with its caption strip.
class TDockFrame : public QWidget
{
    Q_OBJECT

public:
    TDockFrame(TDockSite &Site, QWidget *Client);
    QWidget *Client() const { return FClient; }
    // The strip and its button in frame coordinates (empty when the site shows none).
    QRect CaptionStrip() const;
    QRect CaptionButton() const;
    void Relayout();

protected:
    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;

private:
    TDockSite &FSite;
    QPointer<QWidget> FClient;
    QPoint FPress;
    bool FPressed = false;
};

class TDockSite : public QWidget
{
    Q_OBJECT

public:
    // Caption is the site's own ("Right Dock"), shown beside its windows in window lists.
    TDockSite(TDockModel &Model, const QString &Name, const QString &Caption, TAlign Align,
              bool HasSplitter, QWidget *Parent);
    ~TDockSite() override;

    TDockSiteState &State() const;
    const QString &SiteName() const { return FName; }
    TAlign Align() const;
    TDockSiteGeometry Geometry() const;
    bool Collapsed() const { return Geometry().Collapsed(); }

    // Docks a client at Index (-1 at the end). Fit sizes the panel for a client inserted
    // without a drop control (FitPanelHeight / FitPanelWidth), unless restoring.
    void DockClient(QWidget *Client, int32_t Index = -1, bool Fit = true);
    // TDockUtils.DockPanelUnDock; on allow the client leaves (made a parentless widget: the
    // caller floats or re-docks it). False when the site keeps it. Neither posts
    // REQ_VIEWCHANGED: docking done by the program does not mark the project modified.
    bool UndockClient(QWidget *Client, bool TargetIsSelf = false);
    // ReplaceDockedControl: New takes Old's place (Old becomes a parentless widget).
    bool ReplaceClient(QWidget *Old, QWidget *New);
    int32_t ClientCount() const;
    QList<QWidget *> Clients() const;
    TDockFrame *FrameOf(const QWidget *Client) const;
    // The size the client had before it docked (its undocked size).
    QSize UndockedSize(const QWidget *Client) const;
    // Re-reads the client order and extents from the widgets into the model.
    void SyncToModel();
    // Applies the model's client order and extents to the widgets (after a load).
    void ApplyClientExtents();

    // The layout that owns the panel applies extent changes and splitter enabling; the
    // drag controller starts drags from caption strips.
    std::function<void(TDockSite &Site, int32_t Extent)> OnExtentRequest;
    std::function<void(TDockSite &Site, bool Enabled)> OnSplitterEnable;
    std::function<void(QWidget *Client, const QPoint &GlobalPos)> OnStartDrag; // before it starts
    // The space the panel may grow into (its parent's height or width).
    std::function<int32_t()> AvailableExtent;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    friend class TDockFrame;
    void clientClosed(const QWidget *Client, const QString &Name);

    TDockModel &FModel;
    QString FName;
    QSplitter *FSplit = nullptr;
    QPointer<QWidget> FWaveClient;
    std::map<const QWidget *, QSize> FUndocked;
};

// The dock site (or tab page control) a window is docked in, null while it floats.
QWidget *HostSiteOf(const QWidget *Window);
// Takes a client out of its dock site and floats it at its place with its undocked size,
// a top-level window owned by the site's window; false when the site keeps it.
bool FloatFromSite(QWidget *Client);

} // namespace kel
