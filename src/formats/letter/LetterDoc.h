#pragma once

// The letter document model shared by the editing control, the readers and writers of the
// letter file formats, printing and the developer tools. Widget-free: Qt Gui only.
//
// Units: the page setup and fixed objects are in twips (1440 per inch). Inside the
// QTextDocument, lengths (indents, spacing, tab stops, table widths, image sizes) are in
// document pixels of 1/96 inch, so one pixel is 15 twips; use twipsToPx()/pxToTwips().

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QTextBlockFormat>
#include <QTextDocument>
#include <QUrl>

#include <memory>

class QTextCursor;

namespace letter {

constexpr double kTwipsPerPx = 15.0; // 1440 twips per inch / 96 px per inch
double twipsToPx(int twips);
int pxToTwips(double px); // rounds halves to even

// Page size and margins in twips. A value of 0 or less means "not in the file" (the window's
// defaults stay), as the load/save attributes of the control say.
struct PageSetupTw {
  int width = 0, height = 0, marginL = 0, marginT = 0, marginR = 0, marginB = 0;

  bool operator==(const PageSetupTw &) const = default;
  bool isEmpty() const; // every value 0 or less

  // The rules of the page-setup dialog: 0 < width <= 16383, 0 < height <= 32767, and every
  // margin 0 < m <= its paper side (each margin on its own).
  bool isValid() const;

  // Values read from a file are filtered with this: each value that breaks the rules above
  // becomes 0 ("not in the file"); a margin is held against the paper side from the file,
  // or against the largest side allowed when the file gives none.
  PageSetupTw validated() const;

  // Always safe for a layout: missing values come from `defaults` (itself made sane), sizes
  // are held within 1 inch .. 16383 x 32767 twips, and the margins are shrunk so that the
  // text area is at least half an inch wide and high. Never divides by zero.
  PageSetupTw sane(const PageSetupTw &defaults = a4()) const;

