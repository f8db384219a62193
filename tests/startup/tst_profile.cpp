/*
 * Checks how settings files are read and changed. Some tests work on a ProfileDocument in memory,
 * from setBytes through value and setValue to bytes; the others use real files in a temporary
 * folder, by load and save or by WritePrivateProfileString and GetPrivateProfileString. The common
 * rule is that a write touches only the value asked for, while comments, line ends, encoding and
 * other keys stay byte for byte. The file cases also cover refusal, symbolic links, permissions
 * and the length limit.
 */
#include "platform/ProfileFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QTest>

#include <unistd.h>

class TestProfile : public QObject
{
    Q_OBJECT
private slots:
    void readRules_data();
    void readRules();
    void writeKeepsEveryOtherByte();
    void writeAddsKeysAndSections();
    void valuesCannotAddLines();
    void windows1252RoundTrip();
    void encodingBytesKept_data();
    void encodingBytesKept();
    void readOnlyFileIsRefusedQuietly();
    void atomicWriteThroughLink();
    void valueCutAt127Characters();
};

void TestProfile::readRules_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected"); // "<null>" for missing
    // One sample serves several rows: a key repeated in other case, blanks around a name and its
    // value, a commented-out key, and the same key in a second section.
    const QByteArray f = "[One]\nKey=a\nkey=b\n spaced = v = w \n;Key2=comment\n[two]\nKey=c\n";
    QTest::newRow("first match wins") << f << "One" << "Key" << "a";
    QTest::newRow("names ignore case") << f << "ONE" << "KEY" << "a";
    // Blanks are trimmed from the name but kept in the value: " spaced = v = w " gives the name
    // "spaced" and the value " v = w ".
    QTest::newRow("splits at first =") << f << "one" << "spaced" << " v = w ";
    QTest::newRow("comment is no key") << f << "one" << ";Key2" << "<null>";
    QTest::newRow("other section") << f << "Two" << "key" << "c";
    QTest::newRow("missing key") << f << "Two" << "nope" << "<null>";
    QTest::newRow("missing section") << f << "Three" << "Key" << "<null>";
    QTest::newRow("no inline comments") << QByteArray("[s]\nLogo=YES ; x\n") << "s" << "Logo" << "YES ; x";
    QTest::newRow("empty value") << QByteArray("[s]\nk=\n") << "s" << "k" << "";
}

void TestProfile::readRules()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    ProfileDocument doc;
    doc.setBytes(file);
    const QString v = doc.value(section, key);
    // A missing key or section yields a null string. It needs its own check because QString
    // compares null and empty as equal.
    if (expected == QLatin1String("<null>"))
        QVERIFY(v.isNull());
    else
        QCOMPARE(v, expected);
}

void TestProfile::writeKeepsEveryOtherByte()
{
    const QByteArray before = "; top comment\r\n[a]\r\nX = 1\r\nY=2\r\n\r\n[b]\r\nZ=3";
    ProfileDocument doc;
    doc.setBytes(before);
    // Everything up to and including the equals sign stays, so "X =" plus " 12" gives "X = 12".
    // The spelling of section and key in the file is kept, and the last line still has no line
    // end.
    doc.setValue(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral(" 12"));
    QCOMPARE(doc.bytes(), QByteArray("; top comment\r\n[a]\r\nX = 12\r\nY=2\r\n\r\n[b]\r\nZ=3"));
}

void TestProfile::writeAddsKeysAndSections()
{
    ProfileDocument doc;
    doc.setBytes("[a]\r\nX=1\r\n\r\n[b]\r\nZ=3");
    // The new key goes after the last key of its section and before the blank line that separates
    // it from [b].
    doc.setValue(QStringLiteral("a"), QStringLiteral("New"), QStringLiteral("n"));
    // The last line "Z=3" has no line end; it must get one first, or the result would read
    // "Z=3W=w".
    doc.setValue(QStringLiteral("b"), QStringLiteral("W"), QStringLiteral("w"));
    // An unknown section is appended at the end of the file, with the CR LF line ends the file
    // already uses.
    doc.setValue(QStringLiteral("c"), QStringLiteral("K"), QStringLiteral("k"));
    QCOMPARE(doc.bytes(), QByteArray("[a]\r\nX=1\r\nNew=n\r\n\r\n[b]\r\nZ=3\r\nW=w\r\n[c]\r\nK=k\r\n"));
    QCOMPARE(doc.sectionPairs(QStringLiteral("a")).size(), 2);
    QCOMPARE(doc.sectionPairs(QStringLiteral("a")).at(1).first, QStringLiteral("New"));
}

void TestProfile::valuesCannotAddLines()
{
    ProfileDocument doc;
    doc.setBytes("[user]\nName1=x\n");
    // Carriage returns and line feeds are dropped and the rest is joined. Written as they are,
    // they would start a [filespec] section with its own CDDrive key.
    doc.setValue(QStringLiteral("user"), QStringLiteral("Name1"), QStringLiteral("Evil\r\n[filespec]\nCDDrive=/"));
    QCOMPARE(doc.bytes(), QByteArray("[user]\nName1=Evil[filespec]CDDrive=/\n"));
    QCOMPARE(doc.sectionNames(), QStringList{QStringLiteral("user")});
}

