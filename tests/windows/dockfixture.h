#pragma once

#include "windowfixture.h"

#include "windows/WinManClass.h"
#include "windows/docksite.h"
#include "windows/tabform.h"

#include <QApplication>
#include <memory>

namespace kel::test {

class Pane : public Tbasekmform
{
public:
    using Tbasekmform::Tbasekmform;
    void DoCommand(int32_t) override {}
};

// An owner form with a window manager that makes panes and tab windows, and dock sites
// found through the docking layer.
class DockFixture : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        owner = std::make_unique<QWidget>();
        wm = std::make_unique<TWinMan>(owner.get());
        wm->RegisterWindowClass<Pane>(TWindowClass::Of<Pane>("TPane"));
        wm->RegisterWindowClass<TTabForm>(TabWindowClass());
        wm->CursorPos = [] { return QPoint(0, 0); };
        DockLink.HostDockSite = [](const Tbasekmform *W) { return HostSiteOf(W); };
    }
    void TearDown() override
    {
        wm->CloseAllWindows();
        // Tab windows go before their manager, as the main form frees them.
        for (TTabForm *t : owner->findChildren<TTabForm *>())
            delete t;
        wm.reset();
        owner.reset();
        WindowFixture::TearDown();
    }
    Pane *pane(const char *Name, QRect Bounds)
    {
        auto *p = wm->CreateWindow<Pane>();
        p->setObjectName(QLatin1String(Name));
        p->SetWindowCaption(QLatin1String(Name));
        p->setGeometry(Bounds);
        p->show();
        return p;
    }

    std::unique_ptr<QWidget> owner;
    std::unique_ptr<TWinMan> wm;
};

} // namespace kel::test
