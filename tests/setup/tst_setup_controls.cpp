// The setup screen's own controls: the spinner, the picture layer and the font dialog.

#include "controls/imaging/ImageBox.h"
#include "controls/imaging/Picture.h"
#include "controls/updown/UpDown.h"
#include "platform/CommonDialog.h"
#include "platform/FontColorDialog.h"
#include "platform/MsgBox.h"

#include <QBuffer>
#include <QCheckBox>
#include <QImageWriter>
#include <QLabel>
#include <QToolButton>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Drives the spinner, the picture loader and the font dialog through their public interfaces and
// checks what each one reports back. Qt Test runs the private slots in order; a slot ending in
// _data fills a table, and its namesake runs once per row, fetching columns by name. Picture rows
// carry a file name plus bytes or an encoder name, which the test turns into a file in a temporary
// folder and hands to ImageBox::Load, where 0 means success. Each test builds its own controls, so
// the message box hook and the font dialog registration are the state that reaches beyond a single
// test.
class TestSetupControls : public QObject
{
    Q_OBJECT
private slots:
    void upDownEveryPressIsAChange();
    void upDownStepsFromTheBox();
    void upDownFromCode();
    void pictureFormats_data();
    void pictureFormats();
    void unreadablePictures_data();
    void unreadablePictures();
    void eightBitBitmapKeepsColours();
    void oldTargaAndPcxPictures_data();
    void oldTargaAndPcxPictures();
    void handMadePcxAndTarga_data();
    void handMadePcxAndTarga();
    void damagedTargaAndPcx_data();
    void damagedTargaAndPcx();
    void fontDialogRoundTrip();
    void fontDialogRefusesATextSize();
    void fontDialogThroughTheCommonDialog();
};

void TestSetupControls::upDownEveryPressIsAChange()
{
    QLineEdit box;
    UpDown spin;
    spin.setBuddy(&box);
    spin.setRange(500, 2000);
    spin.setIncrement(100);
    spin.setValue(1900);
    QCOMPARE(box.text(), QStringLiteral("1900"));
    // The spy is attached after the setup, because setRange and setValue can emit Change too and
    // would spoil the count of three.
    QSignalSpy changes(&spin, &UpDown::Change);
    spin.stepUp();
    QCOMPARE(spin.Value(), 2000);
    spin.stepUp(); // against the limit: still a change, the value stays
    spin.upButton()->click();
    QCOMPARE(spin.Value(), 2000);
    QCOMPARE(changes.size(), 3);
    // The arrow keys in the box press the arrows.
    QTest::keyClick(&box, Qt::Key_Down);
    QCOMPARE(spin.Value(), 1900);
    QCOMPARE(box.text(), QStringLiteral("1900"));
    QCOMPARE(changes.size(), 4);
    // Without focus of their own, the arrows leave the keyboard in the box when they are clicked.
    QCOMPARE(spin.focusPolicy(), Qt::NoFocus);
}

// A step starts from the text in the buddy box, not from the value last held, and the result is
// then brought into the range.
void TestSetupControls::upDownStepsFromTheBox()
{
    QLineEdit box;
    UpDown spin;
    spin.setBuddy(&box);
    spin.setRange(500, 3000);
    spin.setIncrement(100);
    spin.setValue(1000);
    // Typing is never judged by the spinner: 2500 can be typed into a box of 500 to 2000.
    box.setText(QStringLiteral("2500"));
    QCOMPARE(spin.Value(), 1000);
    // 2500 - 100 gives 2400; stepping from the held 1000 would have given 900.
    spin.stepDown();
    QCOMPARE(spin.Value(), 2400);
    box.setText(QStringLiteral("abc"));
    // Text that is no number ends at the lower limit. Had the held 2400 been used, the step would
    // have given 2500.
    spin.stepUp();
    QCOMPARE(spin.Value(), 500);
    // Too large for a 32-bit int, so a conversion that wraps or fails would miss the upper limit
    // expected here.
    box.setText(QStringLiteral("99999999999999"));
    spin.stepUp();
    QCOMPARE(spin.Value(), 3000);
}

