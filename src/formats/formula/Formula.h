#pragma once

// Spreadsheet formulas: values, the expression tree, the text parser and printer,
// the Excel 5/7 (BIFF5) token codec, evaluation and reference adjustment.
//
// Rows and columns here count from 0 (row 0..16383, column 0..255), as in the file.
// A reference keeps the absolute cell it points at plus its relative/absolute flags;
// copying a formula shifts the relative parts, inserting or deleting rows and columns
// moves every reference to the cells that moved.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace quorix::formula {

constexpr int kMaxRows = 16384;
constexpr int kMaxCols = 256;

// ---------------------------------------------------------------------------------------
// Values

// The BIFF error codes.
enum class ErrorCode : std::uint8_t {
    Null = 0x00,   // #NULL!
    Div0 = 0x07,   // #DIV/0!
    Value = 0x0F,  // #VALUE!
    Ref = 0x17,    // #REF!
    Name = 0x1D,   // #NAME?
    Num = 0x24,    // #NUM!
    NA = 0x2A,     // #N/A
};

QString errorText(ErrorCode code);
// "#DIV/0!" -> Div0 (case-insensitive); nullopt for anything else.
std::optional<ErrorCode> errorFromText(const QString& text);
// A byte from a file: nullopt when it is not one of the seven codes.
std::optional<ErrorCode> errorFromCode(int code);

class Value {
public:
    enum class Type : std::uint8_t { Empty, Number, Text, Boolean, Error };

    Value() = default;
    static Value number(double d);
    static Value text(const QString& s);
    static Value boolean(bool b);
    static Value error(ErrorCode e);

    Type type() const { return m_type; }
    bool isEmpty() const { return m_type == Type::Empty; }
    bool isNumber() const { return m_type == Type::Number; }
    bool isText() const { return m_type == Type::Text; }
    bool isBoolean() const { return m_type == Type::Boolean; }
    bool isError() const { return m_type == Type::Error; }

    double toNumber() const { return m_number; }  // the number (or 1/0 for a boolean)
    const QString& toText() const { return m_text; }
    bool toBool() const { return m_number != 0; }
    ErrorCode errorCode() const { return m_error; }

    // How the value reads without a number format: numbers in General, TRUE/FALSE,
    // error texts, empty for empty.
    QString displayText() const;

    bool operator==(const Value& o) const;

private:
    QString m_text;
    double m_number = 0;
    Type m_type = Type::Empty;
    ErrorCode m_error = ErrorCode::NA;
};

// Excel's General rendering of a number (up to 11 characters, scientific when needed).
QString generalNumberText(double d);

// ---------------------------------------------------------------------------------------
// References

struct CellRef {
    int row = 0;          // 0-based absolute row
    int col = 0;          // 0-based absolute column
    bool rowAbs = false;  // "$" before the row
    bool colAbs = false;  // "$" before the column
    bool operator==(const CellRef&) const = default;
};

// A cell or a rectangle, optionally on another sheet (or a span of sheets).
struct AreaRef {
    QString sheet;      // empty: the formula's own sheet
    QString lastSheet;  // for Sheet1:Sheet3!A1; empty when one sheet
    CellRef first;
    CellRef last;       // equals first for a single cell
    bool isArea = false;  // written as A1:B2 (even when the two corners are the same)
    bool operator==(const AreaRef&) const = default;
    int rows() const { return last.row - first.row + 1; }
    int cols() const { return last.col - first.col + 1; }
};

// "A1", "$B$2", column letters to index and back.
QString columnName(int col);            // 0 -> "A", 255 -> "IV"
QString cellName(const CellRef& ref);   // with "$" where absolute
QString areaName(const AreaRef& ref);   // "'My Sheet'!$A$1:B2"
// Parses "A1", "$A$1", "A1:B2", "Sheet1!A1", "'Sheet 1'!$A$1:$H$40" (a whole reference
// text and nothing else).
std::optional<AreaRef> parseReference(const QString& text);

// ---------------------------------------------------------------------------------------
// Expressions

enum class Op {
    // binary
    Add, Sub, Mul, Div, Power, Concat, Lt, Le, Eq, Ge, Gt, Ne, Range, Union, Intersect,
    // unary
    Plus, Minus, Percent,
};

