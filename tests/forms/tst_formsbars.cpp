// The forms menu bar and toolbar strip: names, captions and shortcuts as built, and the
// poller's states (no form, plain sheet, master in either mode) with the panel layout.

#include "workspace/WorkspaceSupport.h"

#include "forms/FormsBars.h"
#include "forms/FormsPoller.h"
#include "forms/TwinButton.h"
#include "workspace/modDocs.h"

#include <QAction>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>

namespace {

// A stand-in document window with a slot of its own, described by its record.
QWidget *AddForm(frmMDI *w, const QString &marker, bool customize = false)
{
    auto *doc = new QWidget;
    doc->setObjectName(QStringLiteral("frmForms"));
    doc->setFocusPolicy(Qt::StrongFocus);
    // The slot is bound and its record filled before the window is added, so code that runs on the
    // add or on the next poller tick finds a complete record.
    const int slot = AllocDocSlot();
    DocTable::bind(doc, slot);
    DocInfo &rec = Docs[slot];
    rec.MasterMarker = marker;
    rec.CustomizeMode = customize;
    // An empty marker means a plain sheet. It picks which set of toolbar defaults the record
    // copies, so the poller's layout for this window follows the sheet settings or the master
    // settings.
    const bool master = !marker.isEmpty();
    rec.FileToolbar = master ? MasterFileToolbar : SheetFileToolbar;
    rec.DrawingToolbar = master ? MasterDrawingToolbar : SheetDrawingToolbar;
    rec.FormatToolbar = master ? MasterFormatToolbar : SheetFormatToolbar;
    w->addDocumentWindow(doc);
    return doc;
}

bool Visible(frmMDI *w, const QString &name)
{
    return ControlVisible(FormsControl(w, name));
}

} // namespace

class TestFormsBars : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init and cleanup around each data row as well as each plain test, so every row
    // of menuTable and pollerStates gets a program started afresh.
    void init() { QVERIFY(StartProgram(sb)); }
    void cleanup() { EndProgram(); }
    void menuTable_data();
    void menuTable();
    void everyNameIsFound();
    void pollerStates_data();
    void pollerStates();
    void allToolbarsOff();
    void nothingWhileBrowserOpenOrDisabled();
    void lastFormClosedResetsButtons();
    void quietTickChangesNothing();

private:
    // One sandbox serves the whole run and is handed to each StartProgram, so it has to live as
    // long as the test object.
    Sandbox sb;
};

