// The setup screen's company logo: loading, sizing with and without proportions, and the
// bitmap written on Apply.

#include "SetupSandbox.h"

#include "controls/imaging/ImageBox.h"
#include "controls/imaging/Picture.h"
#include "controls/updown/UpDown.h"

#include <QBuffer>
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

// Each test builds its own SetupSandbox, prepares files in its application folder, sets the state
// the form depends on, and only then calls open(), because the form reads the logo while it opens.
// AspectRatio, SetupState() and LogoState() are reached from outside the form, so a test sets or
// clears what it relies on. Message boxes and file dialogs are recorded by the sandbox, and their
// answers must be supplied before the action that asks.
class TestSetupLogo : public QObject
{
    Q_OBJECT
private slots:
    void startupLogoFillsTheBoxes();
    void missingOrDamagedLogoSaysNothing_data();
    void missingOrDamagedLogoSaysNothing();
    void newLogoSizes_data();
    void newLogoSizes();
    void openDialogFilterAndFolder();
    void heightSpinnerAgainstTheWidthLimit();
    void spinnerAtItsLimitBeeps();
    void spinnerStepsWithoutProportions();
    void typedSizes_data();
    void typedSizes();
    void badPictureBringsTheOldOneBack_data();
    void badPictureBringsTheOldOneBack();
    void resizingStartsFromThePictureAsLoaded();
    void applyWritesAnEightBitBitmap();
    void failedLogoWriteKeepsTheEarlierLogo();
    void aspectRatioChangesAtOnce();
};

namespace {

// A bitmap whose header claims 30000 x 30000 pixels.
QByteArray hugeBitmap()
{
    // A real 4 x 4 bitmap is saved first, so that everything but the size in its header is
    // genuine. The file stays tiny while a decoder that believes the header would need room for
    // 900 million pixels.
    QImage small(4, 4, QImage::Format_RGB32);
    small.fill(Qt::red);
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    small.save(&buf, "BMP");
    const qint32 side = 30000;
    // In a BMP file the width is the 32-bit number at offset 18 and the height the one at offset
    // 22. The pixel data that follow are left as they are.
    memcpy(b.data() + 18, &side, 4);
    memcpy(b.data() + 22, &side, 4);
    return b;
}

// Answers the open dialog with `path`.
void chooseFile(SetupSandbox &sb, const QString &path)
{
    // The path is captured by value, because the dialog opens later, when the caller's string may
    // be gone. The answer stays in place for further dialogs until it is replaced.
    sb.dialogAnswer = [path](CommonDialog &cd, CommonDialog::Kind k) {
        if (k != CommonDialog::Kind::Open)
            return false;
        cd.FileName = path;
        return true;
    };
}

// The pair is width first, then height. An empty box or one with text that is no number reads as
// 0, so tests that care about empty boxes compare the text itself.
QPair<int, int> shown(frmSetup *w)
{
    return {w->txtLogoWidth->text().toInt(), w->txtLogoHeight->text().toInt()};
}

} // namespace

void TestSetupLogo::startupLogoFillsTheBoxes()
{
    SetupSandbox sb;
    // The spelling differs on purpose from the QUORIX.bmp of the other tests: the logo must be
    // found whatever the case of its name. Only the size matters here; the pixels are never set.
    QImage(2400, 300, QImage::Format_RGB32).save(sb.app() + QStringLiteral("/quorix.BMP"), "BMP");
    frmSetup *w = sb.open();
    QVERIFY(w->Lead1->hasPicture());
    // The picture keeps its own size; the boxes show it within the limits.
    QCOMPARE(w->Lead1->BitmapWidth(), 2400);
    QCOMPARE(w->Lead1->BitmapHeight(), 300);
    // The width of 2400 lies within its limits and stays, while the height of 300 is raised to the
    // minimum of 500. Only the boxes and spinners are adjusted, not the picture.
    QCOMPARE(shown(w), qMakePair(2400, 500));
    QCOMPARE(w->UpDownHeight->Value(), 500);
    QCOMPARE(w->UpDownWidth->Value(), 2400);
    // Showing the stored logo is no change by the user, even though the height in the box differs
    // from the file's.
    QVERIFY(!w->applyButton()->isEnabled());
    QCOMPARE(w->UpDownHeight->Min(), 500);
    QCOMPARE(w->UpDownHeight->Max(), 2000);
    QCOMPARE(w->UpDownWidth->Max(), 3000);
}

