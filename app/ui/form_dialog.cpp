/*
 * Builds the generic modal form. `FormDialog` turns each `Field` into a labelled box holding one
 * input widget and a hidden error label. It mirrors every edit into the input's `value` and places
 * the boxes in two flowing columns at each resize. `submit` checks the required fields, then the
 * optional `FormCheck`, and accepts with the trimmed values. `runDialog` links a dialog's end to a
 * coroutine through a parentless `DialogWait`, and `confirm` and `showFormDialog` build on it.
 * `queueOp` puts an operation in the sync outbox and reports it with `snack`, a notice label that
 * deletes itself.
 */
#include "ui/form_dialog.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoroSignal>

#include "app_scope.h"
#include "core/failure.h"
#include "core/http.h"
#include "core/session.h"
#include "core/sync.h"
#include "services.h"
#include "i18n.h"
#include "theme.h"
#include "ui/launch.h"
#include "ui/pickers.h"

namespace quillmar {

namespace {

/// A date field shows day/month/year; its value stays ISO.
QString shownDate(const QString& value)
{
    // A value that `isoFromShown` cannot read (empty answer) is shown as given rather than
    // blanked.
    const QString iso = isoFromShown(value);
    return iso.isEmpty() ? value : frDate(iso);
}

} // namespace

// ---------------------------------------------------------------- DecimalInput

DecimalInput::DecimalInput(bool allowNegative, QObject* parent) : QValidator(parent), m_allowNegative(allowNegative) {}

QValidator::State DecimalInput::validate(QString& input, int& pos) const
{
    // Works on a copy, so the input is rewritten only when normalising changed it. For example, "1
    // 234,5" becomes "1234.5" and the caret goes to its end.
    QString normalised = input;
    normalised.replace(QLatin1Char(','), QLatin1Char('.'));
    static const QRegularExpression space(QStringLiteral("\\s"));
    normalised.remove(space);
    static const QRegularExpression whole(QStringLiteral("^\\d*$"));
    static const QRegularExpression signedWhole(QStringLiteral("^-?\\d*$"));
    // With no decimals, only digits pass (plus one leading "-" when negatives are allowed), so a
    // point is refused.
    if (m_decimals == 0) {
        if (!(m_allowNegative ? signedWhole : whole).match(normalised).hasMatch())
            return Invalid;
    } else {
        static const QRegularExpression point(QStringLiteral("^-?\\d*(\\.\\d*)?$"));
        const auto m = point.match(normalised);
        // The captured group includes the point, hence the minus one. "3.141" with 2 decimals
        // gives a group of 4, so 3 decimals, which is refused. "3." gives 0. With no point the
        // length is 0, so the result is -1 and never too many. An empty input or a lone "-"
        // matches and counts as Acceptable.
        if (!m.hasMatch() || (!m_allowNegative && normalised.startsWith(QLatin1Char('-')))
            || m.capturedLength(1) - 1 > m_decimals)
            return Invalid;
    }
    if (normalised != input) {
        input = normalised;
        pos = int(normalised.size());
    }
    return Acceptable;
}

void DecimalInput::setDecimals(int decimals)
{
    // A negative count becomes 0, which means whole numbers only.
    m_decimals = qMax(0, decimals);
}

// ---------------------------------------------------------------- helpers

QJsonObject changedFields(const FormValues& values, const QJsonObject& record)
{
    QJsonObject changed;
    for (const auto& [key, value] : values) {
        // Each answer is compared with the record's value as `recordText` renders it. Only the
        // keys that differ go into the result.
        if (value != recordText(record.value(key)))
            changed.insert(key, value);
    }
    return changed;
}

QJsonObject cleanBody(const FormValues& values)
{
    QJsonObject body;
    for (const auto& [key, value] : values) {
        // Empty answers are left out instead of being sent as empty strings.
        if (!value.isEmpty())
            body.insert(key, value);
    }
    return body;
}

QString today()
{
    // A fixed pattern, so the result does not depend on the locale.
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

namespace {

QString labelText(const Field& f)
{
    // The " *" suffix marks a required field in its label.
    return quillmar::tr(f.label) + (f.required ? QStringLiteral(" *") : QString());
}

} // namespace

// ---------------------------------------------------------------- FormDialog

FormDialog::FormDialog(QWidget* parent, QList<Field> fields, const QString& title, const QString& submitLabel,
                       const std::optional<QString>& subtitle)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("formDialog"));
    setModal(true);
    setWindowTitle(quillmar::tr(title));
    setMaximumWidth(640);
    setMinimumWidth(560);
    // A white window and base, painted by auto-fill, so the dialog does not take its parent's
    // background.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(26, 26, 26, 26);
    outer->setSpacing(10);

