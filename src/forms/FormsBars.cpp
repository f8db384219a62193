/*
 * Builds the menus and the three toolbars of a forms window and keeps a registry, per window, from
 * control name to object. The two build functions create the controls, place the toolbar ones in
 * twips and register each under its name; the Forms... lookups at the end read that registry and
 * narrow the object to the type asked for. The menu builder also uses these lookups itself to fill
 * the window's members, so its table has to be worked through first. A window's registry goes when
 * the window is destroyed.
 */
#include "forms/FormsBars.h"

#include "forms/TwinButton.h"
#include "platform/Menus.h"
#include "platform/Twips.h"
#include "workspace/modMDI.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

namespace {

// The guarded pointers turn null when their object is deleted, so a lookup after that gives null
// instead of a dangling pointer. menuOrder holds names only, in the order they were registered.
struct Registry {
    QHash<QString, QPointer<QObject>> byName;
    QStringList menuOrder;
};

QHash<const frmMDI *, Registry> &Registries()
{
    // Built on first use and shared by all windows; the window pointer serves only as a key.
    static QHash<const frmMDI *, Registry> r;
    return r;
}

Registry &RegistryOf(frmMDI *w)
{
    auto &all = Registries();
    // True only at a window's first registration, so the cleanup is connected once. Without it a
    // later window allocated at the same address would take over the old entries. The lambda uses
    // w as a key and does not dereference it, as the window is already being torn down by then.
    if (!all.contains(w))
        QObject::connect(w, &QObject::destroyed, [w] { Registries().remove(w); });
    return all[w];
}

void Register(frmMDI *w, const QString &name, QObject *o, bool menuItem = false)
{
    Registry &r = RegistryOf(w);
    // A name registered again replaces the earlier object, while menuOrder would list it twice, so
    // names have to be unique within a window, across menus and toolbars.
    r.byName.insert(name, o);
    if (menuItem)
        r.menuOrder << name;
}

// One row of the menu table: a menu opens at depth 0, a submenu at depth 1 of a menu; items
// go into the innermost open menu. A caption "-" is a separator.
struct Row {
    // Serves as object name and registry key, so renaming a row means renaming the lookups that
    // use it.
    const char *name;
    const char *caption;
    int depth;          // 0 top-level menu, 1 item or submenu, 2 item of a submenu
    // A row with this set opens a menu of its own, which takes the depth 2 rows that follow.
    bool submenu = false;
    QKeySequence key = {};
    bool checkable = false;
    // Read only when checkable is set.
    bool checked = false;
};

// Registers the menu's action rather than the QMenu, so that one name serves both FormsAction and
// FormsMenu.
QMenu *MakeMenu(frmMDI *w, QWidget *owner, const Row &row)
{
    QMenu *m = NewMenu(owner, row.name, QString::fromUtf8(row.caption));
    Register(w, QString::fromLatin1(row.name), m->menuAction(), true);
    return m;
}

} // namespace

