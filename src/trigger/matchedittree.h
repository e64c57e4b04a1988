#pragma once

// Match-type pages: the scrolling middle of the match-unit editor, one condition frame per
// watched signal. The page class decides the frame kind, whether one or several signals are
// taken and the operator word between frames; it reads and writes the signal entries of the
// match-unit definition and derives the unit's two channel masks.
//
// Notes on this unit:
//
// trigger/matchedittree.h: entries are renumbered on save in frame order ("SigCount" is the
// frame count, entries from the count on are removed); an entry whose "wndx" does not resolve
// is skipped on load. An entry's frame takes only the lines of its own number ("sig1" never
// takes "sig10..." lines). The page's clock-domain word is the first frame's signal word (a
// word of 0 counts as $FFFF), 0 without frames.

#include <QScrollArea>
#include <cstdint>
#include <functional>
#include <vector>

class QVBoxLayout;

namespace kel {

class Tcfg;
class TSignal;
class TSignals;
class TMSEbase;

class TMSEtree : public QScrollArea
{
public:
    explicit TMSEtree(QWidget *Parent = nullptr);
    ~TMSEtree() override;

    virtual TMSEbase *CreateFrame();
    virtual bool CanAddSignal(TSignal *Signal) const;
    virtual void LoadFromCfg(TSignals *List, Tcfg &Definition);
    virtual void SaveToCfg(Tcfg &Definition);
    virtual void ComputeMasks();

    // Adds a frame for the signal at Index (with the entry's lines of Definition when given);
    // its position, or -1.
    int AddSignal(TSignals *List, int Index, const Tcfg *Definition, int Entry);
    void DeleteSelected();
    void DeselectAll();
    void SelectPrevious();
    void SelectNext();
    void UpdateClockDomains();
    QString UniqueFrameName(TMSEbase *Frame) const;

    int FrameCount() const { return static_cast<int>(FFrames.size()); }
    TMSEbase *Frame(int I) const { return FFrames[static_cast<size_t>(I)]; }
    int IndexOfFrame(const TMSEbase *Frame) const;
    QWidget *Body() const { return FBody; }

    // The delete picture of a frame was clicked (the editor removes the selected frame).
    std::function<void()> OnDeleteImage;
    void DeleteImageClicked();

    TMSEbase *SelectedFrame = nullptr;
    bool SeveralSignals = true;
    uint64_t Mask1 = 0, Mask2 = 0;
    uint16_t ClockDomain = 0;

protected:
    void wheelEvent(QWheelEvent *Event) override;
    // While a definition loads: it holds the unit's masks, which entries without masks of
    // their own take (TMSEbase::TakeUnitMasks).
    bool FStoredMasks = false;
    void focusInEvent(QFocusEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void scrollToFrame(TMSEbase *Frame);

private:
    QWidget *FBody = nullptr;
    QVBoxLayout *FLayout = nullptr;
    std::vector<TMSEbase *> FFrames;
    bool FInside = false;
};

class TMSEPattree : public TMSEtree
{
public:
    using TMSEtree::TMSEtree;
    TMSEbase *CreateFrame() override;
};

class TMSEedgetree : public TMSEtree
{
public:
    using TMSEtree::TMSEtree;
    TMSEbase *CreateFrame() override;
};

class TMSEstabletree : public TMSEtree
{
public:
    using TMSEtree::TMSEtree;
    TMSEbase *CreateFrame() override;
};

// The six compare pages: one signal, a TMSElogical frame with the operator caption.
class TMSElogicaltree : public TMSEtree
{
public:
    TMSElogicaltree(QWidget *Parent, const QString &Caption);
    TMSEbase *CreateFrame() override;

private:
    QString FCaption;
};

#define KEL_COMPARE_PAGE(Name, Caption)                                                            \
    class Name : public TMSElogicaltree                                                            \
    {                                                                                              \
    public:                                                                                        \
        explicit Name(QWidget *Parent = nullptr) : TMSElogicaltree(Parent, Caption) {}             \
    };
KEL_COMPARE_PAGE(TMSEequaltree, QStringLiteral(" = "))
KEL_COMPARE_PAGE(TMSEnotequaltree, QStringLiteral(" != "))
KEL_COMPARE_PAGE(TMSEgreatertree, QStringLiteral(" > "))
KEL_COMPARE_PAGE(TMSElesstree, QStringLiteral(" < "))
KEL_COMPARE_PAGE(TMSEgreatequaltree, QStringLiteral(" >= "))
KEL_COMPARE_PAGE(TMSElessequaltree, QStringLiteral(" <= "))
#undef KEL_COMPARE_PAGE

// The page of a match style; nullptr for a style without one.
TMSEtree *CreateMatchPage(int Style, QWidget *Parent);

} // namespace kel
