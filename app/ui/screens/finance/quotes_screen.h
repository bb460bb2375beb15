#pragma once

#include <QJsonObject>
#include <QList>
#include <QWidget>

#include "quillmar_export.h"
#include "ui/screens/list/data_list.h"

namespace quillmar {

class Services;

/// Rental quotes: the server's with the queued ones above them; create,
/// change the status, open the PDF, delete.
class QUILLMAR_EXPORT QuotesScreen : public QWidget {
    Q_OBJECT
public:
    QuotesScreen(Services& services, QWidget* parent = nullptr);
    DataListScreen* list() const { return m_list; }
    /// The row menu of a quote with an id: PDF, each other status, delete.
    QList<MenuAction> menuActions(const QJsonObject& row);

private:
    Services& m_services;
    DataListScreen* m_list = nullptr;
};

} // namespace quillmar
