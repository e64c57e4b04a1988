/*
 * Shows the progress of loading or saving with a title, an information line and one bar that
 * serves both. The values sent decide how much is seen, by changing the window height and not by
 * hiding widgets. svBarStart makes room for the bar, and svBarHide or svFinalSamples cuts it off
 * again. svSaveStart only switches to save mode; the next stSaveCaption then opens the full
 * height, so the two have to come in that order.
 */
#include "coreui/kmploadani.h"

#include "core/canvas.h"
#include "core/dialogtypes.h"
#include "core/themes.h"
#include "coreui/kmframeline.h"
#include "coreui/kmprogress.h"

#include <QLabel>

namespace kel {

namespace {

constexpr int kWidth = 580;
// The heights follow the fixed layout: the information panel ends at 65, the bar runs from 92 to
// 109, and the save panel ends at 163. So 74 leaves the bar out, 114 includes it and 170 shows the
// whole panel.
constexpr int kInfoHeight = 74;
constexpr int kBarHeight = 114;
constexpr int kCaptionHeight = 170;

} // namespace

TkmLoadAnimate::TkmLoadAnimate(QWidget *Owner) : Tkmanimate(Owner)
{
    m_draggable = true;
    SetClientSize(kWidth, kBarHeight);
    windowframeline = new TkmFrameLine(this);
    windowframeline->setGeometry(rect());

    PanTitle = MakePanel(this, QRect(2, 2, kWidth - 4, 22), tciFrame);
    LabTitle = MakeLabel(PanTitle, QStringLiteral("   Wait Message"), QRect(4, 0, kWidth - 12, 22),
                         tciFrameText);
    QFont title(MapFontName(QStringLiteral("Arial")));
    title.setPixelSize(13);
    title.setBold(true);
    LabTitle->setFont(title);

    PanInfo = MakePanel(this, QRect(8, 29, 564, 36), tciSignalBG);
    LabInfo = MakeLabel(PanInfo, QStringLiteral("ocStatusInfo"), QRect(0, 0, 564, 36), tciSignal);
    LabInfo->setAlignment(Qt::AlignCenter);

    pansave = MakePanel(this, QRect(8, 66, 564, 97), tciFrame);
    LabSaveCaption =
        MakeLabel(pansave, QStringLiteral("ocSaveCaption"), QRect(0, 0, 564, 22), tciFrameText);
    LabSaveCaption->setAlignment(Qt::AlignCenter);
    SaveProgBar = new TkmProgressBox(pansave);
    SaveProgBar->setGeometry(0, 26, 564, 17);
    LabSaveStatus =
        MakeLabel(pansave, QStringLiteral("ocStatusInfo"), QRect(0, 47, 564, 20), tciFrameText);
    windowframeline->lower();
}

void TkmLoadAnimate::resizeEvent(QResizeEvent *Event)
{
    windowframeline->setGeometry(rect());
    Tkmanimate::resizeEvent(Event);
}

void TkmLoadAnimate::Prepare()
{
    Tkmanimate::Prepare();
    LabInfo->clear();
    LabSaveCaption->clear();
    Reset();
}

void TkmLoadAnimate::RebuildTitle()
{
    LabTitle->setText(QStringLiteral("  ") + Message + Detail);
}

void TkmLoadAnimate::Reset()
{
    // Leaves save mode but keeps the current window height.
    m_saveMode = false;
    RebuildTitle();
    LabSaveStatus->clear();
    m_saveMax = 0;
    SaveProgBar->SetPosition(-1);
    // With the total just cleared, this gives the bar a maximum of 1 and position 0.
    SetValue(svSavePosition, 0);
}

void TkmLoadAnimate::StartBar(int32_t Max)
{
    // Remembered for the position calls, which set the maximum again; a total of 0 or less becomes
    // a maximum of 1.
    m_saveMax = Max;
    SaveProgBar->SetMaximum(qMax(m_saveMax, 1));
    SaveProgBar->Clear();
}

bool TkmLoadAnimate::SetText(uint8_t TextKind, const QString &Text)
{
    switch (TextKind) {
    case stMessage:
        // Each part is stored so that the title can be rebuilt with the other part unchanged.
        Message = Text;
        RebuildTitle();
        break;
    case stDetail:
        Detail = Text;
        RebuildTitle();
        break;
    case stSaveCaption:
        // Outside save mode a caption changes only the text, and the window keeps its height.
        if (m_saveMode)
            SetClientSize(kWidth, kCaptionHeight);
        LabSaveCaption->setText(Text);
        LabInfo->update();
        break;
    case stSaveStatus:
        LabSaveStatus->setText(Text);
        break;
    case stInfoLine:
        LabInfo->setText(Text);
        break;
    default:
        break;
    }
    return Finished;
}

bool TkmLoadAnimate::SetValue(uint8_t ValueKind, int32_t Value)
{
    switch (ValueKind) {
    case svReset:
        Reset();
        break;
    case svFinalSamples:
    case svBarHide:
        SaveProgBar->Clear();
        SetClientSize(kWidth, kInfoHeight);
        m_saveMode = false;
        break;
    case svBarStart:
        // Cleared so that a caption sent during a plain bar run does not enlarge the window.
        m_saveMode = false;
        StartBar(Value);
        SetClientSize(kWidth, kBarHeight);
        break;
    case svBarPosition:
    case svSavePosition:
        SaveProgBar->SetMaximum(qMax(m_saveMax, 1));
        SaveProgBar->SetPosition(Value);
        break;
    case svSaveStart:
        m_saveMode = true;
        StartBar(Value);
        LabSaveStatus->clear();
        break;
    default:
        break;
    }
    return Finished;
}

} // namespace kel
