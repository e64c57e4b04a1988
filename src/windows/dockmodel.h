#pragma once

// The dock layout as plain data: the dock sites with their docked clients in order, the
// panel sizes, and the rules that change them when a client docks or leaves. The dock-site
// widgets (docksite.h) render it; tests use it without widgets. A site's layout is saved
// in our own keys ("panelwidth", "panelheight", "DockCount", "DockClient<i>",
// "DockExtent<i>"); the opaque "DockState" stream of older projects is not read, so they
// get the default layout.

#include "windows/dockutil.h"

#include <QString>
#include <functional>
#include <vector>

namespace kel {

class Tcfg;

struct TDockedClient
{
    QString Name;       // the client's component name
    int32_t Extent = 0; // its share of the site along the site's layout direction
    bool Visible = true;
};

struct TDockSiteState
{
    TDockSiteGeometry Geometry;
    std::vector<TDockedClient> Clients;
    // The splitter beside the panel moves only while the panel holds clients.
    bool SplitterEnabled = false;
    bool HasSplitter = true;

    int32_t VisibleClients() const;
    int32_t IndexOf(const QString &Client) const;
    // The panel's extent across its splitter: height of top and bottom panels, else width.
    int32_t Extent() const;
    void SetExtent(int32_t Value);
    int32_t MinExtent() const;
};

class TDockModel
{
public:
    TDockSiteState &AddSite(const QString &Name, TAlign Align, const QSize &Size,
                            const QSize &MinSize = QSize(8, 8), bool HasSplitter = true);
    TDockSiteState *Site(const QString &Name);
    const TDockSiteState *Site(const QString &Name) const;
    // The site a client is docked in, or null.
    TDockSiteState *SiteOf(const QString &Client);
    const std::vector<TDockSiteState> &Sites() const { return FSites; }

    // Whether a site takes a dragged client (the main-form panels' rule): a waveform site
    // only its own view; other sites while empty, or while not collapsed.
    bool Accepts(const QString &Site, const QString &Client) const;
    // Docks Client into Site at Index (-1 at the end); leaves its former site first.
    // TDockUtils.DockPanelDockDrop: a panel that now holds exactly one visible client gets
    // its splitter enabled.
    void Dock(const QString &Client, const QString &Site, int32_t Index = -1, int32_t Extent = 0);
    // TDockUtils.DockPanelUnDock for the client's site; on Allow the client is removed and
    // the decision applied (the last client collapses the panel and disables its splitter).
    TUndockDecision Undock(const QString &Client, bool TargetIsPanel = false);

    // The keys of one site (appended to Cfg).
    void SaveSite(const QString &Site, Tcfg &Cfg) const;
    // Restores one site: clients whose name Exists says is unknown are skipped, sizes are
    // limited to MaxExtent (and at least the minimum). False, with nothing changed, when
    // the stored layout is damaged.
    bool LoadSite(const QString &Site, const Tcfg &Cfg, int32_t MaxExtent,
                  const std::function<bool(const QString &Name)> &Exists);

private:
    std::vector<TDockSiteState> FSites;
};

} // namespace kel
