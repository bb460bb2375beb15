#pragma once

#include <QDialog>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>

#include <QCoro/QCoroTask>

#include "quillmar_export.h"

class QVBoxLayout;

namespace quillmar {

class CachedObjectView;
class Services;

/// One text of an entry of a list answer (a line of its item).
using EntryText = std::function<QString(const QJsonObject& entry)>;

/// The objects of an answer's "data" list, in order (other values skipped; a
/// missing list is empty).
QUILLMAR_EXPORT QList<QJsonObject> dataEntries(const QJsonObject& answer);

/// A dialog with a title, a content area and its buttons at the bottom
/// ("Fermer" last, which closes it): the frame of the read-only list and of
/// the car's documents.
class QUILLMAR_EXPORT ListDialog : public QDialog {
    Q_OBJECT
public:
    ListDialog(QWidget* parent, const QString& title, QSize content);
    /// Puts the content (owned by the dialog) in its area.
    void setContent(QWidget* content);
    /// Adds a button before "Fermer" (French label, icon).
    QPushButton* addButton(const QString& label, const QString& icon);

private:
    QVBoxLayout* m_area = nullptr;
    QWidget* m_buttons = nullptr;
};

/// A read of an object endpoint with a "data" list shown as compact items:
/// a spinner while reading, "Chargement impossible. Connectez-vous à Internet
/// une première fois." without a connection nor a copy, the `empty` text for
/// an empty list, else each entry's bold line and second line, separated by
/// thin dividers. `trailing`, when given, makes a widget at the end of an item
/// (a delete button) and `open` makes the item a button.
struct QUILLMAR_EXPORT EntryListSpec {
    QString path;
    QString empty;
    EntryText title;
    EntryText details;
    std::function<QWidget*(const QJsonObject& entry, QWidget* parent)> trailing = {};
    std::function<void(const QJsonObject& entry)> open = {};
};
QUILLMAR_EXPORT CachedObjectView* entryListView(Services& services, EntryListSpec spec, QWidget* parent);

/// The generic read-only list dialog: `title`, a 560 × 380 content reading
/// `path` through the cached reader, and "Fermer". Ends when it is closed.
QUILLMAR_EXPORT QCoro::Task<> showReadOnlyList(QWidget* context, QString empty, EntryText title, QString path,
                                              EntryText details, QString dialogTitle);

} // namespace quillmar
