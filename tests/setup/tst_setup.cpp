// The setup screen: company lines, sales tax, options, Apply and closing.

#include "SetupSandbox.h"

#include <QCheckBox>
#include <QLabel>
#include <QDialog>
#include <QFocusEvent>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include "platform/FontColorDialog.h"

#include <csignal>

// QTest runs the private slots one by one and feeds each row of a _data slot to the slot of the
// same name. Each test makes its own sandbox, so no test depends on what another left in the
// settings file. A failed check returns from the function at once, and the sandbox is still taken
// down by its destructor.
class TestSetup : public QObject
{
    Q_OBJECT
private slots:
    void openAndCloseAsksNothing();
    void loadFillsTheScreen();
    void closeQuestion_data();
    void closeQuestion();
    void mainMenuButtonAsksTheSame();
    void applyWritesTheSettingsFile();
    void applyWithOnlyTheTaxChanged();
    void taxRules_data();
    void taxRules();
    void taxTyping();
    void taxNoKeepsTheRefusedText();
    void taxRefusedAtApplyWritesNothing();
    void taxRefusedByAClickOnApply();
    void fontDialogCancelChangesNothing();
    void editedTaxSurvivesTheFontDialog();
    void fontDialogOncePerKeyboardArrival();
    void realFontDialogOpensOnceAndKeepsTheTax();
    void optionsUncheckedAndNo();
    void outsideCloseEndsTheProgram_data();
    void outsideCloseEndsTheProgram();
    void terminationSignalIsAnOutsideClose();
    void outsideCloseWhileTheFontDialogIsOpen();
    void maximisedWithTheMainMenu();
    void placementIsKept();
};

void TestSetup::openAndCloseAsksNothing()
{
    SetupSandbox sb;
    // The whole file is compared, so a close that rewrote the same values in another order or
    // spacing would fail here too.
    const QByteArray before = sb.readIni();
    frmSetup *w = sb.open();
    QCOMPARE(w->objectName(), QStringLiteral("frmSetup"));
    QVERIFY(!w->applyButton()->isEnabled());
    w->close();
    QVERIFY(sb.boxes.isEmpty());
    QCOMPARE(sb.readIni(), before);
    QVERIFY(!w->isVisible());
}

void TestSetup::loadFillsTheScreen()
{
    SetupSandbox sb;
    frmSetup *w = sb.open();
    QCOMPARE(w->windowTitle(), QStringLiteral("Korvel Fairmarch Business Letters - Setup Screen"));
    QCOMPARE(HelpContextId(w), 4);
    QCOMPARE(w->chkUseMDIHelp->text(), QStringLiteral("Use Opening Help Dialog for Letters"));
    // The company lines count from 1, so index 1 belongs to the keys Name1, FontName1 and so on.
    // The size is stored as " 16" and must still load as 16.0.
    QCOMPARE(w->txtNameAddress[1]->text(), QStringLiteral("Acme Widgets"));
    QCOMPARE(w->txtNameAddress[1]->font().family(), QStringLiteral("Times New Roman"));
    QCOMPARE(w->txtNameAddress[1]->font().pointSizeF(), 16.0);
    QVERIFY(w->txtNameAddress[1]->font().bold());
    QCOMPARE(w->txtSalesTaxPct->text(), QStringLiteral("7.25"));
    QVERIFY(w->chkMaintainAspect->isChecked());
    QVERIFY(!w->chkUseLogo->isChecked());
    // Every control can be found by its caption.
    for (QWidget *c : w->findChildren<QWidget *>()) {
        // An ampersand in a caption marks its shortcut key. It must not get into the accessible
        // name, or a search for "Apply" would miss the button.
        if (qobject_cast<QLineEdit *>(c) || qobject_cast<QPushButton *>(c) || qobject_cast<QCheckBox *>(c))
            QVERIFY2(!c->accessibleName().isEmpty() && !c->accessibleName().contains(QLatin1Char('&')) ,
                     qPrintable(c->objectName()));
    }
    QCOMPARE(w->cmdOKCancel[1]->accessibleName(), QStringLiteral("Apply"));
    QCOMPARE(w->lblCompanyName->text(), QStringLiteral("Company Name & Address"));
}

void TestSetup::closeQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("yes") << int(Mb::Yes);
    QTest::newRow("no") << int(Mb::No);
    QTest::newRow("cancel") << int(Mb::Cancel);
}

