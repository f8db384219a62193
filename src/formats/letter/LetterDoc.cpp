/*
 * Converts between twips and pixels, filters and repairs page setups, keeps borders, tab leaders
 * and extra underline kinds as custom properties on Qt formats, and loads pictures within size
 * limits. The property helpers work in pairs, one reading what the other wrote, so both halves
 * must change together. sane() builds on validated(), which turns bad values into 0, and fills
 * those gaps from the defaults. LetterDoc owns the QTextDocument, and addPicture() records a
 * picture twice under one name: decoded in the document, encoded in the pictures map.
 */
#include "formats/letter/LetterDoc.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace letter {

double twipsToPx(int twips) { return twips / kTwipsPerPx; }

// nearbyint follows the default rounding mode: 0.5 px is 7.5 twips and gives 8, while 1.5 px is
// 22.5 twips and gives 22.
int pxToTwips(double px) {
  const double t = std::nearbyint(px * kTwipsPerPx);
  if (!(t == t)) return 0; // NaN
  // The clamp is done in double, before the cast, because converting a double outside the range of
  // int is undefined. Infinities end at the limits too.
  return int(std::clamp(t, -2147483647.0, 2147483647.0));
}

// ---- page ----

namespace {
constexpr int kMaxWidth = 16383;
constexpr int kMaxHeight = 32767;
// Must stay above kMinText: sane() subtracts that from a side and relies on a positive rest, at
// least 1440 - 720 = 720.
constexpr int kMinSide = 1440;    // a sane page is at least an inch each way
constexpr int kMinText = 720;     // and keeps half an inch for the text
} // namespace

// Not the opposite of isValid(): a page with only a width set is neither empty nor valid.
bool PageSetupTw::isEmpty() const {
  return width <= 0 && height <= 0 && marginL <= 0 && marginT <= 0 && marginR <= 0 &&
         marginB <= 0;
}

bool PageSetupTw::isValid() const {
  if (width <= 0 || width > kMaxWidth) return false;
  if (height <= 0 || height > kMaxHeight) return false;
  auto ok = [](int m, int side) { return m > 0 && m <= side; };
  return ok(marginL, width) && ok(marginR, width) && ok(marginT, height) && ok(marginB, height);
}

PageSetupTw PageSetupTw::validated() const {
  PageSetupTw p;
  p.width = (width > 0 && width <= kMaxWidth) ? width : 0;
  p.height = (height > 0 && height <= kMaxHeight) ? height : 0;
  // With the side missing, margins are held against the largest one. A width of 20000 becomes 0,
  // and a left margin of 5000 is then kept because it is within 16383.
  const int w = p.width > 0 ? p.width : kMaxWidth;
  const int h = p.height > 0 ? p.height : kMaxHeight;
  auto keep = [](int m, int side) { return (m > 0 && m <= side) ? m : 0; };
  p.marginL = keep(marginL, w);
  p.marginR = keep(marginR, w);
  p.marginT = keep(marginT, h);
  p.marginB = keep(marginB, h);
  return p;
}

PageSetupTw PageSetupTw::sane(const PageSetupTw &defaults) const {
  // A page used as its own defaults could fill none of its gaps, so A4 stands in.
  const PageSetupTw d = (&defaults == this) ? a4() : defaults.validated();
  const PageSetupTw v = validated();
  PageSetupTw p;
  auto pick = [](int a, int b, int c) { return a > 0 ? a : (b > 0 ? b : c); };
  const PageSetupTw a = a4();
  // The clamp still matters after validated(), which accepts small sides: a width of 500 passes
  // there and is raised to 1440 here.
  p.width = std::clamp(pick(v.width, d.width, a.width), kMinSide, kMaxWidth);
  p.height = std::clamp(pick(v.height, d.height, a.height), kMinSide, kMaxHeight);
  p.marginL = pick(v.marginL, d.marginL, 1440);
  p.marginR = pick(v.marginR, d.marginR, 1440);
  p.marginT = pick(v.marginT, d.marginT, 1440);
  p.marginB = pick(v.marginB, d.marginB, 1440);
  // Shrink a pair of margins in proportion until the text area is wide/high enough.
  auto fit = [](int &m1, int &m2, int side) {
    const int room = side - kMinText;
    if (m1 + m2 <= room) return;
    const double f = double(room) / double(m1 + m2);
    // With side 1440 and both margins 1440, room is 720 and f is 0.25, so each margin becomes 360
    // and 720 twips stay for text. The divisor is above room, hence never 0.
    m1 = std::max(0, int(m1 * f));
    // Capping the second margin at what the first one left keeps the sum within room whatever the
    // rounding does.
    m2 = std::max(0, std::min(int(m2 * f), room - m1));
  };
  fit(p.marginL, p.marginR, p.width);
  fit(p.marginT, p.marginB, p.height);
  return p;
}

