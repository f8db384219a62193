#pragma once

// The opening helper screen: a small borderless window over the workspace that offers the first
// steps (open a master, a recent, an existing or a new document, help, or just close) and can be
// turned off for later runs. Its handlers pass to the procedures of modMDIHelp.h.

#include <QDialog>
#include <QList>

class ElasticPanel;
class QCheckBox;
class QGroupBox;
class QPushButton;

class frmMDIHelp : public QDialog
{
    Q_OBJECT
public:
    explicit frmMDIHelp(QWidget *parent = nullptr);

    ElasticPanel *vsElastic1 = nullptr;
    QGroupBox *Frame1 = nullptr;
    QList<QPushButton *> cmdMDIHelp; // 1..6 (0 unused)
    QCheckBox *chkDontUseMIDHelp = nullptr;

    bool unloaded() const { return m_unloaded; }
    // Unloads the window (once): stores the check box's state and writes the settings file.
    void unload();

public slots:
    // Esc closes the window as "Close this dialog..." does.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    bool m_unloaded = false;
};
