#pragma once

// The trigger-mode pop-up ("Trigger Mode:"): four mode buttons with their labels and
// "Clear Simple Setup". It changes nothing but the signal manager's trigger mode and its
// simple-trigger masks. InstallTriggerPopups makes the signal manager open this pop-up and
// the simple-trigger pop-up (flysimplecfg.h).

#include "windows/flyingformnm.h"

#include <array>

class QLabel;

namespace kel {

struct TAppContext;
class TSigMan;
class TthemeButton;

class TFlyTrigSel : public TFlyFormNM
{
public:
    explicit TFlyTrigSel(TSigMan *Manager, QWidget *Parent = nullptr);

    void ApplyColors() override;
    void GetContentSize(int32_t &Width, int32_t &Height) override;
    void doOnBeforePopup() override;

    void UpdateButtons();
    void SelectMode(int32_t Mode);
    void BresetsimpleClick();

    int32_t ShownMode() const { return FMode; }

    TthemeButton *Balways = nullptr;
    TthemeButton *Bnever = nullptr;
    TthemeButton *Bsimple = nullptr;
    TthemeButton *Bpro = nullptr;
    QLabel *Labalways = nullptr;
    QLabel *Labnever = nullptr;
    QLabel *Labsimple = nullptr;
    QLabel *Labpro = nullptr;
    TthemeButton *Bresetsimple = nullptr;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    std::array<TthemeButton *, 4> buttons() const { return {Balways, Bnever, Bsimple, Bpro}; }
    std::array<QLabel *, 4> labels() const { return {Labalways, Labnever, Labsimple, Labpro}; }

    TSigMan *FMan;
    int32_t FMode = 0;
};

// Fills the signal manager's pop-up hooks with TFlyTrigSel and TFlySmpCfg.
void InstallTriggerPopups(TSigMan &Manager);
void InstallTriggerPopups(TAppContext &Ctx);

} // namespace kel
