#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

#include "quillmar_export.h"
#include "ui/screens/list/data_list.h"
#include "ui/screens/list/queued_rows.h"

namespace quillmar {

class Services;

/// A tab that is one list page.
class QUILLMAR_EXPORT ListTab : public QWidget {
    Q_OBJECT
public:
    ListTab(DataListConfig config, Services& services, QWidget* parent = nullptr);
    DataListScreen* list() const { return m_list; }

private:
    DataListScreen* m_list = nullptr;
};

/// The actions cell of a row: nothing without an id, a clock while one of
/// the row's operations waits in the outbox, otherwise the row menu.
QUILLMAR_EXPORT ListCell actionsCell(const QJsonObject& row, const std::function<QList<MenuAction>()>& entries);
/// The filled toolbar button of a list (French label, icon) running `onClick`.
QUILLMAR_EXPORT QWidget* toolbarButton(QWidget* parent, const QString& objectName, const QString& fr,
                                       const QString& iconName, std::function<void()> onClick, bool outlined = false);

} // namespace quillmar
