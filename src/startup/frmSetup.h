#pragma once

#include "platform/CommonDialog.h"

#include <QDialog>
#include <array>

class ElasticPanel;
class ImageBox;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class UpDown;

// The setup screen: the four company lines with their fonts and colours, the sales-tax rate,
// the window options and the company logo. Its handlers pass the window on to modSetup.
class frmSetup : public QDialog
{
    Q_OBJECT
public:
    explicit frmSetup(QWidget *parent = nullptr);
    ~frmSetup() override;

    // Design size of the screen, in twips.
    static constexpr int kWidthTw = 8355;
    static constexpr int kHeightTw = 5910;

    ElasticPanel *vsElastic1 = nullptr;
    ElasticPanel *vsElasticFormCtrls = nullptr;
    QLabel *lblCompanyName = nullptr;
    std::array<QLineEdit *, 5> txtNameAddress{}; // 1..4
    QPushButton *cmdChangeFont = nullptr;
    QLabel *lblSalesTax = nullptr;
    QLineEdit *txtSalesTaxPct = nullptr;
    QCheckBox *chkUseLogo = nullptr;
    QCheckBox *chkUseMDIHelp = nullptr;
    QCheckBox *chkCenterWindows = nullptr;
    QCheckBox *chkResetWindows = nullptr;
    std::array<QPushButton *, 2> cmdMainMenu{};  // 1
    std::array<QPushButton *, 3> cmdOKCancel{};  // 1 Apply, 2 Help
    // The logo column.
    QLabel *lblCompanyLogo = nullptr;
    ImageBox *Lead1 = nullptr;
    QCheckBox *chkMaintainAspect = nullptr;
    QLabel *lblHeight = nullptr;
    QLabel *lblWidth = nullptr;
    QLineEdit *txtLogoHeight = nullptr;
    UpDown *UpDownHeight = nullptr;
    QLineEdit *txtLogoWidth = nullptr;
    UpDown *UpDownWidth = nullptr;
    QPushButton *cmdLogo = nullptr;
    QLabel *lblLogoNote = nullptr;
    CommonDialog CommonDialog1;

    // Set by the screen's state (modSetup).
    QPushButton *applyButton() const { return cmdOKCancel[1]; }

    // A close request from outside the program (the session ending, a termination signal).
    void requestOutsideClose();
    bool closingFromOutside() const { return m_outside; }

protected:
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;

private:
    bool m_outside = false;
    bool m_activated = false;
    bool m_inClose = false;
};