void TestSetupControls::upDownFromCode()
{
    UpDown spin;
    QSignalSpy changes(&spin, &UpDown::Change);
    spin.setRange(500, 2000); // the value moves into the range: a change
    QCOMPARE(spin.Value(), 500);
    QCOMPARE(changes.size(), 1);
    spin.setValue(700);
    QCOMPARE(changes.size(), 2);
    // Setting the same value from code is no change, unlike a press of an arrow against the limit,
    // which does emit.
    spin.setValue(700);
    QCOMPARE(changes.size(), 2);
    spin.setValue(5000);
    QCOMPARE(spin.Value(), 2000);
}

namespace {

// An uncompressed 24-bit TARGA 2.0 picture (Qt reads TARGA but writes none).
QByteArray targa(int w, int h)
{
    // The header is 18 bytes, zeroed so that the fields not set below mean no identifier, no
    // colour table and an origin of 0.
    QByteArray b(18, '\0');
    b[2] = 2; // true colour, uncompressed
    // Sizes are stored low byte first: a width of 300 (0x012C) becomes 0x2C, 0x01.
    b[12] = char(w & 0xFF);
    b[13] = char(w >> 8);
    b[14] = char(h & 0xFF);
    b[15] = char(h >> 8);
    b[16] = 24;
    b[17] = 0x20; // top row first
    // Pixels are stored blue, green, red, so 1e 1e c8 is the same (200, 30, 30) that
    // pictureFormats fills its own images with.
    for (int i = 0; i < w * h; ++i)
        b.append("\x1e\x1e\xc8", 3);
    // Qt's reader wants the footer of version 2.0 of the format.
    b.append(QByteArray(8, '\0'));
    // The footer takes 26 bytes in all: two 4-byte offsets left at zero, these 17 characters and a
    // closing zero byte.
    b.append("TRUEVISION-XFILE.", 17);
    b.append('\0');
    return b;
}

// The smallest GIF picture: one pixel.
const QByteArray kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00"
                      ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;", 43);

} // namespace

void TestSetupControls::pictureFormats_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");  // written by Qt in this format, or
    QTest::addColumn<QByteArray>("content"); // these bytes
    QTest::addColumn<QSize>("size");
    const QSize s(64, 48);
    QTest::newRow("bmp") << "a.bmp" << QByteArray("BMP") << QByteArray() << s;
    QTest::newRow("png, as all files") << "a.png" << QByteArray("PNG") << QByteArray() << s;
    QTest::newRow("jpg") << "a.jpg" << QByteArray("JPG") << QByteArray() << s;
    // The contents are JPEG under another suffix, so this row and the next need the loader to cope
    // with names that Qt's writer would not map to a format.
    QTest::newRow("jpeg named jff") << "a.jff" << QByteArray("JPG") << QByteArray() << s;
    QTest::newRow("jpeg named JTF") << "a.JTF" << QByteArray("JPG") << QByteArray() << s;
    QTest::newRow("tif") << "a.tif" << QByteArray("TIFF") << QByteArray() << s;
    QTest::newRow("ico") << "a.ico" << QByteArray("ICO") << QByteArray() << s;
    QTest::newRow("cur") << "a.cur" << QByteArray("CUR") << QByteArray() << s;
    QTest::newRow("webp") << "a.webp" << QByteArray("WEBP") << QByteArray() << s;
    QTest::newRow("tga") << "a.tga" << QByteArray() << targa(5, 3) << QSize(5, 3);
    QTest::newRow("gif") << "a.gif" << QByteArray() << kGif << QSize(1, 1);
}

void TestSetupControls::pictureFormats()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QFETCH(QByteArray, content);
    QFETCH(QSize, size);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    // An empty content column means the picture is to be encoded by Qt; otherwise the bytes are
    // written as they stand.
    if (content.isEmpty()) {
        QImage img(size, QImage::Format_RGB32);
        img.fill(qRgb(200, 30, 30));
        // The format is passed explicitly because save() would otherwise derive it from the
        // suffix, which fails for names such as a.jff.
        QVERIFY(img.save(path, format.constData()));
    } else {
        // The file object lives in this block, so it is flushed and closed before Load opens the
        // same path.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    ImageBox box;
    QCOMPARE(box.Load(path), 0);
    QCOMPARE(QSize(box.BitmapWidth(), box.BitmapHeight()), size);
}

