#pragma once

#include <QDialog>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QValidator>
#include <optional>

#include <QCoro/QCoroTask>

#include "core/values.h"
#include "quillmar_export.h"

class QLineEdit;
class QLabel;
class QComboBox;

namespace quillmar {

/// The kind of one form input, and the value format it produces.
enum class FieldType {
    text,   ///< free one-line text
    number, ///< digits, optional point and at most two decimals (`DecimalInput`)
    date,   ///< YYYY-MM-DD through a date picker
    time,   ///< HH:MM through a 24-hour time picker
    choice, ///< one of `options`, answered as the option's value
    phone,  ///< free text with a phone hint
};

/// One input of a form dialog.
struct QUILLMAR_EXPORT Field {
    QString key;
    QString label; ///< French; translated at display
    FieldType type = FieldType::text;
    bool required = false;
    QList<QPair<QString, QString>> options; ///< (value, French label) of a choice
    const char* optionSense = nullptr;      ///< the labels' sense in the table (`trAs`), if any
    std::optional<QString> initial;
    bool wide = false;
    std::optional<QString> hint;
    bool masked = false;
    /// Accepts one leading "-" in a number field (the seasonal adjustment).
    bool allowNegative = false;
};

/// A form's answer: each field's key with its trimmed text, in field order.
using FormValues = QList<QPair<QString, QString>>;

/// The input filter of number fields: "," becomes ".", white space goes, and
/// only digits with an optional point and at most two decimals pass; an edit
/// that does not fit is refused, an edit that was normalised leaves the caret
/// at the end.
class QUILLMAR_EXPORT DecimalInput : public QValidator {
    Q_OBJECT
public:
    explicit DecimalInput(bool allowNegative = false, QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;

private:
    bool m_allowNegative;
};

/// The generic form dialog. Built by `showFormDialog`; exposed for tests.
class QUILLMAR_EXPORT FormDialog : public QDialog {
    Q_OBJECT
public:
    FormDialog(QWidget* parent, QList<Field> fields, const QString& title, const QString& submitLabel,
               const std::optional<QString>& subtitle);

    /// The answer after a successful submit.
    const FormValues& values() const { return m_values; }
    /// Current text of a field (tests and pickers).
    QString text(const QString& key) const;
    void setText(const QString& key, const QString& value);
    /// Opens the date or time picker of a field (as a click on it does).
    void pick(const QString& key);

    /// Validates and, when every required field has a value, accepts.
    void submit();

    /// Width available to the inputs, and the width of a normal and of a wide input.
    static constexpr int gap = 14;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Input {
        Field field;
        QString value;
        QLineEdit* edit = nullptr;
        QComboBox* combo = nullptr;
        QLabel* error = nullptr;
        QWidget* box = nullptr;
    };
    void layoutInputs();
    void resizeEvent(QResizeEvent* event) override;

    QList<Input> m_inputs;
    QWidget* m_grid = nullptr;
    FormValues m_values;
};

/// Opens the modal form dialog and answers the values, or nothing when cancelled.
QUILLMAR_EXPORT QCoro::Task<std::optional<FormValues>> showFormDialog(QWidget* context, QList<Field> fields,
                                                                   QString title,
                                                                   QString submitLabel = QStringLiteral("Enregistrer"),
                                                                   std::optional<QString> subtitle = std::nullopt);

/// Opens the dialog (window-modal) and waits until it finishes or is destroyed.
/// Answers its result; `QDialog::Rejected` when it was destroyed first (the
/// waiter then resumes on the next turn of the event loop).
QUILLMAR_EXPORT QCoro::Task<int> runDialog(QDialog* dialog);

/// Queues one write in the outbox (`SyncService::enqueue`: a JSON operation
/// without local reference) and tells the user with `snack`: offline, always
/// that it is kept on this computer; online, `done` when given, otherwise that
/// it is being sent. The server's answer comes later, through the sync service.
/// When the store refuses the item, nothing is queued, the failure is shown in
/// red and the answer is false. `context` must be inside the application root.
QUILLMAR_EXPORT bool queueOp(QWidget* context, const QString& kind, const QString& label, const QString& method,
                             const QString& path, const QJsonObject& body = {},
                             const std::optional<QString>& done = std::nullopt);
/// The notice `queueOp` shows (French).
QUILLMAR_EXPORT QString queuedNotice(bool online, const std::optional<QString>& done);

/// Shows a transient notice at the bottom of `context`'s window (dark when
/// `good`, red otherwise), as plain text; it replaces a notice still visible and
/// hides itself.
QUILLMAR_EXPORT void snack(QWidget* context, const QString& message, bool good = true);

/// Asks a yes/no question: "Annuler" answers false, `confirmLabel` (red when
/// `danger`) answers true; dismissing answers false.
QUILLMAR_EXPORT QCoro::Task<bool> confirm(QWidget* context, QString title, QString message, QString confirmLabel,
                                          bool danger = false);

/// The answer's entries whose value differs from the stored record's (null or
/// missing stored values count as the empty text).
QUILLMAR_EXPORT QJsonObject changedFields(const FormValues& values, const QJsonObject& record);
/// The answer's entries with a non-empty value.
QUILLMAR_EXPORT QJsonObject cleanBody(const FormValues& values);
/// Today's local date as YYYY-MM-DD.
QUILLMAR_EXPORT QString today();

} // namespace quillmar