void TestSetup::closeQuestion()
{
    QFETCH(int, answer);
    SetupSandbox sb;
    const QByteArray before = sb.readIni();
    frmSetup *w = sb.open();
    // The text is set by the program and not typed, and Apply must still become enabled: the
    // screen follows changes of the text, not key presses.
    w->txtNameAddress[1]->setText(QStringLiteral("Zenith Tools"));
    QVERIFY(w->applyButton()->isEnabled());
    // The box is answered inside close(), so the answer has to be waiting before the call.
    sb.answers << answer;
    w->close();
    QCOMPARE(sb.boxes.size(), 1);
    QCOMPARE(sb.boxes[0].prompt, QStringLiteral("Save changes before exiting?"));
    QCOMPARE(sb.boxes[0].buttons, int(Mb::YesNoCancel));
    QCOMPARE(sb.boxes[0].title, AppTitle());
    if (answer == Mb::Yes) {
        QVERIFY(!w->isVisible());
        QVERIFY(sb.readIni().contains("Name1=Zenith Tools\r\n"));
        // The file and the global in memory must agree after Yes. After No, both must still hold
        // the old name.
        QCOMPARE(CompanyLines[1].Name, QStringLiteral("Zenith Tools"));
    } else if (answer == Mb::No) {
        QVERIFY(!w->isVisible());
        QCOMPARE(sb.readIni(), before);
        QCOMPARE(CompanyLines[1].Name, QStringLiteral("Acme Widgets"));
    } else {
        // Cancel calls off the close itself: the window stays, the edit stays, and Apply remains
        // enabled so that the change can still be saved.
        QVERIFY(w->isVisible());
        QVERIFY(w->applyButton()->isEnabled());
        QCOMPARE(w->txtNameAddress[1]->text(), QStringLiteral("Zenith Tools"));
        QCOMPARE(sb.readIni(), before);
    }
}

void TestSetup::mainMenuButtonAsksTheSame()
{
    SetupSandbox sb;
    frmSetup *w = sb.open();
    // The settings file starts with CenterWindows=NO, so one click both makes a change worth
    // asking about and gives the YES looked for below.
    w->chkCenterWindows->click();
    sb.answers << Mb::Yes;
    w->cmdMainMenu[1]->click();
    QCOMPARE(sb.boxes.size(), 1);
    QCOMPARE(sb.boxes[0].prompt, QStringLiteral("Save changes before exiting?"));
    QVERIFY(!w->isVisible());
    QVERIFY(sb.readIni().contains("CenterWindows=YES\r\n"));
}

void TestSetup::applyWritesTheSettingsFile()
{
    SetupSandbox sb;
    frmSetup *w = sb.open();
    // Plays the user's part in the font dialog: the choices are written into the dialog object,
    // and true stands for OK. Any other kind of dialog is cancelled.
    sb.dialogAnswer = [](CommonDialog &cd, CommonDialog::Kind k) {
        if (k != CommonDialog::Kind::Font)
            return false;
        cd.FontName = QStringLiteral("Courier New");
        cd.FontSize = 10.5;
        cd.FontBold = false;
        cd.FontItalic = true;
        cd.FontUnderline = true;
        cd.FontStrikethru = true;
        // Red sits in the lowest byte of the colour number, so 0x0000FF is written to the file as
        // 255.
        cd.Color = 0x0000FF; // red
        return true;
    };
    // The font button acts on the line that last had the focus, and it is enabled only while a
    // line or the button itself has it. This step therefore has to come before the click.
    focusTo(w->txtNameAddress[3], Qt::MouseFocusReason);
    QVERIFY(w->cmdChangeFont->isEnabled());
    w->cmdChangeFont->click();
    QCOMPARE(sb.dialogs.size(), 1);
    QCOMPARE(sb.dialogs[0].flags, 1283);
    // A settings value ends at the line break, so a name must fit on one line. Both characters are
    // dropped, and "Line\r\nthree" reaches the file as "Linethree".
    w->txtNameAddress[3]->setText(QStringLiteral("Line\r\nthree"));
    w->chkUseLogo->click();
    w->chkResetWindows->click();
    w->applyButton()->click();
    QVERIFY(!w->applyButton()->isEnabled());
    const QByteArray ini = sb.readIni();
    QVERIFY(ini.contains("Name3=Linethree\r\n"));
    QVERIFY(ini.contains("FontName3=Courier New\r\n"));
    QVERIFY(ini.contains("FontSize3= 10.5\r\n"));
    QVERIFY(ini.contains("FontBold3=False\r\n"));
    QVERIFY(ini.contains("FontItalic3=True\r\n"));
    QVERIFY(ini.contains("FontUnderline3=True\r\n"));
    QVERIFY(ini.contains("FontStrikeThru3=True\r\n"));
    QVERIFY(ini.contains("FontColor3=255\r\n"));
    // The other lines keep what they had, a system colour included.
    QVERIFY(ini.contains("FontName1=Times New Roman\r\n"));
    QVERIFY(ini.contains("FontSize1= 16\r\n"));
    QVERIFY(ini.contains("FontBold1=True\r\n"));
    QVERIFY(ini.contains("FontColor2=-2147483640\r\n"));
    QVERIFY(ini.contains("Logo=YES\r\n"));
    QVERIFY(ini.contains("ResetWindows=YES\r\n"));
    // The sandbox changed Paths[1] in memory after loading the file. CDDrive must still be
    // /nowhere, so that change must not leak into the file when Apply writes it.
    QVERIFY(ini.contains("CDDrive=/nowhere\r\n"));
    QVERIFY(ini.contains("FormTimer=500\r\n"));
    QVERIFY(UseLogo);
    // After Apply, closing asks nothing.
    w->close();
    QVERIFY(sb.boxes.isEmpty());
}

