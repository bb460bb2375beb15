#pragma once

#include <QJsonObject>
#include <QString>
#include <functional>

#include "quillmar_export.h"
#include "ui/screens/list/list_cell.h"

namespace quillmar {

/// One column: a French title, a share of the width and its cells.
struct QUILLMAR_EXPORT Col {
    QString label;
    int flex = 1;
    std::function<ListCell(const QJsonObject&)> cell;
};

} // namespace quillmar