void TestSetupControls::unreadablePictures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("text") << "a.bmp" << QByteArray("not a picture at all");
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    // Twelve bytes are far short of the 128-byte PCX header.
    QTest::newRow("pcx header cut") << "a.pcx" << QByteArray("\x0a\x05\x01\x08\x00\x00\x00\x00\x3f\x00\x3f\x00", 12);
    QTest::newRow("eps") << "a.eps" << QByteArray("%!PS-Adobe-3.0 EPSF-3.0\n");
    QTest::newRow("truncated png") << "a.png" << QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16);
    // Empty content makes the test skip writing, so Load is given a path that does not exist.
    QTest::newRow("missing") << "none.bmp" << QByteArray();
}

void TestSetupControls::unreadablePictures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (!content.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // A good picture must be loaded first; only then can the width of 10 at the end show that a
    // failed Load leaves the old picture in place.
    ImageBox box;
    QImage keep(10, 10, QImage::Format_RGB32);
    keep.fill(Qt::green);
    const QString good = dir.filePath(QStringLiteral("good.png"));
    keep.save(good);
    QCOMPARE(box.Load(good), 0);
    QVERIFY(box.Load(path) != 0);
    QVERIFY(!box.LastError().isEmpty());
    QCOMPARE(box.BitmapWidth(), 10); // the picture held stays
}

void TestSetupControls::eightBitBitmapKeepsColours()
{
    // 33 columns by 7 rows give 231 different colours, which fit in a table of 256. The width is
    // not a multiple of 4, so each 33-byte bitmap row must also be padded to 36 bytes.
    QImage img(33, 7, QImage::Format_RGB32);
    for (int x = 0; x < 33; ++x)
        for (int y = 0; y < 7; ++y)
            img.setPixel(x, y, qRgb(x * 7, y * 30, 100));
    const QByteArray bmp = Picture::EncodeBmp8(img);
    QCOMPARE(Picture::BmpBitsPerPixel(bmp), 8);
    const Picture::ReadResult back = Picture::ReadBytes(bmp);
    QCOMPARE(back.bitsPerPixel, 8);
    QCOMPARE(back.image.size(), img.size());
    for (int x = 0; x < 33; ++x)
        QCOMPARE(back.image.pixel(x, 3), img.pixel(x, 3)); // 231 colours: kept exactly
    // A null image has nothing to encode and gives an empty array.
    QVERIFY(Picture::EncodeBmp8(QImage()).isEmpty());
}

// Pictures that Qt's own readers refuse, made by another program, against that program's
// reading of them (as PNG). That program keeps the rows in file order, so a TARGA stored
// bottom row first (the format's default) is compared upside down.
void TestSetupControls::oldTargaAndPcxPictures_data()
{
    QTest::addColumn<QString>("name");
    for (const char *n : {"tga24.tga", "tga24rle.tga", "tga32rle.tga", "tgagray.tga", "tgapal.tga", "tgapalrle.tga",
                          "tgatop.tga", "pcx24.pcx", "pcx8.pcx"})
        QTest::newRow(n) << QString::fromLatin1(n);
}

void TestSetupControls::oldTargaAndPcxPictures()
{
    QFETCH(QString, name);
    const QString path = QStringLiteral(QUORIX_TEST_DATA "/setup/") + name;
    // The reference picture sits beside the sample under the same base name: tga24.tga is compared
    // with tga24.png.
    QImage expected(path.left(path.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".png"));
    QVERIFY(!expected.isNull());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Bit 0x20 of header byte 17 marks rows stored top first. When it is clear, the reference is
    // flipped vertically to match a correctly oriented result.
    if (name.endsWith(QLatin1String(".tga")) && !(bytes.at(17) & 0x20))
        expected = expected.mirrored(false, true);
    ImageBox box;
    QCOMPARE(box.Load(path), 0);
    const QImage got = Picture::Read(path).image.convertToFormat(QImage::Format_ARGB32);
    // Both sides are brought to one pixel format, since comparing whole QImages also compares
    // their formats.
    expected = expected.convertToFormat(QImage::Format_ARGB32);
    if (name == QLatin1String("tga24.tga")) {
        // With the 2.0 footer added, Qt's own reader reads it the same way.
        QByteArray v2 = bytes + QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.", 17) + QByteArray(1, '\0');
        QImage byQt;
        QVERIFY(byQt.loadFromData(v2, "TGA"));
        QCOMPARE(byQt.convertToFormat(QImage::Format_ARGB32), got);
    }
    // Sizes are compared before the pixels so that the loops below stay inside both images.
    QCOMPARE(got.size(), expected.size());
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            QCOMPARE(got.pixel(x, y), expected.pixel(x, y));
}

