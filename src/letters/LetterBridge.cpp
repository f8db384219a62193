#include "letters/LetterBridge.h"

#include "controls/richtext/TextControl.h"
#include "letters/frmLetters.h"

#include <QBuffer>
#include <QImageReader>
#include <QScopeGuard>

void PutLetterIntoWindow(frmLetters *w, letter::LetterDoc &&ld)
{
    richtext::TextControl *tx = w->TXTextControl1;
    QList<richtext::FixedPicture> fixed;
    for (const letter::FixedObject &o : ld.fixed) {
        richtext::FixedPicture p;
        p.image = o.image;
        p.data = o.data;
        p.page = qMax(0, o.page - 1);
        p.x = o.x;
        p.y = o.y;
        p.width = o.width;
        p.height = o.height;
        fixed << p;
    }
    w->pictures = ld.pictures;
    w->textEncoding = ld.textEncoding;
    w->crlf = ld.crlf;
    const letter::PageSetupTw page = ld.page;
    tx->setDocument(std::move(ld.doc));
    tx->setFixedPictures(fixed);
    if (page.width > 0)
        tx->setPageWidth(page.width);
    if (page.height > 0)
        tx->setPageHeight(page.height);
    if (page.marginL > 0)
        tx->setPageMarginL(page.marginL);
    if (page.marginT > 0)
        tx->setPageMarginT(page.marginT);
    if (page.marginR > 0)
        tx->setPageMarginR(page.marginR);
    if (page.marginB > 0)
        tx->setPageMarginB(page.marginB);
}

letter::WriteResult WriteLetterOfWindow(frmLetters *w, const QString &path, letter::LetterFormat format)
{
    richtext::TextControl *tx = w->TXTextControl1;
    letter::LetterDoc ld;
    // The letter is written from the control's own document, which the control keeps owning.
    std::unique_ptr<QTextDocument> spare = std::move(ld.doc);
    ld.doc.reset(tx->document());
    const auto giveBack = qScopeGuard([&] {
        (void)ld.doc.release();
        ld.doc = std::move(spare);
    });
    ld.page = {tx->PageWidth(), tx->PageHeight(), tx->PageMarginL(), tx->PageMarginT(), tx->PageMarginR(), tx->PageMarginB()};
    for (const richtext::FixedPicture &p : tx->fixedPictures()) {
        letter::FixedObject o;
        o.image = p.image;
        o.data = p.data;
        if (!p.data.isEmpty()) {
            QBuffer buf(&o.data);
            buf.open(QIODevice::ReadOnly);
            o.format = QImageReader::imageFormat(&buf).toLower();
        }
        o.page = p.page + 1;
        o.x = p.x;
        o.y = p.y;
        o.width = p.width;
        o.height = p.height;
        ld.fixed << o;
    }
    ld.pictures = w->pictures;
    ld.textEncoding = w->textEncoding;
    ld.crlf = w->crlf;
    return letter::writeLetterFile(path, format, ld);
}