    auto* titleLabel = new QLabel(quillmar::tr(title), this);
    titleLabel->setObjectName(QStringLiteral("formTitle"));
    titleLabel->setProperty("role", QStringLiteral("heading"));
    QFont tf = titleLabel->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.45);
    tf.setBold(true);
    titleLabel->setFont(tf);
    titleLabel->setWordWrap(true);
    outer->addWidget(titleLabel);
    if (subtitle && !subtitle->isEmpty()) {
        auto* sub = new QLabel(quillmar::tr(*subtitle), this);
        sub->setObjectName(QStringLiteral("formSubtitle"));
        sub->setStyleSheet(AppTheme::sheet(QStringLiteral("color: @secondaryText;")));
        sub->setWordWrap(true);
        outer->addWidget(sub);
    }

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The boxes sit on a widget with no layout. `layoutInputs` places them by hand, and the event
    // filter reruns it whenever the scroll area resizes this widget.
    m_grid = new QWidget(scroll);
    m_grid->setObjectName(QStringLiteral("formInputs"));
    scroll->setWidget(m_grid);
    m_grid->installEventFilter(this); // the inputs flow again at every width
    m_grid->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);

    for (const Field& f : fields) {
        Input in;
        in.field = f;
        // Without an initial value, a choice starts on its first option and every other type
        // starts empty. For example, a payment method starts on "especes".
        in.value = f.initial ? *f.initial
                             : (f.type == FieldType::choice && !f.options.isEmpty() ? f.options.first().first : QString());
        in.box = new QWidget(m_grid);
        in.box->setObjectName(QStringLiteral("field_") + f.key);
        auto* v = new QVBoxLayout(in.box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(4);
        auto* label = new QLabel(labelText(f), in.box);
        label->setObjectName(QStringLiteral("label_") + f.key);
        v->addWidget(label);

        if (f.type == FieldType::choice) {
            in.combo = new QComboBox(in.box);
            in.combo->setObjectName(f.key);
            for (const auto& [value, optionLabel] : f.options)
                in.combo->addItem(f.optionSense ? trAs(optionLabel, f.optionSense) : quillmar::tr(optionLabel), value);
            const int index = in.combo->findData(in.value);
            // An explicitly empty value leaves the combo with no selection. A value that is not
            // among the options also gives -1 from `findData`.
            in.combo->setCurrentIndex(in.value.isEmpty() ? -1 : index);
            in.combo->setAccessibleName(quillmar::tr(f.label));
            label->setBuddy(in.combo);
            v->addWidget(in.combo);
        } else if (f.type == FieldType::multiline) {
            in.lines = new QPlainTextEdit(in.box);
            in.lines->setObjectName(f.key);
            in.lines->setPlainText(in.value);
            in.lines->setAccessibleName(quillmar::tr(f.label));
            in.lines->setTabChangesFocus(true); // Tab leaves; Enter starts a line
            if (f.hint)
                in.lines->setPlaceholderText(quillmar::tr(*f.hint));
            // The height is four text lines plus 16 px, whatever the content.
            in.lines->setFixedHeight(in.lines->fontMetrics().lineSpacing() * 4 + 16);
            // Filtered so that Ctrl+Enter submits the form.
            in.lines->installEventFilter(this);
            label->setBuddy(in.lines);
            v->addWidget(in.lines);
        } else {
            in.edit = new QLineEdit(in.box);
            in.edit->setObjectName(f.key);
            in.edit->setText(f.type == FieldType::date ? shownDate(in.value) : in.value);
            in.edit->setAccessibleName(quillmar::tr(f.label));
            label->setBuddy(in.edit);
            switch (f.type) {
            case FieldType::number:
            case FieldType::digits: {
                const bool digits = f.type == FieldType::digits;
                // A digits field never takes a minus and gets 0 decimals. A number field uses the
                // field's own settings.
                auto* rule = new DecimalInput(!digits && f.allowNegative, in.edit);
                rule->setDecimals(digits ? 0 : f.decimals);
                in.edit->setValidator(rule);
                in.edit->setInputMethodHints(rule->decimals() == 0 ? Qt::ImhDigitsOnly : Qt::ImhFormattedNumbersOnly);
                if (f.hint)
                    in.edit->setPlaceholderText(quillmar::tr(*f.hint));
                break;
            }
            case FieldType::date:
                // Date and time inputs are read-only. Their text comes only from the pickers or
                // `setText`, and the event filter turns clicks and keys into `pick`.
                in.edit->setReadOnly(true);
                in.edit->setPlaceholderText(quillmar::tr(QStringLiteral("JJ/MM/AAAA")));
                {
                    QAction* open = in.edit->addAction(QIcon(QStringLiteral(":/icons/calendar.svg")), QLineEdit::TrailingPosition);
                    open->setToolTip(quillmar::tr(f.label));
                    // Captures the key, and `pick` finds the input by it.
                    connect(open, &QAction::triggered, this, [this, key = f.key] { pick(key); });
                }
                in.edit->installEventFilter(this);
                break;
            case FieldType::time:
                in.edit->setReadOnly(true);
                in.edit->setPlaceholderText(QStringLiteral("HH:MM"));
                {
                    QAction* open = in.edit->addAction(QIcon(QStringLiteral(":/icons/clock.svg")), QLineEdit::TrailingPosition);
                    open->setToolTip(quillmar::tr(f.label));
                    connect(open, &QAction::triggered, this, [this, key = f.key] { pick(key); });
                }
                in.edit->installEventFilter(this);
                break;
            case FieldType::phone:
                in.edit->setInputMethodHints(Qt::ImhDialableCharactersOnly);
                in.edit->setPlaceholderText(f.hint ? quillmar::tr(*f.hint) : QStringLiteral("06 12 34 56 78"));
                in.edit->addAction(QIcon(QStringLiteral(":/icons/phone.svg")), QLineEdit::LeadingPosition);
                break;
            case FieldType::text:
            default:
                if (f.hint)
                    in.edit->setPlaceholderText(quillmar::tr(*f.hint));
                if (f.masked)
                    in.edit->setEchoMode(QLineEdit::Password);
                break;
            }
            v->addWidget(in.edit);
        }
        in.error = new QLabel(quillmar::tr(QStringLiteral("Obligatoire")), in.box);
        in.error->setObjectName(QStringLiteral("error_") + f.key);
        in.error->setProperty("role", QStringLiteral("error"));
        in.error->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::error.name()));
        in.error->hide();
        v->addWidget(in.error);
        m_inputs.append(in);
    }

    // Track values as they change.
    for (int i = 0; i < m_inputs.size(); ++i) {
        // Each input's value follows its widget. The index is captured and looked up again at each
        // change.
        Input& in = m_inputs[i];
        if (in.edit)
            connect(in.edit, &QLineEdit::textChanged, this, [this, i](const QString& t) {
                // A date edit shows day/month/year. The value is stored as ISO, or as the raw text
                // when it cannot be read.
                const QString iso = m_inputs[i].field.type == FieldType::date ? isoFromShown(t) : QString();
                m_inputs[i].value = iso.isEmpty() ? t : iso;
            });
        if (in.combo)
            connect(in.combo, &QComboBox::currentIndexChanged, this, [this, i](int index) {
                // Index -1 (selection cleared) keeps the last value.
                if (index >= 0)
                    m_inputs[i].value = m_inputs[i].combo->itemData(index).toString();
            });
        if (in.lines)
            connect(in.lines, &QPlainTextEdit::textChanged, this,
                    [this, i] { m_inputs[i].value = m_inputs[i].lines->toPlainText(); });
    }

    // What the form's check refuses, above the buttons.
    m_formError = new QLabel(this);
    m_formError->setObjectName(QStringLiteral("formError"));
    m_formError->setProperty("role", QStringLiteral("error"));
    m_formError->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::error.name()));
    m_formError->setTextFormat(Qt::PlainText);
    m_formError->setWordWrap(true);
    m_formError->hide();
    outer->addWidget(m_formError);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(quillmar::tr(QStringLiteral("Annuler")), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setProperty("role", QStringLiteral("secondary"));
    cancel->setAutoDefault(false);
    auto* ok = new QPushButton(quillmar::tr(submitLabel), this);
    ok->setObjectName(QStringLiteral("submitButton"));
    ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    outer->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &FormDialog::submit);

    // The first layout runs here, before showing, so the grid's minimum height is known when the
    // height is chosen below.
    resize(640, 480);
    layoutInputs();
    // As tall as the inputs need, within reason; the inputs scroll beyond.
    const int chrome = outer->sizeHint().height() - scroll->sizeHint().height();
    resize(640, qBound(260, chrome + m_grid->minimumHeight() + 8, 760));
    // Tab order follows the reading order of the inputs, then the buttons.
    QWidget* previous = nullptr;
    for (const Input& in : m_inputs) {
        // The constructor gives each input exactly one of edit, lines or combo, and that widget is
        // chained in the Tab order.
        QWidget* w = in.edit ? static_cast<QWidget*>(in.edit)
                             : in.lines ? static_cast<QWidget*>(in.lines) : static_cast<QWidget*>(in.combo);
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }
    // Only when at least one input exists; otherwise the buttons keep their default order.
    if (previous) {
        setTabOrder(previous, cancel);
        setTabOrder(cancel, ok);
    }
}