namespace {

// PCX of 1 bit in 1 or 4 planes, written without run-length packets.
QByteArray pcxPlanes(int w, int h, int planes, const QList<QRgb> &palette, const std::function<int(int, int)> &index)
{
    // The fixed header is 128 bytes; the pixel data starts right after it.
    QByteArray b(128, '\0');
    b[0] = 0x0A;
    b[1] = 5;
    b[2] = 1;
    b[3] = 1;
    // The header holds the last column and row, not the size: a width of 21 is stored as 20. Only
    // the low byte is written, so w and h must lie between 1 and 256.
    b[8] = char(w - 1);
    b[10] = char(h - 1);
    // Colours take three bytes each from byte 16. Sixteen of them end at byte 63; a seventeenth
    // would run into the plane count at byte 65. An empty list leaves the table zeroed.
    for (int i = 0; i < palette.size(); ++i) {
        b[16 + i * 3] = char(qRed(palette[i]));
        b[17 + i * 3] = char(qGreen(palette[i]));
        b[18 + i * 3] = char(qBlue(palette[i]));
    }
    b[65] = char(planes);
    // Bytes per plane line, rounded up to an even number: 21 pixels need 3 bytes, and (21 + 15) /
    // 16 * 2 gives 4.
    const int bpl = (w + 15) / 16 * 2;
    b[66] = char(bpl);
    for (int y = 0; y < h; ++y)
        for (int p = 0; p < planes; ++p)
            for (int byte = 0; byte < bpl; ++byte) {
                int v = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const int x = byte * 8 + bit;
                    // Plane p holds bit p of the colour index, with the leftmost pixel in the
                    // highest bit. Index 9 (binary 1001) sets its bit in planes 0 and 3. Columns
                    // past the width stay 0 as padding.
                    if (x < w && ((index(x, y) >> p) & 1))
                        v |= 0x80 >> bit;
                }
                // A byte with its top two bits set is read as a run count, so such a value needs a
                // count in front: 0xFF is written as C1 FF, while 0x55 goes out as it is.
                if (v >= 0xC0)
                    b.append(char(0xC1)); // a run of one
                b.append(char(v));
            }
    return b;
}

// A 16-bit TARGA (5 bits per channel), bottom row first, without the 2.0 footer.
QByteArray targa16(int w, int h)
{
    QByteArray b(18, '\0');
    b[2] = 2;
    b[12] = char(w);
    b[14] = char(h);
    b[16] = 16;
    // Byte 17 of the header stays 0, meaning bottom row first, so the rows are written from h - 1
    // down to 0.
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) {
            // Red follows the column, green the row, and blue is always full, so a swapped channel
            // or a flipped picture changes the colour at a given point.
            const quint16 v = quint16((x & 31) << 10 | (y & 31) << 5 | 31);
            b.append(char(v & 0xFF));
            b.append(char(v >> 8));
        }
    return b;
}

} // namespace

void TestSetupControls::handMadePcxAndTarga_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QColor>("colour");
    const QList<QRgb> ega = {qRgb(0, 0, 0), qRgb(0, 0, 170), qRgb(0, 170, 0), qRgb(0, 170, 170), qRgb(170, 0, 0),
                             qRgb(170, 0, 170), qRgb(170, 85, 0), qRgb(170, 170, 170), qRgb(85, 85, 85),
                             qRgb(85, 85, 255), qRgb(85, 255, 85), qRgb(85, 255, 255), qRgb(255, 85, 85),
                             qRgb(255, 85, 255), qRgb(255, 255, 85), qRgb(255, 255, 255)};
    // At (5, 4) this gives index 9, the colour the first row expects.
    const auto diag = [](int x, int y) { return (x + y) % 16; };
    QTest::newRow("pcx 16 colours") << "a.pcx" << pcxPlanes(21, 9, 4, ega, diag) << QPoint(5, 4) << QColor(ega[9]);
    QTest::newRow("pcx mono") << "b.pcx" << pcxPlanes(21, 9, 1, {}, [](int x, int) { return x % 2; }) << QPoint(3, 8)
                              << QColor(Qt::white);
    // The suffix says nothing here, so the file has to be recognised by its content.
    QTest::newRow("pcx named otherwise") << "pcx.bin" << pcxPlanes(8, 8, 1, {}, [](int, int) { return 0; }) << QPoint(7, 7)
                                         << QColor(Qt::black);
    // Column 8 gives red 8 of 31, which scales to 66 of 255; row 0 gives green 0 and blue 31 gives
    // 255. Read upside down, the point would have green from row 9 instead.
    QTest::newRow("tga 16 bit") << "c.tga" << targa16(20, 10) << QPoint(8, 0) << QColor(66, 0, 255);
}

