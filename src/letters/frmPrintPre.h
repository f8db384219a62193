#pragma once

// The print preview: two pages of a letter side by side, drawn by the letter's control as it
// prints them, a scroll bar that steps through the screens and a Close button. Modal. While it
// is shown the control prints at the preview's zoom; every way of closing it (Close, Esc, the
// window manager) gives the control back the zoom it had.

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QScrollBar;
namespace richtext {
class TextControl;
}

// A white box that shows one page of the letter.
class PreviewPageBox : public QWidget
{
    Q_OBJECT
public:
    PreviewPageBox(richtext::TextControl *tx, QWidget *parent);
    // The page shown (from 1); beyond the letter's last page the box stays white.
    void setPage(int page);
    int page() const { return m_page; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QPointer<richtext::TextControl> m_tx;
    int m_page = 1;
};

class frmPrintPre : public QDialog
{
    Q_OBJECT
public:
    frmPrintPre(richtext::TextControl *tx, QWidget *parent = nullptr);
    ~frmPrintPre() override;

    QLabel *Label1 = nullptr;
    QPushButton *Cancel = nullptr;
    PreviewPageBox *Picture1 = nullptr;
    PreviewPageBox *Picture2 = nullptr;
    QScrollBar *VScroll1 = nullptr;

    // The control's PrintZoom before the preview changed it.
    int SavedPrintZoom = 100;

    // The screen shown (the scroll bar's value).
    int screen() const;

public slots:
    void reject() override;   // Esc: the Close path

protected:
    void closeEvent(QCloseEvent *) override;

private:
    void showScreen();
    void closePreview();
    QPointer<richtext::TextControl> m_tx;
    bool m_closed = false;
};