void FormDialog::layoutInputs()
{
    if (!m_grid)
        return;
    // At least 200, so a grid that has no size yet still gets usable columns.
    const int W = qMax(200, m_grid->width());
    // For W = 500, half is (500 - 14) / 2 = 243. Two normal boxes use 243 + 14 + 243 = 500. After
    // the second one x is 514, which is at least W, so the row ends.
    const int half = (W - gap) / 2;
    int x = 0, y = 0, rowHeight = 0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (Input& in : m_inputs) {
        const int w = in.field.wide ? W : half;
        // A box that would overflow wraps to a new row, unless it already starts the row.
        if (x > 0 && x + w > W) {
            x = 0;
            y += rowHeight + gap;
            rowHeight = 0;
        }
        const int h = in.box->sizeHint().height();
        // Right-to-left mirrors the position, so the first box sits at the right edge.
        const int left = rtl ? W - x - w : x;
        in.box->setGeometry(left, y, w, h);
        rowHeight = qMax(rowHeight, h);
        x += w + gap;
        // A wide box always ends its row, so the next box starts a fresh one.
        if (in.field.wide || x >= W) {
            x = 0;
            y += rowHeight + gap;
            rowHeight = 0;
        }
    }
    // The minimum height is what lets the scroll area scroll once the boxes are taller than the
    // visible space.
    m_grid->setMinimumHeight(y + rowHeight);
}

void FormDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    layoutInputs();
}

// Answers the tracked value, not the widget text, so a date comes back as ISO. An unknown key
// gives an empty string.
QString FormDialog::text(const QString& key) const
{
    for (const Input& in : m_inputs)
        if (in.field.key == key)
            return in.value;
    return {};
}

void FormDialog::setText(const QString& key, const QString& value)
{
    for (Input& in : m_inputs) {
        if (in.field.key != key)
            continue;
        // Setting the widget text fires the tracking handler first. The assignment below then
        // stores exactly the given value. A combo value that is not among the options clears the
        // selection but is still stored.
        if (in.edit)
            in.edit->setText(in.field.type == FieldType::date ? shownDate(value) : value);
        else if (in.lines)
            in.lines->setPlainText(value);
        else if (in.combo)
            in.combo->setCurrentIndex(in.combo->findData(value));
        in.value = value;
    }
}

bool FormDialog::eventFilter(QObject* watched, QEvent* event)
{
    // A resize of the grid reflows the inputs, and the event still goes on to its normal handling.
    if (watched == m_grid) {
        if (event->type() == QEvent::Resize)
            layoutInputs();
        return QDialog::eventFilter(watched, event);
    }
    // Ctrl+Enter in a multi-line input submits (Enter there starts a line).
    if (event->type() == QEvent::KeyPress && qobject_cast<QPlainTextEdit*>(watched)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            submit();
            return true;
        }
        return QDialog::eventFilter(watched, event);
    }
    // A click, Space, F4 or Alt+Down on a date or time input opens its picker.
    bool opens = event->type() == QEvent::MouseButtonRelease;
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        opens = (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier)
                || (key->key() == Qt::Key_F4 && key->modifiers() == Qt::NoModifier)
                || (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier);
    }
    if (opens) {
        // Plain-text edits were handled above. Only line edits are matched here, and `pick` checks
        // again that the input is a date or time.
        for (const Input& in : m_inputs)
            if (in.edit == watched) {
                pick(in.field.key);
                // The event is consumed so the read-only edit does not handle it as well.
                return true;
            }
    }
    return QDialog::eventFilter(watched, event);
}

