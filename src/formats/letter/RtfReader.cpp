#include "formats/letter/LetterDoc.h"
#include "formats/letter/Rtf.h"

namespace letter {
ReadResult readRtf(const QByteArray &bytes, LetterDoc &out, const ReadOptions &options) {
  out.clear();
  return {false, QStringLiteral("The RTF reader is not built yet.")};
}
ReadResult insertRtf(const QByteArray &, QTextCursor &, LetterDoc *, const ReadOptions &) {
  return {false, QStringLiteral("The RTF reader is not built yet.")};
}
} // namespace letter
