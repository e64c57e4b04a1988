// Decoded-list window: line painting (state messages, time column, field names and field
// boxes), markers, tool buttons and the window menu.
#include "windows/decodelistwin.h"

#include "core/NotifyListClass.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "core/utils_drawing.h"
#include "decoding/sigtypeparse.h"
#include "signals/marker.h"
#include "signals/sigman.h"
#include "signals/signallist.h"
#include "windows/listwinbuttons.h"
#include "windows/listwinhooks.h"
#include "windows/parrot.h"
#include "windows/thememenustyle.h"

#include <QActionGroup>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

namespace kel {

namespace {

// Builds the buttons and menus that switch the view, and paints the rows and markers. A button and
// its menu entry flip the same field and then run the same handler, which applies that field to
// the button and the columns, so both routes end in the same state. PaintLine draws either a state
// message or the row's background and time, and leaves the values to PaintFields. For the current
// row PaintFields also stores the field times, right edges and highlighted field in members. The
// buttons must exist before the handlers run, as these use them unchecked.
struct TStateMessage
{
    Tbasekmform::TStatusIcon icon;
    const char *text;
};

TStateMessage stateMessage(int32_t State, bool FieldView)
{
    using I = Tbasekmform::TStatusIcon;
    // FieldView changes only the wording of state 1. State 8 and unlisted values, 0 included, end
    // in the default, so PaintLine tests for dsOk before it asks for a message.
    switch (State) {
    case 1:
        return {I::warn, FieldView ? "No DATA" : "No Frame Data"};
    case 2:
        return {I::invalid, "Capture Data is Invalid"};
    case 3:
        return {I::error, "Signal Definition error"};
    case 4:
        return {I::ParseError, "Parsing error"};
    case 5:
        return {I::ParseError, "Parser CFG error"};
    case 6:
        return {I::info, "Signal Disabled"};
    case 7:
        return {I::Ignore, "Signal Ignored"};
    default:
        return {I::error, "No Signal Selected"};
    }
}

QAction *addNamed(QMenu *Menu, const char *Name, const QString &Caption, bool Checkable = false)
{
    QAction *a = Menu->addAction(Caption);
    a->setObjectName(QString::fromLatin1(Name));
    a->setCheckable(Checkable);
    return a;
}

} // namespace

QString DecodeListStateText(int32_t State, bool FieldView)
{
    return QString::fromLatin1(stateMessage(State, FieldView).text);
}

void Tkmdecodelist1::buildComponents()
{
    bsearch = new TListToolButton(QStringLiteral("Search Left/Right"), TListGlyph::Search);
    bsearch->setObjectName(QStringLiteral("bsearch"));
    // Press and release are handled separately instead of through clicked, because the right
    // button has its own meaning and holding a button repeats its command.
    bsearch->OnDown = [this](Qt::MouseButton b) { bsearchMouseDown(b); };
    bsearch->OnUp = [this](Qt::MouseButton b) { bsearchMouseUp(b); };
    bshowtime = new TListToolButton(QStringLiteral("Show Time Column"), TListGlyph::Clock);
    bshowtime->setObjectName(QStringLiteral("bshowtime"));
    Bshownames = new TListToolButton(QStringLiteral("Show Field Names"), TListGlyph::Names);
    Bshownames->setObjectName(QStringLiteral("Bshownames"));
    Btoggleframes = new TListToolButton(QStringLiteral("Show Frame View"), TListGlyph::Frames);
    Btoggleframes->setObjectName(QStringLiteral("Btoggleframes"));
    for (QToolButton *b : {bshowtime, Bshownames, Btoggleframes})
        b->setCheckable(true);
    // clicked is emitted for a user's click but not by setChecked. The handler can therefore set
    // the check mark without flipping showtime a second time; toggled would not allow that.
    connect(bshowtime, &QToolButton::clicked, this, [this] {
        showtime = !showtime;
        bshowtimeClick();
    });
    connect(Bshownames, &QToolButton::clicked, this, [this] {
        shownames = !shownames;
        BshownamesClick();
    });
    connect(Btoggleframes, &QToolButton::clicked, this, [this] {
        fieldview = !fieldview;
        BtoggleframesClick();
    });
    Bcolsize = new TListToolButton(
        QStringLiteral("Increase/Decrease Field Widths (Left/Right Click)"), TListGlyph::Width);
    Bcolsize->setObjectName(QStringLiteral("Bcolsize"));
    Bcolsize->OnDown = [this](Qt::MouseButton b) { BcolsizeMouseDown(b); };
    Bcolsize->OnUp = [this](Qt::MouseButton b) { BcolsizeMouseUp(b); };
    PanTU = MakeTimeUnitButton(this);
    connect(PanTU, &QToolButton::clicked, this, [this] {
        // The check marks are set here because BuildMenus runs only when the window's own menu
        // opens.
        checkUnitItems();
        PopupTUMenu1->popup(PanTU->mapToGlobal(PanTU->rect().center()));
        PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
    });
    AddToolControl(bsearch, 4);
    AddToolControl(bshowtime, 5);
    AddToolControl(Bshownames, 6);
    AddToolControl(Btoggleframes, 7);
    AddToolControl(Bcolsize, 8);
    AddToolControl(PanTU, 9);
    buildMenus();
}

void Tkmdecodelist1::buildMenus()
{
    QMenu *m = PopupMenu2;
    if (QAction *caption = FindMenuItem(QStringLiteral("MenuCaption1")))
        caption->setText(QStringLiteral("Decoded List Menu"));
    ShowTimeColumn1 = addNamed(m, "ShowTimeColumn1", QStringLiteral("Show Time Column"), true);
    connect(ShowTimeColumn1, &QAction::triggered, this, [this] {
        showtime = !showtime;
        bshowtimeClick();
    });
    ShowFieldNames1 = addNamed(m, "ShowFieldNames1", QStringLiteral("Show Field Names"), true);
    connect(ShowFieldNames1, &QAction::triggered, this, [this] {
        shownames = !shownames;
        BshownamesClick();
    });
    ShowFrames1 = addNamed(m, "ShowFrames1", QStringLiteral("Show Frames"), true);
    connect(ShowFrames1, &QAction::triggered, this, [this] {
        fieldview = !fieldview;
        BtoggleframesClick();
    });
    AutoFieldWidths1 =
        addNamed(m, "AutoFieldWidths1", QStringLiteral("Automatic Field Widths"), true);
    connect(AutoFieldWidths1, &QAction::triggered, this, &Tkmdecodelist1::AutoFieldWidthsClick);
    m->addSeparator();
    EditSignal1 = addNamed(m, "EditSignal1", QStringLiteral("Edit"));
    connect(EditSignal1, &QAction::triggered, this, &Tkmdecodelist1::EditSignal1Click);
    Radix1 = m->addMenu(QStringLiteral("&Radix"));
    Radix1->menuAction()->setObjectName(QStringLiteral("Radix1"));
    // An action group is exclusive by default, so checking one radix unchecks the others.
    auto *radixes = new QActionGroup(Radix1);
    const struct
    {
        const char *name, *caption;
        // The codes do not follow the menu order. Hex is 0, which is also what Radix() returns
        // when there are fewer than four columns.
        uint8_t radix;
    } entries[] = {{"Binary1", "&Binary", 2},
                   {"Decimal1", "&Decimal", 1},
                   {"Hex1", "&Hex", 0},
                   {"Octal1", "&Octal", 3},
                   {"ASCII1", "&ASCII", 4}};
    for (const auto &e : entries) {
        QAction *a = addNamed(Radix1, e.name, QString::fromLatin1(e.caption), true);
        radixes->addAction(a);
        a->setData(e.radix);
        // The lambda outlives the local table, so it must hold a copy of the code and not a
        // reference to the entry.
        const uint8_t r = e.radix;
        connect(a, &QAction::triggered, this, [this, r] { SetRadixClick(r); });
        RadixItems.push_back(a);
    }
    ApplyThemedMenu(Radix1);
    ShowSig1 = m->addMenu(QStringLiteral("S&how Signal"));
    ShowSig1->menuAction()->setObjectName(QStringLiteral("ShowSig1"));
    ApplyThemedMenu(ShowSig1);
    const TListOutputItems out = AddListWindowMenus(*this, m, "PrintList1");
    PrintList1 = out.Print;
    SaveImage1 = out.Image;
    exportlist1 = out.Export;
    connect(m, &QMenu::aboutToShow, this, &Tkmdecodelist1::BuildMenus);
}

void Tkmdecodelist1::checkUnitItems()
{
    CheckTimeUnitItems(UnitItems, timeunit);
    CheckTimeUnitItems(TUMenuItems, timeunit);
}

void Tkmdecodelist1::BuildMenus()
{
    ShowTimeColumn1->setChecked(showtime);
    ShowFieldNames1->setChecked(shownames);
    // The entry is the inverse of the field: fieldview true means frames are not shown.
    ShowFrames1->setChecked(!fieldview);
    AutoFieldWidths1->setChecked(!fixedwidths);
    Absolute1->setChecked(abstime);
    Delta1->setChecked(!abstime);
    checkUnitItems();
    TSignal *s = ListedSignal();
    if (SigMan()) {
        // The submenu is filled afresh at each opening; without the clear its entries would pile
        // up.
        ShowSig1->clear();
        TSigMan::BuildSignalMenu(
            SigMan(), ShowSig1, [this](QAction *Item) { ChooseSignal(Item->data().toInt()); },
            nullptr, -1, 0);
    } else {
        // Without a signal manager or a selected signal, the Edit entry is disabled and its
        // caption gives the reason.
        EditSignal1->setEnabled(false);
        EditSignal1->setText(QStringLiteral("{no Signals to Select}"));
        Radix1->menuAction()->setVisible(false);
        PrintList1->setEnabled(false);
        exportlist1->setEnabled(false);
    }
    ShowSig1->menuAction()->setVisible(true);
    if (!SigMan())
        return;
    if (!s) {
        EditSignal1->setEnabled(false);
        EditSignal1->setText(QStringLiteral("{no Signal Selected}"));
        Radix1->menuAction()->setVisible(false);
        PrintList1->setEnabled(false);
        exportlist1->setEnabled(false);
        return;
    }
    EditSignal1->setEnabled(true);
    EditSignal1->setText(QStringLiteral("Edit ") + s->Name);
    Radix1->menuAction()->setVisible(true);
    for (QAction *a : RadixItems)
        a->setChecked(a->data().toInt() == Radix());
    PrintList1->setEnabled(true);
    exportlist1->setEnabled(true);
}

void Tkmdecodelist1::SetRadixClick(uint8_t Radix)
{
    if (Columns.size() > 3)
        Columns[3].option = Radix;
    SetNeedRepaint(true);
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
}

void Tkmdecodelist1::AutoFieldWidthsClick()
{
    fixedwidths = !fixedwidths;
    // PaintFields uses fieldwidth only while fixedwidths is on, so the width button is disabled in
    // automatic mode.
    Bcolsize->setEnabled(fixedwidths);
    SetNeedRepaint(true);
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
}

namespace {

// A view change made by the user marks the project modified; applying settings while the
// window is made or loaded does not.
void viewChanged(bool Quiet)
{
    if (!Quiet && !ProjectLoading)
        PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
}

} // namespace

// Applies showtime but does not flip it; callers change the field first. That lets LoadFromCfg use
// the same method for a loaded value. Until FInitialised is set, it neither takes the focus nor
// reports a view change.
void Tkmdecodelist1::bshowtimeClick()
{
    bshowtime->setChecked(showtime);
    bshowtime->setToolTip(showtime ? QStringLiteral("Hide Time Column")
                                   : QStringLiteral("Show Time Column"));
    if (Columns.size() > 1)
        Columns[1].visible = showtime;
    RecalcLayout();
    if (FInitialised)
        Setfocussed(true);
    SetNeedRepaint(true);
    viewChanged(!FInitialised);
}

void Tkmdecodelist1::BshownamesClick()
{
    Bshownames->setChecked(shownames);
    Bshownames->setToolTip(shownames ? QStringLiteral("Hide Field Names")
                                     : QStringLiteral("Show Field Names"));
    if (Columns.size() > 2) {
        // Field view shows names in their own column 2. Frame view has many fields on a line, so
        // it hides that column and uses two-line rows with the names above the values.
        if (fieldview) {
            Columns[2].visible = shownames;
            TwoLineRows = false;
        } else {
            TwoLineRows = shownames;
            Columns[2].visible = false;
        }
    }
    UpdateColumnExtent();
    RecalcLayout();
    RefreshContents();
    if (focussed())
        SetNeedRepaint(true);
    else if (FInitialised)
        Setfocussed(true);
    viewChanged(!FInitialised);
}

void Tkmdecodelist1::BtoggleframesClick()
{
    Btoggleframes->setChecked(!fieldview);
    if (Columns.size() > 3) {
        if (fieldview) {
            Btoggleframes->setToolTip(QStringLiteral("Show Frame View"));
            Columns[2].visible = shownames;
            TwoLineRows = false;
            // Column 3 serves both views, so its width is saved for the view being left before the
            // other view's width is set. Going from frames at 4000 to fields at 40 stores 4000 in
            // frameviewwidth and then sets the column to 40. Calling this without a change of view
            // would store the width under the wrong view.
            frameviewwidth = Columns[3].width;
            SetColWidth(3, fieldviewwidth);
        } else {
            Btoggleframes->setToolTip(QStringLiteral("Show Field View"));
            Columns[2].visible = false;
            TwoLineRows = shownames;
            fieldviewwidth = Columns[3].width;
            SetColWidth(3, frameviewwidth);
        }
    }
    RecalcLayout();
    if (!ProjectLoading && ListedSignal()) {
        if (FInitialised)
            Setfocussed(true);
        // Item numbers differ between frames and fields, so the place is found again by time. The
        // old centre is read before TimeBefore overwrites it; a window in link groups 0 to 3 goes
        // to the group's time, and any other returns to the old centre.
        const int64_t former = centertime();
        StoreCenterTime(TimeBefore);
        TLinkMan *group =
            LinkGroup() >= 0 && LinkGroup() <= 3 ? kel::GetLinkGroup(LinkGroup()) : nullptr;
        PositionAtTime(true, group ? group->CenterTime() : former);
    }
    SetNeedRepaint(true);
    viewChanged(!FInitialised);
}

void Tkmdecodelist1::BcolsizeMouseDown(Qt::MouseButton Button)
{
    if (Button == Qt::RightButton)
        SkipNextContextMenu = true;
    Bcolsize->setDown(true);
    if (Parrot)
        Parrot->StartRepeat(
            Button == Qt::RightButton ? 24 : 23, false, [this](int32_t c) { DoCommand(c); }, this);
}

void Tkmdecodelist1::BcolsizeMouseUp(Qt::MouseButton Button)
{
    // Fired is read before the repeat is stopped. If holding the button has already sent commands,
    // the release adds none; a short click sends exactly one, 24 for the right button and 23 for
    // any other.
    const bool fired = Parrot && Parrot->Fired();
    if (Parrot)
        Parrot->StopRepeat();
    Bcolsize->setDown(false);
    if (!fired)
        DoCommand(Button == Qt::RightButton ? 24 : 23);
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
}

void Tkmdecodelist1::bsearchMouseDown(Qt::MouseButton Button)
{
    if (Button == Qt::RightButton)
        SkipNextContextMenu = true;
    // Without a search that is ready, no repeat starts. The context menu flag is already set by
    // then, so a right press on this button opens no menu in either case.
    if (!ListWindowHooks.SearchReady || !ListWindowHooks.SearchReady())
        return;
    bsearch->setDown(true);
    if (Parrot)
        Parrot->StartRepeat(
            Button == Qt::RightButton ? 2 : 1, false, [this](int32_t c) { DoCommand(c); }, this);
}

void Tkmdecodelist1::bsearchMouseUp(Qt::MouseButton Button)
{
    const bool fired = Parrot && Parrot->Fired();
    if (Parrot)
        Parrot->StopRepeat();
    bsearch->setDown(false);
    // A short click runs the search hook with 0 for left or 1 for right, together with the link
    // group, whereas holding the button sends commands 1 or 2 through DoCommand.
    if (!fired && ListWindowHooks.RunSearch)
        ListWindowHooks.RunSearch(Button == Qt::RightButton ? 1 : 0, LinkGroup());
}

QString Tkmdecodelist1::LineTimeText(int32_t Line)
{
    return ListRowTimeText(cachetime, Line, CenterRowOffset, abstime, timeunit);
}

void Tkmdecodelist1::PaintLine(int32_t Line, int32_t, QPainter &Canvas, QRect &Rect)
{
    Canvas.setBrush(Qt::NoBrush);
    Canvas.setPen(ToQColor(GetThemeColor(tciFont)));
    const int32_t markerWidth = Columns.empty() ? 35 : Columns[0].width;
    if (datastate != dsOk) {
        // The message belongs to the first line alone; the other lines stay empty.
        if (Line != 0)
            return;
        const TStateMessage m = stateMessage(datastate, fieldview);
        Canvas.drawImage(Rect.topLeft(), StatusIcon(m.icon));
        // drawText at a point takes the text's baseline, so the font's ascent is added to bring
        // the top of the text to TextOffset.
        Canvas.drawText(QPoint(Rect.left() + markerWidth + 2,
                               Rect.top() + TextOffset + QFontMetrics(Canvas.font()).ascent()),
                        QString::fromLatin1(m.text));
        return;
    }
    if (Line < 0 || Line >= int32_t(cachetime.size()))
        return;
    const int64_t t = cachetime[size_t(Line)];
    // The current row is recognised by its cached time, not by its row number, and PaintFields
    // uses the same test.
    const bool current = t == crowtime;
    if (current)
        Canvas.fillRect(Rect, Qt::white);
    // The rows before the first and after the last item have no content. This test comes after the
    // fill, so such a row still shows white when it is current.
    if (t == TimeBefore || t == TimeAfter)
        return;
    int32_t left = Rect.left() + markerWidth;
    if (Columns.size() > 1 && Columns[1].visible) {
        const QRect cell(left, Rect.top(), Columns[1].width, Rect.height());
        if (current) {
            Canvas.setPen(Qt::black);
        } else {
            Canvas.setPen(ToQColor(GetThemeColor(tciGrid)));
            Canvas.setBrush(ToQColor(GetThemeColor(tciWindow)));
            Canvas.drawRect(cell);
            Canvas.setPen(ToQColor(GetThemeColor(tciFont)));
        }
        // The clip keeps a long time text inside its cell. Without the restore it would stay in
        // force and cut off the fields drawn next.
        Canvas.save();
        Canvas.setClipRect(cell);
        Canvas.drawText(QRect(cell.left() + 2, cell.top() + TextOffset, cell.width() - 2,
                              cell.height() - TextOffset),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, LineTimeText(Line));
        Canvas.restore();
        left = cell.left() + cell.width();
    }
    const int32_t names = Columns.size() > 2 && Columns[2].visible ? Columns[2].width : 0;
    // The fields end here even if the row is wider. In field view, with left at 100, a names
    // column of 80 and fieldviewwidth 40, the limit is 220; frame view has no names column to add.
    const int32_t limit = fieldview ? left + names + fieldviewwidth : left + frameviewwidth;
    PaintFields(Canvas, Line, Rect, left, limit);
    // PaintFields leaves its last brush set, and drawRect would then fill the whole row over the
    // fields instead of only outlining it.
    Canvas.setBrush(Qt::NoBrush);
    if (current) {
        Canvas.setPen(Qt::black);
        Canvas.drawRect(Rect.adjusted(0, 0, -1, -1));
    } else {
        Canvas.setPen(ToQColor(GetThemeColor(tciGrid)));
        Canvas.drawLine(Rect.right(), Rect.top(), Rect.right(), Rect.bottom());
    }
}

TFieldInfoRecord Tkmdecodelist1::FieldInfo(int32_t Record, int64_t LineTime)
{
    TFieldInfoRecord info;
    TSignal *s = ListedSignal();
    if (!s)
        return info;
    // GetFieldInfo is passed no radix, so the choice reaches it through the signal.
    s->CurrentRadix = Radix();
    if (TParsedSignal *p = ParsedSignal()) {
        // A record outside the store leaves info at its defaults, so the caller still gets a
        // usable result.
        if (Record >= 0 && Record < p->Store.RecordCount)
            p->GetFieldInfo(p->Store.Record(Record), false, info);
    } else {
        info.name = QStringLiteral("Data");
        s->FormatValueAtTime(Radix(), false, info.text, LineTime);
    }
    return info;
}

void Tkmdecodelist1::PaintFields(QPainter &Canvas, int32_t Line, const QRect &Rect, int32_t Left,
                                 int32_t Limit)
{
    TSignal *s = ListedSignal();
    if (!s)
        return;
    TParsedSignal *p = ParsedSignal();
    const bool current = cachetime[size_t(Line)] == crowtime;
    // A starting value no field name is expected to equal, so the first field's name counts as
    // new.
    QString previous = QStringLiteral("FieldName123XYZ");
    s->CurrentRadix = Radix();
    // With no link group this stays at the lowest possible time, which no real field time reaches,
    // so nothing is highlighted.
    int64_t linkCentre = TimeBefore;
    if (current && LinkGroup() >= 0 && LinkGroup() <= 3)
        if (TLinkMan *g = kel::GetLinkGroup(LinkGroup()))
            linkCentre = g->CenterTime();
    const int32_t item = cacheindex[size_t(Line)];
    int32_t first = item, last = item, count = 1;
    if (!fieldview && p) {
        p->GetFrameRecords(item, first, false, last);
        // CountFieldsInRange may move first. If the frame has no fields, the frame's own first
        // record is restored and drawn as a single box.
        const int32_t frameFirst = first;
        count = p->CountFieldsInRange(first, last);
        if (count < 1) {
            first = frameFirst;
            count = 1;
        }
    }
    if (current) {
        fieldtimes.assign(size_t(count), 0);
        fieldright.assign(size_t(count), fieldview || !p ? Rect.right() : Rect.left());
    }
    const QFontMetrics fm(Canvas.font());
    const TColor sigColor = s->Color, sigBack = s->BgColor;
    int32_t record = first;
    int32_t left = Left;
    for (int32_t i = 0; i < count; ++i) {
        const TFieldInfoRecord info = FieldInfo(record, cachetime[size_t(Line)]);
        const int64_t ftime =
            p && record >= 0 ? p->GetIndexTime(record, 1, false) : cachetime[size_t(Line)];
        int32_t next = record;
        if (p)
            p->StepForward(next, 1, 1);
        // A field lasts until the next one starts, and the last one has no end. With fields at
        // 100, 200 and 300 and a link centre of 250, the second is highlighted and curfield
        // becomes 1; a centre of 50 matches none and leaves curfield as it was.
        const int64_t nextTime = p && i + 1 < count ? p->GetIndexTime(next, 1, false) : TimeAfter;
        bool highlighted = false;
        if (current) {
            fieldtimes[size_t(i)] = ftime;
            if (ftime <= linkCentre && linkCentre < nextTime) {
                highlighted = true;
                curfield = i;
            }
        }
        if (fieldview && Columns.size() > 2 && Columns[2].visible) {
            const QRect cell(left, Rect.top(), Columns[2].width, Rect.height());
            Canvas.setPen(
                ToQColor(info.textColor >= 0 ? TColor(info.textColor) : GetThemeColor(tciFont)));
            const TColor back =
                info.bgColor >= 0 ? TColor(info.bgColor) : GetThemeColor(tciSignalBG);
            Canvas.fillRect(cell, ToQColor(back));
            Canvas.drawText(cell, Qt::AlignCenter | Qt::TextSingleLine,
                            fm.elidedText(info.name, Qt::ElideRight, cell.width()));
            left = cell.left() + cell.width();
        }
        const int32_t valueWidth =
            fixedwidths ? fieldwidth : fm.horizontalAdvance(info.text) + ColUnit;
        // In two-line rows a name is drawn only where it differs from the one before, so a run of
        // equal names is labelled once. Only the field that carries the label is widened to fit
        // it.
        const bool newName = TwoLineRows && info.name != previous;
        const int32_t width =
            newName ? std::max(valueWidth, fm.horizontalAdvance(info.name) + ColUnit) : valueWidth;
        if (newName)
            previous = info.name;
        const int32_t right = left + width;
        // The unclipped edge is stored, so it can lie beyond the visible row.
        if (current)
            fieldright[size_t(i)] = right;
        if (left < Rect.right() && left < Limit) {
            // QRect::right() is the last pixel inside, hence the + 1. In a row with right() 299, a
            // field from 280 to 320 under a limit of 4000 gets a box 20 wide.
            QRect box(left, Rect.top(), std::min(right, std::min(Rect.right() + 1, Limit)) - left,
                      Rect.height());
            // A negative colour means the field has none of its own, and the signal's colour is
            // used. A field with its own background also takes it for the border, so no outline
            // shows.
            TColor text = info.textColor >= 0 ? TColor(info.textColor) : sigColor;
            TColor fill = info.bgColor >= 0 ? TColor(info.bgColor) : sigBack;
            TColor pen = info.bgColor >= 0 ? fill : sigColor;
            if (!TwoLineRows) {
                // Swapping inverts the highlighted box; pen was chosen beforehand, so the border
                // keeps its colour.
                if (highlighted)
                    std::swap(text, fill);
                Canvas.setPen(ToQColor(pen));
                Canvas.setBrush(ToQColor(fill));
                Canvas.drawRect(box.adjusted(0, 0, -1, -1));
                Canvas.setPen(ToQColor(text));
                Canvas.drawText(box, Qt::AlignCenter | Qt::TextSingleLine,
                                fm.elidedText(info.text, Qt::ElideRight, box.width() - 2));
            } else {
                const int32_t half = Rect.height() / 2;
                const QRect upper(box.left(), box.top(), box.width(), half);
                // The lower half takes the odd pixel: a row 21 high splits into 10 and 11, leaving
                // no gap.
                const QRect lower(box.left(), box.top() + half, box.width(), box.height() - half);
                if (newName) {
                    Canvas.setPen(
                        ToQColor(info.textColor >= 0 ? TColor(info.textColor) : sigColor));
                    Canvas.setBrush(ToQColor(fill));
                    Canvas.drawRect(upper.adjusted(0, 0, -1, -1));
                    Canvas.drawText(upper, Qt::AlignCenter | Qt::TextSingleLine,
                                    fm.elidedText(info.name, Qt::ElideRight, upper.width() - 2));
                }
                if (current) {
                    Canvas.setPen(Qt::black);
                    Canvas.setBrush(highlighted ? QBrush(Qt::black) : QBrush(Qt::NoBrush));
                    Canvas.drawRect(lower.adjusted(0, 0, -1, -1));
                    Canvas.setPen(highlighted ? Qt::white : Qt::black);
                } else {
                    Canvas.setPen(ToQColor(fill));
                    Canvas.setBrush(ToQColor(GetThemeColor(tciWindow)));
                    Canvas.drawRect(lower.adjusted(0, 0, -1, -1));
                    Canvas.setPen(ToQColor(GetThemeColor(tciFont)));
                }
                Canvas.drawText(lower, Qt::AlignCenter | Qt::TextSingleLine,
                                fm.elidedText(info.text, Qt::ElideRight, lower.width() - 2));
            }
        }
        left = right;
        record = next;
        // Other rows stop at the right edge, but the current row runs through all its fields,
        // drawing nothing for those out of sight. Otherwise fieldtimes and fieldright would keep
        // their initial values for them.
        if (!current && left >= Rect.right())
            break;
    }
}

void Tkmdecodelist1::AfterPaintRows(int32_t, int32_t, QPainter &Canvas, const QRect &Rect)
{
    // In any other state the rows show a message and not times, so there is nothing to place
    // markers against.
    if (datastate == dsOk)
        PaintMarkers(Canvas);
    (void)Rect;
}

void Tkmdecodelist1::PaintMarkers(QPainter &Canvas)
{
    TListMarkerGeometry g;
    // The canvas uses content coordinates when scrolled horizontally, so the visible part starts
    // at HorzOffset. An offset of 200 with a grid 500 wide gives 200 to 699, and the triangles,
    // placed from Left, stay at the same spot on screen.
    g.Left = HorzScrolling ? HorzOffset : 0;
    g.Right = g.Left + GridRect.width() - 1;
    g.Bottom = GridRect.height() - 1;
    g.RowHeight = RowHeight;
    g.FrameInsetX = 2;
    g.FrameTop = 2;
    g.FrameBottom = RowHeight - 2;
    g.CentreOffset = RowHeight / 2;
    g.TriangleX = g.Left + 35;
    g.TriangleStep = 6;
    PaintListMarkers(Canvas, markerlist, cachetime, g);
}

} // namespace kel
