#pragma once

// The master categories and the masters browser. Master letters live on the source drive under
// the letter masters folder (Paths[2]), by category folder, subfolder and file (Title-N.rtf,
// named freely in the Cover Letter category); master forms under Paths[3], by category folder.
// The browser lists a category in a tree and hands the chosen master's real path to the opener
// of the mode.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QMenu;
class QAction;
class QWidget;

// Chosen category (both take the menu index; letters read the first, forms the second).
inline int LettersCategory = 0;
inline int FormsCategory = 0;
// The real path of the master the selected row names; empty for a heading.
inline QString SelectedMasterPath;

// Captions and folders of the categories (index 1 based; 0 is empty).
QString LetterCategoryCaption(int index);   // 1..8
QString LetterCategoryFolder(int index);
int LetterCategoryMeterMax(int index);
QString FormCategoryCaption(int index);     // 1..13
QString FormCategoryFolder(int index);
constexpr int kLetterCategories = 8;
constexpr int kFormCategories = 13;

// Fills a Masters menu with the eight letter categories (or the thirteen form categories);
// each item opens the browser on its category. Returns the items (index 0 is null).
QList<QAction *> LoadLettersCategoryMenu(QMenu *mastersMenu);
QList<QAction *> LoadFormsCategoryMenu(QMenu *mastersMenu);

// Disables the workspace and shows the masters browser on category `index` of the mode.
void OpenMastersBrowser(int index);
// The browser while it is loaded, else null.
QWidget *MastersBrowser();

// Tests see what the browser hands to the opener: while set, Open calls this instead of the
// letter or form opener.
void SetMasterOpenerForTesting(std::function<void(const QString &path)> opener);

// ---- the scan, without widgets ----

struct MasterRow {
    QString text;      // what the tree shows
    int level = 1;     // 1 to 3
    bool document = false;
    QString folder;    // documents: the master's folder, ending in "/"
    QString path;      // documents: the master's real path on disk
};

struct MasterScan {
    QList<MasterRow> rows;
    QString error;     // a folder that exists but cannot be read
};

// Lists a category: `masters` is the masters folder of the mode (ending in "/"), `category`
// the category folder, `ext` "rtf" (letters: subfolders, titles and numbered examples) or
// "xls" (forms: the files of the category folder).
MasterScan ScanCategory(const QString &masters, const QString &category, const QString &ext);

// The ordinal (character code) order the browser sorts by: capitals before small letters.
void SortTexts(QStringList &list);