// Each row gives a control name, the exact caption with its ampersand and padding blanks, the
// shortcut in portable spelling, and the check mark expected right after the workspace opens. An
// empty shortcut means the action has none. The check mark is set for Enter Data Mode alone.
void TestFormsBars::menuTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<bool>("checked");
    const struct {
        const char *name, *caption, *key;
        bool checked;
    } rows[] = {
        {"FileMenu", "&File", "", false},
        {"FileNew", "&New            ", "Ctrl+N", false},
        {"FileOpen", "&Open...", "Ctrl+O", false},
        {"FileClose", "&Close", "", false},
        {"FileSave", "&Save", "Ctrl+S", false},
        {"FileSaveAs", "Save &As...", "", false},
        {"FilePrintArea", "Print Ar&ea", "", false},
        {"FilePrintTitles", "Print &Titles", "", false},
        {"FilePrintPreview", "Print Pre&view", "", false},
        {"FilePrint", "&Print", "Ctrl+P", false},
        {"FilePageSetup", "Pa&ge Setup...", "", false},
        {"FilePrintSetup", "P&rint Setup...", "", false},
        {"FileExit", "Main Menu", "", false},
        {"MasterFormsMenu", "Masters", "", false},
        {"EditMenu", "&Edit", "", false},
        {"EditMode(1)", "Enter Data Mode", "", true},
        {"EditMode(2)", "Customize Mode", "", false},
        {"EditCut", "Cu&t", "Ctrl+X", false},
        {"EditCopy", "&Copy", "Ctrl+C", false},
        {"EditPaste", "&Paste", "Ctrl+V", false},
        {"InsertClear", "Clear", "", false},
        {"EditInsert", "&Insert", "Ctrl+I", false},
        {"Delete", "&Delete", "Ctrl+K", false},
        {"EditInsSheet", "Insert Sheet", "", false},
        {"EditDelSheet", "Delete Sheet", "", false},
        {"EditCopyRight", "Copy &Right", "Ctrl+R", false},
        {"EditCopyDown", "Copy D&own", "Ctrl+D", false},
        {"EditFind", "&Find...", "Ctrl+F", false},
        {"EditGoto", "&Goto...", "F5", false},
        {"EditRecalc", "R&ecalc", "F9", false},
        {"EditCalculation", "C&alculation...", "", false},
        {"DefineName", "Define &Name...", "", false},
        {"Sort", "&Sort...", "", false},
        {"FormatMenu", "Forma&t", "", false},
        {"FormatSheet", "&Sheet", "", false},
        {"FormatSheetFont", "&Font", "", false},
        {"FormatSheetBorder", "&Border", "", false},
        {"FormatSheetPattern", "&Pattern", "", false},
        {"FormatAlignment", "&Alignment...", "", false},
        {"FormatFont", "&Font...", "", false},
        {"FormatBorder", "&Border...", "", false},
        {"FormatPattern", "&Pattern...", "", false},
        {"FormatCustomNumber", "Custom &Number...", "", false},
        {"FormatColumn", "&Column", "", false},
        {"FormatColumnWidth", "&Width...", "", false},
        {"FormatColumnPattern", "&Pattern", "", false},
        {"FormatRow", "&Row", "", false},
        {"FormatRowHeight", "&Height...", "", false},
        {"FormatRowPattern", "&Pattern", "", false},
        {"FormatColorPalette", "Color &Palette", "", false},
        {"FormatEnableProtection", "Enable Protection", "", false},
        {"FormatCellProtection", "&Cell Protection...", "", false},
        {"mnuObject", "O&bject", "", false},
        {"mnuObject_Pattern", "&Pattern...", "", false},
        {"mnuObject_LineStyle", "&Line Style...", "", false},
        {"mnuObject_Name", "&Name...", "", false},
        {"mnuObject_Options", "&Options", "", false},
        {"mnuObject_BringToFront", "Bring To &Front", "", false},
        {"mnuObject_SendToBack", "Send To &Back", "", false},
        {"ViewMenu", "&View ", "", false},
        {"ViewFOT", "File Toolbar", "", false}, // cleared by the forms workspace load
        {"ViewOBT", "Drawing Toolbar", "", false},
        {"ViewFMT", "Format Toolbar", "", false},
        {"ViewAllow", "&Allow...", "", false},
        {"ViewShow", "&Show...", "", false},
        {"WindowMenu", "&Window", "", false},
        {"WindowCascade", "&Cascade", "", false},
        {"WindowTileHorizontal", "Tile &Horizontal", "", false},
        {"WindowTileVertical", "Tile &Vertical", "", false},
        {"WindowArrangeIcons", "&Arrange Icons", "", false},
        {"FormsHelpMenu", "Help", "", false},
        {"FormsHelpContents", "Contents", "", false},
        {"FormsHelpIndex", "Index", "", false},
        {"FormsHelpHelp", "Using Help", "", false},
        {"FormsHelpTech", "Technical Support...", "", false},
        {"FormsHelpAbout", "About...", "", false},
    };
    // The control name doubles as the row name, so a failure points straight at the menu entry. It
    // also means that names must stay unique in the table if rows are to be told apart.
    for (const auto &r : rows)
        QTest::newRow(r.name) << QString::fromLatin1(r.name) << QString::fromLatin1(r.caption)
                              << QString::fromLatin1(r.key) << r.checked;
}

void TestFormsBars::menuTable()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, shortcut);
    QFETCH(bool, checked);
    frmMDI *w = OpenWorkspace(2);
    QAction *a = FormsAction(w, name);
    QVERIFY2(a, qPrintable(name));
    QCOMPARE(a->text(), caption);
    // PortableText gives the same spelling on each platform, for example "Ctrl+N", where the
    // native text could differ. An action without a shortcut gives an empty string and so matches
    // the empty table entry.
    QCOMPARE(a->shortcut().toString(QKeySequence::PortableText), shortcut);
    QCOMPARE(a->isChecked(), checked);
}

