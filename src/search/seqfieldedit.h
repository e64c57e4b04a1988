#pragma once

// The editor of one field term of a protocol search and its value slices. Every change goes
// straight into the term and tells the search its definition changed. A value that does not
// parse keeps its last good value; one wider than its slice is refused (a beep).

#include <QFrame>
#include <cstdint>
#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kel {

class TFieldObj;
class TSeqEditFrame1;

// One slice condition: "%n IS: <logic> <value>".
class TFieldSlice : public QFrame
{
public:
    explicit TFieldSlice(QWidget *Parent);

    virtual void SelLogicChange();
    void SetSlice(int32_t Number);

    QLabel *SpliceCaption = nullptr;
    QComboBox *SelLogic = nullptr;
    int32_t Slice = 0;
    int64_t MaxValue = INT64_MAX;
    std::function<void(int32_t Slice, int32_t Op)> OnOperator;
    std::function<void(int32_t Slice, int32_t Position)> OnLogic;
    std::function<void(int32_t Slice, int64_t Value, int32_t Radix)> OnOperand;

protected:
    // Normalises Edit's text in place; false (text restored, beep) when the value is wider
    // than the slice.
    bool readValue(QLineEdit *Edit, int64_t &Value, int32_t &Radix);
    QString FLastGood = QStringLiteral("0");
};

class TFieldSliceInt : public TFieldSlice
{
public:
    explicit TFieldSliceInt(QWidget *Parent);
    void SelLogicChange() override;
    void ValueEditChange();
    QLineEdit *ValueEdit = nullptr;
};

class TFieldSliceTable : public TFieldSlice
{
public:
    TFieldSliceTable(QWidget *Parent, int32_t Table);
    void SelLogicChange() override;
    void ValueComboChange();
    QComboBox *ValueCombo = nullptr;
    int32_t Table = 0;
};

// A slice that is a plain value in some field formats and a table entry in others.
class TFieldSliceCombo : public TFieldSlice
{
public:
    explicit TFieldSliceCombo(QWidget *Parent);
    void BuildLogicList();
    int32_t AddTable(int32_t Number);
    void SelLogicChange() override;
    void ValueEditChange();
    void ValueComboChange();

    QComboBox *ValueCombo = nullptr;
    QLineEdit *ValueEdit = nullptr;
    std::function<void(int32_t Table, QStringList &List)> OnTableChoices;
    std::vector<int32_t> Tables;
    int32_t TableEntries = 0;
    bool Quiet = false;
};

class TSeqEditFieldTerm : public QFrame
{
public:
    TSeqEditFieldTerm(QWidget *Parent, TFieldObj &Term, TSeqEditFrame1 *Host);
    ~TSeqEditFieldTerm() override;

    void Refresh();
    void RefreshMarker();
    void GripperClick();
    void SeqSel1Change();
    void SkipCountChange();
    void FieldSel1Change();
    void BaddClick();
    void BcopyClick();
    void BdelClick();
    // The height the term's controls and slices take.
    int StackHeight() const;

    TFieldObj *FieldObj = nullptr;
    TSeqEditFrame1 *FrameEditor = nullptr;
    QLabel *mainlabel = nullptr;
    QToolButton *Gripper = nullptr;
    QComboBox *SeqSel1 = nullptr;
    QLineEdit *SkipCount = nullptr;
    QComboBox *FieldSel1 = nullptr;
    QLabel *Labpos = nullptr;
    QPushButton *Badd = nullptr;
    QPushButton *Bdel = nullptr;
    QPushButton *Bcopy = nullptr;
    QWidget *PanSplices = nullptr;

private:
    void changed();
    std::vector<TFieldSlice *> FSlices;
    bool FUpdating = false;
};

// Normalises a typed number in Edit (ParseValueText, sign bit masked), keeping the caret
// where the user typed; returns the value.
int64_t NormaliseValueEdit(QLineEdit *Edit, int32_t &Radix);

} // namespace kel