// The values follow the field order of PageSetupTw: width, height, left, top, right, bottom.
PageSetupTw PageSetupTw::a4() { return {11906, 16837, 1440, 1440, 1440, 1440}; }
PageSetupTw PageSetupTw::letter() { return {12240, 15840, 1440, 1440, 1440, 1440}; }
PageSetupTw PageSetupTw::txmVersion20() { return {11906, 16837, 1440, 1440, 1440, 1440}; }

// ---- borders ----

ParaBorders bordersOf(const QTextBlockFormat &f) {
  ParaBorders b;
  b.sides = f.intProperty(PropBorderSides);
  if (!b.sides) return b;
  // intProperty() gives 0 for a missing property, so each one is tested first. Otherwise an unset
  // width would replace the default of 15 twips with 0.
  if (f.hasProperty(PropBorderStyle)) b.style = BorderStyle(f.intProperty(PropBorderStyle));
  if (f.hasProperty(PropBorderWidth)) b.widthTw = f.intProperty(PropBorderWidth);
  if (f.hasProperty(PropBorderSpace)) b.spaceTw = f.intProperty(PropBorderSpace);
  if (f.hasProperty(PropBorderColor)) b.color = f.colorProperty(PropBorderColor);
  return b;
}

void setBorders(QTextBlockFormat &f, const ParaBorders &b) {
  // Clearing the whole group leaves no stale style or width behind that would make two borderless
  // formats compare unequal.
  if (!b.sides) {
    for (int p : {PropBorderSides, PropBorderStyle, PropBorderWidth, PropBorderSpace,
                  PropBorderColor})
      f.clearProperty(p);
    return;
  }
  f.setProperty(PropBorderSides, b.sides);
  f.setProperty(PropBorderStyle, int(b.style));
  f.setProperty(PropBorderWidth, b.widthTw);
  f.setProperty(PropBorderSpace, b.spaceTw);
  // No property means automatic colour, which bordersOf() gives back as an invalid QColor.
  if (b.color.isValid()) f.setProperty(PropBorderColor, b.color);
  else f.clearProperty(PropBorderColor);
}

QList<int> tabLeadersOf(const QTextBlockFormat &f) {
  return f.property(PropTabLeaders).value<QList<int>>();
}

void setTabLeaders(QTextBlockFormat &f, const QList<int> &leaders) {
  bool any = false;
  // A list of zeros says the same as no list, so it is not stored, and formats without leaders
  // stay equal.
  for (int l : leaders) any |= l != 0;
  if (any) f.setProperty(PropTabLeaders, QVariant::fromValue(leaders));
  else f.clearProperty(PropTabLeaders);
}

UnderlineKind underlineKindOf(const QTextCharFormat &f) {
  // The property must be asked first: Double, Thick and Words also carry Qt's single underline and
  // would be reported as Single.
  if (f.hasProperty(PropUnderlineKind)) return UnderlineKind(f.intProperty(PropUnderlineKind));
  switch (f.underlineStyle()) {
  case QTextCharFormat::NoUnderline: return UnderlineKind::None;
  case QTextCharFormat::SingleUnderline: return UnderlineKind::Single;
  case QTextCharFormat::DashUnderline: return UnderlineKind::Dash;
  case QTextCharFormat::DotLine: return UnderlineKind::Dotted;
  case QTextCharFormat::DashDotLine: return UnderlineKind::DashDot;
  case QTextCharFormat::DashDotDotLine: return UnderlineKind::DashDotDot;
  case QTextCharFormat::WaveUnderline: return UnderlineKind::Wave;
  default: return UnderlineKind::None; // the spell checker's line is no underline of the text
  }
}

void setUnderlineKind(QTextCharFormat &f, UnderlineKind k) {
  // Without this, a change from Double to Wave would still read back as Double, since the property
  // wins in underlineKindOf().
  f.clearProperty(PropUnderlineKind);
  switch (k) {
  case UnderlineKind::None: f.setUnderlineStyle(QTextCharFormat::NoUnderline); break;
  case UnderlineKind::Single: f.setUnderlineStyle(QTextCharFormat::SingleUnderline); break;
  case UnderlineKind::Dotted: f.setUnderlineStyle(QTextCharFormat::DotLine); break;
  case UnderlineKind::Dash: f.setUnderlineStyle(QTextCharFormat::DashUnderline); break;
  case UnderlineKind::DashDot: f.setUnderlineStyle(QTextCharFormat::DashDotLine); break;
  case UnderlineKind::DashDotDot: f.setUnderlineStyle(QTextCharFormat::DashDotDotLine); break;
  case UnderlineKind::Wave: f.setUnderlineStyle(QTextCharFormat::WaveUnderline); break;
  case UnderlineKind::Double: case UnderlineKind::Thick: case UnderlineKind::Words:
    f.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    f.setProperty(PropUnderlineKind, int(k));
    break;
  }
}