  static PageSetupTw a4();     // 11906 x 16837, one-inch margins
  static PageSetupTw letter(); // 12240 x 15840, one-inch margins
  static PageSetupTw txmVersion20(); // what a version 20 container gives: A4 11906 x 16837
};

// A picture fixed at a position on a page (the control's ObjectInsertFixed, type 0).
// It is kept beside the text flow, painted by the view and the printer, and written to RTF
// as a page-anchored shape. HTML and plain text do not carry it.
struct FixedObject {
  QByteArray data;   // the encoded picture as read or inserted (may be empty: then `image`)
  QByteArray format; // "png", "jpeg", "wmf", "emf", "bmp" ... (lower case)
  QImage image;      // decoded picture, or a placeholder for metafiles
  int page = 1;      // 1-based page number
  int x = 0, y = 0;  // top-left corner, twips from the page's top-left corner
  int width = 0, height = 0; // twips
};

// An inline picture's original bytes, kept so that a save writes back what was read
// (metafiles shown as placeholders keep their bytes). Keyed by the image resource name.
struct PictureData {
  QByteArray data;
  QByteArray format; // as for FixedObject
};

// Paragraph borders are not part of QTextBlockFormat: they are kept as block properties,
// painted by the control and written to RTF as \brdrl \brdrt \brdrr \brdrb (\brdrbtw for
// connected frames between paragraphs, \brdrbar for a bar beside them).
enum BorderSide : int { BorderLeft = 1, BorderTop = 2, BorderRight = 4, BorderBottom = 8,
                        BorderBetween = 16, BorderBar = 32 };
enum class BorderStyle : int { None = 0, Single, Thick, Double, Dotted, Dashed, Hairline };
struct ParaBorders {
  int sides = 0;                    // BorderSide bits
  BorderStyle style = BorderStyle::Single;
  int widthTw = 15;                 // line width, twips (\brdrwN)
  int spaceTw = 0;                  // distance from the text, twips (\brspN)
  QColor color;                     // invalid: automatic (black)
  bool operator==(const ParaBorders &) const = default;
};
enum BlockProperty : int {
  PropBorderSides = QTextFormat::UserProperty + 0x100,
  PropBorderStyle,
  PropBorderWidth,
  PropBorderSpace,
  PropBorderColor,
  PropTabLeaders, // QList<int> beside tabPositions(): 0 none, 1 dots, 2 hyphens, 3 underline, 4 thick, 5 equals
  PropKeepNext,   // bool: keep with the next paragraph
  PropTabLines,   // bool: vertical lines at the tab stops (RTF bar tabs, \tb)
};
ParaBorders bordersOf(const QTextBlockFormat &);
void setBorders(QTextBlockFormat &, const ParaBorders &); // sides 0 removes the properties
QList<int> tabLeadersOf(const QTextBlockFormat &);
void setTabLeaders(QTextBlockFormat &, const QList<int> &);

// Underlines that Qt's styles do not tell apart (double, word, thick) are kept as a char
// property beside the Qt underline style, which shows them as a single line.
enum class UnderlineKind : int { None = 0, Single, Double, Dotted, Dash, DashDot, DashDotDot,
                                 Wave, Thick, Words };
enum CharProperty : int {
  PropUnderlineKind = QTextFormat::UserProperty + 0x200,
  // On a QTextImageFormat: the picture's bytes as read (QByteArray) and their format
  // ("png", "jpeg", "wmf", "emf"), so that a save writes back what was read even without
  // LetterDoc::pictures. Without them the writer encodes the image resource as PNG.
  PropPictureData,
  PropPictureFormat,
};
UnderlineKind underlineKindOf(const QTextCharFormat &);
void setUnderlineKind(QTextCharFormat &, UnderlineKind);

// Table and cell properties of RTF that Qt has no field for.
enum TableProperty : int {
  PropTableGap = QTextFormat::UserProperty + 0x300, // int: \trgaph, half the space between cells, twips
  PropCellBorders,                                  // int: BorderSide bits of a cell (\clbrdr*)
};

// Plain-text encoding as read, so that a save writes the file back the same way.
enum class TextEncoding { Utf8, Utf8Bom, Windows1252 };

// The text document used for letters: like QTextDocument, but resources (pictures named by
// HTML) are only ever loaded from local files, never from the network, and within a size cap.
class LetterTextDocument : public QTextDocument {
  Q_OBJECT
public:
  explicit LetterTextDocument(QObject *parent = nullptr);
protected:
  QVariant loadResource(int type, const QUrl &name) override;
};

struct LetterDoc {
  LetterDoc();
  ~LetterDoc();
  LetterDoc(LetterDoc &&) noexcept;
  LetterDoc &operator=(LetterDoc &&) noexcept;

  std::unique_ptr<QTextDocument> doc; // a LetterTextDocument; never null
  PageSetupTw page;                   // as read from the file (0 = not in the file)
  QList<FixedObject> fixed;
  QHash<QString, PictureData> pictures; // image resource name -> original bytes

  TextEncoding textEncoding = TextEncoding::Utf8; // plain text: as read; new documents UTF-8
  bool crlf = false;                              // plain text: line ends as read