void TestFormsBars::everyNameIsFound()
{
    frmMDI *w = OpenWorkspace(2);
    // The menu bar in order, and the separators by name.
    const QStringList top = {"FileMenu", "MasterFormsMenu", "EditMenu", "FormatMenu", "mnuObject", "ViewMenu",
                             "WindowMenu", "FormsHelpMenu"};
    // Keeps just the menus whose parent is the workspace window itself, which leaves out submenus
    // owned by another menu. The names are collected in the order FormsMenuNames returns them, so
    // the compare checks the order of the bar as well as its content.
    QStringList menus;
    for (const QString &n : FormsMenuNames(w))
        if (FormsMenu(w, n) && FormsMenu(w, n)->parent() == w)
            menus << n;
    QCOMPARE(menus, top);
    for (const char *sep : {"sep1", "sep2", "sep3", "sep4", "sep5", "sep6", "sep7", "sep8", "sep9", "EditCustomizeSep",
                            "sepFormat1", "sepFormat2", "sepFormat3", "mnuObject_sep", "ViewSep", "FormsHelpSep1",
                            "mnuRecentForm(0)"})
        QVERIFY2(FormsAction(w, QLatin1String(sep)) && FormsAction(w, QLatin1String(sep))->isSeparator(), sep);
    // The index in brackets is part of the name and must lead to the same element of the control
    // array, here element 3.
    QCOMPARE(FormsAction(w, QStringLiteral("mnuRecentForm(3)")), w->mnuRecentForm[3]);
    // The toolbar controls, pressed twins included.
    for (const QString &n : NoFormShown() + NoFormHidden() + FirstFormShown() + PlainOnly())
        QVERIFY2(FormsControl(w, n), qPrintable(n));
    for (const char *n : {"imgNew", "imgNewDown", "imgOpen", "imgOpenDown", "imgFaceDown(2)", "imgAlignDown(3)",
                          "imgFormatCurrency", "Image33", "imgFormatPercent", "Image35", "imgFormatComma", "Image37",
                          "imgFormatFraction", "image39", "btnLine", "btnRect", "btnOval", "btnArc", "btnPoly",
                          "SSCommand1", "SSCommand2", "btnBorder", "lblFillColor", "btnFillColor", "lblTextColor",
                          "btnTextColor", "cboFont", "cboSize", "cboZoom", "Panel3D1", "Panel3D3", "Panel3D5"})
        QVERIFY2(FormsControl(w, QLatin1String(n)), n);
    // The pressed name is an alias: both names give the one twin button object, so code that uses
    // either of them works on the same state.
    QCOMPARE(FormsButton(w, QStringLiteral("imgSaveDown")), FormsButton(w, QStringLiteral("imgSave")));
    QVERIFY(w->cboSize->isEditable());
    QVERIFY(!w->cboZoom->isEditable() && !w->cboFont->isEditable());
    // Positions are checked in twips, 1440 to the inch. At 96 dots per inch that is 15 to the
    // pixel, so 5925 stands for 395 pixels and 4965 for 331.
    QCOMPARE(TwipsOf(FormsWidget(w, QStringLiteral("cboZoom")), "left"), 5925);
    QCOMPARE(TwipsOf(FormsButton(w, QStringLiteral("imgAlign(3)")), "left"), 4965);
}

void TestFormsBars::pollerStates_data()
{
    QTest::addColumn<QString>("marker"); // "none": no form window
    QTest::addColumn<bool>("customize");
    QTest::addColumn<QStringList>("menus");
    QTest::addColumn<int>("strip");
    QTest::addColumn<QList<int>>("tops"); // File, Drawing, Format; -1 hidden
    // A master form's bar differs from a plain sheet's by the missing Object menu, and both master
    // modes expect the same bar. Without a form three menus remain.
    const QStringList all = {"&File", "Masters", "&Edit", "Forma&t", "O&bject", "&View ", "&Window", "Help"};
    const QStringList master = {"&File", "Masters", "&Edit", "Forma&t", "&View ", "&Window", "Help"};
    QTest::newRow("no form") << "none" << false << QStringList{"&File", "Masters", "Help"} << 460 << QList<int>{0, -1, -1};
    // The strip height follows from the panels shown. File takes 410, Drawing and Format 395 each,
    // and 50 is added at the end: 410 + 395 + 395 + 50 = 1250. With File alone it is 410 + 50 =
    // 460, as in the other rows.
    QTest::newRow("plain") << "" << false << all << 1250 << QList<int>{0, 410, 805};
    QTest::newRow("master enter") << "ZENTAL" << false << master << 460 << QList<int>{0, -1, -1};
    QTest::newRow("master customize") << "ZENTAL*" << true << master << 460 << QList<int>{0, -1, -1};
}

