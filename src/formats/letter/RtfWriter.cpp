#include "formats/letter/LetterDoc.h"
#include "formats/letter/Rtf.h"

namespace letter {
QByteArray writeRtf(const LetterDoc &doc, const WriteOptions &options) {
  return QByteArray("{\\rtf1\\ansi }");
}
} // namespace letter
