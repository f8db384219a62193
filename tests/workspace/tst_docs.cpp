/*
 * Drives the table of open documents directly, by reset, allocation, freeing and counting, and
 * then through the File New command of a real workspace. Document slots are numbered from 1, and
 * element 0 is a placeholder outside the protocol. The table, the letter window list and the mode
 * flag are shared globals, so the direct tests set the mode and reset the table before they
 * allocate. Letters mode keeps a window entry beside each slot, while forms mode grows the
 * document table alone.
 */
#include "WorkspaceSupport.h"

#include "letters/frmLetters.h"
#include "letters/modLetters.h"
#include "workspace/modDocs.h"

#include <QMdiSubWindow>

// The open-document table and its slot protocol.
class TestDocs : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void lettersSlotsReusedLowestFirst();
    void growsByOneWhenAllBusy();
    void reusedSlotKeepsOldPath();
    void formsTableGrowsAlone();
    void countWhicheverSlot();
    void fileNewCaptionsAndReuse();
};

void TestDocs::init()
{
    TestMode = false;
}

void TestDocs::cleanup()
{
    EndProgram();
}

void TestDocs::lettersSlotsReusedLowestFirst()
{
    LettersMode = true;
    DocTable::reset(true);
    Docs[1].Free = true; // the workspace load leaves slot 1 free
    // Element 0 is marked busy yet isn't counted, so an empty table gives 0.
    QCOMPARE(CountOpenDocuments(), 0);
    QCOMPARE(AllocDocSlot(), 1);
    QCOMPARE(AllocDocSlot(), 2);
    // The reset left elements 0 and 1. Slot 1 was reused, and slots 2 and 3 were appended, which
    // makes four elements.
    QCOMPARE(AllocDocSlot(), 3);
    QCOMPARE(Docs.size(), 4);
    QCOMPARE(LetterWindows.size(), 4);
    FreeDocSlot(2);
    QCOMPARE(CountOpenDocuments(), 2);
    QCOMPARE(AllocDocSlot(), 2);
    // The upper bound is the last index, not the number of elements: 3 for a table of four.
    QCOMPARE(DocTable::upperBound(), 3);
    FreeDocSlot(3);
    FreeDocSlot(1);
    // Slots 1 and 3 are both free and 3 was freed first; the lower number wins, not the longer
    // wait.
    QCOMPARE(AllocDocSlot(), 1);
    QVERIFY(!Docs[0].Free); // element 0 is never handed out nor freed
    FreeDocSlot(0);
    QVERIFY(!Docs[0].Free);
}

void TestDocs::growsByOneWhenAllBusy()
{
    LettersMode = true;
    DocTable::reset(true);
    QCOMPARE(AllocDocSlot(), 2); // slot 1 is in use as the table was sized
    QCOMPARE(Docs.size(), 3);
    QCOMPARE(LetterWindows.size(), 3);
    // Growing adds an empty window entry beside the new slot; allocation itself puts no window
    // there.
    QVERIFY(LetterWindows[2].isNull());
    QVERIFY(!Docs[2].Free);
}

void TestDocs::reusedSlotKeepsOldPath()
{
    LettersMode = true;
    DocTable::reset(true);
    Docs[1].Free = true;
    const int s = AllocDocSlot();
    // The reference is used up to the last check, which relies on the slot being reused: growth of
    // the table could move its elements.
    DocInfo &d = Docs[s];
    d.Modified = d.SkipNextChange = d.CustomizeMode = d.FileToolbar = d.DrawingToolbar = d.FormatToolbar = true;
    d.MasterMarker = QStringLiteral("ZENTAL*");
    d.Path = QStringLiteral("/home/u/Old.rtf");
    d.FileName = QStringLiteral("Old.rtf");
    d.PrintArea = QStringLiteral("A1:F40");
    FreeDocSlot(s);
    // The file name is already gone when the slot is freed; the flags and the marker are checked
    // only after the next allocation.
    QVERIFY(Docs[s].FileName.isEmpty());
    QCOMPARE(AllocDocSlot(), s);
    QVERIFY(!d.Free && !d.Modified && !d.SkipNextChange && !d.CustomizeMode);
    QVERIFY(!d.FileToolbar && !d.DrawingToolbar && !d.FormatToolbar);
    QVERIFY(d.MasterMarker.isEmpty());
    // Until the new document sets them, the last document's path and print area remain.
    QCOMPARE(d.Path, QStringLiteral("/home/u/Old.rtf"));
    QCOMPARE(d.PrintArea, QStringLiteral("A1:F40"));
}

