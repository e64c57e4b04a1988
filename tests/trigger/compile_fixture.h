#pragma once

#include "acquisition/hwfactory.h"
#include "acquisition/hwif_controller.h"
#include "acquisition/kmccfg.h"
#include "core/cfgclass.h"
#include "signals/SignalMan.h"
#include "signals/sigfactory.h"
#include "signals/signallist.h"
#include "trigger/schematic_fixture.h"
#include "trigger/trigmaster.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <map>
#include <memory>

namespace kel::test {

// Key lines of a trigger section from "name=value" texts.
inline Tcfg Lines(std::initializer_list<const char *> Texts)
{
    Tcfg cfg;
    for (const char *t : Texts)
        cfg.AddLine(QString::fromLatin1(t));
    return cfg;
}

// The keys and values of Cfg that begin with Prefix, the prefix cut off.
inline std::map<QString, QString> KeysUnder(const Tcfg &Cfg, const QString &Prefix)
{
    std::map<QString, QString> out;
    for (const QString &line : Cfg.Lines()) {
        if (!line.startsWith(Prefix))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        out[line.mid(Prefix.size(), eq - Prefix.size())] = line.mid(eq + 1);
    }
    return out;
}

// Unit 0 as the only wired unit: Match 1 -> Terms 1 -> Direct -> trigger.
inline Tcfg directUnit(std::initializer_list<const char *> UnitLines)
{
    Tcfg section;
    for (const char *line : UnitLines)
        section.AddLine(QStringLiteral("TC1MGM0") + QString::fromLatin1(line));
    for (const char *line :
         {"TC1MGM0SigCount=1", "TC1MGM0sig0wndx=0", "TC1MGM0PPNCons=1", "TC1MGM0PPNC0=TC1TGT0PIPN",
          "TC1TGT0POPNCons=1", "TC1TGT0POPNC0=TC1FG1PTPIPN", "TC1FG1PTPOPNCons=1",
          "TC1FG1PTPOPNC0=TC1TOFTPIPN"})
        section.AddLine(QString::fromLatin1(line));
    return section;
}

// The project's signals: an 8-bit bus "Bus" on channels 0-7 and a Boolean "Clk" on channel 8,
// in the signal list that match units name their signals in.
struct ProjectSignals
{
    ProjectSignals()
    {
        ResetSignalKinds();
        Man.AddNewSignal(QStringLiteral("Bus"), true, QString(), SIGTYPE_BUS, true, false, 0xFF);
        Man.AddNewSignal(QStringLiteral("Clk"), true, QString(), SIGTYPE_BOOLEAN, true, false,
                         0x100);
        List = Man.AddSignalList(this);
        for (int32_t n = 0; n < Man.SignalCount(); ++n)
            List->AddSignal(n);
        SetTriggerSignalList(List);
    }
    ~ProjectSignals()
    {
        SetTriggerSignalList(nullptr);
        ResetSignalKinds();
    }
    TSigMan Man;
    TSignals *List = nullptr;
};

// The schematic of a third- or fifth-generation model, restored from a section, with a capture
// controller whose driver (no device) takes the programmed trigger.
struct KmcSchematic
{
    explicit KmcSchematic(const Tcfg &Section = Tcfg(), uint32_t HardwareId = 0x5A3C1001)
        : controller(false)
    {
        master.reset(static_cast<TtrigKMCMaster *>(CreateTriggerMaster(HardwareId).release()));
        controller.SetDriver(CreateHardwareDriver(HardwareId, 1));
        master->Capture = &controller;
        master->Frame = &frame;
        master->AttachAndRestore(nullptr, master->Name, nullptr, Section);
    }
    TtrigBaseObj *operator[](const char *Name) const
    {
        return master->FindInTree(QLatin1String(Name));
    }
    TtrigMatchMaster *unit(int N) const
    {
        return dynamic_cast<TtrigMatchMaster *>(
            (*this)[qPrintable(QStringLiteral("TC1MGM%1").arg(N))]);
    }
    TtrigSeq *state(int N) const
    {
        return dynamic_cast<TtrigSeq *>((*this)[qPrintable(QStringLiteral("TC1SGSM%1").arg(N))]);
    }
    // Wires an output pin to an input pin from the input pin's side, as a restore does.
    bool wire(const QString &Out, const QString &In) const
    {
        TtrigBaseObj *in = master->FindInTree(In), *out = master->FindInTree(Out);
        return in && out && in->CanConnect(out, false);
    }
    TKMCCFG &config() const { return *master->Config(); }
    Tcfg saved() const
    {
        Tcfg out;
        master->SaveTree(master->Name, out);
        return out;
    }

    FrameSpy frame;
    TKMobj controller;
    std::unique_ptr<TtrigKMCMaster> master;
};

} // namespace kel::test