void TestSetup::applyWithOnlyTheTaxChanged()
{
    SetupSandbox sb;
    // The globals were loaded before this rewrite, so the comment line exists only on disk. It can
    // survive Apply only if the file is read again and merged, not rebuilt from memory.
    sb.writeIni(SetupSandbox::standardIni().replace("[user]\r\n", "[user]\r\n; keep me\r\n"));
    frmSetup *w = sb.open();
    focusTo(w->txtSalesTaxPct, Qt::MouseFocusReason);
    w->txtSalesTaxPct->selectAll();
    QTest::keyClicks(w->txtSalesTaxPct, QStringLiteral("6"));
    // click() presses the button without moving the focus, so the box has not yet been left. Apply
    // has to see to the check and the formatting itself, turning 6 into 6.00.
    w->applyButton()->click();
    const QByteArray ini = sb.readIni();
    QVERIFY(ini.contains("SalesTaxPct=6.00\r\n"));
    QVERIFY(ini.contains("; keep me\r\n"));
    // The whole file is written: every company line's keys are there.
    for (int n = 1; n <= 4; ++n)
        QVERIFY(ini.contains(QStringLiteral("FontColor%1=").arg(n).toLatin1()));
    QCOMPARE(SalesTaxPct, QStringLiteral("6.00"));
}

void TestSetup::taxRules_data()
{
    // The columns are the text put in the box, the text shown after leaving it, and the first part
    // of the refusal. An empty message means the rate is accepted. Refused rows all show 7.25, the
    // loaded rate, because the test answers Yes to the reset.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("message");
    QTest::newRow("whole") << "7" << "7.00" << "";
    QTest::newRow("one decimal") << "7.5" << "7.50" << "";
    QTest::newRow("point first") << ".5" << "0.50" << "";
    QTest::newRow("top") << "99.99" << "99.99" << "";
    QTest::newRow("zero") << "0" << "0.00" << "";
    // 1.125 is exact in binary, so this is a true tie and must go up. Rounding halves to the even
    // digit would give 1.12.
    QTest::newRow("round up") << "1.125" << "1.13" << "";
    QTest::newRow("hundred") << "100" << "7.25" << "Sales Tax Percent must be between 0 and 99.99";
    // An empty box has its own message, while a lone point counts as text out of range.
    QTest::newRow("empty") << "" << "7.25" << "Sales Tax Percent is required";
    QTest::newRow("lone point") << "." << "7.25" << "Sales Tax Percent must be between 0 and 99.99";
    QTest::newRow("pasted text") << "abc" << "7.25" << "Sales Tax Percent must be between 0 and 99.99";
    QTest::newRow("pasted negative") << "-5" << "7.25" << "Sales Tax Percent must be between 0 and 99.99";
}

