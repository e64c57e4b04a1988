// The global tables of time references, measurement items and signal kinds.

#include "app/Main.h"
#include "core/LAData.h"
#include "core/measuretables.h"
#include "core/timespans.h"
#include "signals/marker.h"

namespace kel {

namespace {

struct TMeasureRow
{
    const char16_t *Symbol;
    const char *Name;
    // Bit n admits the kind numbered n in BuildSignalKinds. For example 121 = 1 + 8 + 16 + 32 + 64
    // covers Bool and the four plots but leaves out Bus and Parsed.
    uint8_t Mask;
};

// Symbols are Unicode; masks: bit 0 Bool, 1 Bus, 2 Parsed, 3..6 Plot1..Plot4.
const TMeasureRow measureRows[] = {
    {u"\u0288", "Time Period", 127},
    {u"\u00B9/\u0288", "Frequency of Period", 127},
    {u"\u2195#", "Transition Count", 3},
    {u"\u2195\u0192", "Transition Frequency", 3},
    {u"\u0394t\u1D2C", "Duration Average", 7},
    {u"\u0394t\u2193", "Duration Min", 7},
    {u"\u0394t\u2191", "Duration Max", 7},
    {u"\u0394t\uA71B", "Duration High", 121},
    {u"\u0394t\uA71B\u2193", "Duration High Min", 121},
    {u"\u0394t\uA71B\u2191", "Duration High Max", 121},
    {u"\u0394t\uA71C", "Duration Low", 121},
    {u"\u0394t\uA71C\u2193", "Duration Low Min", 121},
    {u"\u0394t\uA71C\u2191", "Duration Low Max", 121},
    {u"D\uA71B", "Duty High", 121},
    {u"D\uA71C", "Duty Low", 121},
    {u"D\uA71B\uA71C", "Duty High/Low", 1},
    {u"\u0274\u1D2C", "Value Average", 126},
    {u"\u0274\u2191\u2193", "Value Max/Min", 6},
    {u"\u0274\u2193", "Value Lowest", 126},
    {u"\u0274\u2191", "Value Highest", 126},
    {u"#", "State/Field Count", 4},
    {u"[#]", "Frame Count", 4},
    {u"\u0192\u1D2C", "State/Field Frequency", 4},
    {u"\u0192\u1D2C", "Frame Frequency", 4},
    {u"\u0394t\u2193", "Frame Duration Min", 4},
    {u"\u0394t\u2191", "Frame Duration Max", 4},
    {u"\u0394t\u1D2C", "Frame Duration Average", 4},
    {u"AM", "Amplitude", 120},
    {u"\u019B\u2193\u2191", "Cycle Min 2 Max", 120},
    {u"\u019B#", "Cycle Count", 121},
    {u"\u019B\u0288", "Cycle Period", 121},
    {u"\u019B\u0288\u2193", "Cycle Period Min", 121},
    {u"\u019B\u0288\u2191", "Cycle Period Max", 121},
    {u"\u019B\u0192", "Cycle Frequency", 121},
    {u"\u019B\u0192\u2193", "Cycle Frequency Min", 121},
    {u"\u019B\u0192\u2191", "Cycle Frequency Max", 121},
    {u"\u019B\uA71B", "Cycle HIGH", 120},
    {u"\u019B\uA71C", "Cycle LOW", 120},
    {u"\u019B\uA71B\uA71B", "Cycle Over", 120},
    {u"\u019B\uA71C\uA71C", "Cycle Under", 120},
    {u"\u0391", "Period Begin", 127},
    {u"\u03A9", "Period End", 127},
};

// Colours of a row from its marker: part 0 (marker, complement, marker), part 1
// (complement, marker, marker).
void setColors(TTimeSpanItem &Row, const TMarker *M)
{
    // Without a marker the row keeps the colours it had.
    if (!M)
        return;
    if (Row.Part == 0) {
        Row.Color = M->color;
        Row.TextColor = M->complementColor;
    } else {
        Row.Color = M->complementColor;
        Row.TextColor = M->color;
    }
    Row.OutlineColor = M->color;
}

// Kind, Key and Part together tell the update passes what a row refers to; Key is -1 where no
// marker is involved. Colours are not set here: BuildTimeSpans sets those of the Custom row and
// UpdateTimeSpanColors sets the others.
TTimeSpanItem row(const QString &Symbol, const QString &Name, uint8_t Kind, int32_t Key,
                  uint8_t Part, int64_t Time, bool Available)
{
    TTimeSpanItem r;
    r.ShortName = Symbol;
    r.LongName = Name;
    r.Kind = Kind;
    r.Key = Key;
    r.Part = Part;
    r.Time = Time;
    r.Available = Available;
    return r;
}

} // namespace

// Each step clears its table before filling it, so a repeated call replaces the rows instead of
// appending. References to old rows do not survive it.
void TForm1::BuildGlobalTables()
{
    BuildTimeSpans();
    BuildMeasureItems();
    BuildSignalKinds();
}

// The row order is fixed: Custom, trigger, centre, markers, their complements, then the buffer,
// window, mouse and active-marker rows. With a marker count of 3, markers 1 and 2 take rows 3 and
// 4 and their complements rows 5 and 6, so adding a marker shifts every row behind it.
void TForm1::BuildTimeSpans()
{
    TTimeSpans.clear();
    TTimeSpanItem custom = row("C", "Custom", 0, -1, 0, 0, true);
    // The Custom row gets its colours here because UpdateTimeSpanColors skips kind 0.
    custom.Color = 0x00FFFFFF;
    custom.TextColor = 0;
    custom.OutlineColor = 0;
    TTimeSpans.push_back(custom);
    TTimeSpans.push_back(row("T", "Trigger Point", 1, 0, 0, 0, true));
    TTimeSpans.push_back(row("@", "Center Time", 1, 0, 1, 0, true));
    const int32_t markers = FMarkers ? FMarkers->Count() : 0;
    // Starts at 1 because Key 0 is used by the trigger and centre rows. With no marker collection
    // the count is 0 and both marker loops add nothing.
    for (int32_t n = 1; n < markers; ++n) {
        const TMarker *m = FMarkers->GetMarker(n);
        TTimeSpanItem r =
            row(m->name, QStringLiteral("Marker %1").arg(n), 1, n, 0, m->time, m->enabled);
        TTimeSpans.push_back(r);
    }
    for (int32_t n = 1; n < markers; ++n) {
        const TMarker *m = FMarkers->GetMarker(n);
        // A complement takes its time from otime and is available only while its marker is both
        // enabled and has its shadow on.
        TTimeSpans.push_back(row(m->name + QStringLiteral("c"),
                                 QStringLiteral("Marker %1 complement").arg(n), 1, n, 1, m->otime,
                                 m->enabled && m->shadow));
    }
    TTimeSpans.push_back(row("Ds", "Data Buffer Start", 3, -1, 0, CaptureFirstTime, true));
    TTimeSpans.push_back(row("De", "Data Buffer End", 3, -1, 1, CaptureLastTime, true));
    TTimeSpans.push_back(row("Ws", "Wave View Window Start", 2, -1, 0, 0, true));
    TTimeSpans.push_back(row("We", "Wave View Window End", 2, -1, 1, 0, true));
    TTimeSpans.push_back(row("@M", "@Mouse Position", 4, -1, 0, 0, true));
    TTimeSpans.push_back(row("@A", "@Active Marker Position", 4, -1, 1, 0, true));
    // Times of the views at build time.
    TViewTimes focused, main;
    // Each callback may be unset or may return false; its TViewTimes is used only when the flag
    // beside it is true.
    const bool hasFocused = FocusedViewTimes && FocusedViewTimes(focused);
    const bool hasMain = MainViewTimes && MainViewTimes(main);
    const TViewTimes &view = hasFocused ? focused : GlobalView;
    // Second pass for rows whose time depends on a view. A window starting at 100 with a span of
    // 50 gives "Ws" 100 and "We" 150. The centre row prefers the focused view, then the main view,
    // then 0.
    for (TTimeSpanItem &r : TTimeSpans) {
        if (r.Kind == 1 && r.Key == 0 && r.Part == 1)
            r.Time = hasFocused ? focused.Center : hasMain ? main.Center : 0;
        else if (r.Kind == 2)
            r.Time = r.Part == 0 ? view.Start : view.Start + view.Span;
        else if (r.Kind == 4)
            r.Time = hasMain ? main.Center : 0;
    }
    UpdateTimeSpanColors();
}

// Reads only Kind, Key and Part, so it can run alone after a marker's colours change, without
// rebuilding the table.
void TForm1::UpdateTimeSpanColors()
{
    if (!FMarkers)
        return;
    for (TTimeSpanItem &r : TTimeSpans) {
        if (r.Kind == 0)
            continue;
        // Rows without a marker of their own borrow the colours of marker 0. With a count of 3,
        // Key 2 uses marker 2, while the trigger (Key 0) and "Ds" (Key -1) use marker 0. The upper
        // bound also sends a row left over from a removed marker to marker 0.
        const bool ownMarker = r.Kind == 1 && r.Key >= 1 && r.Key < FMarkers->Count();
        setColors(r, FMarkers->GetMarker(ownMarker ? r.Key : 0));
    }
}

// Refreshes times and availability in place. No row is added or removed, so indexes into the table
// stay valid, but a change in the number of markers needs BuildTimeSpans.
void TForm1::UpdateTimeSpans()
{
    TViewTimes focused, main;
    const bool hasFocused = FocusedViewTimes && FocusedViewTimes(focused);
    const bool hasMain = MainViewTimes && MainViewTimes(main);
    const int64_t center = hasFocused ? focused.Center : hasMain ? main.Center : 0;
    const int64_t mainCenter = hasMain ? main.Center : 0;
    for (TTimeSpanItem &r : TTimeSpans) {
        switch (r.Kind) {
        case 0:
            r.Time = 0;
            r.Available = true;
            break;
        case 1:
            if (r.Key == 0) {
                // Key 0 is shared: part 0 is the trigger, fixed at time 0, and part 1 is the view
                // centre found above.
                r.Time = r.Part == 0 ? 0 : center;
                r.Available = true;
            } else if (FMarkers && r.Key < FMarkers->Count()) {
                // The range check before this keeps a row whose marker is gone from being looked
                // up; such a row retains its last time and availability.
                const TMarker *m = FMarkers->GetMarker(r.Key);
                r.Time = r.Part == 0 ? m->time : m->otime;
                r.Available = m->enabled && (r.Part == 0 || m->shadow);
            }
            break;
        case 2: {
            // The window rows follow the focused view and fall back to GlobalView when no view
            // reports itself as focused.
            const TViewTimes &v = hasFocused ? focused : GlobalView;
            r.Time = r.Part == 0 ? v.Start : v.Start + v.Span;
            r.Available = true;
            break;
        }
        case 3:
            r.Time = r.Part == 0 ? CaptureFirstTime : CaptureLastTime;
            r.Available = true;
            break;
        case 4:
            if (r.Part == 0) {
                r.Time = hasFocused ? focused.Center : mainCenter;
                r.Available = false;
            } else {
                // A negative Active means that no marker is active; the row then shows time 0 and
                // is unavailable.
                const TMarker *m = FMarkers && FMarkers->Active >= 0
                                       ? FMarkers->GetMarker(FMarkers->Active)
                                       : nullptr;
                r.Time = m ? m->ActiveTime() : 0;
                r.Available = m != nullptr;
            }
            break;
        default:
            break;
        }
    }
}

// Ids are the row positions in measureRows: "Time Period" is 0 and "Frequency of Period" is 1.
// Inserting a row in the middle therefore renumbers all those after it, and an Id has to fit in a
// byte.
void TForm1::BuildMeasureItems()
{
    TMMitems.clear();
    uint8_t id = 0;
    for (const TMeasureRow &r : measureRows) {
        TMeasureItem item;
        item.Id = id++;
        item.Symbol = QString::fromUtf16(r.Symbol);
        item.Name = QString::fromLatin1(r.Name);
        item.KindMask = r.Mask;
        TMMitems.push_back(item);
    }
}

void TForm1::BuildSignalKinds()
{
    // The order must match the mask bits of measureRows, since the index becomes the Kind:
    // "Parsed" is 2 and corresponds to mask value 4. Both loops below rely on exactly seven names.
    static const char *names[] = {"Bool", "Bus", "Parsed", "Plot1", "Plot2", "Plot3", "Plot4"};
    MeasureCategories.clear();
    for (uint8_t k = 0; k < 7; ++k) {
        TMeasureCatDat c;
        c.Name = QString::fromLatin1(names[k]);
        c.Kind = k;
        MeasureCategories.push_back(c);
    }
    // A separate loop, so every category already exists when the first item list is built.
    for (int32_t k = 0; k < 7; ++k)
        BuildKindItemList(k);
}

} // namespace kel