void TestSetupLogo::missingOrDamagedLogoSaysNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    // Empty content stands for no file at all: the test writes a file only when there is something
    // to put in it.
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("damaged") << QByteArray("BM\x10\x00\x00\x00garbage that is no bitmap");
    QTest::newRow("huge") << hugeBitmap();
}

void TestSetupLogo::missingOrDamagedLogoSaysNothing()
{
    QFETCH(QByteArray, content);
    SetupSandbox sb;
    if (!content.isEmpty()) {
        // The file object lives only in this block, so it is closed and its bytes are on disk
        // before the form opens and reads them.
        QFile f(sb.app() + QStringLiteral("/QUORIX.bmp"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    frmSetup *w = sb.open();
    QVERIFY(sb.boxes.isEmpty());
    QVERIFY(!w->Lead1->hasPicture());
    QCOMPARE(w->txtLogoHeight->text(), QString());
    QCOMPARE(w->txtLogoWidth->text(), QString());
    // Leaving the empty boxes asks nothing, a spinner press without a picture ends quietly,
    // and Apply writes no logo.
    focusTo(w->txtLogoHeight);
    focusTo(w->txtLogoWidth);
    focusTo(w->cmdLogo);
    // A short turn of the event loop lets work that was queued by the focus changes run, so that a
    // late message box would be seen by the next check.
    QTest::qWait(5);
    QVERIFY(sb.boxes.isEmpty());
    w->UpDownHeight->stepUp();
    // The box was empty and now holds the lower limit of the height range. No picture exists that
    // could be resized to it.
    QCOMPARE(w->txtLogoHeight->text(), QStringLiteral("500"));
    w->applyButton()->click();
    QVERIFY(!QFileInfo::exists(sb.app() + QStringLiteral("/temp.bmp")));
    // The damaged file must survive Apply byte for byte. In the missing row both sides are empty,
    // which also shows that no logo file was created.
    QCOMPARE(sb.readFile(QStringLiteral("QUORIX.bmp")), content);
}

void TestSetupLogo::newLogoSizes_data()
{
    QTest::addColumn<bool>("aspect");
    QTest::addColumn<int>("pw");
    QTest::addColumn<int>("ph");
    QTest::addColumn<int>("ew");
    QTest::addColumn<int>("eh");
    // With proportions kept, a new picture is still not scaled as a whole: each side is brought
    // into its own range, 500 to 3000 for the width and 500 to 2000 for the height. So 800 x 400
    // becomes 800 x 500, and 4000 x 1000 becomes 3000 x 1000, not 3000 x 750.
    QTest::newRow("kept, low") << true << 800 << 400 << 800 << 500;
    QTest::newRow("kept, fits") << true << 1200 << 900 << 1200 << 900;
    QTest::newRow("kept, wide") << true << 4000 << 1000 << 3000 << 1000;
    QTest::newRow("kept, small") << true << 100 << 50 << 500 << 500;
    // Without proportions the width is limited as before, but the height goes to its maximum of
    // 2000 whatever the picture's own height is.
    QTest::newRow("free") << false << 1200 << 900 << 1200 << 2000;
    QTest::newRow("free, small") << false << 100 << 50 << 500 << 2000;
}

void TestSetupLogo::newLogoSizes()
{
    QFETCH(bool, aspect);
    QFETCH(int, pw);
    QFETCH(int, ph);
    QFETCH(int, ew);
    QFETCH(int, eh);
    SetupSandbox sb;
    // This is set before the form opens, so that the form starts with the wanted mode.
    AspectRatio = aspect;
    frmSetup *w = sb.open();
    chooseFile(sb, sb.makePicture(QStringLiteral("new.png"), pw, ph));
    w->cmdLogo->click();
    QVERIFY(sb.boxes.isEmpty());
    QCOMPARE(shown(w), qMakePair(ew, eh));
    QCOMPARE(w->UpDownWidth->Value(), ew);
    QCOMPARE(w->UpDownHeight->Value(), eh);
    // Unlike the logo shown at startup, a chosen picture is itself resized to the numbers in the
    // boxes, and the choice counts as a change to be applied.
    QCOMPARE(w->Lead1->BitmapWidth(), ew);
    QCOMPARE(w->Lead1->BitmapHeight(), eh);
    QVERIFY(w->applyButton()->isEnabled());
    QVERIFY(SetupState().LogoChanged);
}

void TestSetupLogo::openDialogFilterAndFolder()
{
    SetupSandbox sb;
    frmSetup *w = sb.open();
    // The picture lies in a folder of its own, apart from the application folder, so that the two
    // starting folders checked below can be told apart.
    QDir().mkpath(sb.dir.path() + QStringLiteral("/pics"));
    const QString pic = sb.makePicture(QStringLiteral("pics/logo.png"), 600, 600);
    chooseFile(sb, pic);
    w->cmdLogo->click();
    QCOMPARE(sb.dialogs.size(), 1);
    QCOMPARE(sb.dialogs[0].title, QStringLiteral("Open File"));
    QCOMPARE(sb.dialogs[0].initDir, sb.app());
    QCOMPARE(sb.dialogs[0].flags, 4096);
    const QStringList parts = sb.dialogs[0].filter.split(QLatin1Char('|'));
    // The filter alternates captions and patterns, so 46 parts make 23 file types. Even indexes
    // hold a caption and the odd index after it the matching pattern, as with 12 and 13.
    QCOMPARE(parts.size(), 46);
    QCOMPARE(parts[0], QStringLiteral("All Files (*.*)"));
    QCOMPARE(parts[12], QStringLiteral("JPG (*.jpg;*.jff;*.jtf)"));
    QCOMPARE(parts[13], QStringLiteral("*.jpg;*.jff;*.jtf"));
    QCOMPARE(parts[38], QStringLiteral("Windows & OS/2 Bitmap (*.bmp)"));
    QCOMPARE(parts[45], QStringLiteral("*.pcx"));
    const QStringList qt = CommonDialog::QtFilters(sb.dialogs[0].filter);
    // The conversion puts blanks where the semicolons were and adds each pattern in upper case, so
    // that LOGO.JPG is also listed where file names are case-sensitive.
    QVERIFY(qt.contains(QStringLiteral("JPG (*.jpg *.JPG *.jff *.JFF *.jtf *.JTF)")));
    // The next dialog starts in the folder the picture came from, for the rest of the run.
    w->cmdLogo->click();
    QCOMPARE(sb.dialogs[1].initDir, sb.dir.path() + QStringLiteral("/pics"));
    // Cancel changes nothing.
    sb.dialogAnswer = {};
    // The second dialog has loaded the picture again, so the size is taken after it and just
    // before the cancelled one.
    const QSize before(w->Lead1->BitmapWidth(), w->Lead1->BitmapHeight());
    w->cmdLogo->click();
    QCOMPARE(QSize(w->Lead1->BitmapWidth(), w->Lead1->BitmapHeight()), before);
    QVERIFY(sb.boxes.isEmpty());
    // The folder is remembered beyond this form. Left in place, it would point other tests at a
    // folder that belongs to this sandbox.
    LogoState().LogoInitDir.clear();
}

void TestSetupLogo::heightSpinnerAgainstTheWidthLimit()
{
    SetupSandbox sb;
    AspectRatio = true;
    frmSetup *w = sb.open();
    chooseFile(sb, sb.makePicture(QStringLiteral("wide.png"), 3000, 500));
    w->cmdLogo->click();
    // Loading the picture has already marked the logo as changed. Both marks are cleared so that
    // the check after the spinner press shows what the press alone does.
    w->applyButton()->setEnabled(false);
    SetupState().LogoChanged = false;
    QCOMPARE(shown(w), qMakePair(3000, 500));
    // The counter runs on across tests, so only the difference from this value means anything.
    const int beeps = BeepCount();
    w->UpDownHeight->stepUp(); // 600 high would need 3600 wide
    QCOMPARE(BeepCount(), beeps + 1);
    QCOMPARE(shown(w), qMakePair(3000, 500));
    QCOMPARE(w->UpDownHeight->Value(), 500);
    QCOMPARE(w->Lead1->BitmapHeight(), 500);
    QCOMPARE(w->Lead1->BitmapWidth(), 3000);
    // A refused step still enables Apply, although neither the boxes nor the picture have changed.
    QVERIFY(w->applyButton()->isEnabled());
    // Narrower would need 483 high, below the height's range: a beep, and the size stays.
    w->UpDownWidth->stepDown();
    QCOMPARE(BeepCount(), beeps + 2);
    QCOMPARE(shown(w), qMakePair(3000, 500));
    QCOMPARE(w->Lead1->BitmapWidth(), 3000);
}

void TestSetupLogo::spinnerAtItsLimitBeeps()
{
    SetupSandbox sb;
    AspectRatio = false;
    // These flags remember between presses that the height has reached an end of its range. One
    // left set by an earlier test would make the first press below beep.
    LogoState().HeightAtMax = LogoState().HeightAtMin = false;
    frmSetup *w = sb.open();
    chooseFile(sb, sb.makePicture(QStringLiteral("p.png"), 1000, 1000));
    w->cmdLogo->click();
    QCOMPARE(shown(w), qMakePair(1000, 2000));
    const int beeps = BeepCount();
    w->UpDownHeight->stepUp(); // at the top: the first press after the load counts as a change
    QCOMPARE(BeepCount(), beeps);
    w->UpDownHeight->stepUp();
    QCOMPARE(BeepCount(), beeps + 1);
    QCOMPARE(shown(w), qMakePair(1000, 2000));
    // Stepping away from the limit works at once and silently: one step is 100, so 2000 becomes
    // 1900.
    w->UpDownHeight->stepDown();
    QCOMPARE(shown(w), qMakePair(1000, 1900));
    QCOMPARE(w->Lead1->BitmapHeight(), 1900);
    QCOMPARE(BeepCount(), beeps + 1);
}

void TestSetupLogo::spinnerStepsWithoutProportions()
{
    SetupSandbox sb;
    AspectRatio = false;
    frmSetup *w = sb.open();
    chooseFile(sb, sb.makePicture(QStringLiteral("p.png"), 1200, 900));
    w->cmdLogo->click();
    // A step starts from the number in the box, typed or not.
    w->txtLogoWidth->setText(QStringLiteral("1450"));
    w->UpDownWidth->stepUp();
    QCOMPARE(shown(w), qMakePair(1550, 2000));
    QCOMPARE(w->Lead1->BitmapWidth(), 1550);
    QCOMPARE(w->Lead1->BitmapHeight(), 2000);
    // With proportions kept, the other side follows in single precision, halves to even.
    w->chkMaintainAspect->click();
    w->UpDownWidth->stepDown();
    // The height follows the width: 2000 * 1450 / 1550 is 1870.97, rounded to 1871. The arguments
    // are the side to adapt, then the old and the new length of the other side.
    QCOMPARE(shown(w), qMakePair(1450, ProportionalSide(2000, 1550, 1450)));
    QCOMPARE(ProportionalSide(2000, 1550, 1450), 1871);
    // Both cases fall exactly between two whole numbers, 3 * 3 / 2 and 5 * 3 / 2, so they tell
    // rounding to even from plain rounding up, which would give 5 for the first.
    QCOMPARE(ProportionalSide(3, 2, 3), 4);  // 4.5 gives 4
    QCOMPARE(ProportionalSide(5, 2, 3), 8);  // 7.5 gives 8
}

void TestSetupLogo::typedSizes_data()
{
    QTest::addColumn<bool>("height");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // An answer of 0 means that no question is expected and none is queued. After Yes the box
    // returns to 1000, the size of the startup logo; after No it keeps what was typed.
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("after");
    QTest::newRow("2500 high") << true << "2500" << "Logo height must be less than 2000" << int(Mb::Yes) << "1000";
    // The limits belong to the range: exactly 2000 high or 3000 wide is accepted without a
    // question, and only larger values are refused.
    QTest::newRow("2000 high") << true << "2000" << "" << 0 << "2000";
    QTest::newRow("400 high") << true << "400" << "Logo height must be at least 500" << int(Mb::No) << "400";
    QTest::newRow("empty high") << true << "" << "Logo height is required. " << int(Mb::Yes) << "1000";
    QTest::newRow("pasted high") << true << "7a0" << "Logo height must be a whole number of pixels" << int(Mb::Yes) << "1000";
    QTest::newRow("3001 wide") << false << "3001" << "Logo width must be less than 3000" << int(Mb::Yes) << "1000";
    QTest::newRow("3000 wide") << false << "3000" << "" << 0 << "3000";
    QTest::newRow("empty wide") << false << "" << "Logo width is required. " << int(Mb::Yes) << "1000";
}

void TestSetupLogo::typedSizes()
{
    QFETCH(bool, height);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(int, answer);
    QFETCH(QString, after);
    SetupSandbox sb;
    AspectRatio = false;
    // The logo must exist before the form opens, because it supplies the last accepted value of
    // 1000 for both boxes.
    sb.makePicture(QStringLiteral("app/QUORIX.bmp"), 1000, 1000, "BMP");
    frmSetup *w = sb.open();
    QLineEdit *box = height ? w->txtLogoHeight : w->txtLogoWidth;
    focusTo(box, Qt::MouseFocusReason);
    box->selectAll();
    // Key clicks pass through whatever input filter the box has, while setText bypasses it. That
    // is how letters get into the box, as they would by pasting.
    if (typed.contains(QLatin1Char('a')))
        box->setText(typed); // pasted
    else {
        box->clear();
        QTest::keyClicks(box, typed);
    }
    // The question comes up when the box loses the focus, so its answer has to be waiting before
    // the focus moves.
    if (answer)
        sb.answers << answer;
    focusTo(w->cmdLogo, Qt::TabFocusReason);
    QTest::qWait(5);
    QCOMPARE(box->text(), after);
    if (message.isEmpty()) {
        QVERIFY(sb.boxes.isEmpty());
        QCOMPARE(height ? w->Lead1->BitmapHeight() : w->Lead1->BitmapWidth(), after.toInt());
        QCOMPARE(height ? SetupState().SetupLogoHeight : SetupState().SetupLogoWidth, after.toInt());
        QVERIFY(w->applyButton()->isEnabled());
    } else {
        QCOMPARE(sb.boxes.size(), 1);
        QCOMPARE(sb.boxes[0].prompt, message + QStringLiteral("\r\n\r\nDo you want to reset to last accepted value?"));
        // After a refused value the focus is back in the same box, with either answer. The picture
        // keeps its size even when No leaves the refused number standing.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(box));
        QCOMPARE(w->Lead1->BitmapHeight(), 1000);
        QCOMPARE(w->Lead1->BitmapWidth(), 1000);
    }
}

void TestSetupLogo::badPictureBringsTheOldOneBack_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("name");
    QTest::newRow("text file") << QByteArray("Dear customer,\nthis is no picture.\n") << "letter.txt";
    // The lengths are given explicitly because the data contain zero bytes, at the first of which
    // a QByteArray made from a plain string literal would end.
    QTest::newRow("pcx") << QByteArray("\x0a\x05\x01\x08\x00\x00\x00\x00\x0f\x00\x0f\x00", 12) << "logo.pcx";
    QTest::newRow("wmf") << QByteArray("\xd7\xcd\xc6\x9a\x00\x00\x00\x00", 8) << "logo.wmf";
    // Here the empty content does produce a file, one of zero bytes, which must be refused like
    // the others.
    QTest::newRow("empty bmp") << QByteArray() << "empty.bmp";
    QTest::newRow("huge bmp") << hugeBitmap() << "huge.bmp";
}

void TestSetupLogo::badPictureBringsTheOldOneBack()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, name);
    SetupSandbox sb;
    AspectRatio = true;
    sb.makePicture(QStringLiteral("app/QUORIX.bmp"), 1600, 800, "BMP");
    frmSetup *w = sb.open();
    // The step makes the shown size differ from the stored one: 1600 - 100 is 1500, and 800 * 1500
    // / 1600 is 750. Reloading the old file without restoring this size would give 1600 x 800 and
    // fail below.
    w->UpDownWidth->stepDown(); // 1500 x 750: a size of the user's
    QCOMPARE(shown(w), qMakePair(1500, 750));
    const QString bad = sb.dir.path() + QLatin1Char('/') + name;
    QFile f(bad);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    // Closing flushes the bytes; otherwise the form could read a file that is still empty.
    f.close();
    chooseFile(sb, bad);
    w->cmdLogo->click();
    QCOMPARE(sb.boxes.size(), 1);
    QCOMPARE(sb.boxes[0].prompt, QStringLiteral("Invalid image file format."));
    QCOMPARE(sb.boxes[0].title, QStringLiteral("Load Error"));
    QCOMPARE(sb.boxes[0].buttons, int(Mb::OKOnly));
    QVERIFY(w->Lead1->isVisible());
    QCOMPARE(w->Lead1->BitmapWidth(), 1500);
    QCOMPARE(w->Lead1->BitmapHeight(), 750);
    // The remembered file name has to go back together with the picture, or a later step would
    // work with the name of the refused file.
    QCOMPARE(LogoState().LogoFile, LogoState().LastGoodLogo);
}

