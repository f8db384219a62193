#pragma once

// The master forms shipped on the sample source drive, written by our own engine: one or two
// per form category, each a workbook with the master names (Product, Address1..4, and for
// priced forms SalesTaxPct and SalesTaxAmt), locked text, open input cells, protection on and
// a print area from A1 fitted to one page.

#include "formats/workbook/Workbook.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace quorix::forms {

struct SampleMaster {
    QString category; // the category folder, "Sales Closers (02)"
    QString file;     // "Quotation.xls"
};

// Every sample master, in category order.
QList<SampleMaster> SampleMasterList();

// Builds one sample master's workbook; null for a file that is not in the list.
std::unique_ptr<wb::Workbook> BuildSampleMaster(const QString &file);

// Writes every sample master into `dir`/<category>/<file>; the category folders are made when
// missing. Returns the paths written; on a failure `error` says which file and why.
QStringList WriteSampleMasters(const QString &dir, QString *error);

} // namespace quorix::forms
