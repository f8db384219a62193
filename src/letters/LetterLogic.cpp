#include "letters/LetterLogic.h"

#include "platform/Paths.h"

#include <QColor>
#include <QDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

int LetterFormatCode(const QString &path)
{
    const QString up = path.toUpper();
    if (up.right(3) == QLatin1String("TXM"))
        return LetterFormat::Container;
    if (up.right(3) == QLatin1String("RTF"))
        return LetterFormat::Rich;
    if (up.right(3) == QLatin1String("HTM") || up.right(4) == QLatin1String("HTML"))
        return LetterFormat::Html;
    return LetterFormat::Plain;
}

bool OnSourceDrive(const QString &path)
{
    return PathUtil::IsInside(path, Paths[1]);
}

QString StripPathQuotes(const QString &path)
{
    if (path.size() >= 2 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"')))
        return path.mid(1, path.size() - 2);
    return path;
}

QString FolderOfPath(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

bool CutMasterBody(QTextDocument *doc)
{
    if (!doc)
        return false;
    // The markers are searched over the whole text: positions in toPlainText() are cursor
    // positions (a paragraph end, a table boundary and a picture take one each).
    const QString text = doc->toPlainText();
    const int open = text.indexOf(QLatin1String("/~"));
    const int close = text.indexOf(QLatin1String("~/"));
    if (open < 0 || close <= open + 2)
        return false;
    const int first = open + 3;          // the second character after "/~"
    const int last = close;              // just before "~/"

    QTextCursor c(doc);
    c.beginEditBlock();
    // The body's first paragraph keeps its own formats, not those of the marker's paragraph
    // that it merges with when the head goes.
    c.setPosition(qMin(first, last));
    const QTextBlockFormat firstBlock = c.blockFormat();
    const QTextCharFormat firstBlockChars = c.blockCharFormat();
    const bool bodyStartsBlock = c.atBlockStart();

    c.setPosition(last);
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    c.setPosition(0);
    c.setPosition(qMin(first, doc->characterCount() - 1), QTextCursor::KeepAnchor);
    c.removeSelectedText();
    if (bodyStartsBlock) {
        c.setPosition(0);
        c.setBlockFormat(firstBlock);
        c.setBlockCharFormat(firstBlockChars);
    }
    c.endEditBlock();
    return true;
}

void InsertLetterheadText(QTextDocument *doc, const std::array<CompanyLine, 5> &lines)
{
    if (!doc)
        return;
    QTextCursor c(doc);
    c.beginEditBlock();
    c.setPosition(0);
    // What the text at the top is written in: the letterhead takes its size from there.
    QTextCharFormat base = c.charFormat();
    if (base.isImageFormat())
        base = c.blockCharFormat();
    base.clearProperty(QTextFormat::ObjectType);
    base.setAnchor(false);
    base.clearProperty(QTextFormat::AnchorHref);
    base.clearProperty(QTextFormat::AnchorName);

    // Push the letter down by one paragraph, keeping its first paragraph's formats; the
    // letterhead is built in the new, plain paragraph in front of it.
    c.insertBlock(c.blockFormat(), c.blockCharFormat());
    c.setPosition(0);
    c.setBlockFormat(QTextBlockFormat());
    c.setBlockCharFormat(base);
    c.setCharFormat(base);

    for (int i = 1; i <= 4; ++i) {
        const CompanyLine &l = lines[size_t(i)];
        QTextCharFormat f = base;
        if (!l.FontName.isEmpty())
            f.setFontFamilies(QStringList{l.FontName});
        f.setFontWeight(l.FontBold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(l.FontItalic);
        f.setFontUnderline(l.FontUnderline);
        f.setFontStrikeOut(l.FontStrikeThru);
        const int rgb = l.FontColor;
        f.setForeground(QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));
        if (!l.Name.isEmpty())
            c.insertText(l.Name, f);
        const int breaks = i < 4 ? 1 : 5; // the sixth break after line 4 is the paragraph made above
        for (int k = 0; k < breaks; ++k)
            c.insertBlock(QTextBlockFormat(), base);
    }
    c.endEditBlock();
}

namespace {
QString &rememberedFolder()
{
    static QString folder;
    return folder;
}
} // namespace

void LtrTrackPath(const QString &word)
{
    if (word == QLatin1String("Start")) {
        rememberedFolder() = QDir::currentPath();
        if (!LettersDir.isEmpty()) {
            if (!QDir::setCurrent(LettersDir))
                LettersDir.clear();
        }
        if (LettersDir.isEmpty())
            QDir::setCurrent(Paths[4]);
    } else if (word == QLatin1String("Good")) {
        QString cur = QDir::currentPath();
        if (cur.endsWith(QLatin1Char('/')))
            cur.chop(1);
        LettersDir = cur;
        if (!rememberedFolder().isEmpty())
            QDir::setCurrent(rememberedFolder());
    } else if (word == QLatin1String("Bad")) {
        if (!rememberedFolder().isEmpty())
            QDir::setCurrent(rememberedFolder());
    }
}

QString CloseLetterPrompt(const QString &caption)
{
    return QStringLiteral("The text in [") + caption + QStringLiteral("] has changed.\n\rDo you want to save the changes?");
}

QString LetterText::SourceDriveRefusal()
{
    return QStringLiteral("Letter files (e.g. Masters) cannot be written to the CDROM drive (") + Paths[1].toUpper()
           + QStringLiteral(")...\r\nUse File / Save As to save to a different location / drive.");
}
