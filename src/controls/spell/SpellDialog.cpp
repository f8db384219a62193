/*
 * Puts one misspelt word at a time before the user and turns the button pressed into a Decision.
 * The constructor builds the widgets and wires each button to finish() with its own action; ask()
 * fills the widgets from a prompt, blocks in exec() and returns m_decision, which finish() has
 * written meanwhile. The list feeds the replacement box through a signal, and the box in turn
 * enables the two change buttons.
 */
#include "SpellDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace spell {

namespace {
// Auto-default is off because a dialog would otherwise make whichever button has the focus its
// default, and Enter would no longer mean Change.
QPushButton *button(const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    b->setAutoDefault(false);
    return b;
}
} // namespace

SpellDialog::SpellDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SpellDialog"));
    setWindowTitle(QStringLiteral("Spell Check"));
    setAccessibleName(windowTitle());
    setModal(true);

    auto *grid = new QGridLayout(this);
    auto *lblWord = new QLabel(QStringLiteral("Not in dictionary:"), this);
    m_context = new QLabel(this);
    m_context->setObjectName(QStringLiteral("lblContext"));
    m_context->setAccessibleName(QStringLiteral("Not in dictionary"));
    m_context->setTextFormat(Qt::RichText);
    m_context->setWordWrap(true);
    m_context->setFrameShape(QFrame::StyledPanel);
    m_context->setMinimumWidth(320);
    lblWord->setBuddy(m_context);

    auto *lblChange = new QLabel(QStringLiteral("C&hange to:"), this);
    m_changeTo = new QLineEdit(this);
    m_changeTo->setObjectName(QStringLiteral("txtChangeTo"));
    m_changeTo->setAccessibleName(QStringLiteral("Change to"));
    lblChange->setBuddy(m_changeTo);

    auto *lblSugg = new QLabel(QStringLiteral("&Suggestions:"), this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstSuggestions"));
    m_list->setAccessibleName(QStringLiteral("Suggestions"));
    lblSugg->setBuddy(m_list);

    auto *ignore = button(QStringLiteral("&Ignore"), this);
    auto *ignoreAll = button(QStringLiteral("I&gnore All"), this);
    m_change = button(QStringLiteral("&Change"), this);
    m_changeAll = button(QStringLiteral("Change A&ll"), this);
    auto *cancel = button(QStringLiteral("Cancel"), this);
    m_change->setDefault(true);

    grid->addWidget(lblWord, 0, 0);
    grid->addWidget(m_context, 1, 0);
    grid->addWidget(lblChange, 2, 0);
    grid->addWidget(m_changeTo, 3, 0);
    grid->addWidget(lblSugg, 4, 0);
    grid->addWidget(m_list, 5, 0);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(ignore);
    buttons->addWidget(ignoreAll);
    buttons->addSpacing(8);
    buttons->addWidget(m_change);
    buttons->addWidget(m_changeAll);
    buttons->addStretch();
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 0, 1, 6, 1);

    connect(ignore, &QPushButton::clicked, this, [this] { finish(Decision::Ignore); });
    connect(ignoreAll, &QPushButton::clicked, this, [this] { finish(Decision::IgnoreAll); });
    connect(m_change, &QPushButton::clicked, this, [this] { finish(Decision::Change); });
    connect(m_changeAll, &QPushButton::clicked, this, [this] { finish(Decision::ChangeAll); });
    connect(cancel, &QPushButton::clicked, this, [this] { finish(Decision::Cancel); });
    connect(m_list, &QListWidget::currentTextChanged, m_changeTo, &QLineEdit::setText);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { finish(Decision::Change); });
    // An empty box disables both change buttons, so a word cannot be replaced by nothing through
    // them.
    connect(m_changeTo, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_change->setEnabled(!t.isEmpty());
        m_changeAll->setEnabled(!t.isEmpty());
    });
}

Decision SpellDialog::ask(const PromptInfo &info)
{
    const QString &c = info.context;
    const int s = info.contextStart, n = info.word.length;
    m_context->setText(c.left(s).toHtmlEscaped() + QLatin1String("<b><font color=\"#c00000\">") + c.mid(s, n).toHtmlEscaped()
                       + QLatin1String("</font></b>") + c.mid(s + n).toHtmlEscaped());
    m_list->clear();
    m_list->addItems(info.suggestions);
    // Selecting row 0 fills the box through the list's signal; with no suggestions the word itself
    // is offered for editing.
    if (!info.suggestions.isEmpty())
        m_list->setCurrentRow(0);
    else
        m_changeTo->setText(info.word.word);
    m_changeTo->setFocus();
    m_changeTo->selectAll();
    // Escape or closing the window ends exec() without finish(), so the answer must already stand
    // at Cancel.
    m_decision = Decision{Decision::Cancel, {}};
    exec();
    return m_decision;
}

// The box's text is stored for every action, Ignore and Cancel included; accept() then ends the
// exec() in ask().
void SpellDialog::finish(Decision::Action action)
{
    m_decision.action = action;
    m_decision.replacement = m_changeTo->text();
    accept();
}

} // namespace spell