// Ticks once without a form and once more after the form is added, then compares menus, strip,
// panels and buttons. The second tick therefore has to make a real change of state. In the "no
// form" row nothing happens between the ticks, so the state must simply hold.
void TestFormsBars::pollerStates()
{
    QFETCH(QString, marker);
    QFETCH(bool, customize);
    QFETCH(QStringList, menus);
    QFETCH(int, strip);
    QFETCH(QList<int>, tops);
    frmMDI *w = OpenWorkspace(2);
    // With the timer stopped the poller runs just where the test calls it, so no tick can slip in
    // between a change and its check.
    w->Timer1->stop();
    frmForms_Timer1_Timer(w); // the no-form state first, as the workspace opens
    const bool form = marker != QLatin1String("none");
    if (form)
        AddForm(w, marker, customize);
    frmForms_Timer1_Timer(w);
    QCOMPARE(MenuBarCaptions(w), menus);
    QVERIFY(!w->Picture1->isHidden());
    QCOMPARE(TwipsOf(w->Picture1, "height"), strip);
    // The panels must stand in the order of the tops column, File, Drawing, Format, which is not
    // the order of their numbers.
    QWidget *panels[] = {w->Panel3D1, w->Panel3D5, w->Panel3D3};
    for (int i = 0; i < 3; ++i) {
        // isHidden reports the widget's own flag, whereas isVisible would also be false when a
        // parent is not on screen.
        QCOMPARE(!panels[i]->isHidden(), tops[i] >= 0);
        if (tops[i] >= 0)
            QCOMPARE(TwipsOf(panels[i], "top"), tops[i]);
    }
    QCOMPARE(Visible(w, "imgNew") && Visible(w, "imgOpen"), true);
    const bool plain = form && marker.isEmpty();
    // These controls depend on a form being there, not on its kind: a master shows them just as a
    // plain sheet does, while the PlainOnly names below follow the empty marker.
    for (const char *n : {"imgSave", "imgPrint", "imgCopy", "imgPaste", "imgClear", "cboZoom"})
        QCOMPARE(Visible(w, QLatin1String(n)), form);
    if (form) {
        for (const QString &n : PlainOnly())
            QVERIFY2(Visible(w, n) == plain, qPrintable(n));
        QAction *enter = FormsAction(w, QStringLiteral("EditMode(1)"));
        QAction *custom = FormsAction(w, QStringLiteral("EditMode(2)"));
        // A plain sheet has no modes to switch between, so both entries are disabled. Enter Data
        // Mode still carries the check mark there, because the mark follows the record's customize
        // flag and not the kind of form.
        QCOMPARE(enter->isEnabled(), !plain);
        QCOMPARE(custom->isEnabled(), !plain);
        QCOMPARE(enter->isChecked(), !customize);
        QCOMPARE(custom->isChecked(), customize);
        QVERIFY(w->ViewFOT->isChecked());
        // The View marks follow the record's toolbar flags. The File bar is on in each form row of
        // the table, the Drawing bar just for the plain sheet.
        QCOMPARE(w->ViewOBT->isChecked(), plain);
        // Every button shows up, none pressed.
        for (const QString &n : {QStringLiteral("imgSave"), QStringLiteral("imgCopy")})
            QVERIFY(!FormsButton(w, n)->looksPressed());
    }
}