struct Expr {
    enum class Kind {
        Invalid,   // no expression (failed parse or decode)
        Number,    // number
        Text,      // text
        Boolean,   // boolean
        Error,     // error literal, e.g. #N/A typed by the user
        Missing,   // an omitted argument: IF(A1,,2)
        Ref,       // a cell or area: ref
        RefError,  // a reference whose cells were deleted; ref.sheet/isArea are kept
        Name,      // a defined name: text
        Unary,     // op, args[0]
        Binary,    // op, args[0], args[1]
        Paren,     // (args[0])
        Func,      // function: func (Excel index), text (upper-case name), args
        Opaque,    // tokens we cannot evaluate: rpn holds them (written back as they are),
                   // args[0] (when present) what we could read of them, for display,
                   // dependencies and reference adjustment
    };
    // Ordered so that the small fields share one word: every formula holds many of these.
    double number = 0;
    QString text;
    AreaRef ref;
    std::vector<Expr> args;
    QByteArray rpn;
    Kind kind = Kind::Invalid;
    Op op = Op::Add;
    int func = -1;
    bool boolean = false;
    ErrorCode error = ErrorCode::NA;
    bool volatileFunc = false;  // the tokens carried a volatile tAttr

    bool isValid() const { return kind != Kind::Invalid; }

    static Expr makeNumber(double d);
    static Expr makeText(const QString& s);
    static Expr makeBool(bool b);
    static Expr makeError(ErrorCode e);
    static Expr makeRef(const AreaRef& r);
    static Expr makeName(const QString& n);
    static Expr makeUnary(Op op, Expr a);
    static Expr makeBinary(Op op, Expr a, Expr b);
    static Expr makeFunc(int index, std::vector<Expr> args);
    static Expr makeOpaque(const QByteArray& rpn, const QString& display);
};

// Structural equality (numbers compared exactly).
bool sameExpr(const Expr& a, const Expr& b);

// ---------------------------------------------------------------------------------------
// Parsing and printing

struct ParseContext {
    // Whether a name (not a function call, not a reference) is known. When unset every
    // name-like word is accepted as a defined name.
    std::function<bool(const QString&)> isName;
    int maxDepth = 64;  // nesting of parentheses, function calls and unary operators
};

struct ParseResult {
    Expr expr;         // Invalid on failure
    QString error;     // a message in English for the user
    int errorPos = -1; // 0-based position in the text where it failed
    bool ok() const { return expr.isValid(); }
};

// Parses a formula as typed, with or without the leading "=" (also "+" as Excel 5
// allowed). Function names, references and names are case-insensitive.
ParseResult parseFormula(const QString& text, const ParseContext& ctx = {});

// Canonical text without the leading "=": functions upper-case, references as typed
// ("$A$1"), numbers in the C locale, strings quoted with doubled quotes.
QString formulaToText(const Expr& e);

// ---------------------------------------------------------------------------------------
// Functions

struct FunctionInfo {
    int index;           // Excel's function number (SUM is 4)
    const char* name;    // upper-case
    int minArgs;
    int maxArgs;         // minArgs == maxArgs: written as tFunc, else tFuncVar
    char returnClass;    // 'R' reference, 'V' value, 'A' array
    const char* argClasses;  // one letter per argument, the last repeats
    bool isVolatile;
    bool evaluated;      // our evaluator knows it
};

const FunctionInfo* functionByName(const QString& name);  // case-insensitive
const FunctionInfo* functionByIndex(int index);

// ---------------------------------------------------------------------------------------
// BIFF5 tokens

// What the codec needs of the workbook.
class NameTable {
public:
    virtual ~NameTable() = default;
    // Defined names: 1-based index of the NAME record; 0 when unknown.
    virtual int nameIndex(const QString& name) const;
    virtual QString nameAt(int index) const;
    // Sheets: 0-based position in the workbook; -1 when unknown.
    virtual int sheetIndex(const QString& sheetName) const;
    virtual QString sheetName(int index) const;
    // The EXTERNSHEET entry (1-based) that names the workbook's own sheet(s) used by a
    // 3-D reference; it is written negated into the token. 0 when the workbook has none.
    virtual int externSheetIndex(int firstSheet, int lastSheet) const;
};

enum class TokenMode {
    Cell,    // a FORMULA record: tRef/tArea, sheet references as tRef3d/tArea3d
    Shared,  // SHRFMLA/ARRAY bodies: relative parts as offsets (tRefN/tAreaN)
    Name,    // a NAME record: every reference as tRef3d/tArea3d
};

