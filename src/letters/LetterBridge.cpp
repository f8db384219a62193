#include "letters/LetterBridge.h"

#include "controls/richtext/TextControl.h"
#include "letters/frmLetters.h"

#include <QScopeGuard>

void PutLetterIntoWindow(frmLetters *w, letter::LetterDoc &&ld)
{
    richtext::TextControl *tx = w->TXTextControl1;
    const letter::PageSetupTw page = ld.page;
    // The control takes the whole letter: text, fixed pictures, picture bytes, encoding.
    tx->setLetter(std::move(ld));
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
    // The control's letter holds the pictures it read and those inserted since.
    ld.fixed = tx->fixedObjects();
    ld.pictures = tx->letter().pictures;
    ld.textEncoding = tx->letter().textEncoding;
    ld.crlf = tx->letter().crlf;
    return letter::writeLetterFile(path, format, ld);
}
