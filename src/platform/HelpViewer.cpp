/*
 * Cuts a help file into topics and shows them in one window with a contents list, a searchable
 * index and a text pane. WinHelp drives it: it creates the window on first use, loads the named
 * file, chooses a page by command and brings the window to the front. ParseHelpFile supplies
 * m_topics, from which both lists are built; a list item carries its topic id in Qt::UserRole, and
 * clicking or activating it hands that id to showTopic. Contents rows stand in the order of
 * m_topics, and showTopic relies on that to select the row.
 */
#include "platform/HelpViewer.h"
#include "platform/MsgBox.h"
#include "platform/ProfileFile.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

QList<HelpTopic> ParseHelpFile(const QString &text)
{
    QList<HelpTopic> out;
    // Attributes must come in the order id, title, keywords, each in double quotes. A comment in
    // another form is no marker and stays in the text of the topic around it.
    static const QRegularExpression marker(
        QStringLiteral("<!--\\s*topic\\s+id=\"([^\"]*)\"\\s+title=\"([^\"]*)\"(?:\\s+keywords=\"([^\"]*)\")?\\s*-->"));
    auto it = marker.globalMatch(text);
    // Matches are collected first because a topic ends where the next marker starts; the last one
    // runs to the end of the text. Text before the first marker belongs to no topic.
    QList<QRegularExpressionMatch> matches;
    while (it.hasNext())
        matches << it.next();
    for (int i = 0; i < matches.size(); ++i) {
        const auto &m = matches[i];
        const int start = m.capturedEnd();
        const int end = i + 1 < matches.size() ? matches[i + 1].capturedStart() : text.size();
        HelpTopic t;
        t.id = m.captured(1);
        t.title = m.captured(2);
        // "workspace; letters" gives "workspace" and "letters" once trimmed. Without a keywords
        // attribute the capture is empty and so is the list.
        t.keywords = m.captured(3).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &k : t.keywords)
            k = k.trimmed();
        t.html = text.mid(start, end - start);
        out << t;
    }
    return out;
}

HelpWindow::HelpWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(AppTitle() + QStringLiteral(" Help"));
    setAccessibleName(windowTitle());
    resize(760, 520);

    auto *split = new QSplitter(this);
    m_tabs = new QTabWidget(split);
    m_contents = new QListWidget;
    m_contents->setAccessibleName(QStringLiteral("Contents"));
    auto *indexPage = new QWidget;
    auto *il = new QVBoxLayout(indexPage);
    m_indexEdit = new QLineEdit;
    m_indexEdit->setAccessibleName(QStringLiteral("Type the first few letters of the word you're looking for"));
    m_indexEdit->setPlaceholderText(QStringLiteral("Type a word to find"));
    m_index = new QListWidget;
    m_index->setAccessibleName(QStringLiteral("Index"));
    il->addWidget(m_indexEdit);
    il->addWidget(m_index);
    m_tabs->addTab(m_contents, QStringLiteral("Contents"));
    m_tabs->addTab(indexPage, QStringLiteral("Index"));
    m_view = new QTextBrowser(split);
    m_view->setAccessibleName(QStringLiteral("Topic"));
    // Stops the browser from loading link targets itself; anchorClicked is still emitted, and its
    // handler below treats the link as a topic id.
    m_view->setOpenLinks(false);
    split->setStretchFactor(1, 3);
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);
    lay->addWidget(split);

    connect(m_contents, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        showTopic(item->data(Qt::UserRole).toString());
    });
    connect(m_contents, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        showTopic(item->data(Qt::UserRole).toString());
    });
    connect(m_index, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        showTopic(item->data(Qt::UserRole).toString());
    });
    connect(m_index, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        showTopic(item->data(Qt::UserRole).toString());
    });
    connect(m_indexEdit, &QLineEdit::textChanged, this, &HelpWindow::fillIndex);
    connect(m_view, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        const QString s = url.toString();
        // "#ctx-2" and "ctx-2" both lead to topic "ctx-2". A link to an unknown id leaves the page
        // as it is.
        if (s.startsWith(QLatin1String("#")))
            showTopic(s.mid(1));
        else
            showTopic(s);
    });
}

