/*
 * Keeps docked clients in ordered lists, one per named site, and changes those lists when a client
 * docks, leaves or is restored from saved keys. Sites and clients are looked up by name, and the
 * first match wins. Dock takes a client out of its old site before inserting it, so it never
 * stands in two lists. Undock turns the stored extents into rectangles, lets DockPanelUnDock
 * decide, and applies the answer. LoadSite reads a whole layout before it touches the model.
 */
#include "windows/dockmodel.h"

#include "core/cfgclass.h"

#include <algorithm>
#include <set>

namespace kel {

namespace {

// Upper bound for a stored client count: LoadSite accepts 64 and rejects 65 as damaged, so a bad
// number cannot drive a huge loop.
constexpr int64_t MaxStoredClients = 64;

} // namespace

int32_t TDockSiteState::VisibleClients() const
{
    return static_cast<int32_t>(
        std::count_if(Clients.begin(), Clients.end(), [](const auto &C) { return C.Visible; }));
}

int32_t TDockSiteState::IndexOf(const QString &Client) const
{
    for (size_t i = 0; i < Clients.size(); ++i)
        if (Clients[i].Name == Client)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t TDockSiteState::Extent() const
{
    return Geometry.Horizontal() || Geometry.Align == TAlign::alClient ? Geometry.Size.height()
                                                                       : Geometry.Size.width();
}

void TDockSiteState::SetExtent(int32_t Value)
{
    if (Geometry.Horizontal() || Geometry.Align == TAlign::alClient)
        Geometry.Size.setHeight(Value);
    else
        Geometry.Size.setWidth(Value);
}

int32_t TDockSiteState::MinExtent() const
{
    return Geometry.Horizontal() || Geometry.Align == TAlign::alClient ? Geometry.MinSize.height()
                                                                       : Geometry.MinSize.width();
}

// The returned reference points into FSites, as do the pointers from Site and SiteOf. A later
// AddSite can reallocate the vector and leave them dangling, so look the site up again by name.
TDockSiteState &TDockModel::AddSite(const QString &Name, TAlign Align, const QSize &Size,
                                    const QSize &MinSize, bool HasSplitter)
{
    TDockSiteState s;
    s.Geometry.Name = Name;
    s.Geometry.Align = Align;
    s.Geometry.Size = Size;
    s.Geometry.MinSize = MinSize;
    s.HasSplitter = HasSplitter;
    FSites.push_back(std::move(s));
    return FSites.back();
}

TDockSiteState *TDockModel::Site(const QString &Name)
{
    for (TDockSiteState &s : FSites)
        if (s.Geometry.Name == Name)
            return &s;
    return nullptr;
}

const TDockSiteState *TDockModel::Site(const QString &Name) const
{
    return const_cast<TDockModel *>(this)->Site(Name);
}

TDockSiteState *TDockModel::SiteOf(const QString &Client)
{
    for (TDockSiteState &s : FSites)
        if (s.IndexOf(Client) >= 0)
            return &s;
    return nullptr;
}

bool TDockModel::Accepts(const QString &SiteName, const QString &Client) const
{
    const TDockSiteState *s = Site(SiteName);
    if (!s)
        return false;
    if (SiteName == QLatin1String("WCDock1"))
        return Client == QLatin1String("wavegridwin");
    if (SiteName == QLatin1String("WCDock2"))
        return Client == QLatin1String("wavegridwin_1");
    // A site that is collapsed but still holds visible clients refuses the drag; an empty one
    // accepts even at its minimum size.
    return s->VisibleClients() == 0 || !s->Geometry.Collapsed();
}

void TDockModel::Dock(const QString &Client, const QString &SiteName, int32_t Index, int32_t Extent)
{
    // The target is looked up before anything is removed, so an unknown site name leaves the
    // client where it was.
    TDockSiteState *target = Site(SiteName);
    if (!target)
        return;
    // Index counts in the list after this removal. With A, B, C in one site, docking A there at 2
    // leaves B, C and then gives B, C, A.
    if (TDockSiteState *old = SiteOf(Client))
        old->Clients.erase(old->Clients.begin() + old->IndexOf(Client));
    TDockedClient c{Client, Extent, true};
    if (Index < 0 || Index > static_cast<int32_t>(target->Clients.size()))
        target->Clients.push_back(c);
    else
        target->Clients.insert(target->Clients.begin() + Index, c);
    // The new client is already counted here, so 1 means the panel had no visible client before.
    if (target->HasSplitter && target->VisibleClients() == 1)
        target->SplitterEnabled = true;
}

TUndockDecision TDockModel::Undock(const QString &Client, bool TargetIsPanel)
{
    TDockSiteState *s = SiteOf(Client);
    if (!s)
        return {};
    const int32_t index = s->IndexOf(Client);
    // Clients lie in one row (top, bottom) or one column: their rectangles for the
    // shrink rule follow from the extents.
    std::vector<QRect> others;
    QRect leaving;
    int32_t pos = 0;
    const bool row = s->Geometry.Horizontal();
    const QSize size = s->Geometry.Size;
    // Each client is preceded by a grabber of DockGrabberSize. With extents 100 and 50 the first
    // starts at one grabber, the second at 100 plus two grabbers. A hidden client still moves the
    // position on but is left out of the others.
    for (size_t i = 0; i < s->Clients.size(); ++i) {
        const int32_t e = s->Clients[i].Extent;
        const QRect r = row ? QRect(pos + DockGrabberSize, 0, e, size.height())
                            : QRect(0, pos + DockGrabberSize, size.width(), e);
        pos += e + DockGrabberSize;
        if (static_cast<int32_t>(i) == index)
            leaving = r;
        else if (s->Clients[i].Visible)
            others.push_back(r);
    }
    // The leaving client is still in the list, so a visible count of 1 means the last visible one
    // is going.
    TUndockDecision d = DockPanelUnDock(s->Geometry, s->HasSplitter, TargetIsPanel,
                                        s->VisibleClients(), leaving, others);
    if (!s->HasSplitter) {
        // The waveform sites and tab pages have no splitter: leaving is always allowed.
        d = {};
        d.Allow = true;
    }
    // A refusal returns before the list, the splitter flag or the size has changed.
    if (!d.Allow)
        return d;
    s->Clients.erase(s->Clients.begin() + index);
    if (d.DisableSplitter)
        s->SplitterEnabled = false;
    // A negative extent means the panel keeps its size; a computed one is never applied below the
    // minimum.
    if (d.NewExtent >= 0)
        s->SetExtent(std::max(d.NewExtent, s->MinExtent()));
    return d;
}

// The number in a key is the client's place in the list, so the order survives without a key of
// its own. Visibility is not written, and LoadSite restores clients as visible.
void TDockModel::SaveSite(const QString &SiteName, Tcfg &Cfg) const
{
    const TDockSiteState *s = Site(SiteName);
    if (!s)
        return;
    Cfg.AddInt64(QStringLiteral("panelwidth"), s->Geometry.Size.width());
    Cfg.AddInt64(QStringLiteral("panelheight"), s->Geometry.Size.height());
    Cfg.AddInt64(QStringLiteral("DockCount"), static_cast<int64_t>(s->Clients.size()));
    for (size_t i = 0; i < s->Clients.size(); ++i) {
        const QString n = QString::number(i);
        Cfg.AddStr(QStringLiteral("DockClient") + n, s->Clients[i].Name);
        Cfg.AddInt64(QStringLiteral("DockExtent") + n, s->Clients[i].Extent);
    }
}

// MaxExtent must not be negative, because std::clamp needs its lower bound, 0, to be no greater
// than the upper one.
bool TDockModel::LoadSite(const QString &SiteName, const Tcfg &Cfg, int32_t MaxExtent,
                          const std::function<bool(const QString &Name)> &Exists)
{
    TDockSiteState *s = Site(SiteName);
    if (!s)
        return false;
    const int64_t count = Cfg.ReadInt64(QStringLiteral("DockCount"), 0);
    if (count < 0 || count > MaxStoredClients)
        return false;
    // Clients are gathered in a local list, so a failure part way through leaves the model
    // untouched.
    std::vector<TDockedClient> clients;
    std::set<QString> seen;
    for (int64_t i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        const QString name = Cfg.ReadStr(QStringLiteral("DockClient") + n, QString());
        if (name.isEmpty())
            return false;
        // For a repeated name the first entry counts. Skipping does not shift the numbering, so
        // each name is still read with its own extent key. An empty Exists function lets all names
        // pass.
        if (!seen.insert(name).second || (Exists && !Exists(name)))
            continue;
        const int64_t extent = Cfg.ReadInt64(QStringLiteral("DockExtent") + n, 0);
        // The limit is applied in 64 bits before narrowing, so a huge number cannot wrap: with
        // MaxExtent 800, 5000 becomes 800 and -3 becomes 0.
        clients.push_back(
            {name, static_cast<int32_t>(std::clamp<int64_t>(extent, 0, MaxExtent)), true});
    }
    // Clients elsewhere leave their old sites.
    for (const TDockedClient &c : clients)
        if (TDockSiteState *old = SiteOf(c.Name); old && old != s)
            old->Clients.erase(old->Clients.begin() + old->IndexOf(c.Name));
    s->Clients = std::move(clients);
    s->SplitterEnabled = s->HasSplitter && !s->Clients.empty();
    if (!s->Clients.empty()) {
        const int32_t lo = s->MinExtent();
        // Keeps the clamp bounds in order when the limit is below the minimum: a minimum of 8 and
        // a MaxExtent of 5 give 8 for both.
        const int32_t hi = std::max(lo, MaxExtent);
        // A missing size reads as 0, which the tests below treat as no value, so the present size
        // stays.
        const int64_t w = Cfg.ReadInt64(QStringLiteral("panelwidth"), 0);
        const int64_t h = Cfg.ReadInt64(QStringLiteral("panelheight"), 0);
        const bool rowsAcross = s->Geometry.Horizontal() || s->Geometry.Align == TAlign::alClient;
        // Only the extent across the splitter is the panel's own; the other follows the form.
        if (rowsAcross && h > 0)
            s->Geometry.Size.setHeight(static_cast<int32_t>(std::clamp<int64_t>(h, lo, hi)));
        if (!rowsAcross && w > 0)
            s->Geometry.Size.setWidth(static_cast<int32_t>(std::clamp<int64_t>(w, lo, hi)));
    } else {
        // A layout without clients ignores the stored panel size and collapses the site.
        s->SetExtent(s->MinExtent());
    }
    return true;
}

} // namespace kel