void TestSetup::taxRules()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, message);
    SetupSandbox sb;
    frmSetup *w = sb.open();
    focusTo(w->txtSalesTaxPct, Qt::MouseFocusReason);
    w->txtSalesTaxPct->setText(typed); // as pasted: no key filter
    // The counter runs on across tests, so only the difference from here means anything.
    const int beeps = BeepCount();
    // Queued for accepted rows as well, where it must stay unused: the test then checks that no
    // box came up.
    sb.answers << Mb::Yes;
    focusTo(w->chkUseLogo, Qt::TabFocusReason);
    // Gives the event loop time to finish any focus move that the refusal has put off.
    QTest::qWait(5);
    QCOMPARE(w->txtSalesTaxPct->text(), shown);
    if (message.isEmpty()) {
        QVERIFY(sb.boxes.isEmpty());
        QCOMPARE(BeepCount(), beeps);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->chkUseLogo));
    } else {
        QCOMPARE(sb.boxes.size(), 1);
        QCOMPARE(sb.boxes[0].prompt, message + QStringLiteral("\r\n\r\nDo you want to reset to last accepted value?"));
        QCOMPARE(sb.boxes[0].buttons, int(Mb::YesNo | Mb::Exclamation));
        QCOMPARE(BeepCount(), beeps + 1);
        // The focus had been sent to the check box, yet a refused rate must bring it back to the
        // tax box, whichever answer was given.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->txtSalesTaxPct));
        QVERIFY(!SetupState().KeepRefused);
    }
    // Direct rules, for the same rows.
    const TaxCheckResult r = CheckTaxText(typed);
    // The same rows go straight to CheckTaxText, so the rule and the screen cannot drift apart.
    // Its message is the bare reason, without the reset question that the screen adds.
    QCOMPARE(r.ok, message.isEmpty());
    QCOMPARE(r.message, message);
}

void TestSetup::taxTyping()
{
    SetupSandbox sb;
    frmSetup *w = sb.open();
    focusTo(w->txtSalesTaxPct, Qt::MouseFocusReason);
    w->txtSalesTaxPct->clear();
    const int beeps = BeepCount();
    // The x and the second point are refused with a beep each, which leaves 12.3 and two beeps.
    QTest::keyClicks(w->txtSalesTaxPct, QStringLiteral("1x2..3"));
    QCOMPARE(w->txtSalesTaxPct->text(), QStringLiteral("12.3"));
    QCOMPARE(BeepCount(), beeps + 2);
    // The 4 makes 12.34, which is five characters, so the 5 is dropped.
    QTest::keyClicks(w->txtSalesTaxPct, QStringLiteral("45"));
    QCOMPARE(w->txtSalesTaxPct->text(), QStringLiteral("12.34")); // five characters at most
    QTest::keyClick(w->txtSalesTaxPct, Qt::Key_Backspace);
    QCOMPARE(w->txtSalesTaxPct->text(), QStringLiteral("12.3"));
    // Text set from the program is not cut.
    w->txtSalesTaxPct->setText(QStringLiteral("12.345"));
    // This is six characters. The limit therefore has to sit in the key handling, as a QLineEdit
    // maximum length would cut text set by the program as well.
    QCOMPARE(w->txtSalesTaxPct->text(), QStringLiteral("12.345"));
}

void TestSetup::taxNoKeepsTheRefusedText()
{
    SetupSandbox sb;
    frmSetup *w = sb.open();
    focusTo(w->txtSalesTaxPct, Qt::MouseFocusReason);
    w->txtSalesTaxPct->clear();
    sb.answers << Mb::No;
    // Leaving the box starts the check, which finds it empty and asks. The No queued above keeps
    // the empty text, and the focus goes back to the box.
    focusTo(w->txtNameAddress[3], Qt::MouseFocusReason); // the click on line 3 is undone
    QTest::qWait(5);
    QCOMPARE(sb.boxes.size(), 1);
    QVERIFY(sb.boxes[0].prompt.startsWith(QStringLiteral("Sales Tax Percent is required")));
    QCOMPARE(w->txtSalesTaxPct->text(), QString());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->txtSalesTaxPct));
    QVERIFY(!w->cmdChangeFont->isEnabled());
    QCOMPARE(SetupState().CurrentCompanyLine, 1);
    // Records that the box now holds a refused text. When the focus returns, that text must not be
    // taken for the accepted one, or the later Yes would give back an empty box and not 7.25.
    QVERIFY(SetupState().KeepRefused);
    // Yes to a later refusal gives back the text accepted before the first one.
    w->txtSalesTaxPct->setText(QStringLiteral("250"));
    sb.answers << Mb::Yes;
    focusTo(w->txtNameAddress[1], Qt::MouseFocusReason);
    QTest::qWait(5);
    QCOMPARE(w->txtSalesTaxPct->text(), QStringLiteral("7.25"));
    QVERIFY(!SetupState().KeepRefused);
}