void BuildFormsMenus(frmMDI *w)
{
    using K = QKeySequence;
    // Row order is the order on screen and also the order FormsMenuNames returns. A depth 2 row
    // needs a submenu row before it under the same top-level menu, since there is no menu to put
    // it in otherwise.
    const Row rows[] = {
        {"FileMenu", "&File", 0},
        {"FileNew", "&New            ", 1, false, K(Qt::CTRL | Qt::Key_N)},
        {"FileOpen", "&Open...", 1, false, K(Qt::CTRL | Qt::Key_O)},
        {"FileClose", "&Close", 1},
        {"FileSave", "&Save", 1, false, K(Qt::CTRL | Qt::Key_S)},
        {"FileSaveAs", "Save &As...", 1},
        {"sep1", "-", 1},
        {"FilePrintArea", "Print Ar&ea", 1},
        {"FilePrintTitles", "Print &Titles", 1},
        {"sep2", "-", 1},
        {"FilePrintPreview", "Print Pre&view", 1},
        {"FilePrint", "&Print", 1, false, K(Qt::CTRL | Qt::Key_P)},
        {"FilePageSetup", "Pa&ge Setup...", 1},
        {"FilePrintSetup", "P&rint Setup...", 1},
        {"mnuRecentForm(0)", "-", 1},
        {"mnuRecentForm(1)", "RecentForm1", 1},
        {"mnuRecentForm(2)", "RecentForm2", 1},
        {"mnuRecentForm(3)", "RecentForm3", 1},
        {"mnuRecentForm(4)", "RecentForm4", 1},
        {"mnuRecentForm(5)", "RecentForm5", 1},
        {"mnuRecentForm(6)", "RecentForm6", 1},
        {"sep3", "-", 1},
        {"FileExit", "Main Menu", 1},
        {"MasterFormsMenu", "Masters", 0},
        {"EditMenu", "&Edit", 0},
        {"EditMode(1)", "Enter Data Mode", 1, false, {}, true, true},
        {"EditMode(2)", "Customize Mode", 1, false, {}, true, false},
        {"EditCustomizeSep", "-", 1},
        {"EditCut", "Cu&t", 1, false, K(Qt::CTRL | Qt::Key_X)},
        {"EditCopy", "&Copy", 1, false, K(Qt::CTRL | Qt::Key_C)},
        {"EditPaste", "&Paste", 1, false, K(Qt::CTRL | Qt::Key_V)},
        {"sep4", "-", 1},
        {"InsertClear", "Clear", 1},
        {"sep5", "-", 1},
        {"EditInsert", "&Insert", 1, false, K(Qt::CTRL | Qt::Key_I)},
        {"Delete", "&Delete", 1, false, K(Qt::CTRL | Qt::Key_K)},
        {"EditInsSheet", "Insert Sheet", 1},
        {"EditDelSheet", "Delete Sheet", 1},
        {"sep6", "-", 1},
        {"EditCopyRight", "Copy &Right", 1, false, K(Qt::CTRL | Qt::Key_R)},
        {"EditCopyDown", "Copy D&own", 1, false, K(Qt::CTRL | Qt::Key_D)},
        {"sep7", "-", 1},
        {"EditFind", "&Find...", 1, false, K(Qt::CTRL | Qt::Key_F)},
        {"EditGoto", "&Goto...", 1, false, K(Qt::Key_F5)},
        {"sep8", "-", 1},
        {"EditRecalc", "R&ecalc", 1, false, K(Qt::Key_F9)},
        {"EditCalculation", "C&alculation...", 1},
        {"DefineName", "Define &Name...", 1},
        {"sep9", "-", 1},
        {"Sort", "&Sort...", 1},
        {"FormatMenu", "Forma&t", 0},
        {"FormatSheet", "&Sheet", 1, true},
        {"FormatSheetFont", "&Font", 2},
        {"FormatSheetBorder", "&Border", 2},
        {"FormatSheetPattern", "&Pattern", 2},
        {"FormatAlignment", "&Alignment...", 1},
        {"FormatFont", "&Font...", 1},
        {"FormatBorder", "&Border...", 1},
        {"FormatPattern", "&Pattern...", 1},
        {"FormatCustomNumber", "Custom &Number...", 1},
        {"sepFormat1", "-", 1},
        {"FormatColumn", "&Column", 1, true},
        {"FormatColumnWidth", "&Width...", 2},
        {"FormatColumnPattern", "&Pattern", 2},
        {"FormatRow", "&Row", 1, true},
        {"FormatRowHeight", "&Height...", 2},
        {"FormatRowPattern", "&Pattern", 2},
        {"sepFormat2", "-", 1},
        {"FormatColorPalette", "Color &Palette", 1},
        {"sepFormat3", "-", 1},
        {"FormatEnableProtection", "Enable Protection", 1, false, {}, true, false},
        {"FormatCellProtection", "&Cell Protection...", 1},
        {"mnuObject", "O&bject", 0},
        {"mnuObject_Pattern", "&Pattern...", 1},
        {"mnuObject_LineStyle", "&Line Style...", 1},
        {"mnuObject_Name", "&Name...", 1},
        {"mnuObject_Options", "&Options", 1},
        {"mnuObject_sep", "-", 1},
        {"mnuObject_BringToFront", "Bring To &Front", 1},
        {"mnuObject_SendToBack", "Send To &Back", 1},
        {"ViewMenu", "&View ", 0},
        {"ViewFOT", "File Toolbar", 1, false, {}, true, true},
        {"ViewOBT", "Drawing Toolbar", 1, false, {}, true, true},
        {"ViewFMT", "Format Toolbar", 1, false, {}, true, true},
        {"ViewSep", "-", 1},
        {"ViewAllow", "&Allow...", 1},
        {"ViewShow", "&Show...", 1},
        {"WindowMenu", "&Window", 0},
        {"WindowCascade", "&Cascade", 1},
        {"WindowTileHorizontal", "Tile &Horizontal", 1},
        {"WindowTileVertical", "Tile &Vertical", 1},
        {"WindowArrangeIcons", "&Arrange Icons", 1},
        {"FormsHelpMenu", "Help", 0},
        {"FormsHelpContents", "Contents", 1},
        {"FormsHelpIndex", "Index", 1},
        {"FormsHelpHelp", "Using Help", 1},
        {"FormsHelpSep1", "-", 1},
        {"FormsHelpTech", "Technical Support...", 1},
        {"FormsHelpAbout", "About...", 1},
    };

    QMenu *top = nullptr, *sub = nullptr;
    for (const Row &row : rows) {
        const QString name = QString::fromLatin1(row.name);
        const QString caption = QString::fromUtf8(row.caption);
        if (row.depth == 0) {
            top = MakeMenu(w, w, row);
            // Forgets the previous menu's submenu, so that it cannot take rows of this one.
            sub = nullptr;
            continue;
        }
        // "FormatColumnWidth" has depth 2 and goes into "FormatColumn"; "FormatRow" after it has
        // depth 1, so it goes into "FormatMenu" and becomes the new `sub`.
        QMenu *into = row.depth == 2 ? sub : top;
        if (row.submenu) {
            sub = MakeMenu(w, into, row);
            into->addMenu(sub);
            continue;
        }
        QAction *a = nullptr;
        if (caption == QLatin1String("-")) {
            a = into->addSeparator();
            // addSeparator() returns an action without a name. Separators are named and registered
            // like items because they are looked up too: "mnuRecentForm(0)" is one and gets hidden
            // below.
            a->setObjectName(name);
        } else {
            a = NewItem(into, row.name, caption, row.key);
        }
        if (row.checkable) {
            // A checked state counts only on a checkable action, so this comes first.
            a->setCheckable(true);
            a->setChecked(row.checked);
        }
        Register(w, name, a, true);
    }

    // Both helpers give null for a name the table lacks, so the strings here must match its rows
    // exactly, case included.
    auto menu = [&](const char *n) { return FormsMenu(w, QString::fromLatin1(n)); };
    auto act = [&](const char *n) { return FormsAction(w, QString::fromLatin1(n)); };
    w->FileMenu = menu("FileMenu");
    w->FileNew = act("FileNew");
    w->FileOpen = act("FileOpen");
    w->FileClose = act("FileClose");
    w->FileSave = act("FileSave");
    w->FileSaveAs = act("FileSaveAs");
    w->FilePrintArea = act("FilePrintArea");
    w->FilePrintTitles = act("FilePrintTitles");
    w->FilePrintPreview = act("FilePrintPreview");
    w->FilePrint = act("FilePrint");
    w->FilePageSetup = act("FilePageSetup");
    w->FilePrintSetup = act("FilePrintSetup");
    w->FileExit = act("FileExit");
    // Index 0 is the separator above the list and 1 to 6 are the file entries. The names are built
    // to match the table's "mnuRecentForm(n)" rows.
    for (int i = 0; i <= 6; ++i)
        w->mnuRecentForm[i] = FormsAction(w, QStringLiteral("mnuRecentForm(%1)").arg(i));
    // The recent-file list: its separator and entries 2 to 6 hidden at design.
    w->mnuRecentForm[0]->setVisible(false);
    for (int i = 2; i <= 6; ++i)
        w->mnuRecentForm[i]->setVisible(false);
    w->MasterFormsMenu = menu("MasterFormsMenu");
    w->EditMenu = menu("EditMenu");
    w->FormatMenu = menu("FormatMenu");
    w->mnuObject = menu("mnuObject");
    w->ViewMenu = menu("ViewMenu");
    w->ViewFOT = act("ViewFOT");
    w->ViewOBT = act("ViewOBT");
    w->ViewFMT = act("ViewFMT");
    w->WindowMenu = menu("WindowMenu");
    w->FormsHelpMenu = menu("FormsHelpMenu");
    w->FormsHelpContents = act("FormsHelpContents");
    w->FormsHelpIndex = act("FormsHelpIndex");
    w->FormsHelpHelp = act("FormsHelpHelp");
    w->FormsHelpTech = act("FormsHelpTech");
    w->FormsHelpAbout = act("FormsHelpAbout");
}

