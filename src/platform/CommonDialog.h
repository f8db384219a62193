#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QPrinter;
class QWidget;

// The program's common dialog: open, save, colour, font and printer dialogs sharing one set of
// properties, which keep their last values between users (one object serves a whole window).
// Cancel is a result: Show... returns false. After Open or Save is accepted, the process's
// current folder moves to the chosen file's folder, as users of these dialogs rely on.
class CommonDialog
{
public:
    enum class Kind { Open, Save, Color, Font, Printer };

    // Flags the program sets (the values the original dialogs used).
    static constexpr int OFNReadOnly = 0x1, OFNOverwritePrompt = 0x2, OFNHideReadOnly = 0x4,
                         OFNNoChangeDir = 0x8, OFNPathMustExist = 0x800, OFNFileMustExist = 0x1000,
                         OFNCreatePrompt = 0x2000, OFNExplorer = 0x80000, OFNLongNames = 0x200000;
    static constexpr int CCRGBInit = 0x1, CCFullOpen = 0x2;
    static constexpr int PDPageNums = 0x2, PDSelection = 0x1, PDAllPages = 0x0, PDNoSelection = 0x4,
                         PDNoPageNums = 0x8, PDHidePrintToFile = 0x100000;

    CommonDialog();
    ~CommonDialog();

    QWidget *parent = nullptr;
    QString DialogTitle;
    // "Description|pattern;pattern|Description|pattern" as the original dialog took it.
    QString Filter;
    int FilterIndex = 1;
    QString FileName;   // full path after Open/Save
    QString FileTitle;  // name without folder after Open/Save
    QString InitDir;
    QString DefaultExt;
    int Flags = 0;
    bool CancelError = false;
    // Colour as a COLORREF (0x00BBGGRR).
    int Color = 0;
    // Font dialog
    QString FontName;
    double FontSize = 0;
    bool FontBold = false, FontItalic = false, FontUnderline = false, FontStrikethru = false;
    // Printer dialog
    int Copies = 1;
    int FromPage = 0, ToPage = 0, Min = 0, Max = 0;

    bool ShowOpen();
    bool ShowSave();
    bool ShowColor();
    bool ShowFont();
    bool ShowPrinter();

    // The printer the printer dialog set up (created on first use).
    QPrinter *printer();

    // Converts the original filter text into Qt name filters; each pattern is offered in lower
    // and upper case, since file names here are case-sensitive.
    static QStringList QtFilters(const QString &filter);

    // Tests answer dialogs through this hook: it may fill the properties and returns whether
    // the user accepted. The current-folder move after Open/Save still happens.
    using Hook = std::function<bool(CommonDialog &, Kind)>;
    static void SetHook(Hook hook);

    // Colour conversions at the boundary.
    static int ToColorRef(unsigned int qrgb);
    static unsigned int FromColorRef(int colorRef);

private:
    bool afterFileChosen();
    std::unique_ptr<QPrinter> m_printer;
};

// The font dialog used by CommonDialog::ShowFont. It can be replaced by a richer dialog
// (face, size, styles and colour in one window); the default uses Qt's font and colour dialogs.
using FontDialogImpl = std::function<bool(CommonDialog &)>;
void SetFontDialogImpl(FontDialogImpl impl);
