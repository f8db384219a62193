// Letter formats benchmark: generates a 10 MB RTF letter (mixed character formats, tables,
// a few pictures), and prints the read and write throughput in MB/s, the peak memory, and,
// when LibreOffice is installed, how long `soffice --convert-to txt` takes on the same file.
// Targets: read >= 10 MB/s, write >= 30 MB/s, at least 5 times faster than soffice.

#include "formats/letter/LetterDoc.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/resource.h>

#include <cstdio>

namespace {

QByteArray pictureHex(int seed) {
  QImage img(160, 120, QImage::Format_RGB32);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb((x * seed) & 255, (y * 3) & 255, (x + y) & 255));
  QByteArray png;
  QBuffer b(&png);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "PNG");
  return png.toHex();
}

// Appends whole blocks until the target is reached, so the result is a little longer than asked
// and its braces stay balanced. Nothing is random: the same target gives the same letter, and runs
// can be compared.
QByteArray makeLetter(qsizetype target) {
  QByteArray r = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss Arial;}"
                 "{\\f2\\fmodern Courier New;}}{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;"
                 "\\red255\\green255\\blue0;}\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440\n";
  r.reserve(target + 4096);
  int n = 0, pictures = 0;
  while (r.size() < target) {
    ++n;
    if (n % 40 == 0) {
      // One row definition serves the three rows that follow, since RTF keeps it until the next
      // \trowd. The cell edges lie at 2880, 5760 and 8640 twips, so each column is two inches
      // wide.
      r += "\\trowd\\trgaph108\\clbrdrt\\brdrs\\clbrdrb\\brdrs\\cellx2880\\clcbpat3\\cellx5760\\cellx8640\n";
      for (int row = 0; row < 3; ++row) {
        r += "\\pard\\intbl Item " + QByteArray::number(n) + "\\cell {\\b " + QByteArray::number(row * 7) +
             "}\\cell Caf\\'e9 \\u8364?\\cell\\row\n";
      }
      continue;
    }
    if (n % 2000 == 0 && pictures < 5) {
      r += "\\pard\\qc {\\pict\\pngblip\\picwgoal2400\\pichgoal1800 " + pictureHex(++pictures) + "}\\par\n";
      continue;
    }
    // \pard first clears the previous paragraph's settings, so indents and tab stops do not pile
    // up. The indent cycles through 0, 360, 720 and 1080 twips; paragraph 41 gets 41 % 4 = 1, thus
    // 360.
    r += "\\pard\\li" + QByteArray::number((n % 4) * 360) + "\\sa120\\tx4320 ";
    r += "Dear customer, this is paragraph " + QByteArray::number(n) + " of the letter with ";
    // Each format sits in a group of its own, so it ends at the closing brace and the reader has
    // to save and restore its character state many times per paragraph.
    r += "{\\b bold}, {\\i italic}, {\\ul underlined}, {\\cf1 red} and {\\f1\\fs20 smaller Arial} words, "
         "an umlaut \\'fc and a tab\\tab followed by {\\highlight3 marked} text.\\par\n";
  }
  r += "}";
  return r;
}

long peakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

} // namespace

int main(int argc, char **argv) {
  // Must precede the application object, which picks its platform plugin while it is constructed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QByteArray rtf = makeLetter(10 * 1024 * 1024);
  const double mb = rtf.size() / (1024.0 * 1024.0);
  // Taken when the letter already exists, so the memory used to generate it is in this figure and
  // is not mistaken for the reader's.
  const long before = peakKb();

  QElapsedTimer t;
  t.start();
  letter::LetterDoc doc;
  const letter::ReadResult r = letter::readRtf(rtf, doc);
  const double readS = t.nsecsElapsed() / 1e9;
  if (!r.ok) {
    std::fprintf(stderr, "bench_letterfmt: read failed: %s\n", qPrintable(r.error));
    return 1;
  }
  t.restart();
  const QByteArray out = letter::writeRtf(doc);
  const double writeS = t.nsecsElapsed() / 1e9;
  // The write rate is based on the bytes produced, not on those read, because the writer's RTF may
  // differ in length from the input. 12 MB written in 0.4 s count as 30 MB/s.
  const double outMb = out.size() / (1024.0 * 1024.0);

  std::printf("letter: %.1f MB RTF, %d paragraphs\n", mb, doc.doc->blockCount());
  std::printf("read:  %.3f s  %.1f MB/s  (target >= 10)\n", readS, mb / readS);
  std::printf("write: %.3f s  %.1f MB/s  (%.1f MB written; target >= 30)\n", writeS, outMb / writeS, outMb);
  // The second peakKb() call comes after the writing, so this peak spans both reading and writing,
  // with input and output held in memory.
  std::printf("peak memory: %.0f MB (%.0f MB before reading)\n", peakKb() / 1024.0, before / 1024.0);

  const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
  // A missing soffice is no failure: the figures above are complete, so the exit code stays 0.
  if (soffice.isEmpty()) {
    std::printf("soffice: not installed\n");
    return 0;
  }
  // The separate profile keeps the user's settings out of the run and prevents an soffice that is
  // already open from taking over the conversion.
  QTemporaryDir tmp, profile;
  const QString in = tmp.filePath(QStringLiteral("bench.rtf"));
  QFile f(in);
  if (!f.open(QIODevice::WriteOnly) || f.write(rtf) != rtf.size()) return 1;
  // Closed before the process starts, so that no part of the file is still in the buffer when
  // soffice reads it.
  f.close();
  QProcess p;
  t.restart();
  p.start(soffice, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                    QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("txt"),
                    QStringLiteral("--outdir"), tmp.path(), in});
  if (!p.waitForFinished(600000)) {
    std::printf("soffice: did not finish within 10 minutes\n");
    return 0;
  }
  const double lo = t.nsecsElapsed() / 1e9;
  // Compares unlike spans: soffice's time includes its start-up and writing the text, ours is the
  // in-memory read alone. 6 s against 0.5 s would print 12.0x.
  std::printf("soffice --convert-to txt: %.2f s; ratio to our read: %.1fx (target >= 5)\n", lo, lo / readS);
  return 0;
}
