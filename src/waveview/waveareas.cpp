/*
 * Maps a point in a grid cell to an area code, maps that code to its hint text, and converts
 * between plot handle positions and plot settings. The functions keep no state, so a result is
 * only as current as the cell and hint structures passed in. WaveAreaAt yields the codes that
 * WaveAreaHint switches on, and the latter builds its longer texts from WaveSnapHintLines and
 * ValueSourceText. Many hit boxes are pixel offsets written out here, so a painted button that
 * moves needs its box moved too.
 */
#include "waveview/waveareas.h"

#include "core/canvas.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace kel {

namespace {

// Left and top belong to the box, right and bottom do not, so boxes that share an edge never both
// match.
bool inBox(int32_t X, int32_t Y, int32_t L, int32_t T, int32_t R, int32_t B)
{
    return X >= L && X < R && Y >= T && Y < B;
}

bool inRect(const QRect &Rect, int32_t X, int32_t Y)
{
    return !Rect.isEmpty() &&
           inBox(X, Y, Rect.left(), Rect.top(), RectRight(Rect), RectBottom(Rect));
}

const QString Dashes = QStringLiteral(" ----------------------------------------------- ");
const QString Cr = QStringLiteral("\r");

} // namespace

// Chooses by column, then header or signal row, then by boxes in order; where boxes overlap, the
// earlier test wins. A column outside 0 to 5, such as the default -1, gives waNone.
int32_t WaveAreaAt(const TWaveAreaCell &C, int32_t X, int32_t Y)
{
    const int32_t l = C.Cell.left(), t = C.Cell.top();
    const int32_t r = RectRight(C.Cell), b = RectBottom(C.Cell);
    switch (C.Col) {
    case 0:
        if (!C.Header)
            return waRowHandle;
        // Both help boxes are 20 by 20 pixels, the same ones paintHelpButtons draws. In a header
        // under 42 pixels high they overlap and the upper one wins.
        if (inBox(X, Y, l + 1, t + 1, l + 21, t + 21))
            return waKeyHelp;
        if (inBox(X, Y, l + 1, b - 21, l + 21, b - 1))
            return waMouseHelp;
        return waHandleHeader;
    case 1:
        if (C.Header)
            return inBox(X, Y, l, t, r - 2, b - 24) ? waHeaderText : waNone;
        if (inRect(C.SearchRect, X, Y))
            return waQuickSearch;
        if (C.Expandable && inRect(C.GlyphRect, X, Y))
            return waRowGlyph;
        if ((C.TopLevel || C.Expandable) && inRect(C.MenuRect, X, Y))
            return waRowMenu;
        // Whatever lies right of the glyph and was not claimed above counts as the name. A row
        // with an empty glyph rectangle therefore has no name area.
        if (!C.GlyphRect.isEmpty() && X >= RectRight(C.GlyphRect))
            return waRowName;
        return waNone;
    case 2:
        if (C.Header) {
            if (inBox(X, Y, l + 2, b - 24, r - 1, b - 4))
                return waTriggerMode;
            return Y < b - 24 ? waHeaderText : waNone;
        }
        return inBox(X, Y, l + 1, t + 1, l + 19, t + 18) ? waSimpleTrigger : waNone;
    case 3:
        if (!C.Header)
            return waValueCell;
        // With b = 60 the band covers y 36 to 59, the source button in its left 20 pixels covers
        // 38 to 57, and the header text ends at 35.
        if (inBox(X, Y, l, b - 24, r - 3, b))
            return inBox(X, Y, l, b - 22, l + 20, b - 2) ? waValueSource : waValueBand;
        return Y < b - 24 ? waHeaderText : waNone;
    case 4:
        if (C.Header)
            return inBox(X, Y, l, t, r - 2, t + 17) ? waMarkerSnap : waNone;
        return C.Measurable && inRect(C.MeasureRect, X, Y) ? waMeasureBox : waNone;
    case 5:
        if (!C.Header)
            return waWaveform;
        // For a header 60 pixels high the limit is 60 / 2 - 6 = 24 pixels below the top. The seven
        // flags cover x offsets 0 to 111 and the all-markers flag 112 to 127; a point further
        // right falls through to the tests below.
        if (Y - t <= (b - t) / 2 - 6) {
            if (X >= l && X < l + MarkerFlagWidth * MarkerFlagCount)
                return waMarkerFlags;
            if (X >= l && X < l + MarkerFlagWidth * (MarkerFlagCount + 1))
                return waAllMarkers;
        }
        if (Y < t + 15 && X > r - 170)
            return waTimePerDiv;
        return waRuler;
    default:
        return waNone;
    }
}