void TestSetupLogo::resizingStartsFromThePictureAsLoaded()
{
    SetupSandbox sb;
    AspectRatio = false;
    frmSetup *w = sb.open();
    chooseFile(sb, sb.makePicture(QStringLiteral("fine.png"), 1200, 900));
    w->cmdLogo->click();
    // With proportions off the load has already stretched the shown picture to 1200 x 2000. This
    // copy is the untouched 1200 x 900 original that every resize must start from.
    const QImage loaded = w->Lead1->loadedPicture();
    // Down to the smallest size and back, several times.
    for (int i = 0; i < 3; ++i) {
        // Each round goes 600 to 500 for both sides, then 1100 to 1200 and 800 to 900. Had every
        // step resampled the result of the one before, the detail lost at 500 x 500 would not come
        // back.
        w->txtLogoWidth->setText(QStringLiteral("600"));
        w->UpDownWidth->stepDown();
        w->txtLogoHeight->setText(QStringLiteral("600"));
        w->UpDownHeight->stepDown();
        w->txtLogoWidth->setText(QStringLiteral("1100"));
        w->UpDownWidth->stepUp();
        w->txtLogoHeight->setText(QStringLiteral("800"));
        w->UpDownHeight->stepUp();
    }
    QCOMPARE(shown(w), qMakePair(1200, 900));
    // At its own size the picture must be equal pixel for pixel, so no trace of the smaller sizes
    // may remain.
    QCOMPARE(w->Lead1->picture(), loaded);
    w->txtLogoHeight->setText(QStringLiteral("1900"));
    w->UpDownHeight->stepUp();
    QCOMPARE(w->Lead1->picture(), Picture::Resampled(loaded, 1200, 2000));
}

