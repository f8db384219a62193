#pragma once

#include <QString>
#include <QStringList>
#include <Qt>

class QLineEdit;
class QWidget;
class frmSetup;

// Shows the setup screen modally over the main menu and returns when it has closed.
// Returns true when the setup screen was closed from outside the program (the system ending
// it): the program then ends and the main menu is not shown again.
bool ShowSetupScreen(QWidget *mainMenu);

// The setup screen while it is loaded (null otherwise).
frmSetup *SetupWindow();

// ---- the screen's state, afresh with each showing ----
struct SetupScreenState {
    int CurrentCompanyLine = 1;
    bool LinesChanged = false;
    bool UseLogoChanged = false;
    bool SalesTaxChanged = false;
    bool LogoChanged = false;
    bool SaveOnUnload = false;
    bool UnloadMainOnClose = false;
    bool SuppressTaxChange = false;
    bool KeepRefused = false;
    QString LastTaxText;
    // logo column
    int SetupLogoHeight = 0;
    int SetupLogoWidth = 0;
    bool SuppressSpin = false;
    QString LastHeightText;
    QString LastWidthText;
    // A refused value's question is on its way and the focus goes back to that box; focus
    // moves and button presses in between are not the user's.
    QLineEdit *RestoringFocus = nullptr;
    bool InFormatCharacter = false;
};
SetupScreenState &SetupState();

// ---- the logo's state, kept for the whole run ----
struct LogoRunState {
    bool HeightAtMin = false, HeightAtMax = false, WidthAtMin = false, WidthAtMax = false;
    QString FilterText;
    QString LogoFile;
    QString LastGoodLogo;
    bool HaveGoodLogo = false;
    QString LogoInitDir;
};
LogoRunState &LogoState();

// The open dialog's picture types: descriptions and patterns, indexes 0 to 22.
const QStringList &FilterNames();
const QStringList &FilterPatterns();

// ---- procedures of the screen ----
void InitSetup(frmSetup *w);
void ActivateSetup(frmSetup *w);
// Returns true when the close is cancelled.
bool SetupQueryUnload(frmSetup *w, bool fromOutside);
// Returns false when the close cannot go on (the changes to save were refused).
bool CloseSetup(frmSetup *w);
void SetupButtonClick(frmSetup *w, int index);
void SetupMainMenuClick(frmSetup *w);
// Apply. Returns false when a value on the screen was refused and nothing was written.
bool SaveSetup(frmSetup *w);
// Company lines between the settings and the boxes (toBoxes) or back.
void TransferCompanyLines(frmSetup *w, bool toBoxes);
void FormatCharacter(frmSetup *w);

// Focus, change and click handling of the controls.
void CompanyLineChange(frmSetup *w, int index);
void CompanyLineGotFocus(frmSetup *w, int index);
void CompanyLineClick(frmSetup *w, int index);
void ChangeFontGotFocus(frmSetup *w, Qt::FocusReason reason);
void ChangeFontClick(frmSetup *w);
// The font button is enabled while a company line or the button itself has the focus.
void SetupFocusChanged(frmSetup *w, QWidget *now);
void SalesTaxGotFocus(frmSetup *w, Qt::FocusReason reason);
void SalesTaxLostFocus(frmSetup *w, Qt::FocusReason reason);
void SalesTaxChange(frmSetup *w);
void UseLogoClick(frmSetup *w);
void OptionClick(frmSetup *w);
bool CheckSalesTax(frmSetup *w);

// Logo column.
void LoadLogo(frmSetup *w, bool startup);
enum class LogoSide { Height, Width };
void ResizeLogo(frmSetup *w, LogoSide changed, int previous, bool silent);
void LogoHeightSpin(frmSetup *w);
void LogoWidthSpin(frmSetup *w);
void LogoBoxGotFocus(frmSetup *w, LogoSide side, Qt::FocusReason reason);
void LogoBoxLostFocus(frmSetup *w, LogoSide side, Qt::FocusReason reason);
bool CheckLogoHeight(frmSetup *w);
bool CheckLogoWidth(frmSetup *w);
void MaintainAspectClick(frmSetup *w);
// Writes temp.bmp and then QUORIX.bmp (8 bits per pixel) in the application folder.
// Returns false (after saying why) when the logo could not be written; the earlier logo stays.
bool SaveLogo(frmSetup *w);

// ---- rules without a screen ----
struct TaxCheckResult {
    bool ok = false;
    QString text;    // the accepted value as shown ("#0.00")
    QString message; // why it was refused
};
// The sales-tax box's rules: required, a number, 0 to 99.99, shown as "#0.00".
TaxCheckResult CheckTaxText(const QString &text);
// A number in the format "#0.00" (C locale, halves away from zero).
QString FormatTax(float value);
// Keeps proportions: other / base x side in single precision, rounded halves to even.
int ProportionalSide(int other, int base, int side);
// The typed-value rules of a logo size box; empty when accepted. `value` receives the number.
QString CheckLogoSizeText(const QString &text, LogoSide side, int *value);