void TestSetup::taxRefusedAtApplyWritesNothing()
{
    SetupSandbox sb;
    const QByteArray before = sb.readIni();
    frmSetup *w = sb.open();
    focusTo(w->txtSalesTaxPct, Qt::MouseFocusReason);
    w->txtSalesTaxPct->setText(QStringLiteral("."));
    // The close box: the box never loses the focus, yet the refused rate is not written.
    sb.answers << Mb::Yes << Mb::No;
    // Two boxes come up within this one call: Yes asks to save, saving checks the rate and refuses
    // it, and No keeps the text. Since nothing was saved, the close is called off too.
    w->close();
    QCOMPARE(sb.boxes.size(), 2);
    QCOMPARE(sb.boxes[0].prompt, QStringLiteral("Save changes before exiting?"));
    QVERIFY(sb.boxes[1].prompt.startsWith(QStringLiteral("Sales Tax Percent must be between 0 and 99.99")));
    QVERIFY(w->isVisible());
    QCOMPARE(sb.readIni(), before);
    QCOMPARE(SalesTaxPct, QStringLiteral("7.25"));
    // Apply pressed straight away says the same and writes nothing either.
    sb.answers << Mb::No;
    // The tax box still has the focus, as click() does not move it. The check must therefore run
    // from Apply itself, and it must ask exactly once more, making three boxes in all.
    w->applyButton()->click();
    QTest::qWait(5);
    QCOMPARE(sb.boxes.size(), 3);
    QCOMPARE(sb.readIni(), before);
    QVERIFY(w->applyButton()->isEnabled());
}

// Clicking Apply takes the focus from the box: its check refuses the rate, the question comes
// once, and the click writes nothing.
void TestSetup::taxRefusedByAClickOnApply()
{
    SetupSandbox sb;
    const QByteArray before = sb.readIni();
    frmSetup *w = sb.open();
    QTest::mouseClick(w->txtSalesTaxPct, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->txtSalesTaxPct));
    w->txtSalesTaxPct->selectAll();
    // The key filter looks at characters and length, not at the value, so 100 can be typed and is
    // refused only on leaving.
    QTest::keyClicks(w->txtSalesTaxPct, QStringLiteral("100"));
    sb.answers << Mb::No;
    // A real mouse click, unlike click(), moves the focus on the press. The box's check and
    // Apply's own work both come into play, and the count of one below proves that the question is
    // not asked twice.
    QTest::mouseClick(w->applyButton(), Qt::LeftButton);
    QTest::qWait(10);
    QCOMPARE(sb.boxes.size(), 1);
    QVERIFY(sb.boxes[0].prompt.startsWith(QStringLiteral("Sales Tax Percent must be between 0 and 99.99")));
    QCOMPARE(sb.readIni(), before);
    QCOMPARE(w->txtSalesTaxPct->text(), QStringLiteral("100"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->txtSalesTaxPct));
    // A valid rate typed over it: leaving by a click on Apply formats it and applies it.
    w->txtSalesTaxPct->selectAll();
    QTest::keyClicks(w->txtSalesTaxPct, QStringLiteral("9.5"));
    QTest::mouseClick(w->applyButton(), Qt::LeftButton);
    QTest::qWait(10);
    // The count is still the one box from the refusal of 100, so the accepted rate raised none.
    QCOMPARE(sb.boxes.size(), 1);
    QVERIFY(sb.readIni().contains("SalesTaxPct=9.50\r\n"));
}

