#pragma once

// The terms of a protocol search: frame terms (TFrameObj in a TSeqFrameList), each holding
// field terms (TFieldObj in a TSeqFieldList). Keys are the list prefix p, the key and the
// term number n: p + "seqndx" + n; per slice p + letters + slice + "ndx" + n; a frame
// term's field list uses the prefix p + n.

#include "core/cfgclass.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

class QWidget;

namespace kel {

class TParsedSeqSrch;

constexpr int64_t kNoSOST = std::numeric_limits<int64_t>::min();
// Operators of a slice condition; a table match is kOpTable + table number.
constexpr int32_t kOpAny = 0;
constexpr int32_t kOpTable = 1000;

// One step of a protocol search: which decoded field it accepts, how many fields lie before
// it and a condition per value slice.
class TFieldObj
{
public:
    explicit TFieldObj(TParsedSeqSrch *Search);
    virtual ~TFieldObj();

    virtual void CopyTo(TFieldObj &Target) const;
    virtual void SaveToCfg(Tcfg &Cfg, const QString &Prefix, const QString &N) const;
    virtual void LoadFromCfg(TParsedSeqSrch *Search, const Tcfg &Cfg, const QString &N,
                             const QString &Prefix, int32_t Type);

    void BindSearch(TParsedSeqSrch *Search);
    // Sizes the slice arrays to the field format (the largest format for any field) and
    // keeps fldndx and the field format together.
    void ReconcileSlices();
    // Grows or shrinks all four slice arrays to N entries (new entries 0).
    void SizeSlices(int32_t N);
    void SetOperator(int32_t Slice, int32_t Value);
    void SetLogicChoice(int32_t Slice, int32_t Value);
    void SetOperand(int32_t Slice, int64_t Value, int32_t Radix);
    void SetFrameLevel(bool Flag);
    void SetSeqIndex(int32_t Index)
    {
        seqndx = Index;
        anynumber = Index == 0;
    }
    void SetFieldIndex(int32_t Index)
    {
        fldndx = Index;
        fieldformat = Index - 1;
    }

    TParsedSeqSrch *search = nullptr;
    bool framelevel = false;
    QString name;
    QWidget *editor = nullptr;
    bool marked = false;
    bool anynumber = true;
    int32_t seqndx = 0;
    int32_t fldndx = 0;
    int32_t skipcount = 0;
    int32_t urad = 1;
    int64_t SOST = kNoSOST;
    int32_t fieldformat = -1;
    std::vector<int32_t> operators;
    std::vector<int64_t> operands;
    std::vector<int32_t> radixes;
    std::vector<int32_t> logicchoices;
    // Refreshes the editor after a frame-level or marker change.
    std::function<void(TFieldObj &)> OnEditorRefresh;
};

// The owning, ordered field terms of one frame term.
class TSeqFieldList
{
public:
    explicit TSeqFieldList(TParsedSeqSrch *Search);
    virtual ~TSeqFieldList();

    int32_t Count() const { return int32_t(FItems.size()); }
    TFieldObj *GetItem(int32_t Index) const;
    int32_t IndexOf(const TFieldObj *Item) const;
    virtual void RefreshEditors();
    virtual void SaveToCfg(Tcfg &Cfg, const QString &Prefix) const;
    // Type codes other than 6 are older definitions: converted in Cfg first.
    virtual void LoadFromCfg(TParsedSeqSrch *Search, Tcfg &Cfg, const QString &Prefix,
                             int32_t Type);
    virtual TFieldObj *GetOrCreate(int32_t &Index, bool Insert);
    virtual std::unique_ptr<TFieldObj> CreateItem();
    virtual void Delete(TFieldObj *Item);
    void Clear();
    void CopyTo(TSeqFieldList &Target) const;
    bool SetMarked(const TFieldObj *Item);
    void SetFrameLevel(bool Flag);
    int64_t GetMarkedSOST(int64_t Default) const;
    void SetSOST(int64_t Marked, int64_t First);
    int64_t GetFirstSOST(int64_t Default) const;
    int64_t GetLastSOST(int64_t Default) const;

    bool framelevel = false;
    TParsedSeqSrch *search = nullptr;

private:
    std::vector<std::unique_ptr<TFieldObj>> FItems;
};

// One frame term: how many frames lie before it and the field terms its frame satisfies.
class TFrameObj
{
public:
    explicit TFrameObj(TParsedSeqSrch *Search);
    virtual ~TFrameObj();

    virtual void CopyTo(TFrameObj &Target) const;
    virtual void SaveToCfg(Tcfg &Cfg, const QString &Prefix, const QString &N) const;
    virtual void LoadFromCfg(TParsedSeqSrch *Search, Tcfg &Cfg, const QString &N,
                             const QString &Prefix, int32_t Type);
    void SetMarked(bool Flag) { marked = Flag; }
    void SetFrameLevel(bool Flag);
    void SetSeqIndex(int32_t Index)
    {
        seqndx = Index;
        anynumber = Index == 0;
    }

    bool marked = false;
    bool framelevel = false;
    QString name;
    QWidget *editor = nullptr;
    bool anynumber = true;
    int32_t seqndx = 0;
    int32_t skipcount = 0;
    int64_t SOST = kNoSOST;
    TSeqFieldList fields;
    TParsedSeqSrch *search = nullptr;
    // Shows or collapses the editor's header when the frame level changes.
    std::function<void(TFrameObj &)> OnEditorLevel;
};

// The owning, ordered frame terms of one search; keeps exactly one marker term.
class TSeqFrameList
{
public:
    explicit TSeqFrameList(TParsedSeqSrch *Search);
    virtual ~TSeqFrameList();

    int32_t Count() const { return int32_t(FItems.size()); }
    TFrameObj *GetItem(int32_t Index) const;
    int32_t IndexOf(const TFrameObj *Item) const;
    virtual void RefreshEditors();
    virtual void SaveToCfg(Tcfg &Cfg, const QString &Prefix) const;
    virtual void LoadFromCfg(TParsedSeqSrch *Search, Tcfg &Cfg, const QString &Prefix,
                             int32_t Type);
    virtual TFrameObj *GetOrCreate(int32_t &Index, bool Insert);
    virtual std::unique_ptr<TFrameObj> CreateItem();
    virtual void Delete(TFrameObj *Item);
    void Clear();
    void CopyTo(TSeqFrameList &Target) const;
    // The first marked frame term holding a marked field term; both stay -1 when none.
    void FindMarked(int32_t &Frame, int32_t &Field) const;
    // Marks Item alone; nil (or an item of no list) restores the first field term of the
    // first frame term.
    void SetMarkedField(const TFieldObj *Item);
    void SetMode(bool FieldMode);
    bool FieldMode() const { return FFieldMode; }
    int64_t GetMarkedSOST(int64_t Default) const;
    void SetSOST(int64_t Marked, int64_t First);
    int64_t GetFirstSOST(int64_t Default) const;
    int64_t GetLastSOST(int64_t Default) const;

    TParsedSeqSrch *search = nullptr;
    // Frees a frame term's editor (the switch to field mode keeps only frame term 0's).
    std::function<void(TFrameObj &)> OnFreeEditor;

private:
    std::vector<std::unique_ptr<TFrameObj>> FItems;
    bool FFieldMode = true;
};

// Rewrites an older protocol search definition (type codes 1 to 4) under Prefix into field
// terms of the current form under Prefix + "0", with Prefix + "0FTcount"; returns the new
// prefix. Other type codes write an empty list.
QString ConvertOldProtocolSearch(Tcfg &Cfg, const QString &Prefix, int32_t Type);

} // namespace kel
