// lettertool: the letter file formats from the command line.
//   lettertool convert IN OUT   read IN by the end of its name, write OUT by the end of its name
//   lettertool dump IN          print a normalised, diffable dump of the letter
//   lettertool pdf IN OUT.pdf   print the letter to PDF through the page painter
// Exit status 0 on success; otherwise 1 with a one-line message on standard error.

#include "controls/richtext/PagePainter.h"
#include "formats/letter/LetterDoc.h"

#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cstdio>

namespace {

int failWith(const QString &message) {
  std::fprintf(stderr, "lettertool: %s\n", qPrintable(message.trimmed().replace(QLatin1Char('\n'), QLatin1Char(' '))));
  return 1;
}

// Qt's own warnings (a runtime folder it cannot find, fonts, platform plugins) never reach
// standard error: there a failure is the tool's one line. Only a fatal one is said, on one line.
void qtMessage(QtMsgType type, const QMessageLogContext &, const QString &message) {
  if (type == QtFatalMsg) failWith(message);
}

int usage() {
  return failWith(QStringLiteral("usage: lettertool convert IN OUT | dump IN | pdf IN OUT.pdf"));
}

bool load(const QString &path, letter::LetterDoc &doc, QString *error) {
  const letter::ReadResult r = letter::readLetterFile(path, doc);
  if (!r.ok) {
    *error = r.error.isEmpty() ? QStringLiteral("Can't load file: ") + path : r.error;
    if (!error->contains(path)) *error += QStringLiteral(" (") + path + QLatin1Char(')');
    return false;
  }
  return true;
}

int printPdf(const letter::LetterDoc &doc, const QString &out) {
  const letter::PageSetupTw page = doc.page.sane(letter::PageSetupTw::letter());
  richtext::PageGeometry geo;
  geo.width = page.width;
  geo.height = page.height;
  geo.marginL = page.marginL;
  geo.marginT = page.marginT;
  geo.marginR = page.marginR;
  geo.marginB = page.marginB;
  QList<richtext::PagePicture> pictures;
  for (const letter::FixedObject &o : doc.fixed)
    pictures.append({o.image, o.page - 1, o.x, o.y, o.width, o.height});
  QPdfWriter pdf(out);
  pdf.setResolution(600);
  pdf.setCreator(QStringLiteral("lettertool"));
  const QPageSize size(QSizeF(page.width / 20.0, page.height / 20.0), QPageSize::Point,
                       QString(), QPageSize::ExactMatch);
  pdf.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
  QTextDocument *d = doc.doc.get();
  richtext::applyPageLayout(d, geo);
  const int pages = richtext::pageCount(d, geo, pictures);
  QPainter painter;
  if (!painter.begin(&pdf)) return failWith(QStringLiteral("Can't write file: ") + out);
  for (int n = 1; n <= pages; ++n) {
    if (n > 1) pdf.newPage();
    richtext::printPage(&painter, &pdf, d, geo, n, 100, pictures);
  }
  if (!painter.end()) return failWith(QStringLiteral("Can't write file: ") + out);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(qtMessage);
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.isEmpty()) return usage();
  const QString cmd = args[0];
  QString error;
  letter::LetterDoc doc;
  if (cmd == QLatin1String("dump") && args.size() == 2) {
    if (!load(args[1], doc, &error)) return failWith(error);
    std::fputs(letter::dumpLetter(doc).toUtf8().constData(), stdout);
    return 0;
  }
  if (cmd == QLatin1String("convert") && args.size() == 3) {
    if (!load(args[1], doc, &error)) return failWith(error);
    const letter::WriteResult w = letter::writeLetterFile(args[2], doc);
    if (!w.ok) return failWith(w.reason.isEmpty() ? w.error : w.error + QStringLiteral(" (") + w.reason + QLatin1Char(')'));
    return 0;
  }
  if (cmd == QLatin1String("pdf") && args.size() == 3) {
    if (!load(args[1], doc, &error)) return failWith(error);
    return printPdf(doc, args[2]);
  }
  return usage();
}
