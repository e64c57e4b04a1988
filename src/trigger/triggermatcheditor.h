#pragma once

// The "Trigger Property Editor": the dialog in which the user defines one match unit: its name,
// the signals it watches with the condition each must meet (the match page), and for the styles
// that allow it the minimum time the condition must hold.
//
// Notes on this unit:
//
// trigger/triggermatcheditor.h: the editor works on a working copy of the unit's definition;
// closing (the close button, "Close Editor", Esc) stores the page into the copy through the
// owning unit's EndDialogEdit. The hidden use (LoadAndStore with storing) reads a definition
// and writes it back normalised. Durations: a live value is kept within [P, P x 1,000,000] ns
// (P the sample period of the current mode); at closing it is rounded down to a multiple of P
// and the user must accept a changed value or stay in the editor. The duration rules are the
// plain functions below. TtrigMatchMaster::OpenEditorDialog runs it modally (the unit's
// OnOpenDialogEditor), RevalidateDefinition hidden. Its middle is a match page
// (matchedittree.h, one class per style) of condition frames (matcheditframes.h) with the bit
// grid (bitsel.h). The frame host answers which object is being edited (ObjectInEdit, for the
// unit's hint) and where a schematic point lies on the screen (MapToScreen, where it opens).

#include <QDialog>
#include <QPoint>
#include <cstdint>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace kel {

class Tcfg;
class TSignal;
class TSignals;
class TMSEtree;
class TtrigMatchMaster;

// The duration text times 1000 per unit index (0 ns, 1 us, 2 ms), rounded half to even.
int64_t DurationTextValue(const QString &Text, int Unit);
// The live duration of a text: at most Limit, at least P, at most 2147483647.
int64_t LiveDuration(const QString &Text, int Unit, int64_t Limit, int64_t P);
// A stored duration as loaded: at most Limit, rounded down to a multiple of P.
int64_t LoadedDuration(int64_t Stored, int64_t Limit, int64_t P);
// The duration at closing: Value rounded down to a multiple of P within [0, Limit], with the
// text and unit it is shown in; Changed when text or unit differ from the given ones.
struct TDurationCheck
{
    int64_t Value = 0;
    QString Text;
    int Unit = 0;
    bool Changed = false;
};
TDurationCheck CheckDuration(const QString &Text, int Unit, int64_t Limit, int64_t P);
// The text and unit index of a duration in ns.
void DurationToText(int64_t Value, QString &Text, int &Unit);
// The clock-domain text of a word: "ALL", "TIMING" or "CH: n, ...".
QString ClockDomainText(uint16_t Word);
// The sample period of the current mode in ns (at least 1).
int64_t CurrentSamplePeriod();

class Ttrigmatcheditor : public QDialog
{
public:
    explicit Ttrigmatcheditor(QWidget *Parent = nullptr);
    ~Ttrigmatcheditor() override;

    virtual void LoadFromCfg(const Tcfg &Definition);
    virtual void SaveToCfg();
    bool LoadAndStore(const QString &Name, Tcfg &Definition, bool Store);
    void SetUseDuration(bool On);
    void SetDomainFiltering(bool On);
    void SetClockDomain(uint16_t Word);
    void RefreshSignalList();
    bool UpdateAddButton(QTreeWidgetItem *Node);
    void AddSelected();
    void RemoveSelected();
    void ApplyDuration();
    bool ConfirmDuration();
    // The close button, "Close Editor" and Esc; false when the user stays in the editor.
    bool CloseEditor();

    // Set by the owning unit.
    TSignals *SignalList = nullptr;
    bool DurationAllowed = false;
    TtrigMatchMaster *OwnerUnit = nullptr;
    void SetStylePicture(int Style);
    void SetUnitName(const QString &Text);

    Tcfg *WorkingCopy() const { return FWork.get(); }
    TMSEtree *Page() const { return FPage; }
    int LastSelected = -1;
    bool DomainFiltering = false;
    uint16_t ClockDomain = 0;
    bool DurationUsed = false;
    int32_t FirstDuration = 0, SecondDuration = 0;
    int UnitIndex = 0;
    const int64_t DurationLimit;
    int64_t P() const { return CurrentSamplePeriod(); }

    QLineEdit *EditName1 = nullptr;
    QLabel *styleImage = nullptr;
    QTreeWidget *SigView1 = nullptr;
    QWidget *MSEpanel = nullptr;
    QPushButton *AddButton = nullptr, *RemoveButton = nullptr, *CloseButton = nullptr;
    QLabel *DomainCaption = nullptr, *DomainText = nullptr;
    QWidget *Panduration = nullptr;
    QCheckBox *Ck_useDur = nullptr;
    QLineEdit *Usertime = nullptr;
    QComboBox *DurUnits = nullptr;

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void reject() override;

private:
    void createMatchPage();
    // Drags the form by the title, its caption and the form itself.
    void dragBy(QMouseEvent *Event);
    void pageEntered();
    void pageExited();
    void notifyChanged();
    void usertimeChanged();
    void showDuration(int64_t Value);
    std::unique_ptr<Tcfg> FWork;
    TMSEtree *FPage = nullptr;
    bool FUpdating = true;
    int FCheckTag = 0;
    QPoint FDragOrigin{-1, -1};
    QMetaObject::Connection FFocusWatch;
    QWidget *FTitle = nullptr;
};

} // namespace kel
