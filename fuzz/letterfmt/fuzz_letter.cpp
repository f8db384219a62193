// libFuzzer entry for the letter readers: RTF, the TXM container, HTML (one binary each).
// Whatever reads, is also written back and read again, which exercises the writers too.
// Seeds: tests/data/letterfmt (and its damaged/ folder).

#include "formats/letter/LetterDoc.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

namespace {
QGuiApplication *app() {
  static int argc = 1;
  static char name[] = "fuzz_letter";
  static char *argv[] = {name, nullptr};
  static QGuiApplication *a = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(argc, argv);
  }();
  return a;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  app();
  if (size > 1 << 20) return 0;
  const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
  letter::LetterDoc doc;
  letter::ReadOptions o;
  o.maxPictureBytes = 1 << 20;
  o.maxPicturePixels = 1 << 20;
#if defined(FUZZ_LETTER_rtf)
  const letter::LetterFormat f = letter::LetterFormat::Rtf;
#elif defined(FUZZ_LETTER_txm)
  const letter::LetterFormat f = letter::LetterFormat::Txm;
#else
  const letter::LetterFormat f = letter::LetterFormat::Html;
#endif
  if (letter::readLetter(bytes, f, doc, o).ok) {
    const QByteArray again = letter::writeLetter(doc, f);
    letter::LetterDoc back;
    letter::readLetter(again, f, back, o);
    (void)doc.page.sane();
  }
  return 0;
}
