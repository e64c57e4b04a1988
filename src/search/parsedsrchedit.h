#pragma once

// The editor of a protocol search: the signal among the decoded signals of its type, frame
// or field mode, and a stack of frame-term editors, each stacking field-term editors. The
// stacks are laid out by hand inside a scroll area; deletions run one request-queue turn
// after the click (REQ_DELAY, then a guarded REQ_CALL: a gone editor does nothing).

#include <QFrame>
#include <QPointer>
#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;

namespace kel {

class TFieldObj;
class TFrameObj;
class TParsedSeqSrch;
class TParsedSrchEdit;
class TSeqEditFieldTerm;

class TSeqEditFrame1 : public QFrame
{
public:
    TSeqEditFrame1(QWidget *Parent, TFrameObj &Frame, TParsedSrchEdit &Main);
    ~TSeqEditFrame1() override;

    virtual void RefreshExtra() {}
    virtual TSeqEditFieldTerm *CreateTermEditor(TFieldObj &Term);
    void Refresh();
    void SeqSel1Change();
    void SkipCountChange();
    void SetLevel(bool FrameLevel);
    void BuildTerms();
    void AddTermEditor(int32_t Index, bool Insert, const TFieldObj *Source);
    void AddTermAfterCurrent(const TFieldObj *Source);
    void DeleteCurrentTerm();
    void RemoveTermEditor(TSeqEditFieldTerm *Editor);
    void LayoutTerms(int32_t Focus);
    void SetCurrentTerm(TSeqEditFieldTerm *Editor);
    void BdelClick();
    int StackHeight() const;

    TFrameObj *Frameobj = nullptr;
    TParsedSrchEdit *MainEdit = nullptr;
    TFieldObj *FieldObj = nullptr;
    QPointer<TSeqEditFieldTerm> FieldObjEditor;
    QWidget *PanHeader = nullptr;
    QWidget *PanTermsBox = nullptr;
    QComboBox *SeqSel1 = nullptr;
    QLineEdit *SkipCount = nullptr;
    QPushButton *Badd = nullptr;
    QPushButton *Bdel = nullptr;
    QPushButton *Bcopy = nullptr;
    QLabel *Labpos = nullptr;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    bool FFrameLevel = false;
    bool FLayout = false;
    bool FUpdating = false;
};

class TParsedSrchEdit : public QFrame
{
public:
    explicit TParsedSrchEdit(TParsedSeqSrch &Search, QWidget *Parent = nullptr);
    ~TParsedSrchEdit() override;

    virtual TSeqEditFrame1 *CreateFrameEditor(TFrameObj &Frame);
    void RefreshForShow();
    void FillSignalChoice();
    void SigSelectChange();
    void SetModeFromEditor(bool FieldMode);
    void BuildFrames();
    void AddFrameTerm(int32_t Index, bool Insert, const TFrameObj *Source, bool Focus);
    void AddFrameAfterCurrent(const TFrameObj *Source);
    void BaddClick();
    void BCopyClick();
    void BdelClick();
    void RemoveFrameEditor(TSeqEditFrame1 *Editor);
    void LayoutFrames(int32_t Focus);
    void SetMarkedField(const TFieldObj *Term);
    void SetCurrentFrame(TSeqEditFrame1 *Editor) { FrameEditor = Editor; }
    void ApplyTheme();

    TParsedSeqSrch *srchobj = nullptr;
    QPointer<TSeqEditFrame1> FrameEditor;
    QComboBox *SigSelect = nullptr;
    QRadioButton *RBFrames = nullptr;
    QRadioButton *RBFields = nullptr;
    QScrollArea *FrameBox = nullptr;
    QWidget *PanFrameBox = nullptr;
    QLabel *StaticText1 = nullptr;

protected:
    void resizeEvent(QResizeEvent *Event) override;

private:
    bool FSwitching = false;
    bool FLayout = false;
};

} // namespace kel