// The twips are kept as properties next to the pixel geometry, because whole pixels cannot give
// back the exact value. At 96 dpi a pixel is 15 twips, so a left of 465 lands on pixel 31, and so
// would 470 if rounded to the nearest.
void PlaceTwips(QWidget *c, int left, int top, int width, int height)
{
    c->setProperty("twipsLeft", left);
    c->setProperty("twipsTop", top);
    c->setProperty("twipsWidth", width);
    c->setProperty("twipsHeight", height);
    c->setGeometry(Twips::ToPixelsX(left), Twips::ToPixelsY(top), Twips::ToPixelsX(width), Twips::ToPixelsY(height));
}

// Moves the control vertically at its current pixel x. Going through here rather than move() keeps
// the stored twips in step with what TwipsOf reports.
void SetTopTwips(QWidget *c, int top)
{
    c->setProperty("twipsTop", top);
    c->move(c->x(), Twips::ToPixelsY(top));
}

void SetWidthTwips(QWidget *c, int width)
{
    c->setProperty("twipsWidth", width);
    c->resize(Twips::ToPixelsX(width), c->height());
}

void SetHeightTwips(QWidget *c, int height)
{
    c->setProperty("twipsHeight", height);
    // A fixed height sets both minimum and maximum, so a layout cannot stretch the control, and a
    // later PlaceTwips with another height is held to this one until it is set again.
    c->setFixedHeight(Twips::ToPixelsY(height));
}

