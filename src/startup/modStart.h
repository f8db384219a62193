#pragma once

#include <QApplication>
#include <QString>

// The application object: no failure ever crosses the event loop. One that reaches it was
// trapped by nobody and gets the runtime's own message, which ends the program.
class QuorixApplication : public QApplication
{
public:
    QuorixApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// The program's entry: builds the application object, runs Main and the event loop.
int RunProgram(int argc, char **argv);

// Start-up in its fixed order: application folder, single-instance check, settings file,
// current folders, help file, main menu.
void Main();
// Ends the program when another copy runs (after saying so).
void CheckIfRunning();
// Fills the folder, option and company-line settings from QUORIX.ini.
void ReadINIFile();
// Writes the settings that can change back to QUORIX.ini.
void WriteINIFile();

// The application folder: the program's folder, or QUORIX_APPDIR when that is set.
QString ResolveAppFolder();
// The settings file in the application folder (found without regard to case).
QString IniFilePath();

// The text QUORIX.ini holds for a font size ("12" is written " 12", 10.5 as " 10.5").
QString FormatFontSize(float size);