void FormDialog::pick(const QString& key)
{
    Input* input = nullptr;
    // With duplicate keys, the last match wins.
    for (Input& in : m_inputs)
        if (in.field.key == key)
            input = &in;
    if (!input || !input->edit || (input->field.type != FieldType::date && input->field.type != FieldType::time))
        return;
    // The picker opens without blocking, so the edit is guarded in case it is gone when the picker
    // is accepted.
    QPointer<QLineEdit> edit = input->edit;
    QDialog* picker = nullptr;
    if (input->field.type == FieldType::date) {
        // With current year Y, the picker spans 1 January of Y-70 to 1 January of Y+15. Text that
        // cannot be read gives an invalid start date.
        const int year = QDate::currentDate().year();
        auto* dates = new DatePicker(this, QDate::fromString(isoFromShown(edit->text()), Qt::ISODate),
                                     QDate(year - 70, 1, 1), QDate(year + 15, 1, 1), input->field.label);
        connect(dates, &QDialog::accepted, this, [dates, edit] {
            if (edit)
                edit->setText(frDate(dates->date().toString(Qt::ISODate)));
        });
        picker = dates;
    } else {
        auto* clock = new TimePicker(this, timeAtStart(edit->text()), input->field.label);
        connect(clock, &QDialog::accepted, this, [clock, edit] {
            if (edit)
                edit->setText(clock->time().toString(QStringLiteral("HH:mm")));
        });
        picker = clock;
    }
    // `open` returns at once, and the picker deletes itself when it closes.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->open();
}

void FormDialog::submit()
{
    bool ok = true;
    for (Input& in : m_inputs) {
        // A value made only of white space counts as missing.
        const bool missing = in.field.required && in.value.trimmed().isEmpty();
        // Resets the text, because a check may have left its own message in this label at the last
        // submit.
        in.error->setText(quillmar::tr(QStringLiteral("Obligatoire")));
        in.error->setVisible(missing);
        ok = ok && !missing;
    }
    m_formError->hide();
    FormValues values;
    for (const Input& in : m_inputs)
        values.append({in.field.key, in.value.trimmed()});
    if (ok && m_check) {
        if (const std::optional<FormError> refused = m_check(values)) {
            ok = false;
            QLabel* place = m_formError;
            // The refusal goes under the input with the matching key. It falls back to the
            // form-wide label when the key is empty or matches no input.
            for (Input& in : m_inputs)
                if (!refused->key.isEmpty() && in.field.key == refused->key)
                    place = in.error;
            place->setText(quillmar::tr(refused->message));
            place->show();
        }
    }
    // The error labels changed the boxes' heights, so the boxes are placed again.
    layoutInputs();
    if (!ok)
        return;
    // The values are kept only on success, so `values` stays empty after a refused submit.
    m_values = std::move(values);
    accept();
}

