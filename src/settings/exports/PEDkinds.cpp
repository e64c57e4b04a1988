/*
 * Fills the options area of the export dialog for two kinds of signal: plain ones (TPEDsignal) and
 * decoded ones (TPEDparsed). Options travel both ways through hooks set in the constructors:
 * OnRestore copies the signal's fields into the controls, and OnDataChange copies the controls
 * back into the signal. A user's change reaches DataChanged through Choice, which stays quiet
 * while FUpdating is set, so filling the controls is not taken for an edit. Radio groups work by
 * button index, and that index is the number kept in the signal, so the order of the captions is
 * part of the stored meaning.
 */
#include "settings/exports/PEDkinds.h"

#include "core/cfgclass.h"
#include "core/channelmodes.h"
#include "core/foldermacros.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "decoding/sigtypeparse.h"
#include "signals/sigman.h"
#include "signals/signallist.h"
#include "signals/signaltypes.h"
#include "signals/sigtypemerged.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kel {

namespace {

// Both dialogs use this list, and ExSeparator holds the position in it: 0 comma, 1 equal sign, 2
// tab. Reordering it would change what stored settings mean.
const QStringList SeparatorCaptions{"Comma (,)", "Equal Sign (=)", "Tab (0x9)"};

// The layout installs itself on Host, which must not have one yet, since a widget keeps a single
// layout.
QHBoxLayout *optionsRow(QWidget *Host)
{
    auto *l = new QHBoxLayout(Host);
    l->setContentsMargins(0, 0, 0, 0);
    return l;
}

} // namespace

// The buttons' handlers capture this, so the group must stay at one address while its buttons
// live; the dialogs hold it by unique_ptr.
TRadioGroup::TRadioGroup(QWidget *Parent, const QString &Title, const QStringList &Captions)
{
    Box = new QGroupBox(Title, Parent);
    auto *l = new QVBoxLayout(Box);
    for (int i = 0; i < Captions.size(); ++i) {
        auto *b = new QRadioButton(Captions[i], Box);
        l->addWidget(b);
        Buttons.push_back(b);
        QObject::connect(b, &QRadioButton::toggled, Box, [this, i](bool On) {
            // A change toggles two buttons, one off and one on; only the one going on reports, so
            // a choice calls back once.
            if (On && OnChoice)
                OnChoice(i);
        });
    }
    // The first button is the default. OnChoice is not assigned yet, so nobody is called.
    Show(0);
}

// Selects a button without reporting it as a choice: OnChoice is set aside while the button
// changes and put back afterwards. An index outside the group changes nothing.
void TRadioGroup::Show(int32_t Index)
{
    if (Index < 0 || size_t(Index) >= Buttons.size())
        return;
    auto choice = std::move(OnChoice);
    Buttons[size_t(Index)]->setChecked(true);
    OnChoice = std::move(choice);
}

int32_t TRadioGroup::Checked() const
{
    for (size_t i = 0; i < Buttons.size(); ++i)
        if (Buttons[i]->isChecked())
            return int32_t(i);
    // A group with no button checked reads as the first choice.
    return 0;
}

TFormatOptions::TFormatOptions(QWidget *Parent)
{
    Box = new QGroupBox(QStringLiteral("Format Options"), Parent);
    auto *g = new QGridLayout(Box);
    time = std::make_unique<TRadioGroup>(Box, QStringLiteral("Time Stamp"),
                                         QStringList{"Absolute", "Delta"});
    sep = std::make_unique<TRadioGroup>(Box, QStringLiteral("Separator"), SeparatorCaptions);
    format = std::make_unique<TRadioGroup>(Box, QStringLiteral(" Numerical Format"),
                                           QStringList{"Hex", "Decimal", "Binary"});
    comp =
        std::make_unique<TRadioGroup>(Box, QStringLiteral("Compression"), QStringList{"On", "Off"});
    format->Box->setObjectName(QStringLiteral("FormatGroup"));
    g->addWidget(time->Box, 0, 0);
    g->addWidget(sep->Box, 0, 1);
    g->addWidget(format->Box, 0, 2);
    g->addWidget(comp->Box, 0, 3);
    CK_linenum = new QCheckBox(QStringLiteral("Include Line Numbers"), Box);
    CK_time = new QCheckBox(QStringLiteral("Include Time Stamp"), Box);
    CK_linenum->setChecked(true);
    CK_time->setChecked(true);
    // Each check box spans two of the four columns, so the pair fills the width below the groups.
    g->addWidget(CK_linenum, 1, 0, 1, 2);
    g->addWidget(CK_time, 1, 2, 1, 2);
}

