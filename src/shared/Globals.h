#pragma once

// The program-wide state that several subsystems share. Each value is owned by one module
// (named beside it), which sets it; the others only read it unless noted.

#include <QString>
#include <QVector>
#include <array>

// One of the four company name-and-address lines (start-up owns them; the setup screen edits
// them; the letterhead and master forms read them).
struct CompanyLine {
    QString Name;
    QString FontName;
    float FontSize = 0;
    bool FontBold = false;
    bool FontItalic = false;
    bool FontUnderline = false;
    bool FontStrikeThru = false;
    int FontColor = 0; // COLORREF, red in the lowest byte
};

// One slot of the open-document table.
struct DocInfo {
    bool Free = false;
    bool Modified = false;
    bool SkipNextChange = false;
    bool CustomizeMode = false;
    QString MasterMarker;
    int PrintLastRow = 0;
    int PrintLastCol = 0;
    QString PrintArea;
    bool FileToolbar = false;
    bool DrawingToolbar = false;
    bool FormatToolbar = false;
    int Spare = 0;
    bool Editing = false;
    QString FileName;
    QString Path;
    QString SalesTaxAmtCell;
};

// A letter's page, in twips, and its paper-list index.
struct PageInfo {
    int MarginL = 0, MarginT = 0, MarginR = 0, MarginB = 0;
    int PaperHeight = 0, PaperWidth = 0;
    int PaperIndex = 0;
};

// --- start-up and settings ---
inline QString AppFolder;                  // holds QUORIX.ini, the help file and the logo
inline QString HelpFile;                   // the help file set at start-up
inline std::array<QString, 6> Paths;       // 1 CDDrive, 2 letter masters, 3 form masters, 4 LettersDest, 5 FormsDest
inline QString LettersDir;                 // current letters folder
inline QString FormsDir;                   // current forms folder
inline std::array<CompanyLine, 5> CompanyLines; // 1..4
inline QString SalesTaxPct;
inline bool UseLogo = false;
inline bool AspectRatio = false;
inline bool UseMDIHelp = false;
inline bool CenterWindows = false;
inline bool ResetWindows = false;
inline int FormTimer = 0;                  // forms poller interval, ms
inline bool TestMode = false;
inline bool ElasticEnabled = false;
inline bool StartupDone = false;
inline int AppMode = 0;                    // 1 letters, 2 forms, 3 setup
inline bool HelpShown = false;
inline QString SettingsSection;

// --- workspace ---
inline bool LettersMode = false;
inline QVector<DocInfo> Docs;              // element 0 stays empty
inline bool MastersBrowserOpen = false;
inline bool SuppressChange = false;
inline bool Starting = false;
inline bool OpenAsSpreadsheet = false;

// --- letters ---
inline bool SavingAs = false;
inline int NewLetterViewMode = 0;          // 0 normal, 1 page view
inline bool ParagraphBarOn = false;
inline int LetterCount = 0;
inline bool TextControlError = false;
// The spell-check state and the Undo block are kept per letter window (frmLetters).
inline PageInfo PageSetup;
inline int DialogUnits = 1;                // 1 inches, 2 centimetres

// --- forms ---
inline bool CreatingSheet = false;
inline QString LastGoodSelection;
inline bool PollEnabled = false;
inline bool NoSheetStateSet = false;
inline bool ZoomClickEnabled = false;
inline bool SheetFileToolbar = false, SheetDrawingToolbar = false, SheetFormatToolbar = false;
inline bool MasterFileToolbar = false, MasterDrawingToolbar = false, MasterFormatToolbar = false;
inline int FillColorIndex = 0;
inline int TextColorIndex = 0;