void TestProfile::windows1252RoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.ini"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[user]\nName1=M\xfcller \x80 GmbH\nName2=x\n"); // not valid UTF-8: Windows-1252
    f.close();
    ProfileDocument doc;
    QVERIFY(doc.load(path));
    QVERIFY(doc.isWindows1252());
    // Byte 0x80 is the euro sign in Windows-1252 but a control character in Latin-1, so this row
    // tells the two encodings apart.
    QCOMPARE(doc.value(QStringLiteral("user"), QStringLiteral("Name1")), QStringLiteral("M\u00fcller \u20ac GmbH"));
    // The new text must go back in the file's own encoding: é becomes the single byte E9, not the
    // UTF-8 pair C3 A9, which would mix two encodings in one file.
    doc.setValue(QStringLiteral("user"), QStringLiteral("Name2"), QStringLiteral("\u00e9t\u00e9"));
    QVERIFY(doc.save(path));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("[user]\nName1=M\xfcller \x80 GmbH\nName2=\xe9t\xe9\n"));
}

void TestProfile::encodingBytesKept_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // The mark EF BB BF must still open the file after the write, and ö must stay the two bytes C3
    // B6.
    QTest::newRow("UTF-8 with byte-order mark")
        << QByteArray("\xEF\xBB\xBF[a]\r\nName=K\xC3\xB6ln\r\nX=1\r\n") << QByteArray("\xEF\xBB\xBF[a]\r\nName=K\xC3\xB6ln\r\nX=2\r\n");
    // 81, 8D, 8F, 90 and 9D have no character in Windows-1252. A decoder that put a replacement
    // character in their place would destroy them on the next save, even though only X changes.
    QTest::newRow("bytes Windows-1252 leaves undefined")
        << QByteArray("[a]\nName=\x81\x8D\x8F\x90\x9D \xFC\nX=1\n") << QByteArray("[a]\nName=\x81\x8D\x8F\x90\x9D \xFC\nX=2\n");
}

void TestProfile::encodingBytesKept()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    ProfileDocument doc;
    doc.setBytes(before);
    doc.setValue(QStringLiteral("a"), QStringLiteral("X"), QStringLiteral("2"));
    QCOMPARE(doc.bytes(), after);
    // The byte-order mark belongs to the file, not to its text, so it must not turn up in a
    // decoded value.
    QVERIFY(!doc.value(QStringLiteral("a"), QStringLiteral("Name")).contains(QChar(0xFEFF)));
}

void TestProfile::readOnlyFileIsRefusedQuietly()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.ini"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[a]\nX=1\n");
    f.close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup);
    // Refusal is reported by the return value alone; the next line checks that the old value
    // survived.
    QVERIFY(!WritePrivateProfileString(QStringLiteral("a"), QStringLiteral("X"), QStringLiteral("2"), path));
    QCOMPARE(GetPrivateProfileString(QStringLiteral("a"), QStringLiteral("X"), QString(), path), QStringLiteral("1"));
}

void TestProfile::atomicWriteThroughLink()
{
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("real.ini"));
    const QString link = dir.filePath(QStringLiteral("QUORIX.ini"));
    QFile f(real);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[a]\nX=1\n");
    f.close();
    // Owner-only access is set so that the last check can tell whether a rewritten file keeps it.
    QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(QFile::link(real, link));
    QVERIFY(WritePrivateProfileString(QStringLiteral("a"), QStringLiteral("X"), QStringLiteral("2"), link));
    // An atomic write replaces a file by renaming a new one over it. Done on the link's own path,
    // that would leave a plain file here and the real one unchanged.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(GetPrivateProfileString(QStringLiteral("a"), QStringLiteral("X"), QString(), real), QStringLiteral("2"));
    QCOMPARE(QFile::permissions(real) & (QFile::ReadGroup | QFile::ReadOther), QFileDevice::Permissions());
}

void TestProfile::valueCutAt127Characters()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.ini"));
    const QString longValue(200, QLatin1Char('x'));
    // The file does not exist yet, so this call also has to create it along with the section.
    QVERIFY(WritePrivateProfileString(QStringLiteral("a"), QStringLiteral("K"), longValue, path));
    QCOMPARE(GetPrivateProfileString(QStringLiteral("a"), QStringLiteral("K"), QString(), path), QString(127, QLatin1Char('x')));
    // A character outside the BMP is never cut in half.
    const QString emoji = QString(126, QLatin1Char('y')) + QString::fromUtf8("\xF0\x9F\x98\x80");
    // 126 letters plus an emoji of two UTF-16 units make 128 units. A cut at 127 would leave half
    // a surrogate pair, so the whole emoji goes and 126 remain.
    QVERIFY(WritePrivateProfileString(QStringLiteral("a"), QStringLiteral("E"), emoji, path));
    QCOMPARE(GetPrivateProfileString(QStringLiteral("a"), QStringLiteral("E"), QString(), path), QString(126, QLatin1Char('y')));
}

QTEST_GUILESS_MAIN(TestProfile)
#include "tst_profile.moc"