// ---- document ----

LetterTextDocument::LetterTextDocument(QObject *parent) : QTextDocument(parent) {
  setUndoRedoEnabled(false);
  // Qt puts a margin around a document by default; here the page margins live in PageSetupTw
  // instead.
  setDocumentMargin(0);
}

// Qt calls this when a resource is not already in the document. An empty QVariant means not found.
QVariant LetterTextDocument::loadResource(int type, const QUrl &name) {
  // Only local files, and only pictures of a reasonable size; no network access at all.
  if (name.scheme() == QLatin1String("data")) { // a picture embedded in the HTML itself
    if (type != ImageResource) return {};
    const QString s = name.toString(QUrl::FullyEncoded);
    const qsizetype comma = s.indexOf(QLatin1Char(','));
    if (comma < 0 || s.size() > 96LL * 1024 * 1024) return {};
    if (!s.left(comma).endsWith(QLatin1String(";base64"))) return {};
    // Percent-decoding comes first, since characters of the base64 alphabet such as + may arrive
    // as %2B.
    const QByteArray bytes = QByteArray::fromBase64(
        QByteArray::fromPercentEncoding(s.mid(comma + 1).toLatin1()));
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader r(&buf);
    // The limit is in megabytes. It also covers formats whose size() is not known before decoding,
    // which pass the pixel test below.
    r.setAllocationLimit(256);
    const QSize sz = r.size();
    // The product is taken in 64 bits: 65536 x 65536 would overflow an int. 8192 x 8192 is exactly
    // the limit and still passes.
    if (sz.isValid() && qint64(sz.width()) * sz.height() > 64LL * 1024 * 1024) return {};
    QImage img = r.read();
    if (img.isNull()) return {};
    return img;
  }
  QUrl url = name;
  if (url.isRelative() && baseUrl().isValid()) url = baseUrl().resolved(name);
  // Runs after the relative name is resolved, so a name that becomes an http address through the
  // base URL is refused as well.
  if (!url.isLocalFile()) return {};
  const QString path = url.toLocalFile();
  QFileInfo fi(path);
  if (!fi.isFile() || fi.size() > 64LL * 1024 * 1024) return {};
  if (type == ImageResource) {
    QImageReader r(path);
    r.setAllocationLimit(256);
    const QSize s = r.size();
    if (s.isValid() && qint64(s.width()) * s.height() > 64LL * 1024 * 1024) return {};
    QImage img = r.read();
    if (img.isNull()) return {};
    return img;
  }
  if (type == StyleSheetResource) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    // Reads at most 4 MiB; a longer style sheet is cut there, not refused.
    return QString::fromUtf8(f.read(4 * 1024 * 1024));
  }
  return {};
}

LetterDoc::LetterDoc() : doc(std::make_unique<LetterTextDocument>()) {}
LetterDoc::~LetterDoc() = default;
LetterDoc::LetterDoc(LetterDoc &&) noexcept = default;
LetterDoc &LetterDoc::operator=(LetterDoc &&) noexcept = default;

void LetterDoc::clear() {
  // The old document is destroyed with its text and resources, so cursors and raw pointers into it
  // must not be used after this call.
  doc = std::make_unique<LetterTextDocument>();
  page = {};
  fixed.clear();
  pictures.clear();
  textEncoding = TextEncoding::Utf8;
  crlf = false;
}

QString LetterDoc::addPicture(const QImage &image, const QByteArray &data,
                              const QByteArray &format) {
  // Only a first guess: with two pictures stored the search starts at letterpic:3 and goes on
  // while a name is taken.
  int n = pictures.size() + 1;
  QString name;
  do {
    name = QStringLiteral("letterpic:%1").arg(n++);
  } while (pictures.contains(name) || !doc->resource(QTextDocument::ImageResource, QUrl(name)).isNull());
  doc->addResource(QTextDocument::ImageResource, QUrl(name), image);
  pictures.insert(name, PictureData{data, format});
  return name;
}

// ---- format by name ----

LetterFormat formatForFileName(const QString &fileName) {
  const QString u = fileName.toUpper();
  if (u.endsWith(QLatin1String("TXM"))) return LetterFormat::Txm;
  if (u.endsWith(QLatin1String("RTF"))) return LetterFormat::Rtf;
  // Both endings are needed, as a name ending in HTML does not end in HTM.
  if (u.endsWith(QLatin1String("HTM")) || u.endsWith(QLatin1String("HTML")))
    return LetterFormat::Html;
  return LetterFormat::PlainText;
}

} // namespace letter