  // Empties the document (text, resources, fixed objects, page) as for a new letter.
  void clear();
  // Adds a picture as an image resource of the document, keeping its bytes for a save,
  // and returns the resource name to use in a QTextImageFormat.
  QString addPicture(const QImage &image, const QByteArray &data, const QByteArray &format);
};

// Format codes of the opener and of Save, chosen by the end of the file name.
enum class LetterFormat { PlainText = 1, Txm = 3, Html = 4, Rtf = 5 };

// By the END of the name, upper-cased, with no test for a dot, in this order:
// last 3 "TXM" container, "RTF" rich text, "HTM" or last 4 "HTML" HTML, else plain text.
LetterFormat formatForFileName(const QString &fileName);

struct ReadOptions {
  QString imagePath;       // HTML: folder where pictures named by the document are looked for
  qint64 maxInputBytes = 512LL * 1024 * 1024; // larger input is refused
  int maxGroupDepth = 1000;                   // RTF group nesting
  qint64 maxPictureBytes = 64LL * 1024 * 1024; // one encoded picture
  qint64 maxPicturePixels = 64LL * 1024 * 1024; // one decoded picture (width x height)
};

struct ReadResult {
  bool ok = false;
  QString error; // a one-line description when !ok
  explicit operator bool() const { return ok; }
};

struct WriteOptions {
  bool withPage = true; // RTF/HTML: write the page attributes (LetterDoc::page, values > 0)
};

// Reads `bytes` as `format` into `out` (replacing its content). TXM: the container header
// gives the page; the body is our RTF. On failure `out` holds an empty document.
ReadResult readLetter(const QByteArray &bytes, LetterFormat format, LetterDoc &out,
                      const ReadOptions &options = {});
QByteArray writeLetter(const LetterDoc &doc, LetterFormat format, const WriteOptions &options = {});

// Reads a whole file into memory once and reads it by the format its name gives (or
// `format` when given). Errors: "Can't open file: <path>" when it cannot be read, else the
// reader's description.
ReadResult readLetterFile(const QString &path, LetterDoc &out, const ReadOptions &options = {});
ReadResult readLetterFile(const QString &path, LetterFormat format, LetterDoc &out,
                          const ReadOptions &options = {});

struct WriteResult {
  bool ok = false;
  // The message to show: "Can't save file: <path>", or for a container that cannot be
  // created "Can't open file: <path>".
  QString error;
  QString reason; // the system's reason, for the record
  explicit operator bool() const { return ok; }
};
// Builds the whole file in memory and writes it at once (QSaveFile): a failed save leaves an
// earlier file byte for byte.
WriteResult writeLetterFile(const QString &path, const LetterDoc &doc,
                            const WriteOptions &options = {});
WriteResult writeLetterFile(const QString &path, LetterFormat format, const LetterDoc &doc,
                            const WriteOptions &options = {});

// A normalised, diffable text dump (page, fixed pictures, paragraphs with their formats and
// runs, tables cell by cell, pictures), as `lettertool dump` prints it.
QString dumpLetter(const LetterDoc &doc);

// --- Individual formats (also used by the control for Load/Save at a byte offset) ---
ReadResult readRtf(const QByteArray &bytes, LetterDoc &out, const ReadOptions &options = {});
QByteArray writeRtf(const LetterDoc &doc, const WriteOptions &options = {});
// The same for a document the caller keeps (the editing control): page and fixed pictures
// beside it.
QByteArray writeRtf(const QTextDocument &doc, const PageSetupTw &page,
                    const QList<FixedObject> &fixed, const WriteOptions &options = {});

// RTF inserted at a cursor (Insert > Text, pasting text/rtf): the body goes in at the
// cursor; page values and fixed objects of the source are returned in `out`.
ReadResult insertRtf(const QByteArray &bytes, QTextCursor &cursor, LetterDoc *pageAndFixed,
                     const ReadOptions &options = {});

ReadResult readPlainText(const QByteArray &bytes, LetterDoc &out);
QByteArray writePlainText(const LetterDoc &doc);
QString decodePlainText(const QByteArray &bytes, TextEncoding *encoding = nullptr,
                        bool *crlf = nullptr);

ReadResult readHtml(const QByteArray &bytes, LetterDoc &out, const ReadOptions &options = {});
QByteArray writeHtml(const LetterDoc &doc, const WriteOptions &options = {});

// The TXM container: version 23 (written) or 20, page record, our RTF as the body.
// The reader's errors are the opener's messages: "Wrong file type: " / "Can't load file: "
// followed by `pathForMessages`.
constexpr int kTxmVersion20 = 20;
constexpr int kTxmVersion23 = 23;
constexpr int kTxmHeader23 = 30;
constexpr int kTxmHeader20 = 4;
ReadResult readTxm(const QByteArray &bytes, LetterDoc &out, const QString &pathForMessages = {},
                   const ReadOptions &options = {});
QByteArray writeTxm(const LetterDoc &doc);

} // namespace letter