bool HelpWindow::loadFile(const QString &path)
{
    // The same path is not read again while its topics are held. After a failed load m_topics is
    // empty, so the next call tries the file again.
    if (path == m_file && !m_topics.isEmpty())
        return true;
    m_file = path;
    m_topics.clear();
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        m_topics = ParseHelpFile(DecodeUtf8OrWindows1252(f.readAll()));
    m_contents->clear();
    for (const HelpTopic &t : m_topics) {
        auto *item = new QListWidgetItem(t.title, m_contents);
        item->setData(Qt::UserRole, t.id);
    }
    fillIndex(QString());
    // The path is escaped because it becomes part of HTML.
    if (m_topics.isEmpty())
        m_view->setHtml(QStringLiteral("<p>The help file %1 could not be read.</p>").arg(path.toHtmlEscaped()));
    return !m_topics.isEmpty();
}

// Rebuilds the index from m_topics. A topic gives one entry for its title and one for each
// keyword, all carrying the same id, so a topic with two keywords appears three times.
void HelpWindow::fillIndex(const QString &filter)
{
    m_index->clear();
    QList<QPair<QString, QString>> entries;
    for (const HelpTopic &t : m_topics) {
        entries.append({t.title, t.id});
        for (const QString &k : t.keywords)
            entries.append({k, t.id});
    }
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    for (const auto &e : entries) {
        // The filter is a prefix test without regard to case: "let" keeps "Letters" but drops "The
        // Letters Workspace".
        if (!filter.isEmpty() && !e.first.startsWith(filter, Qt::CaseInsensitive))
            continue;
        auto *item = new QListWidgetItem(e.first, m_index);
        item->setData(Qt::UserRole, e.second);
    }
}

void HelpWindow::showContents()
{
    m_tabs->setCurrentIndex(0);
    // The first topic opens just when no topic has been shown yet; otherwise the reader's page
    // stays.
    if (m_current.isEmpty() && !m_topics.isEmpty())
        showTopic(m_topics.first().id);
}

void HelpWindow::showIndex(const QString &partialKey)
{
    m_tabs->setCurrentIndex(1);
    // A changed text reaches fillIndex through textChanged, so the list is filtered without a
    // direct call.
    m_indexEdit->setText(partialKey);
    m_indexEdit->setFocus();
}

// Shows the first topic whose id matches exactly, case included. When none does, it returns false
// and leaves page, selection and m_current alone.
bool HelpWindow::showTopic(const QString &id)
{
    for (int i = 0; i < m_topics.size(); ++i) {
        if (m_topics[i].id == id) {
            m_current = id;
            // The title is plain text and gets escaped; the topic body is already HTML and goes in
            // unchanged.
            m_view->setHtml(QStringLiteral("<h2>%1</h2>").arg(m_topics[i].title.toHtmlEscaped()) + m_topics[i].html);
            m_contents->setCurrentRow(i);
            return true;
        }
    }
    return false;
}

namespace {
// Becomes null by itself if the window is destroyed, so WinHelp then builds a new one.
QPointer<HelpWindow> g_help;
}

HelpWindow *CurrentHelpWindow()
{
    return g_help;
}

void WinHelp(const QString &file, int command, int data, const QString &key)
{
    if (command == HelpCmd::Quit) {
        // Quit hides the window and keeps it with its topics; it never creates one.
        if (g_help)
            g_help->hide();
        return;
    }
    if (!g_help) {
        g_help = new HelpWindow(nullptr);
        g_help->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    // The result is not needed here: after a failed load the pane holds the message, and the
    // window is still shown.
    g_help->loadFile(file);
    switch (command) {
    case HelpCmd::Tab:
    case HelpCmd::Index:
        g_help->showContents();
        break;
    case HelpCmd::PartialKey:
        g_help->showIndex(key);
        break;
    case HelpCmd::HelpOnHelp:
        g_help->showTopic(QStringLiteral("using-help"));
        break;
    case HelpCmd::Context:
        // Context number 2 asks for topic "ctx-2".
        g_help->showTopic(QStringLiteral("ctx-%1").arg(data));
        break;
    // Other commands still load the file and bring up the window on its current page.
    default:
        break;
    }
    g_help->show();
    g_help->raise();
    g_help->activateWindow();
}