void TestSetup::fontDialogCancelChangesNothing()
{
    SetupSandbox sb;
    frmSetup *w = sb.open();
    focusTo(w->txtNameAddress[2], Qt::MouseFocusReason);
    // A copy of the font. No dialogAnswer is set, so the hook returns false, which the screen must
    // treat as Cancel: same font, no change recorded.
    const QFont before = w->txtNameAddress[2]->font();
    w->cmdChangeFont->click();
    QCOMPARE(sb.dialogs.size(), 1);
    QCOMPARE(sb.dialogs[0].kind, CommonDialog::Kind::Font);
    QCOMPARE(sb.dialogs[0].fontName, QStringLiteral("Arial")); // the line that last had the focus
    QCOMPARE(sb.dialogs[0].fontSize, 11.0);
    QCOMPARE(w->txtNameAddress[2]->font(), before);
    QVERIFY(!w->applyButton()->isEnabled());
    // The button is usable only while a line (or the button) has the focus.
    focusTo(w->txtSalesTaxPct, Qt::MouseFocusReason);
    QVERIFY(!w->cmdChangeFont->isEnabled());
}

// Qt activates the window again after every dialog. The screen's activation work must not run
// then: it would put the old rate back into the box while the box still counts as changed.
void TestSetup::editedTaxSurvivesTheFontDialog()
{
    SetupSandbox sb;
    frmSetup *w = sb.open();
    int opened = 0;
    sb.dialogAnswer = [&](CommonDialog &, CommonDialog::Kind) {
        ++opened;
        // A real dialog takes the focus and gives it back as it closes.
        QDialog dlg(w);
        dlg.show();
        // Making the dialog active and then the screen again sends the screen real deactivation
        // and activation events, which an answer given by the hook alone would not do.
        QApplication::setActiveWindow(&dlg);
        QTest::qWait(5);
        dlg.close();
        QApplication::setActiveWindow(w);
        QTest::qWait(5);
        return false;
    };
    focusTo(w->txtSalesTaxPct, Qt::MouseFocusReason);
    w->txtSalesTaxPct->selectAll();
    QTest::keyClicks(w->txtSalesTaxPct, QStringLiteral("8"));
    focusTo(w->txtNameAddress[1], Qt::MouseFocusReason);
    // Leaving the box formats 8 as 8.00, but nothing has been applied yet. Reloading the screen at
    // this point would bring back 7.25.
    QCOMPARE(w->txtSalesTaxPct->text(), QStringLiteral("8.00"));
    QTest::mouseClick(w->cmdChangeFont, Qt::LeftButton);
    QTest::qWait(20);
    QCOMPARE(opened, 1);
    // Sends the focus event the button gets when its window becomes active again, so the result
    // does not hang on the platform delivering one. It must not open a second dialog.
    QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(w->cmdChangeFont, &back);
    QTest::qWait(20);
    QCOMPARE(opened, 1);
    QCOMPARE(w->txtSalesTaxPct->text(), QStringLiteral("8.00"));
    // The activation event is sent directly for the same reason. The edited rate must outlast it.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(w, &activate);
    QCOMPARE(w->txtSalesTaxPct->text(), QStringLiteral("8.00"));
    w->applyButton()->click();
    QVERIFY(sb.readIni().contains("SalesTaxPct=8.00\r\n"));
    QCOMPARE(opened, 1);
}

void TestSetup::fontDialogOncePerKeyboardArrival()
{
    SetupSandbox sb;
    frmSetup *w = sb.open();
    int opened = 0;
    sb.dialogAnswer = [&](CommonDialog &, CommonDialog::Kind) {
        ++opened;
        QDialog dlg(w);
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        QTest::qWait(5);
        dlg.close();
        QApplication::setActiveWindow(w);
        QTest::qWait(5);
        return false;
    };
    focusTo(w->txtNameAddress[4], Qt::MouseFocusReason);
    // Arriving by Tab opens the dialog without any click. The focus reason is what tells this
    // apart from the focus coming back when a dialog closes.
    focusTo(w->cmdChangeFont, Qt::TabFocusReason); // Tab from line 4 arrives at the button
    // Long enough for the two short waits inside the answer and for a wrongly queued second
    // opening to show itself.
    QTest::qWait(50);
    QCOMPARE(opened, 1);
    QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(w->cmdChangeFont, &back);
    QTest::qWait(50);
    QCOMPARE(opened, 1);
    // Neither moving to the button nor the dialog may change the current line, or a chosen font
    // would go to the wrong one.
    QCOMPARE(SetupState().CurrentCompanyLine, 4);
    // The focus coming back from the dialog opens nothing; Space on the button opens it again.
    QTest::keyClick(w->cmdChangeFont, Qt::Key_Space);
    QTest::qWait(50);
    QCOMPARE(opened, 2);
}