void TestSetupControls::handMadePcxAndTarga()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QPoint, at);
    QFETCH(QColor, colour);
    QTemporaryDir dir;
    QFile f(dir.filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    // Closing flushes the bytes to disk before Load reads them; the object stays in use for its
    // file name.
    f.close();
    ImageBox box;
    QCOMPARE(box.Load(f.fileName()), 0);
    QCOMPARE(box.picture().pixelColor(at), colour);
}

void TestSetupControls::damagedTargaAndPcx_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QFile good(QStringLiteral(QUORIX_TEST_DATA "/setup/tga24rle.tga"));
    good.open(QIODevice::ReadOnly);
    const QByteArray tga = good.readAll();
    QFile good8(QStringLiteral(QUORIX_TEST_DATA "/setup/pcx8.pcx"));
    good8.open(QIODevice::ReadOnly);
    const QByteArray pcx = good8.readAll();
    QTest::newRow("tga cut") << "a.tga" << tga.left(tga.size() - 10);
    QTest::newRow("tga header only") << "a.tga" << tga.left(18);
    // Each damaged variant starts as a copy. QByteArray detaches on the first write, so the good
    // bytes stay intact for the rows that follow.
    QByteArray huge = tga;
    // Width and height both become 65535, over four thousand million pixels, with data for only a
    // small picture behind them.
    huge[12] = char(0xFF);
    huge[13] = char(0xFF);
    huge[14] = char(0xFF);
    huge[15] = char(0xFF);
    QTest::newRow("tga huge") << "a.tga" << huge;
    QByteArray badType = tga;
    badType[2] = 7;
    QTest::newRow("tga unknown kind") << "a.tga" << badType;
    QTest::newRow("pcx cut") << "a.pcx" << pcx.left(200);
    QByteArray noPalette = pcx;
    // The 256-colour table is the last 768 bytes (256 * 3), preceded by a marker byte. Clearing
    // that marker leaves the table unannounced.
    noPalette[noPalette.size() - 769] = 0;
    QTest::newRow("pcx without colour table") << "a.pcx" << noPalette;
    QByteArray shortLine = pcx;
    // Bytes 66 and 67 are the bytes per line, low byte first. Two bytes cannot hold a line of this
    // picture at one byte per pixel.
    shortLine[66] = 2;
    shortLine[67] = 0;
    QTest::newRow("pcx line too short") << "a.pcx" << shortLine;
    QByteArray hugePcx = pcx;
    // The last column becomes 65535, while the data still describes the original lines.
    hugePcx[8] = char(0xFF);
    hugePcx[9] = char(0xFF);
    QTest::newRow("pcx huge") << "a.pcx" << hugePcx;
}

void TestSetupControls::damagedTargaAndPcx()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QFile f(dir.filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    ImageBox box;
    QVERIFY(box.Load(f.fileName()) != 0);
    QVERIFY(!box.LastError().isEmpty());
    // The decoder is also called directly, to show that it returns a null image rather than a
    // partly filled one. The suffix goes along as the format hint.
    QVERIFY(Picture::ReadBytes(content, QFileInfo(name).suffix().toLatin1()).image.isNull());
}