void TestDocs::formsTableGrowsAlone()
{
    LettersMode = true;
    DocTable::reset(true);
    const qsizetype letters = LetterWindows.size();
    LettersMode = false;
    DocTable::reset(false);
    // Forms mode starts with the placeholder alone, so the first allocation has to grow the table.
    QCOMPARE(Docs.size(), 1);
    QCOMPARE(CountOpenDocuments(), 0);
    QCOMPARE(AllocDocSlot(), 1);
    QCOMPARE(Docs.size(), 2);
    QCOMPARE(LetterWindows.size(), letters);
}

void TestDocs::countWhicheverSlot()
{
    LettersMode = false;
    DocTable::reset(false);
    for (int i = 0; i < 5; ++i)
        AllocDocSlot();
    QCOMPARE(CountOpenDocuments(), 5);
    // Leaves one busy slot at each position in turn. With i = 3, slots 1, 2, 4 and 5 are freed,
    // the count is 1, and four allocations refill the gaps without growing the six elements.
    for (int i = 1; i <= 5; ++i) {
        for (int j = 1; j <= 5; ++j)
            if (j != i)
                FreeDocSlot(j);
        QCOMPARE(CountOpenDocuments(), 1);
        for (int j = 1; j <= 4; ++j)
            AllocDocSlot();
        QCOMPARE(CountOpenDocuments(), 5);
        QCOMPARE(Docs.size(), 6);
    }
    QWidget w;
    // The table has six elements, so number 12 shows that binding and reading back don't need the
    // slot to exist.
    DocTable::bind(&w, 12);
    QCOMPARE(w.property("Tag").toString(), QStringLiteral("12"));
    QCOMPARE(DocSlotOf(&w), 12);
    // No window gives 0, which can't be mistaken for a document because slot 0 isn't handed out.
    QCOMPARE(DocSlotOf(nullptr), 0);
}

void TestDocs::fileNewCaptionsAndReuse()
{
    Sandbox sb;
    QVERIFY(StartProgram(sb));
    frmMDI *ws = OpenWorkspace(1);
    QCOMPARE(CountOpenDocuments(), 0);
    FileNewProc();
    FileNewProc();
    FileNewProc();
    QCOMPARE(CountOpenDocuments(), 3);
    const QList<QWidget *> docs = ws->documentWindows();
    QCOMPARE(docs.size(), 3);
    QCOMPARE(docs[0]->windowTitle(), QStringLiteral("Untitled:1"));
    QCOMPARE(docs[2]->windowTitle(), QStringLiteral("Untitled:3"));
    QCOMPARE(ws->currentDocument(), docs[2]);
    QCOMPARE(LetterWindows[2].data(), qobject_cast<frmLetters *>(docs[1]));
    UnloadLetter(qobject_cast<frmLetters *>(docs[1]));
    // The window leaves the list in a later event pass, hence the retry.
    QTRY_COMPARE(ws->documentWindows().size(), 2);
    QVERIFY(Docs[2].Free);
    FileNewProc();
    // The number in the caption follows the slot: the freed slot 2 gives "Untitled:2", not a
    // fourth number.
    QCOMPARE(ws->currentDocument()->windowTitle(), QStringLiteral("Untitled:2"));
    QCOMPARE(DocTable::upperBound(), 3);
    QCOMPARE(Docs.size(), 4);
}

QTEST_MAIN(TestDocs)
#include "tst_docs.moc"
