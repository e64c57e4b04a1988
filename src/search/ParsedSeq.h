#pragma once

// Notes on this unit:
//
// - Operands are 64-bit values; they are compared with a slice's value as signed 64-bit
//   numbers.
// - A search whose signal is missing keeps its signal name (status 8) and never binds to
//   another signal of its type; a deleted signal unbinds the search only when it is the one
//   bound.
// - In frame mode a field term with a skip count never matches past its frame's last record.

#include "search/searchbase.h"
#include "search/seqterms.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

namespace kel {

class TParsedSignal;

// Signal-manager search type code and name of protocol searches.
constexpr int32_t SEARCHTYPE_PARSEDSEQ = 6;

// A sequence of decoded protocol items in one parsed signal: frame terms holding field terms
// (frame mode), or the first frame term's field terms over the whole record stream (field
// mode). The result is the time of the record the marker term matched.
class TParsedSeqSrch : public TSearch
{
public:
    explicit TParsedSeqSrch(TSigMan *SigMan);
    ~TParsedSeqSrch() override;

    void SetParsedSignal(int32_t Index);
    void AssignSignal(int32_t Index) override;
    void SigManEvent(uint8_t Code, int32_t Index) override;
    void CopyTo(TSearch &Target) override;
    void SetMarkerNum(int32_t N) override;
    void SaveToCfg(Tcfg &Cfg, const QString &Prefix) override;
    void LoadFromCfg(const Tcfg &Cfg, int32_t StoredType, const QString &Prefix) override;
    void ApplyStoredCfg() override;
    int32_t GetSearchType() override { return SEARCHTYPE_PARSEDSEQ; }
    QWidget *CreateEditor(TSearchMan *Manager) override;
    void EditorShow() override;
    void ApplyTheme() override;
    void FreeEditor() override;
    int64_t FindNext(uint8_t Direction, uint8_t Prepared, int64_t Start,
                     uint8_t FirstTermFree) override;
    void GetDescription(QString &Text) override;
    void Validate() override;
    virtual std::unique_ptr<TSeqFrameList> CreateFrameList();
    void RebuildSignalList();

    void SetMode(bool FieldMode);
    bool FieldMode() const { return FFieldMode; }
    void ReconcileTerms();

    // Format callbacks of the field terms.
    int32_t GetFormatCount() const;
    QString GetFormatName(int32_t I) const;
    int32_t GetSliceCount(int32_t Format) const;
    std::vector<int32_t> GetSliceTables(int32_t Format) const;
    void FillTableChoices(int32_t Table, QStringList &List) const;
    // The largest value slice Slice of a format holds (-1 any format: the widest); INT64_MAX
    // when unknown.
    int64_t GetSliceMax(int32_t Format, int32_t Slice) const;

    TSeqFrameList &Frames() { return *FFrames; }
    const QString &SignalName() const { return FSignalName; }
    void SetSignalName(const QString &Name) { FSignalName = Name; }
    const QString &SignalTypeName() const { return FTypeName; }
    int32_t BoundIndex() const { return FBoundIndex; }
    TParsedSignal *SearchSignal() const { return FSearchSignal; }

    QWidget *Editor() const { return FEditor.data(); }

private:
    bool matchFrames(int32_t A, int32_t B, int32_t Level, int32_t Limit);
    bool matchFields(const TFrameObj &Frame, int32_t K, int32_t Level, int32_t End, int32_t I);
    TParsedSignal *boundParsed() const;

    QString FSignalName;
    QString FTypeName;
    int32_t FBoundIndex = -1;
    bool FFieldMode = true;
    int32_t FMarkerRecord = INT32_MIN;
    TParsedSignal *FSearchSignal = nullptr;
    QPointer<QWidget> FEditor;
    std::unique_ptr<TSeqFrameList> FFrames;
    QStringList FFormatNames;
    std::vector<std::vector<int32_t>> FSliceTables;
};

} // namespace kel
