/*
 * Builds the About box in code and runs it until the user presses Ok, closes it or the timer ends
 * it. The constructor fills in the title, the pictures and the handlers and starts the timer, so
 * ShowAboutBox has only to choose the modality and call exec. Both the button and the timer end
 * the box through accept().
 */
#include "startup/frmAbout.h"

#include "platform/MsgBox.h"
#include "platform/Twips.h"
#include "shared/Globals.h"
#include "startup/modGlobal.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

frmAbout::frmAbout(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    // Only a title and a close box: without CustomizeWindowHint the window manager is left to
    // its own decorations and offers minimise and maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(Twips::ToPixelsX(6015), Twips::ToPixelsY(4275));

    lblProduct = new QLabel(this);
    lblProduct->setObjectName(QStringLiteral("lblProduct"));
    lblProduct->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblProduct->setWordWrap(true);
    QFont f = lblProduct->font();
    f.setPointSizeF(f.pointSizeF() * 1.6);
    f.setBold(true);
    lblProduct->setFont(f);
    auto *version = new QLabel(QStringLiteral("Business letters and forms for the small office.\nVersion %1").arg(QStringLiteral(QUORIX_VERSION_TEXT)), this);
    version->setAlignment(Qt::AlignHCenter);
    version->setAccessibleName(version->text());
    cmdOK = new QPushButton(QStringLiteral("&Ok"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setAccessibleName(QStringLiteral("Ok"));
    cmdOK->setDefault(true);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(3000);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(24, 24, 24, 16);
    lay->addWidget(lblProduct);
    lay->addSpacing(12);
    lay->addWidget(version);
    lay->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cmdOK);
    row->addStretch(1);
    lay->addLayout(row);

    // Load
    setWindowTitle(QStringLiteral("About ") + AppTitle());
    lblProduct->setText(AppTitle());
    lblProduct->setAccessibleName(AppTitle());
    LoadProjectPics(this);

    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Timer1, &QTimer::timeout, this, [this] {
        // The timer repeats, so a tick before StartupDone is set closes nothing and the next one
        // looks again: if start-up ends after 7 s, the box closes at about 9 s.
        if (StartupDone)
            accept();
    });
    Timer1->start();
}

void ShowAboutBox(QWidget *parent)
{
    // The box can live on the stack because exec returns only once it has closed. With no parent,
    // exec makes it modal to the whole application.
    frmAbout box(parent);
    // Modal to its window only: the help window has no parent and stays usable meanwhile.
    if (parent)
        box.setWindowModality(Qt::WindowModal);
    box.exec();
}