// Takes two sorts of code. 254 and 255 switch the format group on or off and recolour it, leaving
// the selected button as it is; other values select a format, clamped to 0 to 2, so 7 selects
// Binary.
void TFormatOptions::SetFormat(int32_t Code)
{
    if (Code == 254 || Code == 255) {
        FFormatOn = Code == 254;
        format->Box->setEnabled(FFormatOn);
        QPalette p = format->Box->palette();
        p.setColor(QPalette::Window,
                   ToQColor(Code == 254 ? ThemeColors[tciSignalBG] : ThemeColors[tciWindow]));
        format->Box->setPalette(p);
        format->Box->setAutoFillBackground(true);
        return;
    }
    format->Show(std::clamp<int32_t>(Code, 0, 2));
}

// Boolean and bus signals

TPEDsignal::TPEDsignal(const TExportEnvironment &Env, QWidget *Owner)
    : TPEDform(Env, Owner), Options(OptionsHost())
{
    auto *row = optionsRow(OptionsHost());
    auto *sel = new QGroupBox(QStringLiteral("Selected Signal"), OptionsHost());
    auto *sl = new QVBoxLayout(sel);
    Labsigname = new QLabel(QStringLiteral("No Signal Assignment"), sel);
    Labsigname->setObjectName(QStringLiteral("Labsigname"));
    sl->addWidget(Labsigname);
    row->addWidget(sel);
    row->addWidget(Options.Box, 1);
    // Assigned once the groups have their defaults, so building the dialog reports no choices.
    for (TRadioGroup *g :
         {Options.time.get(), Options.sep.get(), Options.format.get(), Options.comp.get()})
        g->OnChoice = [this](int32_t) { Choice(); };
    for (QCheckBox *c : {Options.CK_linenum, Options.CK_time})
        connect(c, &QCheckBox::toggled, this, [this] { Choice(); });
    OnRestore = [this](TPEDform *) { ShowOptions(); };
    OnDataChange = [this](TPEDform *) { StoreOptions(); };
}

void TPEDsignal::Choice()
{
    if (FUpdating)
        return;
    DataChanged();
}

// Copies the signal's export options into the controls. Decoded and merged signals are passed
// over, here and in StoreOptions.
void TPEDsignal::ShowOptions()
{
    TSignal *s = Signal();
    if (!s || dynamic_cast<TParsedSignal *>(s) || dynamic_cast<TMergedSig *>(s))
        return;
    // Radio groups are silent in Show, but check boxes still emit toggled; without this flag the
    // first one set could store half-filled controls into the signal.
    FUpdating = true;
    islinear = s->ExCompressionOff;
    // The captions run "On", "Off" while the field says "off", so true maps to index 1.
    Options.comp->Show(s->ExCompressionOff ? 1 : 0);
    Options.time->Show(s->ExDeltaTime ? 1 : 0);
    Options.sep->Show(std::clamp<int32_t>(s->ExSeparator, 0, 2));
    Options.CK_linenum->setChecked(s->ExLineNumbers);
    Options.CK_time->setChecked(s->ExTimeStamp);
    if (s->GetBitCount() > 1) {
        Options.SetFormat(254);
    } else {
        Options.SetFormat(255);
        // A single-bit signal is fixed to Binary, written into the signal itself while the group
        // is disabled.
        s->ExportFormat = 2;
    }
    // Comes after the enabling call, because a single-bit signal has its format replaced there.
    Options.SetFormat(s->ExportFormat > 2 ? 2 : s->ExportFormat);
    Labsigname->setText(s->Name);
    FUpdating = false;
}

void TPEDsignal::StoreOptions()
{
    TSignal *s = Signal();
    if (!s || dynamic_cast<TParsedSignal *>(s) || dynamic_cast<TMergedSig *>(s))
        return;
    s->ExDeltaTime = Options.time->Checked() == 1;
    // A disabled group does not decide the format, so the value set for a single-bit signal stays.
    if (Options.FormatEnabled())
        s->ExportFormat = uint8_t(Options.format->Checked());
    s->ExSeparator = Options.sep->Checked();
    s->ExLineNumbers = Options.CK_linenum->isChecked();
    s->ExTimeStamp = Options.CK_time->isChecked();
    s->ExCompressionOff = Options.comp->Checked() == 1;
    islinear = s->ExCompressionOff;
}