void TestSetupControls::fontDialogRoundTrip()
{
    FontColorDialog dlg;
    FontChoice in;
    // A family that is not installed must still come back by name, not replaced by a substitute.
    in.family = QStringLiteral("Nonexistent Serif");
    in.size = 10.5;
    in.bold = true;
    in.underline = true;
    // A COLORREF keeps red in its low byte, so this is red 0x56, green 0x34, blue 0x12. It comes
    // back as the data of the colour list's current entry.
    in.colorRef = 0x123456;
    dlg.setChoice(in);
    FontChoice out = dlg.choice();
    QCOMPARE(out.family, in.family);
    QCOMPARE(out.size, 10.5);
    QVERIFY(out.bold && !out.italic && out.underline && !out.strikeOut);
    QCOMPARE(out.colorRef, 0x123456);
    QCOMPARE(dlg.colorCombo->currentData().toInt(), 0x123456);
    // Picking Red from the list gives the COLORREF of red.
    const int red = dlg.colorCombo->findText(QStringLiteral("Red"));
    QVERIFY(red >= 0);
    dlg.colorCombo->setCurrentIndex(red);
    // setCurrentIndex does not emit activated, which Qt reserves for a choice by the user, so the
    // signal is sent by hand.
    emit dlg.colorCombo->activated(red);
    // Row 3 of the style list stands for bold and italic together, as the check on the result
    // shows.
    dlg.styleList->setCurrentRow(3);
    dlg.strikeBox->setChecked(true);
    out = dlg.choice();
    QCOMPARE(out.colorRef, 0x0000FF);
    QVERIFY(out.bold && out.italic && out.strikeOut);
    QCOMPARE(dlg.sample->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QVERIFY(dlg.sample->font().strikeOut());
    // A system colour (negative) is kept while the user picks no other.
    in.colorRef = -2147483640;
    // As 32 bits the value is 0x80000008. The set top bit makes it negative, so it must travel
    // through the dialog as a number and not be turned into red, green and blue.
    dlg.setChoice(in);
    QCOMPARE(dlg.choice().colorRef, -2147483640);
}

void TestSetupControls::fontDialogRefusesATextSize()
{
    QList<MsgBoxCall> boxes;
    // The hook records each message and answers OK at once, so no real box waits for a click.
    SetMsgBoxHook([&](const MsgBoxCall &c) {
        boxes << c;
        return Mb::OK;
    });
    FontColorDialog dlg;
    FontChoice in;
    in.family = dlg.familyList->item(0)->text();
    in.size = 12;
    dlg.setChoice(in);
    // show() is used instead of exec(), which would block here; visibility then tells whether
    // accept() let the dialog close.
    dlg.show();
    dlg.sizeEdit->setText(QStringLiteral("twelve"));
    dlg.accept();
    QVERIFY(dlg.isVisible());
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].prompt, QStringLiteral("Size must be a number."));
    // Zero is a number but no usable size, so it is refused with a message of its own call.
    dlg.sizeEdit->setText(QStringLiteral("0"));
    dlg.accept();
    QVERIFY(dlg.isVisible());
    QCOMPARE(boxes.size(), 2);
    dlg.sizeEdit->setText(QStringLiteral("14"));
    dlg.accept();
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    // The hook holds a reference to the local list, so it is removed before that list goes away.
    SetMsgBoxHook({});
}

void TestSetupControls::fontDialogThroughTheCommonDialog()
{
    // ShowFont relies on this registration to reach the font dialog, so it comes first.
    RegisterFontColorDialog();
    CommonDialog cd;
    cd.FontName = QStringLiteral("Liberation Serif");
    cd.FontSize = 12;
    cd.Color = 0x00FF00;
    // ShowFont blocks in the dialog's own event loop, so the user's part is queued beforehand and
    // runs inside that loop.
    QTimer::singleShot(50, [] {
        auto *dlg = qobject_cast<FontColorDialog *>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        dlg->underlineBox->setChecked(true);
        dlg->sizeEdit->setText(QStringLiteral("9"));
        dlg->accept();
    });
    QVERIFY(cd.ShowFont());
    // Family and colour were left alone and come back unchanged, while the new size and the
    // underline are copied from the dialog into the properties.
    QCOMPARE(cd.FontName, QStringLiteral("Liberation Serif"));
    QCOMPARE(cd.FontSize, 9.0);
    QVERIFY(cd.FontUnderline);
    QCOMPARE(cd.Color, 0x00FF00);
}

QTEST_MAIN(TestSetupControls)
#include "tst_setup_controls.moc"