void TestSetupLogo::applyWritesAnEightBitBitmap()
{
    SetupSandbox sb;
    AspectRatio = true;
    // The bytes are read right after the file is made, before the form exists, so they are a
    // reliable measure of whether anything touched the logo before Apply.
    const QByteArray oldLogo = [&] {
        sb.makePicture(QStringLiteral("app/QUORIX.bmp"), 900, 600, "BMP");
        return sb.readFile(QStringLiteral("QUORIX.bmp"));
    }();
    frmSetup *w = sb.open();
    // A two-colour picture: Qt on its own would write it with 4 bits per pixel.
    QImage two(640, 480, QImage::Format_ARGB32);
    two.fill(Qt::transparent);
    for (int x = 100; x < 300; ++x)
        for (int y = 100; y < 200; ++y)
            two.setPixel(x, y, qRgb(0, 0, 128));
    const QString pic = sb.dir.path() + QStringLiteral("/two.png");
    QVERIFY(two.save(pic));
    chooseFile(sb, pic);
    w->cmdLogo->click();
    // The height of 480 is below the minimum and becomes 500; the width stays. The pixel positions
    // checked further down depend on this.
    QCOMPARE(shown(w), qMakePair(640, 500));
    // Closing with No keeps the earlier logo.
    QCOMPARE(sb.readFile(QStringLiteral("QUORIX.bmp")), oldLogo);
    w->applyButton()->click();
    QVERIFY(sb.boxes.isEmpty());
    const QByteArray temp = sb.readFile(QStringLiteral("temp.bmp"));
    const QByteArray logo = sb.readFile(QStringLiteral("QUORIX.bmp"));
    QVERIFY(!temp.isEmpty());
    // The intermediate temp.bmp remains after Apply, and it must have the same depth as the final
    // logo.
    QCOMPARE(Picture::BmpBitsPerPixel(temp), 8);
    QCOMPARE(Picture::BmpBitsPerPixel(logo), 8);
    QImage back;
    QVERIFY(back.loadFromData(logo, "BMP"));
    QCOMPARE(back.size(), QSize(640, 500));
    QCOMPARE(back.format(), QImage::Format_Indexed8);
    // Transparent areas became white; the navy block stayed navy.
    QCOMPARE(back.pixelColor(10, 10), QColor(Qt::white));
    // The block covers rows 100 to 199 of 480. Row 150 moves to 150 * 500 / 480 = 156 in the
    // taller picture, well inside the block and away from edges blended by resampling.
    QCOMPARE(back.pixelColor(200, 150 * 500 / 480), QColor(0, 0, 128));
    QVERIFY(!w->applyButton()->isEnabled());
    QVERIFY(!SetupState().LogoChanged);
}

