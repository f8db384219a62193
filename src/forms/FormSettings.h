#pragma once

// The settings a master form's personalisation reads, taken from a settings file by the rules
// the program's start-up uses (for tools that run without the program).

#include "forms/MasterRules.h"

#include <QString>

namespace quorix::forms {

// Reads the company lines, SalesTaxPct and CDDrive (the source drive, "/" separators, no
// trailing "/") of a QUORIX.ini-style file. False with `error` when the file cannot be read.
bool ReadFormSettings(const QString &path, CompanySettings &settings, QString *cdDrive, QString *error);

} // namespace quorix::forms
