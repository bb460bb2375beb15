#pragma once

#include <QDialog>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QValidator>
#include <functional>
#include <type_traits>
#include <optional>

#include <QCoro/QCoroTask>

#include "core/values.h"
#include "core/outbox.h"
#include "quillmar_export.h"

class QLineEdit;
class QLabel;
class QComboBox;
class QPlainTextEdit;

namespace quillmar {

/// The kind of one form input, and the value format it produces.
enum class FieldType {
    text,   ///< free one-line text
    number, ///< digits, optional point and at most `Field::decimals` decimals (`DecimalInput`)
    date,   ///< YYYY-MM-DD through a date picker
    time,   ///< HH:MM through a 24-hour time picker
    choice, ///< one of `options`, answered as the option's value
    phone,  ///< free text with a phone hint
    multiline, ///< free text on several lines: Enter starts a line, Ctrl+Enter submits
    digits,    ///< digits only (a mileage, a code), spaces dropped as typed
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
    /// Decimals a number field accepts; 0 takes whole numbers only.
    int decimals = 2;
};

/// A field of `type` under the French `label` (one line of a screen's form table).
QUILLMAR_EXPORT Field formField(const char* key, const char* label, FieldType type, bool required = false,
                                std::optional<QString> initial = std::nullopt, bool wide = false);

/// A choice among (value, French label) `options`, read in `sense` when given (`trAs`).
QUILLMAR_EXPORT Field choiceField(const char* key, const char* label, QList<QPair<QString, QString>> options,
                                  bool required = false, std::optional<QString> initial = std::nullopt,
                                  const char* sense = nullptr);

/// (value, French label) of the payment methods: especes, virement, cheque, carte.
QUILLMAR_EXPORT const QList<QPair<QString, QString>>& paymentMethods();
/// A choice of payment method, its labels read as payment methods ("Carte" is a card).
QUILLMAR_EXPORT Field paymentMethodField(const char* key, const char* label, bool required = false,
                                         std::optional<QString> initial = std::nullopt);

/// A form's answer: each field's key with its trimmed text, in field order.
using FormValues = QList<QPair<QString, QString>>;

/// A form's answer refused by its check: the French text shown, under the
/// input of `key` when given, otherwise above the buttons.
struct QUILLMAR_EXPORT FormError {
    FormError(QString message, QString key = {}) : message(std::move(message)), key(std::move(key)) {} // NOLINT
    QString message;
    QString key;
};

/// A check of the whole answer, run on submit once every required field has a
/// value: an error keeps the dialog open and shows it; none lets it close.
using FormCheck = std::function<std::optional<FormError>(const FormValues& values)>;

/// The input filter of number fields: "," becomes ".", white space goes, and
/// only digits with an optional point and at most two decimals (or as many as
/// `setDecimals` says; none: no point either) pass; an edit that does not fit
/// is refused, an edit that was normalised leaves the caret at the end.
class QUILLMAR_EXPORT DecimalInput : public QValidator {
    Q_OBJECT
public:
    explicit DecimalInput(bool allowNegative = false, QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;

    int decimals() const { return m_decimals; }
    void setDecimals(int decimals);

private:
    bool m_allowNegative;
    int m_decimals = 2;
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

    /// The check run on submit after the required fields (none by default).
    void setCheck(FormCheck check) { m_check = std::move(check); }
    /// Validates and, when every required field has a value and the check
    /// finds nothing, accepts.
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
        QPlainTextEdit* lines = nullptr;
        QLabel* error = nullptr;
        QWidget* box = nullptr;
    };
    void layoutInputs();
    void resizeEvent(QResizeEvent* event) override;

    QList<Input> m_inputs;
    QWidget* m_grid = nullptr;
    QLabel* m_formError = nullptr;
    FormCheck m_check;
    FormValues m_values;
};

/// Opens the modal form dialog and answers the values, or nothing when
/// cancelled. `check`, when given, may refuse an answer (the dialog stays open).
QUILLMAR_EXPORT QCoro::Task<std::optional<FormValues>> showFormDialog(QWidget* context, QList<Field> fields,
                                                                   QString title,
                                                                   QString submitLabel = QStringLiteral("Enregistrer"),
                                                                   std::optional<QString> subtitle = std::nullopt,
                                                                   FormCheck check = {});

/// Opens the dialog (window-modal) and waits until it finishes or is destroyed.
/// Answers its result; `QDialog::Rejected` when it was destroyed first (the
/// waiter then resumes on the next turn of the event loop).
QUILLMAR_EXPORT QCoro::Task<int> runDialog(QDialog* dialog);

/// Runs the dialog as `runDialog` does and answers `read(dialog)` when it was
/// accepted; nothing when it was cancelled or destroyed. Deletes it afterwards.
template <typename Dialog, typename Read>
QCoro::Task<std::optional<std::invoke_result_t<Read&, Dialog*>>> dialogAnswer(Dialog* dialog, Read read)
{
    QPointer<Dialog> guard(dialog);
    auto finished = runDialog(dialog);
    const int result = co_await std::move(finished);
    std::optional<std::invoke_result_t<Read&, Dialog*>> answer;
    if (guard && result == QDialog::Accepted)
        answer = read(guard.data());
    if (guard)
        guard->deleteLater();
    co_return answer;
}

/// Queues one write in the outbox (`SyncService::enqueue`) and tells the user with `snack`: offline, always
/// that it is kept on this computer; online, `done` when given, otherwise that
/// it is being sent. The server's answer comes later, through the sync service.
/// When the store refuses the item, nothing is queued, the failure is shown in
/// red and the answer is false. `context` must be inside the application root.
QUILLMAR_EXPORT bool queueOp(QWidget* context, Operation op, const std::optional<QString>& done = std::nullopt);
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
