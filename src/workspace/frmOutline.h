#pragma once

// The masters browser window: a tree of a category's masters over a loading meter. Its
// handlers pass to the procedures of modOutline.

#include "workspace/modOutline.h"

#include <QVector>
#include <QWidget>

class ElasticPanel;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class frmOutline : public QWidget
{
    Q_OBJECT
public:
    explicit frmOutline(QWidget *parent = nullptr);

    ElasticPanel *vsElastic1 = nullptr; // tree panel
    ElasticPanel *vsElastic2 = nullptr; // meter panel
    QTreeWidget *Outline1 = nullptr;
    QPushButton *cmdOpen = nullptr;
    QPushButton *cmdDone = nullptr;
    QCheckBox *chkStdSS = nullptr;
    QLabel *lblMeter = nullptr;
    QProgressBar *CSMeter1 = nullptr;

    // Rows added since the load (the next row gets the next number, from 1), and one record
    // per row number (heading rows hold empty records).
    int OutlineItemCount = 0;
    QVector<MasterRow> MasterItems;
    // The tree item of each row number.
    QVector<QTreeWidgetItem *> rowItems;

protected:
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
};

// The browser's procedures (the window's handlers pass to these).
void BrowserLoad(frmOutline *w);
void BrowserUnload(frmOutline *w);
void BrowserSelect(frmOutline *w, QTreeWidgetItem *item, bool toggleHeading);
void BrowserOpen(frmOutline *w);
// Adds one row to the tree and its record.
void BrowserAddRow(frmOutline *w, const MasterRow &row);