Field formField(const char* key, const char* label, FieldType type, bool required, std::optional<QString> initial,
                bool wide)
{
    Field f;
    // The key is read as Latin-1 and the label as UTF-8, which keeps French accents.
    f.key = QLatin1String(key);
    f.label = QString::fromUtf8(label);
    f.type = type;
    f.required = required;
    f.initial = std::move(initial);
    f.wide = wide;
    return f;
}

Field choiceField(const char* key, const char* label, QList<QPair<QString, QString>> options, bool required,
                  std::optional<QString> initial, const char* sense)
{
    Field f = formField(key, label, FieldType::choice, required, std::move(initial));
    f.options = std::move(options);
    // Only the pointer is stored, so `sense` must outlive the field, as a string literal does.
    f.optionSense = sense;
    return f;
}

const QList<QPair<QString, QString>>& paymentMethods()
{
    // Built once and shared by every call.
    static const QList<QPair<QString, QString>> list = {
        {QStringLiteral("especes"), QStringLiteral("Espèces")},
        {QStringLiteral("virement"), QStringLiteral("Virement")},
        {QStringLiteral("cheque"), QStringLiteral("Chèque")},
        {QStringLiteral("carte"), QStringLiteral("Carte")}};
    return list;
}

Field paymentMethodField(const char* key, const char* label, bool required, std::optional<QString> initial)
{
    return choiceField(key, label, paymentMethods(), required, std::move(initial), kPaymentMethodSense);
}

QString queuedNotice(bool online, const std::optional<QString>& done)
{
    // Offline, this notice is shown even when `done` is given.
    if (!online)
        return QStringLiteral("Enregistré sur cet ordinateur. Envoyé automatiquement au retour de la connexion.");
    return done ? *done : QStringLiteral("Enregistré, envoi en cours.");
}

bool queueOp(QWidget* context, Operation op, const std::optional<QString>& done)
{
    Services& services = AppScope::of(context);
    // Only `Failure` is caught. It is shown to the user, and nothing is queued.
    try {
        services.syncService().enqueue(std::move(op));
    } catch (const Failure&) {
        reportFailure(context, std::current_exception());
        return false;
    }
    // The notice depends on the online state at the moment of queuing.
    snack(context, queuedNotice(services.session().online(), done));
    return true;
}

void snack(QWidget* context, const QString& message, bool good)
{
    QWidget* window = context ? context->window() : nullptr;
    if (!window)
        return;
    // One notice per window: a visible one is deleted later, while the new one takes its place.
    if (auto* previous = window->findChild<QLabel*>(QStringLiteral("snack"), Qt::FindDirectChildrenOnly))
        previous->deleteLater();
    auto* notice = new QLabel(quillmar::tr(message), window);
    notice->setObjectName(QStringLiteral("snack"));
    notice->setProperty("good", good);
    notice->setAccessibleName(notice->text());
    notice->setTextFormat(Qt::PlainText); // server texts are never markup
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignCenter);
    notice->setStyleSheet(QStringLiteral("QLabel#snack { background: %1; color: white; border-radius: 12px; padding: 12px 18px; }")
                              .arg(good ? AppTheme::text.name() : AppTheme::error.name()));
    // The width is 520, or the window width minus 24 when that is smaller. A 400-wide window gives
    // 376, centred at x = 12 and 24 px above the bottom.
    const int width = qMin(520, window->width() - 24);
    notice->setFixedWidth(width);
    notice->adjustSize();
    notice->move((window->width() - width) / 2, window->height() - notice->height() - 24);
    notice->show();
    notice->raise();
    // Good notices last 3.5 s and errors 5 s. The notice owns the timer, so deleting the notice
    // earlier also cancels it.
    QTimer::singleShot(good ? 3500 : 5000, notice, &QObject::deleteLater);
}