// Here a names the step of a plain click and b that of a Shift click; the snap settings swap the
// two. Plot and Other leave b empty and get two lines instead of four.
QString WaveSnapHintLines(TSnapKind Kind, bool SnapToFrames, bool SnapToCycle, bool Marker)
{
    QString a, b;
    bool four = true;
    switch (Kind) {
    case TSnapKind::Plot:
        a = QStringLiteral("Plot Change");
        break;
    case TSnapKind::Decoded:
        a = SnapToFrames ? QStringLiteral("Frame") : QStringLiteral("Field");
        b = SnapToFrames ? QStringLiteral("Field") : QStringLiteral("Frame");
        four = Marker || !SnapToFrames;
        break;
    case TSnapKind::Bus:
        a = QStringLiteral("Change");
        b = QStringLiteral("Identical Value");
        break;
    case TSnapKind::Bool:
        a = SnapToCycle ? QStringLiteral("Cycle") : QStringLiteral("Edge");
        b = SnapToCycle ? QStringLiteral("Edge") : QStringLiteral("Cycle");
        break;
    case TSnapKind::Other:
        a = QStringLiteral("Change");
        break;
    }
    const QString snap = Marker ? QStringLiteral("Snap Marker to ") : QStringLiteral("Snap to ");
    QStringList lines{QStringLiteral(" Left-Click:         ") + snap + "Previous " + a + " ",
                      QStringLiteral(" Right-Click:         ") + snap + "Next " + a + " "};
    if (!b.isEmpty()) {
        lines << QStringLiteral(" Shift-Left-Click:    ") + snap + "Previous " + b + " ";
        lines << QStringLiteral(" Shift-Right-Click:") + (four ? "    " : "   ") + snap + "Next " +
                     b + " ";
    }
    return lines.join(Cr);
}

QString ValueSourceText(int32_t Source, const QString &None)
{
    switch (Source) {
    case 0:
        return QStringLiteral("Center Time Reference");
    case 1:
        return QStringLiteral("Active Marker Position");
    case 2:
        return QStringLiteral("Mouse Position");
    case 3:
        return QStringLiteral("Trigger Position");
    default:
        return None;
    }
}

// Ruler, waveform, value band and handle header have no case and so no hint. Several cases also
// return an empty string when the marker, flag or trigger mode they need is out of range.
QString WaveAreaHint(int32_t Area, const TWaveHintState &S)
{
    const QString mouseMove =
        QStringLiteral(" MouseMove:    Highlight and Show flag in front of other flags") + Cr +
        QStringLiteral(
            " CTRL-Key+MouseMove:    Activate without Goto and Show flag in front of other flags");
    switch (Area) {
    case waRowHandle:
        return QStringLiteral("Drag Signal Position");
    case waMarkerSnap:
        if (S.ActiveMarker < 1 || S.ActiveMarker > 6)
            return {};
        if (!S.MarkerAttached)
            return QStringLiteral(" Disabled - Current Marker not assigned to a visible Signal ");
        return QStringLiteral(" Snap Marker to Previous/Next Signal Edge (Left/Right Click) ") +
               Cr + QStringLiteral(" [Hold to Repeat] ");
    case waTriggerMode: {
        static const char *const modes[] = {"Always Trigger", "Never Trigger",
                                            "Simple Trigger Enabled", "Advanced Trigger Enabled"};
        if (S.TriggerMode < 0 || S.TriggerMode > 3)
            return {};
        return QLatin1String(modes[S.TriggerMode]) + Cr +
               QStringLiteral("[Click to change TRIGGER MODE]");
    }
    case waSimpleTrigger:
        return QStringLiteral("Simple Trigger Options for this Signal");
    case waMarkerFlags: {
        if (S.Flag == 0)
            return QStringLiteral(" Click:           Goto Trigger") + Cr + Dashes + Cr + mouseMove;
        if (S.Flag < 1 || S.Flag > 6)
            return {};
        const QString n = QStringLiteral("M") + QString::number(S.Flag);
        return QStringList{
            QStringLiteral(" Click:                            Goto ") + n,
            QStringLiteral(" Click-n-Drag:              Place ") + n,
            QStringLiteral(" Right-Click:                 ") + n + " Option Menu",
            QStringLiteral(" CTRL-Key + Click:      Goto ") + n + " Complement ",
            QStringLiteral(" CTRL-Key + Click-n-Drag:   Place ") + n + " Complement ",
            QStringLiteral(" CTRL-Key + Right-Click:      ") + n + " Complement Option Menu",
            Dashes,
            mouseMove}
            .join(Cr);
    }
    case waMeasureBox:
        return WaveSnapHintLines(S.Kind, S.SnapToFrames, S.SnapToCycle, false) + Cr +
               QStringLiteral(" [Hold to Repeat] ");
    case waRowName:
        return QStringLiteral(" Click to Edit Signal Properties");
    case waAllMarkers:
        return QStringList{QStringLiteral(" Click:          Clear ALL Markers "),
                           QStringLiteral(" Right-Click:    Global Marker Option Menu "), Dashes,
                           QStringLiteral(" CTRL-Key+MouseMove:    De-select current marker  ")}
            .join(Cr);
    case waValueCell: {
        // The text grows in steps and is returned once the rest would not apply. The snap clicks
        // appear only if the active marker already sits on this row; otherwise the hint offers to
        // assign it.
        QString text;
        if (S.SignalRow)
            text = QStringLiteral("Signal: (") + S.RowName + ") " + Cr;
        text += QStringLiteral("Value Reference: ") +
                ValueSourceText(S.ValueSource, QStringLiteral("No Time Reference Selected"));
        text += Cr + Dashes + Cr;
        const bool active = S.ActiveMarker >= 1 && S.ActiveMarker <= 6;
        if (!active)
            return text + QStringLiteral("Active Marker: (No Active Marker)");
        text += QStringLiteral("Active Marker: (M") + QString::number(S.ActiveMarker) +
                (S.ComplementActive ? "c)" : ")");
        if (!S.SignalRow)
            return text;
        if (S.MarkerOnRow)
            return text + Cr + WaveSnapHintLines(S.Kind, S.SnapToFrames, S.SnapToCycle, true) + Cr +
                   QStringLiteral(" [Hold to Repeat] ");
        return text + Cr + QStringLiteral(" Click to Assign Active Marker to this Signal ");
    }
    case waHeaderText:
        if (S.ActiveMarker >= 1 && S.ActiveMarker <= 6)
            return QStringLiteral("Active Marker (M") + QString::number(S.ActiveMarker) +
                   ") from (@)";
        return {};
    case waValueSource:
        return QStringLiteral("Time Source of Column Values: ") + Cr +
               ValueSourceText(S.ValueSource, QStringLiteral("None Selected")) +
               " (Click to select)";
    case waRowMenu:
        return QStringLiteral("Click to Open Signal's Menu");
    case waRowGlyph:
        return QStringLiteral("Click to Expand or Collapse Sub-signals");
    case waQuickSearch:
        return QStringLiteral("Quick Search Options for this Signal");
    case waMouseHelp:
        return QStringLiteral("Quick Help: Mouse Functions");
    case waKeyHelp:
        return QStringLiteral("Quick Help: Key Functions");
    case waTimePerDiv:
        return QStringLiteral("Time per Division, 10 Divisions per Screen") + Cr +
               QStringLiteral("(Number of Screens of Data at this resolution)");
    default:
        return {};
    }
}

