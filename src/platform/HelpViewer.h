#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QTabWidget;
class QListWidget;
class QLineEdit;
class QTextBrowser;

// The program's help: a help file of topics and the help window that shows them.
//
// A help file is HTML text cut into topics by marker comments:
//   <!-- topic id="ctx-2" title="The Letters Workspace" keywords="workspace;letters" -->
// Topic ids "ctx-N" answer context number N; "using-help" is how to use help.
struct HelpTopic {
    QString id;
    QString title;
    QStringList keywords;
    QString html;
};

QList<HelpTopic> ParseHelpFile(const QString &text);

namespace HelpCmd {
constexpr int Context = 0x1, Quit = 0x2, Index = 0x3, HelpOnHelp = 0x4, PartialKey = 0x105, Tab = 0xF;
} // namespace HelpCmd

class HelpWindow : public QWidget
{
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent = nullptr);
    bool loadFile(const QString &path);
    void showContents();
    void showIndex(const QString &partialKey);
    bool showTopic(const QString &id);
    QString currentTopicId() const { return m_current; }
    const QList<HelpTopic> &topics() const { return m_topics; }

private:
    void fillIndex(const QString &filter);
    QTabWidget *m_tabs = nullptr;
    QListWidget *m_contents = nullptr;
    QLineEdit *m_indexEdit = nullptr;
    QListWidget *m_index = nullptr;
    QTextBrowser *m_view = nullptr;
    QList<HelpTopic> m_topics;
    QString m_file;
    QString m_current;
};

// Asks the help system for `file`, as the program's help calls do. The help window has no
// parent, so modal windows of the program do not block it. The answer is not reported.
void WinHelp(const QString &file, int command, int data, const QString &key = QString());
// The help window, when one exists (tests look at it).
HelpWindow *CurrentHelpWindow();