// The same with the program's own font dialog, cancelled as the user does.
void TestSetup::realFontDialogOpensOnceAndKeepsTheTax()
{
    SetupSandbox sb;
    // Takes out the sandbox's hook so that the program's own dialog comes up. No calls are
    // recorded in sb.dialogs from here on.
    CommonDialog::SetHook({});
    frmSetup *w = sb.open();
    focusTo(w->txtSalesTaxPct, Qt::MouseFocusReason);
    w->txtSalesTaxPct->selectAll();
    QTest::keyClicks(w->txtSalesTaxPct, QStringLiteral("4.5"));
    QTest::mouseClick(w->txtNameAddress[2], Qt::LeftButton);
    QCOMPARE(w->txtSalesTaxPct->text(), QStringLiteral("4.50"));
    // Every font dialog that comes up is counted and cancelled with Escape.
    int shown = 0;
    QPointer<FontColorDialog> last;
    QTimer canceller;
    // The timer also fires inside the dialog's own event loop, so the dialog can be cancelled even
    // while the click that opened it has not returned.
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        auto *dlg = qobject_cast<FontColorDialog *>(QApplication::activeModalWidget());
        // One dialog may be seen on several ticks but is counted once. The QPointer goes null when
        // its dialog is deleted, so a new dialog at the same address still counts as new.
        if (!dlg || dlg == last)
            return;
        last = dlg;
        ++shown;
        QCOMPARE(dlg->familyEdit->text(), QStringLiteral("Arial")); // line 2's face
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    canceller.start(10);
    QTest::mouseClick(w->cmdChangeFont, Qt::LeftButton);
    QTest::qWait(100);
    QCOMPARE(shown, 1);
    // The focus comes back to the button as the screen is active again: no second dialog.
    QApplication::setActiveWindow(w);
    QTest::qWait(20);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->cmdChangeFont));
    QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(w->cmdChangeFont, &back);
    QTest::qWait(100);
    QCOMPARE(shown, 1);
    QVERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget() == w);
    QCOMPARE(w->txtSalesTaxPct->text(), QStringLiteral("4.50"));
    // Cancel must not mark the lines as changed. Only the rate is waiting when Apply is pressed.
    QVERIFY(!SetupState().LinesChanged);
    w->applyButton()->click();
    QVERIFY(sb.readIni().contains("SalesTaxPct=4.50\r\n"));
}

void TestSetup::optionsUncheckedAndNo()
{
    SetupSandbox sb;
    // The settings file says NO and was loaded before this. The ticked box therefore shows that
    // the screen is filled from the global variable, not from the file.
    CenterWindows = true;
    frmSetup *w = sb.open();
    QVERIFY(w->chkCenterWindows->isChecked());
    w->chkCenterWindows->click();
    sb.answers << Mb::No;
    w->close();
    // The click changed only the check box. After No the global must keep the value it had before
    // the screen opened.
    QVERIFY(CenterWindows);
}

void TestSetup::outsideCloseEndsTheProgram_data()
{
    QTest::addColumn<bool>("changed");
    QTest::addColumn<int>("answer");
    // Zero means that no answer is queued, since with no changes there must be no question.
    QTest::newRow("no changes") << false << 0;
    QTest::newRow("changed, no") << true << int(Mb::No);
}

void TestSetup::outsideCloseEndsTheProgram()
{
    QFETCH(bool, changed);
    QFETCH(int, answer);
    SetupSandbox sb;
    sb.mainMenu.show();
    if (answer)
        sb.answers << answer;
    // ShowSetupScreen returns only when the screen has closed, so the steps to take while it is
    // open are scheduled beforehand and run from its event loop.
    QTimer::singleShot(20, [&] {
        frmSetup *w = SetupWindow();
        QVERIFY(w);
        QVERIFY(w->isModal());
        QCOMPARE(w->windowModality(), Qt::WindowModal);
        if (changed)
            w->txtNameAddress[2]->setText(QStringLiteral("Elsewhere"));
        w->requestOutsideClose();
    });
    // True tells the caller that the close came from outside and the program is to end. False, as
    // in the second showing below, means going back to the main menu, so the first request must
    // not carry over.
    QVERIFY(ShowSetupScreen(&sb.mainMenu));
    QCOMPARE(sb.boxes.size(), changed ? 1 : 0);
    // A close of our own brings the main menu back.
    QTimer::singleShot(20, [] { SetupWindow()->close(); });
    QVERIFY(!ShowSetupScreen(&sb.mainMenu));
}