// "left" becomes the property "twipsLeft". `which` must hold at least one character. A property
// that was not set reads as 0, so 0 may also mean the control was not placed in twips.
int TwipsOf(const QWidget *c, const char *which)
{
    const QByteArray key = QByteArray("twips") + char(std::toupper(which[0])) + QByteArray(which + 1);
    return c->property(key.constData()).toInt();
}

// Needs w->Picture1 to exist, as it is the parent of the three panels. The panels come before the
// buttons and boxes, which are made as their children.
void BuildFormsToolbars(frmMDI *w)
{
    QWidget *strip = w->Picture1;
    auto panel = [&](const char *name, const QString &acc, int left, int top, int height) {
        auto *p = new QFrame(strip);
        p->setObjectName(QString::fromLatin1(name));
        p->setAccessibleName(acc);
        p->setFrameShape(QFrame::Panel);
        p->setFrameShadow(QFrame::Raised);
        p->setAutoFillBackground(true);
        PlaceTwips(p, left, top, 9435, height);
        Register(w, p->objectName(), p);
        return p;
    };
    // The rows stack with a gap between them: the first ends at 405 and the next starts at 450,
    // the second ends at 840 and the third starts at 900. The third ends at 1290, inside the
    // strip's 1395.
    w->Panel3D1 = panel("Panel3D1", QStringLiteral("File Toolbar"), 15, 0, 405);
    w->Panel3D5 = panel("Panel3D5", QStringLiteral("Drawing Toolbar"), 0, 450, 390);
    w->Panel3D3 = panel("Panel3D3", QStringLiteral("Format Toolbar"), 0, 900, 390);
    SetHeightTwips(strip, 1395);

    // Registers the two halves under their own object names and not the TwinButton around them;
    // FormsButton gets from either half back to the whole.
    auto twin = [&](QWidget *p, const char *up, const char *down, int left, const QString &glyph, const QString &tip,
                    int width = 360) {
        auto *b = new TwinButton(p, QString::fromLatin1(up), QString::fromLatin1(down), glyph, tip);
        PlaceTwips(b, left, 30, width, 330);
        Register(w, b->up()->objectName(), b->up());
        Register(w, b->down()->objectName(), b->down());
        return b;
    };
    QWidget *file = w->Panel3D1;
    // Neighbours in a group start 345 apart but are 360 wide, so they overlap by 15 twips. A
    // larger step starts a new group: "imgSave" ends at 1170 and "imgPrint" starts at 1245. The
    // glyph is a Qt resource path for some buttons and plain characters for others.
    twin(file, "imgNew", "imgNewDown", 120, QStringLiteral(":/toolbar/new"), QStringLiteral("New"));
    twin(file, "imgOpen", "imgOpenDown", 465, QStringLiteral(":/toolbar/open"), QStringLiteral("Open"));
    twin(file, "imgSave", "imgSaveDown", 810, QStringLiteral(":/toolbar/save"), QStringLiteral("Save"));
    twin(file, "imgPrint", "imgPrintDown", 1245, QStringLiteral(":/toolbar/print"), QStringLiteral("Print"));
    twin(file, "imgCut", "imgCutDown", 2025, QStringLiteral(":/toolbar/cut"), QStringLiteral("Cut"));
    twin(file, "imgCopy", "imgCopyDown", 2370, QStringLiteral(":/toolbar/copy"), QStringLiteral("Copy"));
    twin(file, "imgPaste", "imgPasteDown", 2715, QStringLiteral(":/toolbar/paste"), QStringLiteral("Paste"));
    twin(file, "imgClear", "imgClearDown", 3060, QStringLiteral("\u2715"), QStringLiteral("Clear"));
    twin(file, "imgSortDescending", "imgSortDescendingDown", 3840, QStringLiteral("Z\u2193"), QStringLiteral("Sort Descending"));
    twin(file, "imgSortAscending", "imgSortAscendingDown", 4185, QStringLiteral("A\u2193"), QStringLiteral("Sort Ascending"));
    twin(file, "imgAutoSum", "imgAutoSumDown", 4620, QStringLiteral("\u03A3"), QStringLiteral("AutoSum"));

    QFont boxFont = w->font();
    boxFont.setBold(true);
    auto combo = [&](QWidget *p, const char *name, const QString &acc, int left, int top, int width, bool editable) {
        auto *c = new QComboBox(p);
        c->setObjectName(QString::fromLatin1(name));
        c->setAccessibleName(acc);
        c->setFont(boxFont);
        c->setEditable(editable);
        // By default an editable box adds typed text to its list on Enter; this keeps the list as
        // it was filled.
        if (editable)
            c->setInsertPolicy(QComboBox::NoInsert);
        PlaceTwips(c, left, top, width, 315);
        Register(w, c->objectName(), c);
        return c;
    };
    w->cboZoom = combo(file, "cboZoom", QStringLiteral("Zoom"), 5925, 30, 1650, false);

    QWidget *draw = w->Panel3D5;
    auto command = [&](QWidget *p, const char *name, int left, const QString &glyph, const QString &tip, int width = 360) {
        auto *b = new QPushButton(glyph, p);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        // A click then leaves the keyboard focus where it was, for instance on the cells being
        // edited.
        b->setFocusPolicy(Qt::NoFocus);
        PlaceTwips(b, left, 30, width, 330);
        // These are plain push buttons, so FormsWidget finds them by name while FormsButton gives
        // null.
        Register(w, b->objectName(), b);
        return b;
    };
    command(draw, "btnLine", 120, QStringLiteral("\u2572"), QStringLiteral("Line"));
    command(draw, "btnRect", 465, QStringLiteral("\u25AD"), QStringLiteral("Rectangle"));
    command(draw, "btnOval", 810, QStringLiteral("\u2B2D"), QStringLiteral("Oval"));
    command(draw, "btnArc", 1155, QStringLiteral("\u25DC"), QStringLiteral("Arc"));
    command(draw, "btnPoly", 1500, QStringLiteral("\u2B20"), QStringLiteral("Polygon"));

    QWidget *fmt = w->Panel3D3;
    w->cboFont = combo(fmt, "cboFont", QStringLiteral("Font"), 120, 45, 1650, false);
    w->cboSize = combo(fmt, "cboSize", QStringLiteral("Font Size"), 1800, 45, 870, true);
    const QString faces[] = {QStringLiteral("B"), QStringLiteral("I"), QStringLiteral("U")};
    const QString faceTips[] = {QStringLiteral("Bold"), QStringLiteral("Italic"), QStringLiteral("Underline")};
    // Runs parallel to `faces` and `faceTips`: index 1 is "imgFace(1)", Italic, at 3150. A new
    // entry goes into all three arrays and into the loop's bound.
    const int faceLeft[] = {2805, 3150, 3480};
    // The qPrintable buffers last until the end of this call, which is enough because twin()
    // copies both names into QStrings.
    for (int i = 0; i < 3; ++i)
        twin(fmt, qPrintable(QStringLiteral("imgFace(%1)").arg(i)), qPrintable(QStringLiteral("imgFaceDown(%1)").arg(i)),
             faceLeft[i], faces[i], faceTips[i]);
    const QString aligns[] = {QStringLiteral("\u2261L"), QStringLiteral("\u2261C"), QStringLiteral("\u2261R"), QStringLiteral("\u2194")};
    const QString alignTips[] = {QStringLiteral("Align Left"), QStringLiteral("Center"), QStringLiteral("Align Right"),
                                 QStringLiteral("Center Across Selection")};
    // The index is part of the control's name, so reordering these arrays would change which
    // alignment "imgAlign(2)" stands for.
    const int alignLeft[] = {3945, 4290, 4620, 4965};
    for (int i = 0; i < 4; ++i)
        twin(fmt, qPrintable(QStringLiteral("imgAlign(%1)").arg(i)), qPrintable(QStringLiteral("imgAlignDown(%1)").arg(i)),
             alignLeft[i], aligns[i], alignTips[i]);
    // The down halves of these four have names that do not follow from the up halves. Lookups heed
    // case, so "image39" is found only with its small i.
    twin(fmt, "imgFormatCurrency", "Image33", 5415, QStringLiteral("$"), QStringLiteral("Currency Format"));
    twin(fmt, "imgFormatPercent", "Image35", 5760, QStringLiteral("%"), QStringLiteral("Percent Format"));
    twin(fmt, "imgFormatComma", "Image37", 6105, QStringLiteral(","), QStringLiteral("Comma Format"));
    twin(fmt, "imgFormatFraction", "image39", 6450, QStringLiteral("\u00BD"), QStringLiteral("Fraction Format"));
    command(fmt, "SSCommand1", 6780, QStringLiteral(".0+"), QStringLiteral("More Decimal Places"), 375);
    command(fmt, "SSCommand2", 7140, QStringLiteral(".0-"), QStringLiteral("Fewer Decimal Places"), 375);
    command(fmt, "btnBorder", 7620, QStringLiteral("\u25A6"), QStringLiteral("Borders"));
    auto swatch = [&](const char *name, int left, const QString &acc) {
        auto *l = new QLabel(fmt);
        l->setObjectName(QString::fromLatin1(name));
        l->setAccessibleName(acc);
        l->setFrameShape(QFrame::Box);
        l->setAlignment(Qt::AlignCenter);
        // Makes the label paint its palette's background colour; a label is otherwise transparent
        // and would show the panel.
        l->setAutoFillBackground(true);
        PlaceTwips(l, left, 30, 255, 330);
        Register(w, l->objectName(), l);
        return l;
    };
    // Each swatch is followed by its narrow choice button, again overlapping by 15 twips: 8100 +
    // 255 is 8355, and the button starts at 8340.
    swatch("lblFillColor", 8100, QStringLiteral("Fill Color"));
    command(fmt, "btnFillColor", 8340, QStringLiteral("\u25BE"), QStringLiteral("Fill Color Choices"), 255);
    swatch("lblTextColor", 8640, QStringLiteral("Text Color"));
    command(fmt, "btnTextColor", 8880, QStringLiteral("\u25BE"), QStringLiteral("Text Color Choices"), 255);
}

