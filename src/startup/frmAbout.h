#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

// The About box.
class frmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit frmAbout(QWidget *parent = nullptr);
    QLabel *lblProduct = nullptr;
    QPushButton *cmdOK = nullptr;
    QTimer *Timer1 = nullptr;
};

// Shows the About box modally over `parent` and returns when it has closed.
void ShowAboutBox(QWidget *parent);
