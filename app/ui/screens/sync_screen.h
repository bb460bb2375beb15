#pragma once

#include <QHash>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "core/outbox.h"
#include "quillmar_export.h"

class QVBoxLayout;
class QLabel;

namespace quillmar {

class Services;
class Text;
class Button;
class OperationLine;

/// The page "Synchronisation": the state of the outbox, one line per queued
/// operation with retry and delete, and a button that sends at once. It shows
/// the sync service's snapshot of the queue whenever the sync service or the
/// session notifies. Each operation keeps its line for as long as it is
/// queued: a notification updates the lines in place, adds the lines of new
/// operations and removes those of operations that left, so the keyboard
/// focus stays on the button that has it.
class QUILLMAR_EXPORT SyncScreen : public QWidget {
    Q_OBJECT
public:
    SyncScreen(Services& services, QWidget* parent = nullptr);
    ~SyncScreen() override;

    /// Shows the sync service's snapshot and state.
    void refresh();
    /// Sends the queue now (the "Synchroniser" button).
    void flushNow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void turnSpinner();
    void showStatus(int queued, int blocked, bool busy);
    /// One line per item, in the items' order, each updated in place.
    void showOperations(const QList<OutboxItem>& items, qint64 sendingId);
    /// Puts the lines' buttons on the Tab chain in reading order, after "Synchroniser".
    void chainTabOrder();
    void retry(const OutboxItem& item);
    void askDiscard(const OutboxItem& item);

    Services* m_services = nullptr;
    QLabel* m_statusIcon = nullptr;
    Text* m_title = nullptr;
    Text* m_line = nullptr;
    Button* m_flush = nullptr;
    QWidget* m_operations = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QHash<qint64, OperationLine*> m_lines; ///< by outbox item id
    std::optional<bool> m_shownEmpty;      ///< the state the status icon is drawn for
    qreal m_iconRatio = 0;                 ///< and its device pixel ratio
    QTimer m_spin;
    int m_angle = 0;
};

} // namespace quillmar
