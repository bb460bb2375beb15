#pragma once

#include <QWidget>

#include "quillmar_export.h"
#include "ui/screens/list/data_list.h"

namespace quillmar {

class Services;

/// The agency's expenses: the server's rows with the queued ones above them;
/// record and delete.
class QUILLMAR_EXPORT ExpensesScreen : public QWidget {
    Q_OBJECT
public:
    ExpensesScreen(Services& services, QWidget* parent = nullptr);
    DataListScreen* list() const { return m_list; }

private:
    DataListScreen* m_list = nullptr;
};

} // namespace quillmar
