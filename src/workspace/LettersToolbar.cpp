/*
 * Puts the letters toolbar on the workspace's picToolbar and ties its controls to the letter
 * commands. BuildLettersToolbar walks the kButtons table, makes one picture button per entry and
 * asks commandOf for the action that belongs to the entry's name. The actions look up the active
 * letter when clicked, not when built, so the same buttons serve whichever letter is current.
 * Object names link the parts: they choose the command here and let ToolbarButton and
 * ToolbarZoomBox find the controls later.
 */
#include "workspace/LettersToolbar.h"

#include "controls/picbutton/PictureButton.h"
#include "letters/frmLetters.h"
#include "letters/modLetters.h"
#include "letters/modPrint.h"
#include "letters/modTX.h"
#include "platform/Twips.h"
#include "workspace/modDocs.h"
#include "workspace/modMDI.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>

#include <functional>

// Stands outside the unnamed namespace because Q_INIT_RESOURCE declares a function that must be
// found in the global namespace.
static void initToolbarResources()
{
    // The pictures live in the program's library: the resource needs its explicit start.
    Q_INIT_RESOURCE(toolbar);
}

namespace {

// One button of the table. The name doubles as object name and as key for commandOf, so a renamed
// entry without a matching branch there becomes a disabled button.
struct ToolbarButtonDef {
    int left;              // twips
    const char *name;
    const char *tooltip;
    const char *picture;   // resource base name: <picture>_up.png and <picture>_down.png
};

// Left to right, each 360 x 330 twips, 30 twips from the top.
constexpr ToolbarButtonDef kButtons[] = {
    {150, "imgFileNewButton", "New File", "new"},
    {510, "imgFileOpenButton", "Open File", "open"},
    {870, "imgFileSaveButton", "Save File", "save"},
    {1380, "imgCutButton", "Cut Selection", "cut"},
    {1740, "imgCopyButton", "Copy Selection", "copy"},
    {2085, "imgPasteButton", "Paste", "paste"},
    {2565, "imgLetterSpellCheck", "Spell Checker", "spell"},
    {3150, "imgPrintButton", "Print", "print"},
    {3495, "imgPrintpreButton", "Print Preview", "preview"},
};

QPixmap picture(const char *base, const char *state)
{
    // "cut" with "up" gives ":/toolbar/cut_up.png". A picture that cannot be loaded yields a null
    // pixmap, not an error.
    return QPixmap(QStringLiteral(":/toolbar/%1_%2.png").arg(QLatin1String(base), QLatin1String(state)));
}

// The command of each button; an empty function leaves the button disabled (its command is
// bound by the part that owns it).
std::function<void()> commandOf(const QString &name)
{
    if (name == QLatin1String("imgFileNewButton"))
        return [] { FileNewProc(); };
    if (name == QLatin1String("imgFileOpenButton"))
        return [] { FileOpenProc(QString()); };
    if (name == QLatin1String("imgFileSaveButton"))
        return [] {
            // With no active letter, Save does nothing; the spell checker has the same guard. Cut,
            // copy, paste and the print commands pass on the result of ActiveLetter as it is.
            if (frmLetters *w = ActiveLetter())
                FileSaveProc(w);
        };
    if (name == QLatin1String("imgCutButton"))
        return [] { LetterCut(ActiveLetter()); };
    if (name == QLatin1String("imgCopyButton"))
        return [] { LetterCopy(ActiveLetter()); };
    if (name == QLatin1String("imgPasteButton"))
        return [] { LetterPaste(ActiveLetter()); };
    if (name == QLatin1String("imgPrintButton"))
        return [] { FilePrintProc(ActiveLetter()); };
    if (name == QLatin1String("imgPrintpreButton"))
        return [] { FilePrintPreviewProc(ActiveLetter()); };
    if (name == QLatin1String("imgLetterSpellCheck"))
        return [] {
            if (frmLetters *w = ActiveLetter())
                LtrSpellCheck(w);
        };
    // An unknown name gives an empty function, which BuildLettersToolbar tests for.
    return {};
}

} // namespace

void BuildLettersToolbar(frmMDI *w)
{
    initToolbarResources();
    QWidget *bar = w->picToolbar;
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    font.setBold(true);
    bar->setFont(font);
    for (const ToolbarButtonDef &def : kButtons) {
        auto *b = new PictureButton(picture(def.picture, "up"), picture(def.picture, "down"), bar);
        b->setObjectName(QLatin1String(def.name));
        b->setToolTipAndName(QLatin1String(def.tooltip));
        // At 15 twips to a pixel, a button measures 24 x 22 pixels and sits 2 pixels from the top.
        // The first two start at 10 and 34, so they touch.
        b->setGeometry(Twips::ToPixelsX(def.left), Twips::ToPixelsY(30), Twips::ToPixelsX(360), Twips::ToPixelsY(330));
        const std::function<void()> command = commandOf(b->objectName());
        if (!command) {
            b->setEnabled(false);
            continue;
        }
        // The command is captured by value because the local copy ends with this pass of the loop.
        // repaint draws the button at once, since a long command or a modal dialog would otherwise
        // delay its released picture.
        QObject::connect(b, &QAbstractButton::clicked, b, [b, command] {
            CloseHelpOnClick();
            b->repaint();
            command();
        });
    }

    auto *zoom = new QComboBox(bar);
    zoom->setObjectName(QStringLiteral("cboZoomTX"));
    zoom->setToolTip(QStringLiteral("Zoom Factor"));
    zoom->setAccessibleName(QStringLiteral("Zoom Factor"));
    // Editable so that the text can show factors outside the list; NoInsert keeps typed text from
    // becoming a new entry.
    zoom->setEditable(true);
    zoom->setInsertPolicy(QComboBox::NoInsert);
    zoom->addItems({QStringLiteral("30%"), QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%"),
                    QStringLiteral("200%")});
    // Index 3 is the "100%" entry, in step with the text set next.
    zoom->setCurrentIndex(3);
    zoom->setEditText(QStringLiteral("100%"));
    zoom->setGeometry(Twips::ToPixelsX(3945), Twips::ToPixelsY(30), Twips::ToPixelsX(975), Twips::ToPixelsY(315));
    QPalette pal = zoom->palette();
    pal.setColor(QPalette::Base, Qt::white);
    zoom->setPalette(pal);
    // Only a choice of the user zooms: activated comes also when the current entry is chosen
    // again, and never from the timer's writes into the text.
    QObject::connect(zoom, &QComboBox::activated, w, [w] { SetLetterZoom(w); });
}

PictureButton *ToolbarButton(frmMDI *w, const char *name)
{
    // A missing window or bar gives null, as does a control of that name with another type.
    return w && w->picToolbar ? w->picToolbar->findChild<PictureButton *>(QLatin1String(name)) : nullptr;
}

QComboBox *ToolbarZoomBox(frmMDI *w)
{
    return w && w->picToolbar ? w->picToolbar->findChild<QComboBox *>(QStringLiteral("cboZoomTX")) : nullptr;
}
