#pragma once

// A cell value through its number format: the text a cell shows.

#include "formats/formula/Formula.h"
#include "formats/numfmt/NumberFormat.h"

namespace quorix::formula {

// Numbers and text go through the format (with its colour and fill); booleans and errors
// show as TRUE, FALSE and their error text whatever the format; empty shows nothing.
inline numfmt::FormatResult formatValue(const Value& v, const QString& format,
                                        const numfmt::FormatOptions& opt = {})
{
    switch (v.type()) {
    case Value::Type::Number: return numfmt::formatNumber(v.toNumber(), format, opt);
    case Value::Type::Text: return numfmt::formatText(v.toText(), format);
    case Value::Type::Boolean: return numfmt::formatBoolean(v.toBool());
    case Value::Type::Error: {
        numfmt::FormatResult r;
        r.text = errorText(v.errorCode());
        return r;
    }
    case Value::Type::Empty: break;
    }
    return {};
}

}  // namespace quorix::formula
