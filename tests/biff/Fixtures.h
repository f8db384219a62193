#pragma once

#include "formats/workbook/Workbook.h"

#include <QString>

#include <functional>
#include <vector>

// Form layouts built through the model, written by the tests as Excel 5/7 files.
struct Fixture {
    QString name;
    std::function<void(quorix::wb::Workbook &)> build;
};

const std::vector<Fixture> &formFixtures();