QObject *FormsControl(const frmMDI *w, const QString &name)
{
    const auto &all = Registries();
    // constFind rather than [], so that asking about an unknown window adds no entry for it. The
    // result is null for an unknown window, an unknown name or an object deleted since.
    const auto it = all.constFind(w);
    if (it == all.constEnd())
        return nullptr;
    return it->byName.value(name).data();
}

QAction *FormsAction(const frmMDI *w, const QString &name)
{
    return qobject_cast<QAction *>(FormsControl(w, name));
}

QMenu *FormsMenu(const frmMDI *w, const QString &name)
{
    QAction *a = FormsAction(w, name);
    // Null too for a plain item, whose action carries no menu.
    return a ? a->menu() : nullptr;
}

TwinButton *FormsButton(const frmMDI *w, const QString &name)
{
    // Either half's name will do: "imgNew" and "imgNewDown" lead to the same button.
    if (auto *h = qobject_cast<TwinHalf *>(FormsControl(w, name)))
        return h->button();
    return nullptr;
}

QWidget *FormsWidget(const frmMDI *w, const QString &name)
{
    // Menu names give null here, since actions are not widgets. The name of a twin button's half
    // gives that half, not the whole button.
    return qobject_cast<QWidget *>(FormsControl(w, name));
}

// Lists menus, submenus, items and separators as registered; toolbar controls are left out because
// they register without the menuItem flag. A window without a registry gives an empty list.
QStringList FormsMenuNames(const frmMDI *w)
{
    const auto &all = Registries();
    const auto it = all.constFind(w);
    return it == all.constEnd() ? QStringList() : it->menuOrder;
}