void TestSetup::terminationSignalIsAnOutsideClose()
{
    SetupSandbox sb;
    sb.mainMenu.show();
    // Cancel keeps the screen, though the program is to end with it later.
    sb.answers << Mb::Cancel;
    QTimer::singleShot(20, [] {
        // Makes a change first, so that the close brought on by the signal has something to ask
        // about. The queued Cancel then keeps the screen open.
        SetupWindow()->chkResetWindows->click();
        ::raise(SIGTERM);
    });
    // By now the signal has been handled and cancelled. The change is still unsaved, so leaving by
    // the main menu button asks a second time.
    QTimer::singleShot(200, [&] {
        QVERIFY(SetupWindow() && SetupWindow()->isVisible());
        QCOMPARE(sb.boxes.size(), 1);
        sb.answers << Mb::No;
        SetupWindow()->cmdMainMenu[1]->click();
    });
    // The user left by the main menu button, yet the result is true: the request to end the
    // program is remembered through the Cancel.
    QVERIFY(ShowSetupScreen(&sb.mainMenu));
    QCOMPARE(sb.boxes.size(), 2);
}

void TestSetup::outsideCloseWhileTheFontDialogIsOpen()
{
    SetupSandbox sb;
    CommonDialog::SetHook({}); // the real font dialog
    sb.mainMenu.show();
    bool dialogSeen = false;
    QTimer::singleShot(20, [] {
        focusTo(SetupWindow()->txtNameAddress[1], Qt::MouseFocusReason);
        SetupWindow()->cmdChangeFont->click();
    });
    // Fires while the font dialog is open, from the dialog's own event loop. The check for another
    // modal widget makes sure that the signal really arrives in that state.
    QTimer::singleShot(200, [&] {
        dialogSeen = QApplication::activeModalWidget() && QApplication::activeModalWidget() != SetupWindow();
        ::raise(SIGTERM);
    });
    // This can return only once both the font dialog and the screen are gone. The signal must
    // therefore close the dialog first; no change was made, so no question follows.
    QVERIFY(ShowSetupScreen(&sb.mainMenu));
    QVERIFY(dialogSeen);
    QVERIFY(sb.boxes.isEmpty());
}

void TestSetup::maximisedWithTheMainMenu()
{
    SetupSandbox sb;
    sb.mainMenu.showMaximized();
    frmSetup *w = sb.open();
    QVERIFY(w->windowState() & Qt::WindowMaximized);
    // Also when an earlier showing left a normal placement behind.
    w->close();
    // Closing only hides the window, so it is deleted to make the next open() build a new one and
    // place it afresh.
    delete w;
    // Stands for a normal placement saved by an earlier showing. The maximised main menu must win
    // over it.
    UserStore::SaveSetting(QStringLiteral("QUORIX"), QStringLiteral("SetupWindow"), QStringLiteral("State"), QStringLiteral("0"));
    w = sb.open();
    QVERIFY(w->windowState() & Qt::WindowMaximized);
}

void TestSetup::placementIsKept()
{
    SetupSandbox sb;
    frmSetup *w = sb.open();
    w->move(150, 90);
    w->resize(700, 500);
    // The placement is stored on closing, so the window must be closed before it is deleted.
    w->close();
    delete w;
    const auto pairs = UserStore::GetAllSettings(QStringLiteral("QUORIX"), QStringLiteral("SetupWindow"));
    // The order counts as well as the number: State comes first among the five stored values.
    QCOMPARE(pairs.size(), 5);
    QCOMPARE(pairs[0].first, QStringLiteral("State"));
    w = sb.open();
    QCOMPARE(w->pos(), QPoint(150, 90));
    QCOMPARE(w->size(), QSize(700, 500));
    // The screen's contents follow its size.
    QVERIFY(w->cmdOKCancel[2]->geometry().right() > 540); // 460 at the design size
}

QTEST_MAIN(TestSetup)
#include "tst_setup.moc"