namespace detail {

/// Outlives the dialog it waits for: holds the result for the waiting coroutine.
class DialogWait : public QObject {
    Q_OBJECT
public:
    // Parentless, so it survives the dialog. `settle` acts only once, for whichever of finished or
    // destroyed comes first.
    bool settled = false;
    int result = QDialog::Rejected;
    void settle(int value)
    {
        if (settled)
            return;
        settled = true;
        result = value;
        emit done();
    }

signals:
    void done();
};

} // namespace detail

QCoro::Task<int> runDialog(QDialog* dialog)
{
    auto* wait = new detail::DialogWait;
    // `finished` carries the dialog's result code into `settle`.
    QObject::connect(dialog, &QDialog::finished, wait, &detail::DialogWait::settle);
    // Destroyed before it finished: the waiter resumes on the next turn of the
    // event loop, once whatever deleted the dialog (its parent, say) is gone.
    QObject::connect(dialog, &QObject::destroyed, wait, [wait] {
        QTimer::singleShot(0, wait, [wait] { wait->settle(QDialog::Rejected); });
    });
    dialog->open();
    // Checks `settled` first, so a finish that came before the await is not missed.
    if (!wait->settled)
        co_await qCoro(wait, &detail::DialogWait::done);
    const int result = wait->result;
    // The coroutine resumes inside the `done` emission, so the waiter is deleted later rather than
    // now.
    wait->deleteLater();
    co_return result;
}

QCoro::Task<bool> confirm(QWidget* context, QString title, QString message, QString confirmLabel, bool danger)
{
    // Guarded, because deleting `context` also destroys this dialog while the coroutine waits.
    QPointer<QDialog> dialog = new QDialog(context);
    dialog->setObjectName(QStringLiteral("confirmDialog"));
    dialog->setModal(true);
    dialog->setWindowTitle(quillmar::tr(title));
    dialog->setMinimumWidth(420);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(26, 26, 26, 26);
    auto* heading = new QLabel(quillmar::tr(title), dialog);
    heading->setProperty("role", QStringLiteral("heading"));
    QFont f = heading->font();
    f.setPointSizeF(f.pointSizeF() * 1.3);
    f.setBold(true);
    heading->setFont(f);
    layout->addWidget(heading);
    auto* text = new QLabel(quillmar::tr(message), dialog);
    text->setObjectName(QStringLiteral("confirmMessage"));
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* cancel = new QPushButton(quillmar::tr(QStringLiteral("Annuler")), dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setProperty("role", QStringLiteral("secondary"));
    cancel->setAutoDefault(false);
    auto* ok = new QPushButton(quillmar::tr(confirmLabel), dialog);
    ok->setObjectName(QStringLiteral("confirmButton"));
    ok->setDefault(true);
    // A danger confirmation paints its button in the error colour.
    if (danger)
        ok->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { background: %1; } QPushButton:hover { background: @dangerHover; }")
                              .arg(AppTheme::error.name())));
    row->addWidget(cancel);
    row->addWidget(ok);
    layout->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    auto finished = runDialog(dialog);
    const int result = co_await std::move(finished);
    // A destroyed dialog gave Rejected, so the answer is false, and there is nothing left to
    // delete.
    if (dialog)
        dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

QCoro::Task<std::optional<FormValues>> showFormDialog(QWidget* context, QList<Field> fields, QString title,
                                                       QString submitLabel, std::optional<QString> subtitle,
                                                       FormCheck check)
{
    QPointer<FormDialog> dialog = new FormDialog(context, std::move(fields), title, submitLabel, subtitle);
    dialog->setCheck(std::move(check));
    // Kept alive after closing so its values can still be read; it is deleted explicitly below.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    auto finished = runDialog(dialog);
    const int result = co_await std::move(finished);
    // Destroyed while open, for example with its parent: answered as cancelled.
    if (!dialog)
        co_return std::nullopt;
    std::optional<FormValues> answer;
    if (result == QDialog::Accepted)
        answer = dialog->values();
    dialog->deleteLater();
    co_return answer;
}

} // namespace quillmar

#include "form_dialog.moc"