void TestSetupLogo::failedLogoWriteKeepsTheEarlierLogo()
{
    SetupSandbox sb;
    sb.makePicture(QStringLiteral("app/QUORIX.bmp"), 900, 600, "BMP");
    const QByteArray oldLogo = sb.readFile(QStringLiteral("QUORIX.bmp"));
    // Nothing can be written where the intermediate file goes.
    QVERIFY(QDir().mkpath(sb.app() + QStringLiteral("/temp.bmp/x")));
    frmSetup *w = sb.open();
    chooseFile(sb, sb.makePicture(QStringLiteral("new.png"), 700, 700));
    w->cmdLogo->click();
    w->applyButton()->click();
    QCOMPARE(sb.boxes.size(), 1);
    QVERIFY(sb.boxes[0].prompt.contains(QStringLiteral("The earlier logo is unchanged.")));
    // The old logo survives because the new one is first written to temp.bmp; a failure there must
    // end the work before QUORIX.bmp is touched.
    QCOMPARE(sb.readFile(QStringLiteral("QUORIX.bmp")), oldLogo);
    // The change stays pending, so the user can press Apply again once the obstacle is gone.
    QVERIFY(w->applyButton()->isEnabled());
    QVERIFY(SetupState().LogoChanged);
}

void TestSetupLogo::aspectRatioChangesAtOnce()
{
    SetupSandbox sb;
    AspectRatio = true;
    frmSetup *w = sb.open();
    w->chkMaintainAspect->click();
    QVERIFY(!AspectRatio);
    // Closing the form asks a question, and its answer must be queued beforehand.
    sb.answers << Mb::No;
    w->close();
    QVERIFY(!AspectRatio);
    // Answering No leaves the INI file alone but does not take back the value in memory. The
    // setting therefore reaches the file with the next WriteINIFile, whoever calls it.
    QVERIFY(sb.readIni().contains("AspectRatio=YES\r\n"));
    WriteINIFile();
    QVERIFY(sb.readIni().contains("AspectRatio=NO\r\n"));
}

// The macro creates the QApplication before the test object, as widgets require. The .moc line
// after it is needed because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(TestSetupLogo)
#include "tst_setup_logo.moc"
