#pragma once

#include <QTimer>
#include <QWidget>

#include "quillmar_export.h"

class QVBoxLayout;
class QLabel;

namespace quillmar {

class Services;
class Text;
class Button;

/// The page "Synchronisation": the state of the outbox, one line per queued
/// operation with retry and delete, and a button that sends at once. Rebuilt
/// from the store whenever the sync service or the session notifies.
class QUILLMAR_EXPORT SyncScreen : public QWidget {
    Q_OBJECT
public:
    explicit SyncScreen(QWidget* parent = nullptr);

    /// Reads the outbox again and shows it.
    void refresh();
    /// Sends the queue now (the "Synchroniser" button).
    void flushNow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void turnSpinner();

    Services* m_services = nullptr;
    QLabel* m_statusIcon = nullptr;
    Text* m_title = nullptr;
    Text* m_line = nullptr;
    Button* m_flush = nullptr;
    QWidget* m_operations = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QTimer m_spin;
    int m_angle = 0;
};

} // namespace quillmar
