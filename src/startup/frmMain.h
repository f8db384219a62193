#pragma once

#include <QPushButton>
#include <QWidget>
#include <array>

class ElasticPanel;

// The main menu window: Setup, Letters, Help and Exit over the main menu picture.
class frmMain : public QWidget
{
    Q_OBJECT
public:
    explicit frmMain(QWidget *parent = nullptr);

    ElasticPanel *vsElastic1 = nullptr;
    ElasticPanel *vsElastic2 = nullptr;
    std::array<QPushButton *, 6> cmdMainMenu{}; // 1..5

    // Set when the setup screen ended the program (a close from outside): the window unloads
    // without showing itself again.
    bool unloading = false;

protected:
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
};
