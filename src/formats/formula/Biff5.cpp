// The Excel 5/7 formula token codec: RPN token arrays of FORMULA, NAME, SHRFMLA and
// ARRAY records to expression trees and back.

#include "formats/formula/Formula.h"
#include "formats/formula/FormulaInternal.h"
#include "formats/cp1252/Cp1252.h"

#include <cmath>
#include <cstring>

namespace quorix::formula {

namespace {

// Both directions refuse longer token arrays; 65535 is the most that a 16-bit length can count.
constexpr int kMaxRpn = 0xFFFF;
// Bounds the encoder's recursion as well as the depth of the trees the decoder builds, so both
// directions fail with a message instead of exhausting the call stack.
constexpr int kMaxDecodeDepth = 200;
constexpr int kMaxStack = 4096;

// Operator and control tokens (no operand class).
enum : std::uint8_t {
    // The values from tAdd to tRange must stay consecutive: the decoder picks the operator by the
    // distance from tAdd. tokenSize likewise takes the whole run from tAdd to tMissArg as one-byte
    // tokens.
    tExp = 0x01, tTbl = 0x02, tAdd = 0x03, tSub = 0x04, tMul = 0x05, tDiv = 0x06,
    tPower = 0x07, tConcat = 0x08, tLT = 0x09, tLE = 0x0A, tEQ = 0x0B, tGE = 0x0C,
    tGT = 0x0D, tNE = 0x0E, tIsect = 0x0F, tUnion = 0x10, tRange = 0x11, tUplus = 0x12,
    tUminus = 0x13, tPercent = 0x14, tParen = 0x15, tMissArg = 0x16, tStr = 0x17,
    tAttr = 0x19, tSheet = 0x1A, tEndSheet = 0x1B, tErr = 0x1C, tBool = 0x1D, tInt = 0x1E,
    tNum = 0x1F,
};
// Operand tokens by base (the low five bits; the class is added as 0x20, 0x40 or 0x60).
enum : std::uint8_t {
    bArray = 0x00, bFunc = 0x01, bFuncVar = 0x02, bName = 0x03, bRef = 0x04, bArea = 0x05,
    bMemArea = 0x06, bMemErr = 0x07, bMemNoMem = 0x08, bMemFunc = 0x09, bRefErr = 0x0A,
    bAreaErr = 0x0B, bRefN = 0x0C, bAreaN = 0x0D, bMemAreaN = 0x0E, bMemNoMemN = 0x0F,
    bFuncCE = 0x18, bNameX = 0x19, bRef3d = 0x1A, bArea3d = 0x1B, bRefErr3d = 0x1C,
    bAreaErr3d = 0x1D,
};
enum : std::uint8_t {
    // These are bit flags, and the reader tests volatile, choose and sum separately instead of
    // comparing the whole byte.
    attrVolatile = 0x01, attrIf = 0x02, attrChoose = 0x04, attrGoto = 0x08, attrSum = 0x10,
    attrBaxcel = 0x20, attrSpace = 0x40,
};

// Turns a class letter into the bits added to an operand token. Letters other than R and A count
// as a value, so bRef (0x04) gives 0x24 for R, 0x44 for V and 0x64 for A.
std::uint8_t classBits(char cls)
{
    return cls == 'R' ? 0x20 : (cls == 'A' ? 0x60 : 0x40);
}

// Appends the low 16 bits, low byte first. A negative number keeps its two's complement form, so
// -2 is written as FE FF; sheetHeader relies on this.
void put16(QByteArray& b, int v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

// Overwrites two bytes that must already exist. The encoder uses it to fill in jump distances that
// are unknown when the jump itself is written.
void set16(QByteArray& b, int at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

char argClass(const FunctionInfo* f, size_t i)
{
    const size_t len = std::strlen(f->argClasses);
    if (len == 0)
        return 'V';
    // The last letter serves for all further arguments, so a long argument list needs no long
    // string: with the letters "RV", arguments 1, 2 and 9 all get V.
    return f->argClasses[std::min(i, len - 1)];
}

// ---------------------------------------------------------------------------------------

void nameLeaves(const Expr& e, std::vector<const Expr*>& out, int depth = 0)
{
    if (depth > 1000)
        return;
    // Names are gathered from left to right, which is the order in which their tokens stand in the
    // array, because operands are stored before their operator.
    if (e.kind == Expr::Kind::Name) {
        out.push_back(&e);
        return;
    }
    for (const Expr& a : e.args)
        nameLeaves(a, out, depth + 1);
}

// Kept tokens refer to defined names by the position of their NAME record as read; when the
// names are written in another order, each such token is pointed at its name's new record.
QByteArray renumberOpaqueNames(const Expr& opaque, const NameTable& names)
{
    QByteArray b = opaque.rpn;
    // Without a decoded tree there is nothing to tell which name a token meant, so the bytes are
    // returned as they are.
    if (opaque.args.empty())
        return b;
    std::vector<const Expr*> leaves;
    nameLeaves(opaque.args[0], leaves);
    std::vector<int> nameTokens;
    for (int pos = 0; pos < b.size();) {
        const int size = detail::tokenSize(b, pos);
        // A token of unknown length hides where the next one starts. The original bytes are
        // returned rather than patching at a guessed position.
        if (size < 0)
            return opaque.rpn;
        const auto ptg = static_cast<std::uint8_t>(b.at(pos));
        if (ptg >= 0x20 && ptg < 0x80 && (ptg & 0x1F) == bName)
            nameTokens.push_back(pos);
        pos += size;
    }
    // Tokens and leaves are paired purely by position, so a differing count would point tokens at
    // the wrong names. Nothing is changed in that case.
    if (nameTokens.size() != leaves.size())
        return opaque.rpn;
    for (size_t i = 0; i < nameTokens.size(); ++i) {
        const int pos = nameTokens[i];
        const int old = static_cast<std::uint8_t>(b.at(pos + 1)) | (static_cast<std::uint8_t>(b.at(pos + 2)) << 8);
        const QString& name = leaves[i]->text;
        // A token whose number still leads to the same name is left alone; the comparison ignores
        // case.
        if (names.nameAt(old).compare(name, Qt::CaseInsensitive) == 0)
            continue;
        // An index of zero means the name was not found, and the token then keeps its old number.
        if (const int now = names.nameIndex(name))
            set16(b, pos + 1, now);
    }
    return b;
}

// Writes a tree as tokens, operands first and operator last, by a depth-first walk that appends to
// one buffer. The first error is kept and stops the rest of the walk. The buffer and the error are
// not reset between runs, so an Encoder serves for one formula.
class Encoder {
public:
    Encoder(int hostRow, int hostCol, const NameTable& names, TokenMode mode)
        : hostRow(hostRow), hostCol(hostCol), names(names), mode(mode)
    {
    }

    EncodeResult run(const Expr& e)
    {
        EncodeResult r;
        // The kept bytes are written whole, with no volatile marker added, since they already hold
        // whatever marker was read. The tree below the node can't replace them: placeholders in it
        // hold text but no tokens.
        if (e.kind == Expr::Kind::Opaque) {
            r.rpn = renumberOpaqueNames(e, names);
            return r;
        }
        // The marker has to come before the first operand. It takes four bytes, 19 01 00 00, and
        // the decoder turns it back into the volatile flag of the tree.
        if (isVolatile(e)) {
            out.append(char(tAttr));
            out.append(char(attrVolatile));
            put16(out, 0);
        }
        // The class asked of the root decides the classes below it: a defined name may yield a
        // reference, while a cell, shared or array formula is asked for a value.
        encodeNode(e, mode == TokenMode::Name ? 'R' : 'V', 0);
        // Checked once at the end, because the length is known only then. On an error the result
        // holds no bytes, so a half-written buffer never leaves the encoder.
        if (err.isEmpty() && out.size() > kMaxRpn)
            err = QStringLiteral("The formula is too long");
        if (!err.isEmpty()) {
            r.error = err;
            return r;
        }
        r.rpn = out;
        r.lossyText = lossy;
        return r;
    }

private:
    bool lossy = false;
    int hostRow, hostCol;
    const NameTable& names;
    TokenMode mode;
    QByteArray out;
    QString err;

    // Keeps the first message, since errors that follow from it would hide the cause.
    void fail(const QString& m)
    {
        if (err.isEmpty())
            err = m;
    }

    // Writes the position part of a reference token. The row takes 14 bits, and the two bits above
    // it are set for relative parts: row 4 with both parts relative is 0xC004, with both absolute
    // 0x0004.
    void rowsCols(const AreaRef& r, bool area, bool offsets)
    {
        auto rowField = [&](const CellRef& c) {
            int row = c.row;
            // A relative part of a shared formula is stored as a distance from the host, wrapped
            // to the field. Host row 10 and target row 8 give -2, stored as 0x3FFE. The decoder's
            // cell() undoes this with the same mask.
            if (offsets && !c.rowAbs)
                row = (c.row - hostRow) & 0x3FFF;
            return (row & 0x3FFF) | (c.rowAbs ? 0 : 0x8000) | (c.colAbs ? 0 : 0x4000);
        };
        auto colField = [&](const CellRef& c) {
            int col = c.col;
            if (offsets && !c.colAbs)
                col = (c.col - hostCol) & 0xFF;
            return col & 0xFF;
        };
        if (!area) {
            put16(out, rowField(r.first));
            out.append(char(colField(r.first)));
        } else {
            // An area holds both rows first and then both columns, not one corner after the other.
            // The decoder and rewriteOpaqueRefs depend on this layout.
            put16(out, rowField(r.first));
            put16(out, rowField(r.last));
            out.append(char(colField(r.first)));
            out.append(char(colField(r.last)));
        }
    }

    // Must run before rowsCols, whose masks would silently wrap a position outside the sheet onto
    // some other cell.
    bool validCell(const CellRef& c)
    {
        if (c.row < 0 || c.row >= kMaxRows || c.col < 0 || c.col >= kMaxCols) {
            fail(QStringLiteral("A reference lies outside the sheet"));
            return false;
        }
        return true;
    }

    // Writes the 14 bytes between a 3-D token and its position: the negated sheet entry number,
    // eight zero bytes and the first and last sheet index. Entry 2 for sheets 3 and 1 gives FE FF,
    // eight zeros, 01 00, 03 00; the lower index comes first whatever order the formula used.
    void sheetHeader(const AreaRef& r)
    {
        const int s1 = names.sheetIndex(r.sheet);
        const int s2 = r.lastSheet.isEmpty() ? s1 : names.sheetIndex(r.lastSheet);
        if (s1 < 0 || s2 < 0) {
            fail(QStringLiteral("Unknown sheet \"%1\"")
                     .arg(s1 < 0 ? r.sheet : r.lastSheet));
            return;
        }
        const int ext = names.externSheetIndex(std::min(s1, s2), std::max(s1, s2));
        if (ext <= 0) {
            fail(QStringLiteral("No external sheet entry for \"%1\"").arg(r.sheet));
            return;
        }
        put16(out, -ext);
        out.append(QByteArray(8, '\0'));
        put16(out, std::min(s1, s2));
        put16(out, std::max(s1, s2));
    }

    void emitRef(const Expr& e, char cls)
    {
        const AreaRef& r = e.ref;
        // Two different corners make an area even if the flag is not set, because a single-cell
        // token has no room for the second corner.
        const bool area = r.isArea || !(r.first == r.last);
        if (!validCell(r.first) || !validCell(r.last))
            return;
        const bool threeD = !r.sheet.isEmpty();
        if (threeD) {
            out.append(char((area ? bArea3d : bRef3d) | classBits(cls)));
            sheetHeader(r);
            // A reference that names a sheet is stored with its actual position even in a shared
            // formula, and the decoder reads it back without adding the host.
            rowsCols(r, area, false);
            return;
        }
        const bool offsets = mode == TokenMode::Shared;
        out.append(char((offsets ? (area ? bAreaN : bRefN) : (area ? bArea : bRef)) |
                        classBits(cls)));
        rowsCols(r, area, offsets);
    }

    void emitRefError(const Expr& e, char cls)
    {
        const AreaRef& r = e.ref;
        if (!r.sheet.isEmpty()) {
            out.append(char((r.isArea ? bAreaErr3d : bRefErr3d) | classBits(cls)));
            const int s = names.sheetIndex(r.sheet);
            const int ext = s >= 0 ? names.externSheetIndex(s, s) : 0;
            // An unresolved sheet is no failure here, as the reference is already lost. It is
            // written as entry 0 with sheet 0xFFFF, which the decoder reads as -1 and shows as
            // #REF!.
            put16(out, ext > 0 ? -ext : 0);
            out.append(QByteArray(8, '\0'));
            put16(out, s >= 0 ? s : 0xFFFF);
            put16(out, s >= 0 ? s : 0xFFFF);
            out.append(QByteArray(r.isArea ? 6 : 3, '\0'));
            return;
        }
        out.append(char((r.isArea ? bAreaErr : bRefErr) | classBits(cls)));
        // The position bytes carry nothing for a lost reference, but they must be present: the
        // reader steps over a fixed length, 3 bytes for a cell and 6 for an area.
        out.append(QByteArray(r.isArea ? 6 : 3, '\0'));
    }

    // Writes a function call: the arguments in order, each with the class its parameter asks for,
    // then the function token. SUM of one argument, IF and CHOOSE have layouts of their own. The
    // argument count is checked first, because a fixed-count token doesn't store it.
    void emitFunc(const Expr& e, char cls, int depth)
    {
        const FunctionInfo* f = functionByIndex(e.func);
        if (!f) {
            fail(QStringLiteral("Unknown function %1").arg(e.func));
            return;
        }
        const int argc = int(e.args.size());
        if (argc < f->minArgs || argc > f->maxArgs) {
            fail(QStringLiteral("Wrong number of arguments to %1").arg(QLatin1String(f->name)));
            return;
        }
        char fcls;
        // An array context overrides the function's own class. A reference is returned only if the
        // function can give one and the caller wants one; a reference function in a value context
        // becomes V.
        if (cls == 'A')
            fcls = 'A';
        else if (f->returnClass == 'R' && cls == 'R')
            fcls = 'R';
        else if (f->returnClass == 'A')
            fcls = 'A';
        else
            fcls = 'V';
        auto paramClass = [&](size_t i) {
            char p = argClass(f, i);
            // IF and CHOOSE pass an argument through: in a value, those are values.
            if (p == 'R' && fcls == 'V' && (f->index == 1 || f->index == 100) && i > 0)
                p = 'V';
            return p;
        };
        // With a fixed number of arguments the count is left out, and the decoder takes it from
        // the same function table. Otherwise the token carries the count in a byte of its own,
        // which makes it 4 bytes long instead of 3.
        auto funcToken = [&]() {
            if (f->minArgs == f->maxArgs) {
                out.append(char(bFunc | classBits(fcls)));
                put16(out, f->index);
            } else {
                out.append(char(bFuncVar | classBits(fcls)));
                out.append(char(argc));
                put16(out, f->index);
            }
        };
        // Appends a four-byte control token with an empty distance and returns where it starts.
        // The distance lies at that position plus 2, and jumps are counted from the position plus
        // 4.
        auto attr = [&](std::uint8_t kind) {
            int at = out.size();
            out.append(char(tAttr));
            out.append(char(kind));
            put16(out, 0);
            return at;
        };

        if (f->index == 4 && argc == 1) {  // SUM of one argument: tAttrSum
            encodeNode(e.args[0], paramClass(0), depth + 1);
            // This token stands in for the function token, so none follows. The decoder turns it
            // back into a call of function 4 with one argument.
            attr(attrSum);
            return;
        }
        if (f->index == 1) {  // IF: jumps around the branches
            encodeNode(e.args[0], paramClass(0), depth + 1);
            int ifAt = attr(attrIf);
            encodeNode(e.args[1], paramClass(1), depth + 1);
            int goto1 = attr(attrGoto);
            // A false condition jumps past the first branch and its closing goto. In IF(TRUE,1,2)
            // the test takes bytes 0 to 1, the jump 2 to 5, the first branch 6 to 8 and its goto 9
            // to 12, so the distance is 13 - 6 = 7.
            set16(out, ifAt + 2, out.size() - (ifAt + 4));
            int goto2 = -1;
            if (argc == 3) {
                encodeNode(e.args[2], paramClass(2), depth + 1);
                goto2 = attr(attrGoto);
            }
            funcToken();
            // A jump skips to the token after IF; the offsets count one byte less.
            set16(out, goto1 + 2, out.size() - (goto1 + 4) - 1);
            if (goto2 >= 0)
                set16(out, goto2 + 2, out.size() - (goto2 + 4) - 1);
            return;
        }
        if (f->index == 100) {  // CHOOSE: a jump table to the choices
            encodeNode(e.args[0], paramClass(0), depth + 1);
            const int choices = argc - 1;
            int at = out.size();
            out.append(char(tAttr));
            out.append(char(attrChoose));
            put16(out, choices);
            const int table = out.size();
            // One entry per choice and one more for the function token, all counted from the start
            // of the table. With two choices the table takes 6 bytes; if both are small integers
            // (3 bytes plus a 4-byte goto each), the entries are 6, 13 and 20.
            out.append(QByteArray(2 * (choices + 1), '\0'));
            std::vector<int> gotos;
            for (int i = 0; i < choices; ++i) {
                set16(out, table + 2 * i, out.size() - table);
                encodeNode(e.args[i + 1], paramClass(i + 1), depth + 1);
                gotos.push_back(attr(attrGoto));
            }
            set16(out, table + 2 * choices, out.size() - table);
            funcToken();
            // The gotos are filled in last because their target lies behind the function token,
            // whose position depends on the length of all the choices.
            for (int g : gotos)
                set16(out, g + 2, out.size() - (g + 4) - 1);
            (void)at;
            return;
        }
        for (int i = 0; i < argc; ++i)
            encodeNode(e.args[i], paramClass(size_t(i)), depth + 1);
        funcToken();
    }

    // Appends the tokens of one node and its children. The class says what the parent needs: R a
    // reference, V a value, A an array. It matters for references, names and functions; constants
    // ignore it.
    void encodeNode(const Expr& e, char cls, int depth)
    {
        if (!err.isEmpty())
            return;
        if (depth > kMaxDecodeDepth) {
            fail(QStringLiteral("The formula is nested too deeply"));
            return;
        }
        switch (e.kind) {
        case Expr::Kind::Invalid: fail(QStringLiteral("No formula")); return;
        case Expr::Kind::Number: {
            const double d = e.number;
            // Whole numbers up to 65535 fit the 3-byte integer token instead of the 9-byte one: 12
            // becomes 1E 0C 00. Negative zero passes the comparison with 0, so its sign is tested
            // separately to keep it.
            if (d >= 0 && d <= 65535 && d == std::floor(d) && !std::signbit(d)) {
                out.append(char(tInt));
                put16(out, int(d));
            } else {
                out.append(char(tNum));
                char buf[8];
                std::memcpy(buf, &d, 8);  // IEEE little-endian, as the file stores it
                out.append(buf, 8);
            }
            return;
        }
        case Expr::Kind::Text: {
            bool lossless = true;
            QByteArray b = cp1252::encode(e.text, cp1252::Undefined::Refuse, &lossless);
            // Replaced characters don't stop the encoding. The flag gathers them over all texts of
            // the formula so that the caller can be told.
            lossy = lossy || !lossless;
            // The length is stored in a single byte. The text has one byte per UTF-16 unit by now,
            // so the limit counts those units.
            if (b.size() > 255) {
                fail(QStringLiteral("A text in a formula may have at most 255 characters"));
                return;
            }
            out.append(char(tStr));
            out.append(char(b.size()));
            out.append(b);
            return;
        }
        case Expr::Kind::Boolean:
            out.append(char(tBool));
            out.append(char(e.boolean ? 1 : 0));
            return;
        case Expr::Kind::Error:
            out.append(char(tErr));
            out.append(char(e.error));
            return;
        case Expr::Kind::Missing: out.append(char(tMissArg)); return;
        case Expr::Kind::Ref: emitRef(e, cls); return;
        case Expr::Kind::RefError: emitRefError(e, cls); return;
        case Expr::Kind::Name: {
            const int idx = names.nameIndex(e.text);
            // Name numbers start at 1, so zero is a failed lookup as well.
            if (idx <= 0) {
                fail(QStringLiteral("Unknown name \"%1\"").arg(e.text));
                return;
            }
            out.append(char(bName | classBits(cls)));
            put16(out, idx);
            // Twelve filler bytes bring the token to the 15 bytes that the decoder and tokenSize
            // step over.
            out.append(QByteArray(12, '\0'));
            return;
        }
        case Expr::Kind::Unary:
            if (e.args.empty()) {
                fail(QStringLiteral("No operand"));
                return;
            }
            // An arithmetic operand is asked for as a value even where the parent wants a
            // reference; only an array context is passed down.
            encodeNode(e.args[0], cls == 'A' ? 'A' : 'V', depth + 1);
            out.append(char(e.op == Op::Minus ? tUminus : (e.op == Op::Plus ? tUplus : tPercent)));
            return;
        case Expr::Kind::Binary: {
            if (e.args.size() < 2) {
                fail(QStringLiteral("No operand"));
                return;
            }
            std::uint8_t tok = 0;
            bool refOp = false;
            switch (e.op) {
            case Op::Add: tok = tAdd; break;
            case Op::Sub: tok = tSub; break;
            case Op::Mul: tok = tMul; break;
            case Op::Div: tok = tDiv; break;
            case Op::Power: tok = tPower; break;
            case Op::Concat: tok = tConcat; break;
            case Op::Lt: tok = tLT; break;
            case Op::Le: tok = tLE; break;
            case Op::Eq: tok = tEQ; break;
            case Op::Ge: tok = tGE; break;
            case Op::Gt: tok = tGT; break;
            case Op::Ne: tok = tNE; break;
            case Op::Range: tok = tRange; refOp = true; break;
            case Op::Union: tok = tUnion; refOp = true; break;
            case Op::Intersect: tok = tIsect; refOp = true; break;
            default: fail(QStringLiteral("Unknown operator")); return;
            }
            // Range, union and intersection work on references, so their operands keep class R
            // even when the result is used as a value.
            const char ac = refOp ? 'R' : (cls == 'A' ? 'A' : 'V');
            encodeNode(e.args[0], ac, depth + 1);
            encodeNode(e.args[1], ac, depth + 1);
            out.append(char(tok));
            return;
        }
        case Expr::Kind::Paren:
            if (e.args.empty()) {
                fail(QStringLiteral("No operand"));
                return;
            }
            // Parentheses don't change what is needed inside, so the class passes through. The
            // token after the operand has no effect on the value but lets the decoder restore the
            // brackets.
            encodeNode(e.args[0], cls, depth + 1);
            out.append(char(tParen));
            return;
        case Expr::Kind::Func: emitFunc(e, cls, depth); return;
        case Expr::Kind::Opaque: out.append(renumberOpaqueNames(e, names)); return;
        }
    }
};

// ---------------------------------------------------------------------------------------

class Decoder {
public:
    // Replays the tokens on a stack: operands are pushed, and operators and functions pop their
    // arguments and push the combined tree. One tree must remain at the end. If some token can be
    // shown but not rebuilt, the original bytes are kept next to the tree.
    Decoder(const QByteArray& rpn, int hostRow, int hostCol, const NameTable& names,
            TokenMode mode)
        : b(rpn), hostRow(hostRow), hostCol(hostCol), names(names), mode(mode)
    {
    }

    DecodeResult run()
    {
        DecodeResult r;
        if (b.size() > kMaxRpn) {
            r.error = QStringLiteral("The formula is too long");
            return r;
        }
        if (b.isEmpty()) {
            r.error = QStringLiteral("The formula has no tokens");
            return r;
        }
        const auto first = u8(0);
        // Such a formula consists of a pointer to tokens stored elsewhere. It is kept as bytes
        // without a tree, and biff5ExpAnchor reads the position it points to.
        if (first == tExp || first == tTbl) {
            if (b.size() < 5) {
                r.error = QStringLiteral("The formula is cut short");
                return r;
            }
            r.expr = Expr::makeOpaque(b, QString());
            return r;
        }
        while (pos < b.size() && err.isEmpty())
            step();
        // More than one leftover means operands that no operator joined; none means that the array
        // held just markers.
        if (err.isEmpty() && stack.size() != 1)
            err = stack.empty() ? QStringLiteral("The formula has no value")
                                : QStringLiteral("The formula's tokens do not form one expression");
        if (!err.isEmpty()) {
            r.error = err;
            return r;
        }
        Expr e = std::move(stack.back().e);
        // The volatile marker belongs to no single operand, so it is noted while reading and
        // applied to the finished tree.
        e.volatileFunc = e.volatileFunc || sawVolatile;
        if (opaque) {
            // The text must be made before the tree is moved into the node. The tree becomes its
            // first child, where later adjustments and renumbering find the references and names.
            r.expr = Expr::makeOpaque(b, formulaToText(e));
            r.expr.volatileFunc = e.volatileFunc;
            r.expr.args.push_back(std::move(e));
            // Shared tokens become those of the host cell's own formula.
            if (mode == TokenMode::Shared)
                detail::rewriteOpaqueRefs(r.expr);
            return r;
        }
        r.expr = std::move(e);
        return r;
    }

private:
    struct Item {
        Expr e;
        int depth;
    };
    // Held by reference, so the array must outlive the decoder.
    const QByteArray& b;
    int hostRow, hostCol;
    const NameTable& names;
    TokenMode mode;
    int pos = 0;
    std::vector<Item> stack;
    std::vector<Item> scratch;
    QString err;
    bool opaque = false;
    bool sawVolatile = false;

    std::uint8_t u8(int at) const { return static_cast<std::uint8_t>(b.at(at)); }
    int u16(int at) const { return u8(at) | (u8(at + 1) << 8); }
    // Sheet numbers are read as signed, so that 0xFFFF arrives as -1 and can be told from a real
    // sheet.
    int s16(int at) const { return std::int16_t(std::uint16_t(u16(at))); }

    // Has to succeed before any operand bytes are read; pos already stands behind the token byte.
    // A failure sets the error, which ends the loop in run.
    bool need(int n)
    {
        if (pos + n > b.size()) {
            err = QStringLiteral("The formula is cut short");
            return false;
        }
        return true;
    }

    void push(Expr e, int depth = 1)
    {
        if (int(stack.size()) >= kMaxStack) {
            err = QStringLiteral("The formula has too many operands");
            return;
        }
        // The depth is carried along with each operand, so the limit is enforced while building
        // and no recursive measuring is needed.
        if (depth > kMaxDecodeDepth) {
            err = QStringLiteral("The formula is nested too deeply");
            return;
        }
        stack.push_back({std::move(e), depth});
    }

    // The top n operands, moved into the decoder's scratch list (reused, so that an
    // operator costs no allocation of its own); valid until the next pop.
    bool pop(int n, std::vector<Item>*& items)
    {
        if (int(stack.size()) < n) {
            err = QStringLiteral("An operator lacks its operands");
            return false;
        }
        scratch.clear();
        // The operands keep their order, so the first item is the leftmost argument. They are
        // moved out before the stack shrinks.
        scratch.insert(scratch.end(), std::make_move_iterator(stack.end() - n), std::make_move_iterator(stack.end()));
        stack.resize(stack.size() - size_t(n));
        items = &scratch;
        return true;
    }

    // A stand-in for something we can show but not keep: the formula becomes opaque.
    // `refToken` marks one that stands for a reference token (kept as it is when the
    // formula's references are adjusted).
    void placeholder(const QString& text, bool refToken = false)
    {
        // One such token is enough to make the whole formula opaque, since the tree alone could no
        // longer reproduce the bytes.
        opaque = true;
        Expr e;
        e.kind = Expr::Kind::Opaque;
        e.text = text;
        e.boolean = refToken;
        push(std::move(e));
    }

    CellRef cell(int rw, int col, bool offsets) const
    {
        CellRef c;
        // A set bit means relative, hence the negation.
        c.rowAbs = !(rw & 0x8000);
        c.colAbs = !(rw & 0x4000);
        int row = rw & 0x3FFF;
        if (offsets) {
            // Distances wrap around the field: host row 10 plus 0x3FFE gives 8 after the mask, and
            // host column 2 plus 0xFF gives 1. Absolute parts are taken as stored.
            if (!c.rowAbs)
                row = (hostRow + row) & 0x3FFF;
            if (!c.colAbs)
                col = (hostCol + col) & 0xFF;
        }
        c.row = row;
        c.col = col & 0xFF;
        return c;
    }

    void step()
    {
        // The position moves past the token byte at once, so the cases below find their operands
        // at pos and advance by the operand length alone.
        const std::uint8_t ptg = u8(pos++);
        if (ptg < 0x20) {
            control(ptg);
            return;
        }
        if (ptg >= 0x80) {
            err = QStringLiteral("Unknown formula token 0x%1").arg(ptg, 2, 16, QLatin1Char('0'));
            return;
        }
        const std::uint8_t base = ptg & 0x1F;
        switch (base) {
        case bArray:
            if (!need(7)) return;
            pos += 7;
            placeholder(QStringLiteral("{...}"));
            return;
        case bFunc:
        case bFuncVar: {
            int argc, iftab;
            if (base == bFunc) {
                if (!need(2)) return;
                iftab = u16(pos);
                pos += 2;
                const FunctionInfo* f = functionByIndex(iftab);
                // A function with a variable count is refused here too, because this token has no
                // count byte to read.
                if (!f || f->minArgs != f->maxArgs) {
                    // Without the function we don't know how many operands it takes.
                    err.clear();
                    unknownFixedFunction(iftab);
                    return;
                }
                argc = f->minArgs;
            } else {
                if (!need(3)) return;
                // The top bit of this byte is not part of the count and is masked off.
                argc = u8(pos) & 0x7F;
                iftab = u16(pos + 1);
                pos += 3;
            }
            std::vector<Item>* items = nullptr;
            if (!pop(argc, items))
                return;
            int depth = 1;
            std::vector<Expr> args;
            args.reserve(items->size());
            for (Item& it : *items) {
                // A call is one level deeper than its deepest argument; without arguments it has
                // depth 1.
                depth = std::max(depth, it.depth + 1);
                args.push_back(std::move(it.e));
            }
            // With the top bit set the number is not looked up, so the call is kept as opaque.
            const FunctionInfo* f = (iftab & 0x8000) ? nullptr : functionByIndex(iftab);
            Expr e;
            e.kind = Expr::Kind::Func;
            e.func = iftab & 0x7FFF;
            e.args = std::move(args);
            if (f && argc >= f->minArgs && argc <= f->maxArgs) {
                e.text = detail::functionNameText(f);
            } else {
                opaque = true;
                // An add-in function: its name is the first operand.
                if (iftab == 255 && !e.args.empty() && e.args[0].kind == Expr::Kind::Opaque) {
                    e.text = e.args[0].text;
                    e.args.erase(e.args.begin());
                } else {
                    e.text = f ? detail::functionNameText(f) : QStringLiteral("_FUNC%1").arg(iftab);
                }
                // A call that the table doesn't confirm gets no usable function number; its text
                // serves for display and the kept bytes for saving.
                e.func = -1;
            }
            push(std::move(e), depth);
            return;
        }
        case bName: {
            if (!need(14)) return;
            const int idx = u16(pos);
            pos += 14;
            QString n = names.nameAt(idx);
            // A number that leads to no name is shown as an error, while the kept bytes preserve
            // the token.
            if (n.isEmpty())
                placeholder(QStringLiteral("#NAME?"));
            else
                push(Expr::makeName(n));
            return;
        }
        case bRef:
        case bRefN: {
            if (!need(3)) return;
            AreaRef r;
            r.first = r.last = cell(u16(pos), u8(pos + 2), base == bRefN);
            pos += 3;
            push(Expr::makeRef(r));
            return;
        }
        case bArea:
        case bAreaN: {
            if (!need(6)) return;
            AreaRef r;
            const bool off = base == bAreaN;
            // Both rows come first, so the first corner takes its column from byte 4 and the
            // second from byte 5.
            r.first = cell(u16(pos), u8(pos + 4), off);
            r.last = cell(u16(pos + 2), u8(pos + 5), off);
            r.isArea = true;
            pos += 6;
            push(Expr::makeRef(r));
            return;
        }
        case bMemArea:
        case bMemErr:
        case bMemNoMem:
            // A cached area of the sub-expression that follows; the tokens that follow
            // compute it, so the marker itself is skipped.
            if (!need(6)) return;
            pos += 6;
            return;
        case bMemFunc:
        case bMemAreaN:
        case bMemNoMemN:
            if (!need(2)) return;
            pos += 2;
            return;
        case bRefErr:
        case bAreaErr: {
            const int n = base == bRefErr ? 3 : 6;
            if (!need(n)) return;
            pos += n;
            Expr e;
            e.kind = Expr::Kind::RefError;
            e.ref.isArea = base == bAreaErr;
            push(std::move(e));
            return;
        }
        case bFuncCE:
            if (!need(2)) return;
            pos += 2;
            err = QStringLiteral("The formula uses a macro command");
            return;
        case bNameX:
            if (!need(24)) return;
            pos += 24;
            placeholder(QStringLiteral("#NAME?"));
            return;
        case bRef3d:
        case bArea3d:
        case bRefErr3d:
        case bAreaErr3d: {
            const bool area = base == bArea3d || base == bAreaErr3d;
            const bool isErr = base == bRefErr3d || base == bAreaErr3d;
            // The 14 header bytes plus 3 or 6 for the position. With the token byte this makes 18
            // or 21, which must match tokenSize.
            const int n = 14 + (area ? 6 : 3);
            if (!need(n)) return;
            const int ixals = s16(pos);
            const int s1 = s16(pos + 10), s2 = s16(pos + 12);
            const int p = pos + 14;
            pos += n;
            AreaRef r;
            r.isArea = area;
            if (ixals > 0 || s1 < 0 || s2 < 0) {
                // The mark lets refLeaves count this node, so that it still pairs with its token
                // when the other references of the formula are adjusted.
                placeholder(QStringLiteral("#REF!"), true);  // another workbook, or a deleted sheet
                return;
            }
            r.sheet = names.sheetName(s1);
            // The last sheet is filled in only for a span of sheets; an empty one means a single
            // sheet.
            r.lastSheet = s2 != s1 ? names.sheetName(s2) : QString();
            if (r.sheet.isEmpty() || (s2 != s1 && r.lastSheet.isEmpty())) {
                placeholder(QStringLiteral("#REF!"), true);
                return;
            }
            if (isErr) {
                Expr e;
                e.kind = Expr::Kind::RefError;
                e.ref = r;
                push(std::move(e));
                return;
            }
            if (area) {
                r.first = cell(u16(p), u8(p + 4), false);
                r.last = cell(u16(p + 2), u8(p + 5), false);
            } else {
                r.first = r.last = cell(u16(p), u8(p + 2), false);
            }
            push(Expr::makeRef(r));
            return;
        }
        default:
            err = QStringLiteral("Unknown formula token 0x%1").arg(ptg, 2, 16, QLatin1Char('0'));
            return;
        }
    }

    void unknownFixedFunction(int iftab)
    {
        // We can keep the bytes but not the structure: show what we have.
        opaque = true;
        std::vector<Expr> args;
        // With the argument count unknown, all operands read so far become arguments, and the new
        // call is the one item left on the stack.
        for (Item& it : stack)
            args.push_back(std::move(it.e));
        stack.clear();
        Expr e;
        e.kind = Expr::Kind::Func;
        e.func = -1;
        e.text = QStringLiteral("_FUNC%1").arg(iftab);
        e.args = std::move(args);
        push(std::move(e), 1);
    }

    void control(std::uint8_t ptg)
    {
        switch (ptg) {
        case tExp:
        case tTbl:
            // These tokens are valid only as the first token, which run handles before the loop
            // starts.
            err = QStringLiteral("A shared formula token inside a formula");
            return;
        case tAdd: case tSub: case tMul: case tDiv: case tPower: case tConcat: case tLT:
        case tLE: case tEQ: case tGE: case tGT: case tNE: case tIsect: case tUnion:
        case tRange: {
            std::vector<Item>* pitems = nullptr;
            if (!pop(2, pitems))
                return;
            std::vector<Item>& items = *pitems;
            static const Op ops[] = {Op::Add, Op::Sub, Op::Mul, Op::Div, Op::Power, Op::Concat,
                                     Op::Lt, Op::Le, Op::Eq, Op::Ge, Op::Gt, Op::Ne,
                                     Op::Intersect, Op::Union, Op::Range};
            const int depth = std::max(items[0].depth, items[1].depth) + 1;
            // The table follows the token order, so 0x08 - 0x03 = 5 selects Concat. The items live
            // in the scratch list, which push doesn't touch, so they stay valid here.
            push(Expr::makeBinary(ops[ptg - tAdd], std::move(items[0].e), std::move(items[1].e)),
                 depth);
            return;
        }
        case tUplus: case tUminus: case tPercent: {
            std::vector<Item>* pitems = nullptr;
            if (!pop(1, pitems))
                return;
            std::vector<Item>& items = *pitems;
            const Op op = ptg == tUplus ? Op::Plus : (ptg == tUminus ? Op::Minus : Op::Percent);
            push(Expr::makeUnary(op, std::move(items[0].e)), items[0].depth + 1);
            return;
        }
        case tParen: {
            std::vector<Item>* pitems = nullptr;
            if (!pop(1, pitems))
                return;
            std::vector<Item>& items = *pitems;
            Expr p;
            p.kind = Expr::Kind::Paren;
            p.args.push_back(std::move(items[0].e));
            push(std::move(p), items[0].depth + 1);
            return;
        }
        case tMissArg: {
            Expr m;
            m.kind = Expr::Kind::Missing;
            push(std::move(m));
            return;
        }
        case tStr: {
            if (!need(1)) return;
            const int len = u8(pos);
            // The length byte is counted again because pos still stands on it; an empty text needs
            // just that one byte.
            if (!need(1 + len)) return;
            push(Expr::makeText(cp1252::decode(QByteArrayView(b).sliced(pos + 1, len))));
            pos += 1 + len;
            return;
        }
        case tAttr: {
            if (!need(3)) return;
            const int grbit = u8(pos);
            const int w = u16(pos + 1);
            pos += 3;
            // The jump distances of IF and the gotos are ignored: the tree follows from the
            // function token, and the encoder works the distances out anew.
            if (grbit & attrVolatile)
                sawVolatile = true;
            if (grbit & attrChoose) {
                // The jump table has one entry more than there are choices, so two choices mean 6
                // bytes to skip.
                if (!need(2 * (w + 1))) return;
                pos += 2 * (w + 1);
            }
            if (grbit & attrSum) {
                std::vector<Item>* pitems = nullptr;
                if (!pop(1, pitems))
                    return;
                std::vector<Item>& items = *pitems;
                std::vector<Expr> args;
                args.push_back(std::move(items[0].e));
                // Function 4 with one argument is the form that the encoder writes back as this
                // same short token.
                push(Expr::makeFunc(4, std::move(args)), items[0].depth + 1);
            }
            return;
        }
        case tErr: {
            if (!need(1)) return;
            auto code = errorFromCode(u8(pos));
            pos += 1;
            if (!code) {
                err = QStringLiteral("Unknown error value in a formula");
                return;
            }
            push(Expr::makeError(*code));
            return;
        }
        case tBool:
            if (!need(1)) return;
            push(Expr::makeBool(u8(pos) != 0));
            pos += 1;
            return;
        case tInt:
            if (!need(2)) return;
            push(Expr::makeNumber(u16(pos)));
            pos += 2;
            return;
        case tNum: {
            if (!need(8)) return;
            double d;
            std::memcpy(&d, b.constData() + pos, 8);
            pos += 8;
            // Infinities and NaN are refused, so a number node built here is finite.
            if (!std::isfinite(d)) {
                err = QStringLiteral("An invalid number in a formula");
                return;
            }
            push(Expr::makeNumber(d));
            return;
        }
        default:
            err = QStringLiteral("Unknown formula token 0x%1").arg(ptg, 2, 16, QLatin1Char('0'));
            return;
        }
    }
};

}  // namespace

namespace detail {

// Gives the length of the token at pos, including the token byte, or -1 if it is unknown or runs
// past the end. Callers use it to walk the bytes without decoding them, so the sizes must equal
// what Decoder::step consumes.
int tokenSize(const QByteArray& b, int pos)
{
    const int n = b.size();
    if (pos >= n)
        return -1;
    const auto ptg = static_cast<std::uint8_t>(b.at(pos));
    // Reading past the end gives -1 instead of failing, which lets the text case notice a missing
    // length byte.
    auto u8 = [&](int at) { return at < n ? int(static_cast<std::uint8_t>(b.at(at))) : -1; };
    int size = -1;
    if (ptg < 0x20) {
        switch (ptg) {
        case tExp: case tTbl: size = 5; break;
        case tStr: size = u8(pos + 1) < 0 ? -1 : 2 + u8(pos + 1); break;
        case tAttr: {
            if (pos + 4 > n)
                return -1;
            size = 4;
            // The table follows the four fixed bytes: with two choices the size is 4 + 2 * 3 = 10.
            if (u8(pos + 1) & attrChoose)
                size += 2 * ((u8(pos + 2) | (u8(pos + 3) << 8)) + 1);
            break;
        }
        case tErr: case tBool: size = 2; break;
        case tInt: size = 3; break;
        case tNum: size = 9; break;
        default: size = (ptg >= tAdd && ptg <= tMissArg) ? 1 : -1; break;
        }
    } else if (ptg < 0x80) {
        switch (ptg & 0x1F) {
        case bArray: size = 8; break;
        case bFunc: case bFuncCE: size = 3; break;
        case bFuncVar: size = 4; break;
        case bName: size = 15; break;
        case bRef: case bRefN: case bRefErr: size = 4; break;
        // For the cached-area markers this is the marker alone. The walk then goes on into the
        // tokens behind it, so references among them are seen as well.
        case bArea: case bAreaN: case bAreaErr: case bMemArea: case bMemErr: case bMemNoMem: size = 7; break;
        case bMemFunc: case bMemAreaN: case bMemNoMemN: size = 3; break;
        case bNameX: size = 25; break;
        case bRef3d: case bRefErr3d: size = 18; break;
        case bArea3d: case bAreaErr3d: size = 21; break;
        default: size = -1; break;
        }
    }
    // The size is known by now, but the operand bytes may still be cut off; callers can index
    // inside the token once this has passed.
    if (size < 0 || pos + size > n)
        return -1;
    return size;
}

namespace {
void refLeaves(const Expr& e, std::vector<const Expr*>& out, int depth = 0)
{
    if (depth > 1000)
        return;
    // Lost references and marked placeholders count as well, because each stands for one reference
    // token. Skipping them would shift the pairing of those that follow.
    if (e.kind == Expr::Kind::Ref || e.kind == Expr::Kind::RefError ||
        (e.kind == Expr::Kind::Opaque && e.boolean && e.args.empty())) {
        out.push_back(&e);
        return;
    }
    for (const Expr& a : e.args)
        refLeaves(a, out, depth + 1);
}

// Packs a row and its two relative bits as Encoder::rowsCols does, without host distances.
int rwField(const CellRef& c)
{
    return (c.row & 0x3FFF) | (c.rowAbs ? 0 : 0x8000) | (c.colAbs ? 0 : 0x4000);
}
}  // namespace

// Carries changes made in the tree of an opaque formula over to its kept bytes. Tokens are patched
// in place and never change length, so the jump distances and the positions collected here stay
// right.
void rewriteOpaqueRefs(Expr& opaque)
{
    if (opaque.kind != Expr::Kind::Opaque || opaque.args.empty())
        return;
    std::vector<const Expr*> leaves;
    refLeaves(opaque.args[0], leaves);
    QByteArray b = opaque.rpn;
    // Pair each reference token with its leaf, in order; give up on any mismatch.
    std::vector<int> refTokens;
    for (int pos = 0; pos < b.size();) {
        const int size = tokenSize(b, pos);
        if (size < 0)
            return;
        const auto ptg = static_cast<std::uint8_t>(b.at(pos));
        if (ptg >= 0x20) {
            switch (ptg & 0x1F) {
            case bRef: case bRefN: case bRefErr: case bArea: case bAreaN: case bAreaErr:
            case bRef3d: case bRefErr3d: case bArea3d: case bAreaErr3d: refTokens.push_back(pos); break;
            default: break;
            }
        }
        pos += size;
    }
    // Returning before anything is stored leaves both the bytes and the text as they were.
    if (refTokens.size() != leaves.size())
        return;
    for (size_t i = 0; i < refTokens.size(); ++i) {
        const int pos = refTokens[i];
        const Expr& leaf = *leaves[i];
        const auto ptg = static_cast<std::uint8_t>(b.at(pos));
        // The class bits are carried over, since moving a reference doesn't change how its
        // operator uses it.
        const std::uint8_t cls = ptg & 0xE0;
        const std::uint8_t base = ptg & 0x1F;
        if (leaf.kind == Expr::Kind::Ref) {
            const AreaRef& r = leaf.ref;
            if (base == bRef || base == bRefN) {
                // The leaf holds an actual position, so a token relative to the host becomes a
                // plain one. In a shared formula this is what frees the bytes from the shared
                // host.
                b[pos] = char(bRef | cls);
                set16(b, pos + 1, rwField(r.first));
                b[pos + 3] = char(r.first.col);
            } else if (base == bArea || base == bAreaN) {
                b[pos] = char(bArea | cls);
                set16(b, pos + 1, rwField(r.first));
                set16(b, pos + 3, rwField(r.last));
                b[pos + 5] = char(r.first.col);
                b[pos + 6] = char(r.last.col);
            } else if (base == bRef3d) {
                // The position starts behind the token byte and the 14 header bytes, at 15. The
                // sheet numbers in the header are left as they are.
                set16(b, pos + 15, rwField(r.first));
                b[pos + 17] = char(r.first.col);
            } else if (base == bArea3d) {
                set16(b, pos + 15, rwField(r.first));
                set16(b, pos + 17, rwField(r.last));
                b[pos + 19] = char(r.first.col);
                b[pos + 20] = char(r.last.col);
            }
        } else if (leaf.kind == Expr::Kind::RefError) {
            if (base == bRef || base == bRefN || base == bArea || base == bAreaN) {
                const bool area = base == bArea || base == bAreaN;
                b[pos] = char((area ? bAreaErr : bRefErr) | cls);
                // Clears the old position: bytes 1 to 3 for a cell, 1 to 6 for an area.
                for (int k = 1; k < (area ? 7 : 4); ++k)
                    b[pos + k] = 0;
            } else if (base == bRef3d) {
                // Changing the token byte is enough, because the 3-D error token has the same
                // length and header.
                b[pos] = char(bRefErr3d | cls);
            } else if (base == bArea3d) {
                b[pos] = char(bAreaErr3d | cls);
            }
        }
    }
    // Bytes and text are replaced together once all tokens are patched, so the node never shows
    // one state and saves another.
    opaque.rpn = b;
    opaque.text = formulaToText(opaque.args[0]);
}

}  // namespace detail

EncodeResult encodeBiff5(const Expr& e, int hostRow, int hostCol, const NameTable& names,
                         TokenMode mode)
{
    Encoder enc(hostRow, hostCol, names, mode);
    return enc.run(e);
}

DecodeResult decodeBiff5(const QByteArray& rpn, int hostRow, int hostCol, const NameTable& names,
                         TokenMode mode)
{
    Decoder dec(rpn, hostRow, hostCol, names, mode);
    return dec.run();
}

// Gives the two 16-bit numbers behind a leading tExp or tTbl token, and nothing for other or
// shorter arrays. The bytes 01 05 00 02 00 give the pair (5, 2).
std::optional<std::pair<int, int>> biff5ExpAnchor(const QByteArray& rpn)
{
    if (rpn.size() < 5)
        return std::nullopt;
    const auto ptg = static_cast<std::uint8_t>(rpn.at(0));
    if (ptg != tExp && ptg != tTbl)
        return std::nullopt;
    auto u = [&](int at) { return static_cast<std::uint8_t>(rpn.at(at)); };
    return std::make_pair(u(1) | (u(2) << 8), u(3) | (u(4) << 8));
}

}  // namespace quorix::formula
