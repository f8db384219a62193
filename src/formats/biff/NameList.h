#pragma once

#include "formats/formula/Formula.h"

#include <QStringList>

namespace quorix::biff {

// The names and sheets of a workbook as the token codec sees them while a file is read or
// written: names by their position among the NAME records (from 1), sheets from 0; both looked up
// without regard to case.
class NameList : public formula::NameTable {
public:
    QStringList names;
    QStringList sheets;
    int nameIndex(const QString &name) const override
    {
        for (int i = 0; i < names.size(); ++i)
            if (names[i].compare(name, Qt::CaseInsensitive) == 0)
                return i + 1;
        return 0;
    }
    QString nameAt(int index) const override { return index >= 1 && index <= names.size() ? names[index - 1] : QString(); }
    int sheetIndex(const QString &name) const override
    {
        for (int i = 0; i < sheets.size(); ++i)
            if (sheets[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    QString sheetName(int index) const override { return index >= 0 && index < sheets.size() ? sheets[index] : QString(); }
};

} // namespace quorix::biff