namespace {

// In the default rounding mode ties go to the even number: 2.5 gives 2 and 3.5 gives 4.
int32_t roundEven(long double V)
{
    return static_cast<int32_t>(std::nearbyint(V));
}

} // namespace

// Larger offsets move the handle up. For a cell from 0 to 106 the band is 3 to 103 and h is 100:
// offset 25 gives 103 - 25 = 78, and a signed series sits half a band higher, at 28.
int32_t PlotHandleY(const QRect &Cell, int32_t Offset, bool Signed)
{
    const int32_t top = Cell.top() + 3, bottom = RectBottom(Cell) - 3, h = bottom - top;
    int32_t y = bottom - roundEven(h * Offset / 100.0L);
    if (Signed)
        y -= roundEven(h / 2.0L);
    // Nine pixels from the edges keep the whole handle box, 6 pixels either way, inside the band.
    // The std::max keeps the upper limit from dropping under the lower one in a cell less than 18
    // pixels high, which std::clamp does not allow.
    return std::clamp(y, Cell.top() + 9, std::max(RectBottom(Cell) - 9, Cell.top() + 9));
}

QRect PlotHandleBox(const QRect &Cell, int32_t Series, int32_t Y)
{
    const int32_t l = Cell.left() + 8 + 6 * Series;
    return RectLTRB(l, Y - 6, l + 6, Y + 6);
}

// Two slopes meet at step 100: 0.009 per step below gain 1 and 0.09 above. From gain 1, 10 pixels
// right lead to step 90 and 0.91, 10 pixels left to step 110 and 1.9. The gain is rounded to a
// step first, so 0.5 with Dx 0 comes back as 0.496.
double PlotGainAfterDrag(double Gain, int32_t Dx)
{
    int32_t s = Gain >= 1 ? roundEven((Gain + 8) / 0.09L) : roundEven((Gain - 0.1) / 0.009L);
    s = std::clamp(s - Dx, 0, 200);
    return s < 100 ? 0.1 + 0.009 * s : 0.09 * s - 8;
}

// Reverses PlotHandleY wherever that did not clamp: in the cell from 0 to 106, a signed handle at
// Y = 28 with GrabOffset 0 gives 3 + 50 - 28 = 25. Adding GrabOffset keeps a handle grabbed off
// its centre from jumping.
int32_t PlotOffsetAt(const QRect &Cell, int32_t GrabOffset, int32_t Y, bool Signed)
{
    const int32_t top = Cell.top() + 3, h = RectBottom(Cell) - 3 - top;
    // Pixels per percent; the fallback of 1 avoids a zero or negative divisor in a cell of 6
    // pixels or less.
    const long double p = h / 100.0L > 0 ? h / 100.0L : 1.0L;
    const long double base = Signed ? top + GrabOffset + h / 2.0L : top + GrabOffset + h;
    return std::clamp(roundEven((base - Y) / p), -100, 100);
}

} // namespace kel