void TPEDsignal::ApplyTheme()
{
    TPEDform::ApplyTheme();
    // Repeats the current on or off state only to fetch the group's background from the new theme
    // colours; the selected format does not change.
    Options.SetFormat(Options.FormatEnabled() ? 254 : 255);
}

void TPEDsignal::SaveToCfg(Tcfg &Cfg, const QString &Prefix)
{
    Cfg.AddStr(Prefix + QStringLiteral("xpath"), xpath);
    TPEDform::SaveToCfg(Cfg, Prefix);
}

void TPEDsignal::LoadFromCfg(const Tcfg &Cfg, const QString &Prefix)
{
    SetRestoring(true);
    TPEDform::LoadFromCfg(Cfg, Prefix);
}

// Decoded signals

TPEDparsed::TPEDparsed(const TExportEnvironment &Env, QWidget *Owner) : TPEDform(Env, Owner)
{
    auto *row = optionsRow(OptionsHost());
    Radix =
        std::make_unique<TRadioGroup>(OptionsHost(), QStringLiteral(" Radix"),
                                      QStringList{"Hex", "Decimal", "Binary", "Octal", "Ascii"});
    Separator = std::make_unique<TRadioGroup>(OptionsHost(), QStringLiteral("Field Separator"),
                                              SeparatorCaptions);
    // Ascii is the radix until a signal's own is shown.
    Radix->Show(4);
    row->addWidget(Radix->Box);
    row->addWidget(Separator->Box);
    auto *checks = new QWidget(OptionsHost());
    auto *cl = new QVBoxLayout(checks);
    CK_Fields = new QCheckBox(QStringLiteral("Field Mode (1 per Line)"), checks);
    CK_fieldnames = new QCheckBox(QStringLiteral("Include Field Names"), checks);
    CK_linenum = new QCheckBox(QStringLiteral("Include Line Numbers"), checks);
    CK_time = new QCheckBox(QStringLiteral("Include Time Stamp"), checks);
    for (QCheckBox *c : {CK_Fields, CK_fieldnames, CK_linenum, CK_time}) {
        // Everything but the field names starts checked. This happens before the connect below, so
        // it does not count as a choice.
        c->setChecked(c != CK_fieldnames);
        cl->addWidget(c);
        connect(c, &QCheckBox::toggled, this, [this] { Choice(); });
    }
    row->addWidget(checks, 1);
    Radix->OnChoice = [this](int32_t) { Choice(); };
    Separator->OnChoice = [this](int32_t) { Choice(); };
    OnRestore = [this](TPEDform *) { ShowOptions(); };
    OnDataChange = [this](TPEDform *) { StoreOptions(); };
}

// Gives null both for no signal and for one that is not decoded, so callers need a single test.
TParsedSignal *TPEDparsed::parsed() const
{
    return dynamic_cast<TParsedSignal *>(Signal());
}

void TPEDparsed::Choice()
{
    if (!FUpdating)
        DataChanged();
}

void TPEDparsed::ShowOptions()
{
    TParsedSignal *p = parsed();
    if (!p)
        return;
    FUpdating = true;
    // Stored numbers outside the buttons go to the nearest end: a radix of 9 shows as Ascii, index
    // 4.
    Radix->Show(std::clamp<int32_t>(p->ExParsedRadix, 0, 4));
    Separator->Show(std::clamp<int32_t>(p->ExSeparator, 0, 2));
    CK_time->setChecked(p->ExTimeStamp);
    CK_linenum->setChecked(p->ExLineNumbers);
    CK_Fields->setChecked(p->ExFieldMode);
    CK_fieldnames->setChecked(p->ExFieldNames);
    FUpdating = false;
}

// The mirror of ShowOptions: a field added to one must be added to the other, or it is lost when
// the dialog restores.
void TPEDparsed::StoreOptions()
{
    TParsedSignal *p = parsed();
    if (!p)
        return;
    p->ExParsedRadix = Radix->Checked();
    p->ExSeparator = Separator->Checked();
    p->ExTimeStamp = CK_time->isChecked();
    p->ExLineNumbers = CK_linenum->isChecked();
    p->ExFieldMode = CK_Fields->isChecked();
    p->ExFieldNames = CK_fieldnames->isChecked();
}

} // namespace kel