struct EncodeResult {
    QByteArray rpn;
    QString error;
    // A text of the formula held characters Windows-1252 lacks; they were written as "?".
    bool lossyText = false;
    bool ok() const { return error.isEmpty(); }
};

EncodeResult encodeBiff5(const Expr& e, int hostRow, int hostCol, const NameTable& names,
                         TokenMode mode = TokenMode::Cell);

struct DecodeResult {
    Expr expr;      // Opaque when the tokens are sound but hold what we don't know
    QString error;  // damaged tokens: a message, expr Invalid
    bool ok() const { return error.isEmpty() && expr.isValid(); }
};

// Reads an RPN token array (the bytes after the FORMULA record's cce field, cce bytes).
// Never reads outside the array; bounded in depth and token count.
DecodeResult decodeBiff5(const QByteArray& rpn, int hostRow, int hostCol,
                         const NameTable& names, TokenMode mode = TokenMode::Cell);

// A FORMULA record whose tokens are a lone tExp or tTbl points at the SHRFMLA, ARRAY or
// TABLE record anchored at (row, col); this gives that anchor.
std::optional<std::pair<int, int>> biff5ExpAnchor(const QByteArray& rpn);

// ---------------------------------------------------------------------------------------
// Evaluation

class EvalContext {
public:
    virtual ~EvalContext() = default;
    // The sheet the formula lives on and its cell (0-based).
    virtual int hostSheet() const { return 0; }
    virtual int hostRow() const { return 0; }
    virtual int hostCol() const { return 0; }
    // -1 for an unknown sheet (the reference gives #REF!). Empty name: the host sheet.
    virtual int sheetIndex(const QString& name) const;
    // A cell's value (a formula cell's current result).
    virtual Value cellValue(int sheet, int row, int col) = 0;
    // Visits the non-empty cells of a rectangle, in any order. The default walks every
    // cell through cellValue; a model with sparse storage should do better.
    // The visitor returns false to stop.
    virtual void forEachCell(int sheet, int row1, int col1, int row2, int col2,
                             const std::function<bool(int row, int col, const Value&)>& visit);
    // A defined name's expression; nullopt when the name is not defined (#NAME?).
    virtual std::optional<Expr> nameExpr(const QString& name);
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
    virtual bool date1904() const { return false; }
};

// Whether every function and token of the expression is one the evaluator knows. When
// false, keep the cell's cached result instead of evaluating.
bool canEvaluate(const Expr& e);
bool isVolatile(const Expr& e);

// Evaluates a cell formula. A reference result is read as Excel reads it in a cell
// (a single cell's value; an area by implicit intersection with the host's row or
// column, else #VALUE!). Empty results come back as the number 0.
Value evaluate(const Expr& e, EvalContext& ctx);

// ---------------------------------------------------------------------------------------
// Dependencies and reference adjustment

// Every cell and area the expression reads, with names left as they are.
std::vector<AreaRef> references(const Expr& e);
// Every defined name the expression uses (as written).
QStringList namesUsed(const Expr& e);

// The formula moved by (dRows, dCols) as by copy and paste: relative parts shift,
// absolute parts stay; a reference pushed off the sheet becomes #REF!.
Expr adjustForCopy(const Expr& e, int dRows, int dCols);

struct StructureChange {
    enum Kind { InsertRows, DeleteRows, InsertCols, DeleteCols };
    Kind kind = InsertRows;
    QString sheet;  // the sheet whose rows or columns change
    int first = 0;  // first row (or column) inserted or deleted
    int count = 1;
    // For a block shift (insert or delete cells), the band across: only references that
    // lie wholly inside columns (for rows) or rows (for columns) bandFirst..bandLast move.
    int bandFirst = 0;
    int bandLast = -1;  // -1: the whole sheet
};

// The formula as it must read after rows or columns changed. hostSheet names the sheet
// the formula is on (references without a sheet name are on it). References into deleted
// cells become #REF!; an area loses the deleted rows or columns it spans.
Expr adjustForStructureChange(const Expr& e, const StructureChange& change,
                              const QString& hostSheet);

// Sheet renamed (or, with an empty newName, deleted: its references become #REF!).
Expr adjustForSheetRename(const Expr& e, const QString& oldName, const QString& newName);

}  // namespace quorix::formula
