#pragma once

#include "coreui/kmanimation.h"

class QLabel;

namespace kel {

class TkmFrameLine;
class TkmProgressBox;

// Kind 6: the load/save status window. Texts: 2 message, 3 detail, 13 save caption, 14 save
// status, 15 information line. Values: 1 reset, 7 and 8 bar off, 9 bar start, 10 and 12 bar
// position, 11 save start.
class TkmLoadAnimate : public Tkmanimate
{
public:
    explicit TkmLoadAnimate(QWidget *Owner = nullptr);

    void Prepare() override;
    bool SetText(uint8_t TextKind, const QString &Text) override;
    bool SetValue(uint8_t ValueKind, int32_t Value) override;

    bool SaveMode() const { return m_saveMode; }

    TkmFrameLine *windowframeline = nullptr;
    QWidget *PanTitle = nullptr;
    QLabel *LabTitle = nullptr;
    QWidget *PanInfo = nullptr;
    QLabel *LabInfo = nullptr;
    QWidget *pansave = nullptr;
    QLabel *LabSaveCaption = nullptr;
    TkmProgressBox *SaveProgBar = nullptr;
    QLabel *LabSaveStatus = nullptr;

protected:
    void resizeEvent(QResizeEvent *Event) override;

private:
    void Reset();
    void RebuildTitle();
    void StartBar(int32_t Max);

    bool m_saveMode = false;
    int32_t m_saveMax = 0;
};

} // namespace kel