void TestFormsBars::allToolbarsOff()
{
    frmMDI *w = OpenWorkspace(2);
    w->Timer1->stop();
    QWidget *doc = AddForm(w, QString());
    // A reference into the table of records, so the flags changed below reach the next tick
    // without any further call.
    DocInfo &rec = Docs[DocSlotOf(doc)];
    rec.FileToolbar = rec.DrawingToolbar = rec.FormatToolbar = false;
    frmForms_Timer1_Timer(w);
    QCOMPARE(TwipsOf(w->Picture1, "height"), 0);
    QVERIFY(w->Panel3D1->isHidden() && w->Panel3D3->isHidden() && w->Panel3D5->isHidden());
    rec.FormatToolbar = true;
    frmForms_Timer1_Timer(w);
    QCOMPARE(TwipsOf(w->Picture1, "height"), 445); // Format alone at the top: 390 + 5 + 50
    // Panels stack from the top and hidden ones take no room, so Format moves up from 805 in the
    // full layout to 0.
    QCOMPARE(TwipsOf(w->Panel3D3, "top"), 0);
}

void TestFormsBars::nothingWhileBrowserOpenOrDisabled()
{
    frmMDI *w = OpenWorkspace(2);
    w->Timer1->stop();
    frmForms_Timer1_Timer(w);
    AddForm(w, QString());
    // Each round sets up one blocking condition alone. Round 0 has the browser open and the window
    // enabled, round 1 the browser closed and the window disabled. Either one must make the tick
    // leave the menus and buttons as they were without a form.
    for (int round = 0; round < 2; ++round) {
        MastersBrowserOpen = round == 0;
        w->setEnabled(round == 0);
        frmForms_Timer1_Timer(w);
        QCOMPARE(MenuBarCaptions(w), (QStringList{"&File", "Masters", "Help"}));
        QVERIFY(!Visible(w, "imgSave"));
    }
    // Once both conditions are gone, the next tick has to catch up with the form that was added
    // while the poller was held back.
    MastersBrowserOpen = false;
    w->setEnabled(true);
    frmForms_Timer1_Timer(w);
    QVERIFY(Visible(w, "imgSave"));
}

// Button states set for a form must not outlive it. Two twins are put into the pressed state, the
// form goes away, and the next tick has to raise them and return to the layout without a form.
void TestFormsBars::lastFormClosedResetsButtons()
{
    frmMDI *w = OpenWorkspace(2);
    w->Timer1->stop();
    QWidget *doc = AddForm(w, QString());
    frmForms_Timer1_Timer(w);
    FormsButton(w, QStringLiteral("imgFace(0)"))->up()->setVisible(false); // bold shown pressed
    FormsButton(w, QStringLiteral("imgAlign(2)"))->up()->setVisible(false);
    QVERIFY(FormsButton(w, QStringLiteral("imgFace(0)"))->looksPressed());
    // The slot is looked up through the widget, so it has to be freed before the widget is
    // deleted.
    FreeDocSlot(DocSlotOf(doc));
    delete doc;
    // Lets events posted by the window's removal run, so that the tick sees the workspace as it is
    // after the close.
    QCoreApplication::processEvents();
    frmForms_Timer1_Timer(w);
    QVERIFY(!FormsButton(w, QStringLiteral("imgFace(0)"))->looksPressed());
    QVERIFY(!FormsButton(w, QStringLiteral("imgAlign(2)"))->looksPressed());
    QCOMPARE(MenuBarCaptions(w), (QStringList{"&File", "Masters", "Help"}));
    QCOMPARE(TwipsOf(w->Picture1, "height"), 460);
}

void TestFormsBars::quietTickChangesNothing()
{
    frmMDI *w = OpenWorkspace(2);
    w->Timer1->stop();
    AddForm(w, QStringLiteral("ZENTAL"));
    frmForms_Timer1_Timer(w);
    // Both calls expect false: no change may be left pending after the first tick, and the second
    // tick, which finds the same form in the same state, must not record a new one.
    QVERIFY(!CheckVisibleEnabled(nullptr, true, true)); // reset after the tick that changed
    frmForms_Timer1_Timer(w);
    QVERIFY(!CheckVisibleEnabled(nullptr, true, true));
    // A hidden action keeps the enabled state it was given.
    QAction *cut = FormsAction(w, QStringLiteral("EditCut"));
    // Checked first so that the next line really tests a hidden action. The master opened above is
    // what hides Cut.
    QVERIFY(!cut->isVisible());
    QVERIFY(ControlEnabled(cut));
}

QTEST_MAIN(TestFormsBars)
#include "tst_formsbars.moc"
