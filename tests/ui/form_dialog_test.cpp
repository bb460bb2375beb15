/*
 * Drives the form dialog and its helpers the way a user would, then reads back the texts, values,
 * outbox rows and notices they leave. It covers the decimal validator on its own, fields inside a
 * shown FormDialog, and whole runs of showFormDialog and confirm as awaited tasks. Those runs use
 * test::start with a test::Pending, whose done flag and value the test polls with waitUntil. The
 * QueueOpTest cases use the app environment's store, sync service and root window. In them queueOp
 * results, store failures and exceptions thrown from slots, paints and tasks are checked as the
 * snack labels they produce.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>

#include "test_support.h"
#include "i18n.h"
#include <QCoro/QCoroTimer>

#include "core/failure.h"
#include "ui/form_dialog.h"
#include "ui/launch.h"
#include "ui/screens/cash/cash_register_screen.h"
#include "ui/widgets/lang_toggle.h"
#include "app_env.h"

using namespace quillmar;

namespace {

// Key and label both take the given Latin-1 name; every other Field member keeps its default.
Field field(const char* key, FieldType type, bool required = false)
{
    Field f;
    f.key = QString::fromLatin1(key);
    f.label = QString::fromLatin1(key);
    f.type = type;
    f.required = required;
    return f;
}

/// Where a line edit's text is drawn: -1 at its left edge, 1 at its right, 0 centred.
int drawnSide(QLineEdit* edit)
{
    // Renders the edit and scans every pixel for dark ones (gray under 128), keeping the leftmost
    // and rightmost dark columns.
    const QImage im = edit->grab().toImage();
    int left = im.width(), right = -1;
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x)
            if (qGray(im.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // No dark pixel gives 99, which matches no expected side, so text that did not render fails
    // the check.
    if (right < 0)
        return 99;
    const int gapLeft = left, gapRight = im.width() - 1 - right;
    // Margins that differ by less than 12 px count as centred. With width 320 and text from x=10
    // to x=80, the gaps are 10 and 239, so the result is -1.
    return std::abs(gapLeft - gapRight) < 12 ? 0 : (gapLeft < gapRight ? -1 : 1);
}

} // namespace

TEST(StartEdge, ALineOfInputStartsWhereTheWindowReadsWhateverItsScript)
{
    struct Case {
        Qt::LayoutDirection direction;
        const char* text;
        bool centred; // a field its page aligned itself
        // Expected drawnSide result: -1 left, 1 right, 0 centred.
        int side;
    };
    // Latin text, a phone number and the escaped non-Latin word all start at the right in a
    // right-to-left window. In a left-to-right window they start at the left, so the edge follows
    // the window, not the script. A centred field stays centred.
    const Case cases[] = {
        {Qt::RightToLeft, "Bennani", false, 1},
        {Qt::RightToLeft, "+212 6 61 22 33 44", false, 1},
        {Qt::RightToLeft, "\u0633\u0644\u0645\u0649", false, 1},
        {Qt::LeftToRight, "\u0633\u0644\u0645\u0649", false, -1},
        {Qt::LeftToRight, "Bennani", false, -1},
        {Qt::RightToLeft, "350", true, 0},
    };
    for (const Case& c : cases) {
        // A fresh window for each case keeps one direction from carrying over to the next.
        QWidget window;
        window.setLayoutDirection(c.direction);
        auto* edit = new QLineEdit(QString::fromUtf8(c.text), &window);
        if (c.centred)
            edit->setAlignment(Qt::AlignCenter);
        edit->setGeometry(0, 0, 320, 34);
        window.resize(320, 34);
        window.show();
        EXPECT_EQ(drawnSide(edit), c.side) << c.text << " " << int(c.direction);
    }
    // The language changes under a field already shown: its text follows.
    QWidget window;
    auto* edit = new QLineEdit(QStringLiteral("Bennani"), &window);
    edit->setGeometry(0, 0, 320, 34);
    window.resize(320, 34);
    window.show();
    ASSERT_EQ(drawnSide(edit), -1);
    // The direction changes after the window is already shown, and the same edit must redraw on
    // the other side.
    window.setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(drawnSide(edit), 1);
}

TEST(DecimalInput, NormalisesOrRefusesEachEdit)
{
    struct Case {
        const char* typed;
        QValidator::State state;
        const char* result;
    } cases[] = {
        {"", QValidator::Acceptable, ""},       {"12", QValidator::Acceptable, "12"},
        {"12.", QValidator::Acceptable, "12."}, {".5", QValidator::Acceptable, ".5"},
        {"12.50", QValidator::Acceptable, "12.50"}, {"1 250,5", QValidator::Acceptable, "1250.5"},
        {"-3", QValidator::Invalid, ""},        {"1.234", QValidator::Invalid, ""},
        {"1.2.3", QValidator::Invalid, ""},     {"12a", QValidator::Invalid, ""},
    };
    DecimalInput rule;
    for (const auto& c : cases) {
        QString text = QString::fromUtf8(c.typed);
        // pos is passed because validate takes it by reference; the cases check only the state and
        // the text.
        int pos = 1;
        EXPECT_EQ(rule.validate(text, pos), c.state) << c.typed;
        // validate can rewrite the text in place, so the rewritten form is checked only for
        // accepted input.
        if (c.state == QValidator::Acceptable) {
            EXPECT_EQ(text, QString::fromUtf8(c.result)) << c.typed;
        }
    }
    // Constructed with true, the rule also accepts a leading minus; the default refuses "-3".
    DecimalInput seasonal(true);
    QString minus = QStringLiteral("-15");
    int pos = 0;
    EXPECT_EQ(seasonal.validate(minus, pos), QValidator::Acceptable);
}

TEST(DecimalInput, TypingInANumberFieldKeepsTheCaretAtTheEndAndRefusesAThirdDecimal)
{
    FormDialog dialog(nullptr, {field("amount", FieldType::number)}, QStringLiteral("Paiement"),
                      QStringLiteral("Enregistrer"), std::nullopt);
    dialog.show();
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("amount"));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    // Keys arrive one by one. Spaces are dropped and the comma becomes a dot, giving "1250.5" with
    // the caret at the end.
    QTest::keyClicks(edit, QStringLiteral("1 250,5"));
    EXPECT_EQ(edit->text(), QStringLiteral("1250.5"));
    EXPECT_EQ(edit->cursorPosition(), edit->text().size());
    // "0" makes two decimals; "7" would be a third and is refused, so "1250.50" stays.
    QTest::keyClicks(edit, QStringLiteral("07"));
    EXPECT_EQ(edit->text(), QStringLiteral("1250.50"));
    EXPECT_EQ(dialog.text(QStringLiteral("amount")), QStringLiteral("1250.50"));
}

TEST(FormDialog, ValidatesOnSubmitAndAnswersTrimmedValuesInOrder)
{
    Field mode = field("mode", FieldType::choice, true);
    mode.options = {{QStringLiteral("especes"), QStringLiteral("Espèces")}, {QStringLiteral("carte"), QStringLiteral("Carte")}};
    Field note = field("note", FieldType::text);
    note.wide = true;
    FormDialog dialog(nullptr, {field("name", FieldType::text, true), mode, note, field("phone", FieldType::phone)},
                      QStringLiteral("Client"), QStringLiteral("Enregistrer"), QStringLiteral("Sous-titre"));
    dialog.show();
    QSignalSpy accepted(&dialog, &QDialog::accepted);

    // A required field holding only spaces counts as empty; the optional note does not block the
    // submit.
    dialog.setText(QStringLiteral("name"), QStringLiteral("   "));
    dialog.setText(QStringLiteral("note"), QStringLiteral("   "));
    dialog.findChild<QPushButton*>(QStringLiteral("submitButton"))->click();
    EXPECT_EQ(accepted.count(), 0);
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("error_name"))->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.findChild<QLabel*>(QStringLiteral("error_mode"))->isVisibleTo(&dialog)); // first option chosen

    dialog.setText(QStringLiteral("name"), QStringLiteral("  Salma  "));
    dialog.findChild<QPushButton*>(QStringLiteral("submitButton"))->click();
    ASSERT_EQ(accepted.count(), 1);
    // Values come back in field order, trimmed, with empty fields as null strings.
    const FormValues expected = {{QStringLiteral("name"), QStringLiteral("Salma")},
                                 {QStringLiteral("mode"), QStringLiteral("especes")},
                                 {QStringLiteral("note"), QString()},
                                 {QStringLiteral("phone"), QString()}};
    EXPECT_EQ(dialog.values(), expected);
    // cleanBody keeps only the non-empty values, so note and phone are not sent.
    EXPECT_EQ(cleanBody(dialog.values()),
              (QJsonObject{{QStringLiteral("name"), QStringLiteral("Salma")}, {QStringLiteral("mode"), QStringLiteral("especes")}}));

    // The wide input takes a whole line; the two normal ones share one.
    const QRect name = dialog.findChild<QWidget*>(QStringLiteral("field_name"))->geometry();
    const QRect modeBox = dialog.findChild<QWidget*>(QStringLiteral("field_mode"))->geometry();
    const QRect noteBox = dialog.findChild<QWidget*>(QStringLiteral("field_note"))->geometry();
    EXPECT_EQ(name.y(), modeBox.y());
    EXPECT_EQ(name.width(), modeBox.width());
    EXPECT_GT(noteBox.y(), name.y());
    // The wide note spans both columns plus the gap between them.
    EXPECT_EQ(noteBox.width(), name.width() * 2 + FormDialog::gap);
}

TEST(FormDialog, ChoiceLabelsReadInTheirSense)
{
    // "Carte" is the map page elsewhere; among payment methods it is a card.
    AppLang::set(QStringLiteral("ar"));
    Field plain = field("page", FieldType::choice);
    plain.options = {{QStringLiteral("carte"), QStringLiteral("Carte")}};
    Field method = plain;
    method.key = QStringLiteral("method");
    // Same option and label; only optionSense differs, and it picks the payment-method
    // translation.
    method.optionSense = kPaymentMethodSense;
    FormDialog dialog(nullptr, {plain, method}, QStringLiteral("Client"), QStringLiteral("Enregistrer"), QString());
    EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("page"))->itemText(0), QStringLiteral("الخريطة"));
    EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("method"))->itemText(0), QStringLiteral("بطاقة"));

    // The cash register's new movement asks for its payment method in that sense too.
    QWidget host;
    host.show();
    // The cash register's movement form is launched as a task on the host, so it shows after an
    // event-loop turn, hence the wait.
    launch(&host, newCashMovement(&host));
    FormDialog* movement = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (movement = host.findChild<FormDialog*>()); }));
    auto* mode = movement->findChild<QComboBox*>(QStringLiteral("mode_paiement"));
    EXPECT_EQ(mode->itemText(mode->findData(QStringLiteral("carte"))), QStringLiteral("بطاقة"));
    // Rejected so the launched task ends before the language is restored.
    movement->reject();
    AppLang::set(QStringLiteral("fr"));
}

TEST(FormDialog, PickersStartWhereTheTextSaysAndWriteTheirFormat)
{
    FormDialog dialog(nullptr, {field("day", FieldType::date), field("hour", FieldType::time)}, QStringLiteral("Retour"),
                      QStringLiteral("Enregistrer"), std::nullopt);
    dialog.show();

    // Empty text opens the calendar on today. Its range runs from 1 January seventy years back to
    // 1 January fifteen years ahead.
    dialog.pick(QStringLiteral("day"));
    auto* cal = dialog.findChild<QCalendarWidget*>(QStringLiteral("calendar"));
    ASSERT_NE(cal, nullptr);
    EXPECT_EQ(cal->selectedDate(), QDate::currentDate());
    EXPECT_EQ(cal->minimumDate(), QDate(QDate::currentDate().year() - 70, 1, 1));
    EXPECT_EQ(cal->maximumDate(), QDate(QDate::currentDate().year() + 15, 1, 1));
    cal->setSelectedDate(QDate(2024, 3, 5));
    // Activating a day writes it back in ISO form.
    emit cal->activated(QDate(2024, 3, 5));
    EXPECT_EQ(dialog.text(QStringLiteral("day")), QStringLiteral("2024-03-05"));

    struct Case {
        const char* text;
        QTime start;
    } cases[] = {{"7:05", QTime(7, 5)}, {"", QTime(9, 0)}, {"25:70", QTime(1, 10)}, {"midi", QTime(9, 0)}};
    for (const auto& c : cases) {
        dialog.setText(QStringLiteral("hour"), QString::fromLatin1(c.text));
        dialog.pick(QStringLiteral("hour"));
        QTimeEdit* clock = nullptr;
        // Earlier pop-ups may still exist while closing, so the visible clock is the one this case
        // opened.
        for (auto* t : dialog.findChildren<QTimeEdit*>(QStringLiteral("clock")))
            if (t->isVisible())
                clock = t;
        ASSERT_NE(clock, nullptr);
        EXPECT_EQ(clock->time(), c.start) << c.text;
        clock->setTime(QTime(18, 30));
        // OK writes the chosen time as "18:30" whatever the text was before.
        clock->parentWidget()->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(dialog.text(QStringLiteral("hour")), QStringLiteral("18:30"));
        // Lets the closed pop-up go away before the next case looks for a visible clock.
        QApplication::processEvents();
    }
}

TEST(FormHelpers, ChangedFieldsComparesWithTheStoredTextForm)
{
    const QJsonObject record{{QStringLiteral("phone"), QJsonValue::Null},
                             {QStringLiteral("email"), QStringLiteral("a@b.ma")},
                             {QStringLiteral("price"), 350},
                             {QStringLiteral("city"), QStringLiteral("Fès")}};
    struct Case {
        const char* key;
        const char* value;
        bool sent;
    } cases[] = {
        {"phone", "", false},      // null stored, left empty
        {"phone", "0611", true},
        {"missing", "", false},    // absent stored, left empty
        {"email", "", true},       // emptied by the user
        {"price", "350", false},   // number compared by its text
        {"price", "350.5", true},
        {"city", "Fès", false},
    };
    for (const auto& c : cases) {
        // Each value is compared with the stored value's text form. Null and absent count as
        // empty, so leaving them empty sends nothing, while emptying the stored email is sent.
        const QJsonObject changed = changedFields({{QString::fromLatin1(c.key), QString::fromUtf8(c.value)}}, record);
        EXPECT_EQ(changed.contains(QString::fromLatin1(c.key)), c.sent) << c.key << "=" << c.value;
    }
    // today() is the current date as yyyy-MM-dd.
    EXPECT_EQ(today(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

TEST(FormHelpers, ConfirmAnswersByItsButtonsAndSnackReplacesItsPredecessor)
{
    QWidget window;
    window.resize(1200, 800);
    window.show();
    for (const auto& [button, expected] : {std::pair{"confirmButton", true}, std::pair{"cancelButton", false}}) {
        bool answered = false, answer = !expected;
        // The state is passed as parameters, not captures, because a coroutine lambda's captures
        // live in the lambda object rather than in the coroutine frame.
        auto run = [](QWidget* w, bool& done, bool& out) -> QCoro::Task<> {
            out = co_await confirm(w, QStringLiteral("Supprimer ?"), QStringLiteral("Action définitive."),
                                   QStringLiteral("Supprimer"), true);
            done = true;
        };
        run(&window, answered, answer);
        QDialog* dialog = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (dialog = window.findChild<QDialog*>(QStringLiteral("confirmDialog"))); }));
        dialog->findChild<QPushButton*>(QString::fromLatin1(button))->click();
        ASSERT_TRUE(test::waitUntil([&] { return answered; }));
        EXPECT_EQ(answer, expected) << button;
        // Deletes the answered dialog now, so the next round's findChild cannot return the old
        // one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    snack(&window, QStringLiteral("Enregistré, envoi en cours."));
    // The second snack replaces the first: only the error remains, marked not good and 520 px
    // wide.
    snack(&window, QStringLiteral("Erreur"), false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto notices = window.findChildren<QLabel*>(QStringLiteral("snack"));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first()->text(), QStringLiteral("Erreur"));
    EXPECT_FALSE(notices.first()->property("good").toBool());
    EXPECT_EQ(notices.first()->width(), 520);
}

namespace {

/// Runs the form dialog to its end, answering through `act` once it is shown.
std::optional<FormValues> answerForm(QList<Field> fields, const std::function<void(FormDialog*)>& act)
{
    // The host lives on the stack, so the dialog and the task's widgets go with it when the helper
    // returns.
    QWidget host;
    host.resize(900, 700);
    host.show();
    test::Pending<std::optional<FormValues>> answer;
    test::start(showFormDialog(&host, std::move(fields), QStringLiteral("Dépense")), answer);
    FormDialog* dialog = nullptr;
    // If the dialog never shows, the failure is recorded and `act` is not run.
    EXPECT_TRUE(test::waitUntil([&] { return (dialog = host.findChild<FormDialog*>()) && dialog->isVisible(); }));
    if (!dialog)
        return std::nullopt;
    act(dialog);
    EXPECT_TRUE(test::waitUntil([&] { return answer.done; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // value is an optional around the dialog's optional answer; a task that never finished yields
    // nullopt like a cancel.
    return answer.value.value_or(std::nullopt);
}

} // namespace

TEST(FormDialog, EnterSubmitsAndEscapeCancels)
{
    Field amount = field("amount", FieldType::number, true);
    Field secret = field("token", FieldType::text);
    // A masked field echoes in password mode.
    secret.masked = true;
    const auto submitted = answerForm({amount, secret}, [](FormDialog* d) {
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("amount"));
        EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("token"))->echoMode(), QLineEdit::Password);
        // Enter with the required field empty: refused, the dialog stays.
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(d->findChild<QLabel*>(QStringLiteral("error_amount"))->isVisibleTo(d));
        QTest::keyClicks(edit, QStringLiteral("250"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    ASSERT_TRUE(submitted.has_value());
    // Values follow field order, so the amount is first, as typed.
    EXPECT_EQ(submitted->first(), (QPair<QString, QString>{QStringLiteral("amount"), QStringLiteral("250")}));

    const auto cancelled = answerForm({amount}, [](FormDialog* d) {
        QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("amount")), QStringLiteral("12"));
        // Escape rejects, and the answer is nullopt even though text was typed.
        QTest::keyClick(d->findChild<QLineEdit*>(QStringLiteral("amount")), Qt::Key_Escape);
    });
    EXPECT_FALSE(cancelled.has_value());

    // The seasonal adjustment also takes a leading minus sign.
    Field adjustment = field("value", FieldType::number);
    adjustment.allowNegative = true;
    const auto negative = answerForm({adjustment}, [](FormDialog* d) {
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("value"));
        QTest::keyClicks(edit, QStringLiteral("-15,5"));
        EXPECT_EQ(edit->text(), QStringLiteral("-15.5"));
        // A second minus is refused and leaves the text as it was.
        QTest::keyClicks(edit, QStringLiteral("-"));
        EXPECT_EQ(edit->text(), QStringLiteral("-15.5"));
        d->submit();
    });
    ASSERT_TRUE(negative.has_value());
    EXPECT_EQ(negative->first().second, QStringLiteral("-15.5"));
}

TEST(DecimalInput, TheNumberOfDecimalsIsTheFieldsOwn)
{
    struct Case {
        int decimals;
        const char* typed;
        bool accepted;
    } cases[] = {
        {0, "1250", true},  {0, "1 250", true}, {0, "12.", false}, {0, "12,5", false}, {0, "-1", false},
        {3, "0.125", true}, {3, "0.1255", false}, {1, "7,5", true}, {1, "7.55", false},
    };
    for (const auto& c : cases) {
        DecimalInput rule;
        rule.setDecimals(c.decimals);
        QString text = QString::fromUtf8(c.typed);
        int pos = 0;
        EXPECT_EQ(rule.validate(text, pos) == QValidator::Acceptable, c.accepted) << c.decimals << " " << c.typed;
    }
}

TEST(FormDialog, WholeNumberAndDigitsFieldsRefuseWhatTheyCannotHold)
{
    Field days = field("days", FieldType::number);
    days.decimals = 0;
    Field km = field("km_depart", FieldType::digits);
    km.allowNegative = true; // has no effect on digits
    const auto answer = answerForm({days, km, field("price", FieldType::number)}, [](FormDialog* d) {
        const struct {
            const char* key;
            const char* typed;
            const char* kept;
        } typing[] = {{"days", "3.5", "35"}, {"km_depart", "-12 500,7", "125007"}, {"price", "12.345", "12.34"}};
        for (const auto& t : typing) {
            auto* edit = d->findChild<QLineEdit*>(QString::fromLatin1(t.key));
            QTest::keyClicks(edit, QString::fromUtf8(t.typed));
            EXPECT_EQ(edit->text(), QString::fromUtf8(t.kept)) << t.key;
        }
        // The digits field also asks the input method for digits only.
        EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("km_depart"))->inputMethodHints() & Qt::ImhDigitsOnly,
                  Qt::ImhDigitsOnly);
        d->submit();
    });
    ASSERT_TRUE(answer.has_value());
    // Index 1 is km_depart, by field order.
    EXPECT_EQ(answer->at(1).second, QStringLiteral("125007"));
}

TEST(FormDialog, AMultiLineFieldTakesEnterAsANewLineAndCtrlEnterSubmits)
{
    Field notes = field("notes", FieldType::multiline, true);
    notes.wide = true;
    const auto answer = answerForm({field("name", FieldType::text), notes}, [](FormDialog* d) {
        auto* lines = d->findChild<QPlainTextEdit*>(QStringLiteral("notes"));
        ASSERT_NE(lines, nullptr);
        EXPECT_EQ(lines->accessibleName(), QStringLiteral("notes"));
        lines->setFocus();
        QTest::keyClicks(lines, QStringLiteral("Rayure porte"));
        // In a multi-line field Return adds a line instead of submitting.
        QTest::keyClick(lines, Qt::Key_Return);
        QTest::keyClicks(lines, QStringLiteral("Pneu arriere  "));
        EXPECT_TRUE(d->isVisible()); // Enter did not submit
        // Tab leaves the input instead of writing a tab.
        QTest::keyClick(lines, Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), lines);
        EXPECT_FALSE(lines->toPlainText().contains(QLatin1Char('\t')));
        lines->setFocus();
        QTest::keyClick(lines, Qt::Key_Return, Qt::ControlModifier);
    });
    ASSERT_TRUE(answer.has_value());
    // The trailing spaces are trimmed; the inner newline is kept.
    EXPECT_EQ(answer->at(1).second, QStringLiteral("Rayure porte\nPneu arriere"));
}

TEST(FormDialog, TheFormsCheckKeepsItOpenWithItsMessage)
{
    // The new contract's dates: the return may not come before the departure.
    const FormCheck check = [](const FormValues& values) -> std::optional<FormError> {
        // Indexed by field order: 0 start, 1 end, 2 amount. ISO dates compare correctly as
        // strings.
        if (values.at(1).second < values.at(0).second)
            return FormError(QStringLiteral("Date de retour invalide"), QStringLiteral("end"));
        if (values.at(2).second == QLatin1String("0"))
            return FormError(QStringLiteral("Le montant doit être positif."));
        return std::nullopt;
    };
    QWidget host;
    host.resize(900, 700);
    host.show();
    test::Pending<std::optional<FormValues>> answer;
    Field start = field("start", FieldType::date, true), end = field("end", FieldType::date, true);
    start.initial = QStringLiteral("2024-05-10");
    end.initial = QStringLiteral("2024-05-08");
    test::start(showFormDialog(&host, {start, end, field("amount", FieldType::number, true)}, QStringLiteral("Contrat"),
                               QStringLiteral("Enregistrer"), std::nullopt, check),
                answer);
    FormDialog* d = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (d = host.findChild<FormDialog*>()) && d->isVisible(); }));
    auto* endError = d->findChild<QLabel*>(QStringLiteral("error_end"));
    auto* formError = d->findChild<QLabel*>(QStringLiteral("formError"));

    // Required fields first: the check does not run with one missing.
    d->submit();
    EXPECT_TRUE(d->findChild<QLabel*>(QStringLiteral("error_amount"))->isVisibleTo(d));
    EXPECT_FALSE(endError->isVisibleTo(d));

    d->setText(QStringLiteral("amount"), QStringLiteral("0"));
    d->submit();
    // Both problems are present, but only the dates' error shows; the amount message waits until
    // the dates are fixed.
    EXPECT_TRUE(endError->isVisibleTo(d));
    EXPECT_EQ(endError->text(), QStringLiteral("Date de retour invalide"));
    EXPECT_FALSE(formError->isVisibleTo(d));

    d->setText(QStringLiteral("end"), QStringLiteral("2024-05-12"));
    d->submit();
    EXPECT_FALSE(endError->isVisibleTo(d));
    EXPECT_TRUE(formError->isVisibleTo(d));
    EXPECT_EQ(formError->text(), QStringLiteral("Le montant doit être positif."));
    // A failing check keeps the task pending; nothing is answered.
    EXPECT_FALSE(answer.done);

    d->setText(QStringLiteral("amount"), QStringLiteral("300"));
    d->submit();
    ASSERT_TRUE(test::waitUntil([&] { return answer.done; }));
    ASSERT_TRUE(answer.value->has_value());
    EXPECT_EQ((*answer.value)->at(1).second, QStringLiteral("2024-05-12"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

namespace {
// A fixture only for the app environment: root window, store, sync service and session.
struct QueueOpTest : test::UiEnv {};
} // namespace

TEST_F(QueueOpTest, QueuesTheOperationAndTheOfflineNoticeWinsOverDone)
{
    // Signed out: no sending pass runs, the outbox only records.
    showRoot([](bool, QWidget* parent) { return new QWidget(parent); });
    QWidget* page = root->home();
    struct Case {
        bool online;
        std::optional<QString> done;
        const char* notice;
    } cases[] = {
        {true, std::nullopt, "Enregistré, envoi en cours."},
        {true, QStringLiteral("Paiement enregistré."), "Paiement enregistré."},
        {false, QStringLiteral("Paiement enregistré."),
         "Enregistré sur cet ordinateur. Envoyé automatiquement au retour de la connexion."},
    };
    // No method is given; the queued item below comes out as POST.
    const Operation payment{.kind = QStringLiteral("payment.create"),
                            .label = QStringLiteral("Paiement 500 DH"),
                            .path = QStringLiteral("/agency/payments.php"),
                            .body = {{QStringLiteral("amount"), QStringLiteral("500")}}};
    QSignalSpy changed(&sync(), &SyncService::changed);
    for (const Case& c : cases) {
        // The online state chooses the notice: offline, the offline text wins over the given done
        // text.
        session().markOnline(c.online);
        queueOp(page, payment, c.done);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto notices = root->findChildren<QLabel*>(QStringLiteral("snack"));
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices.first()->text(), QString::fromUtf8(c.notice));
        EXPECT_TRUE(notices.first()->property("good").toBool());
    }
    // Each of the three queueOp calls emits changed once.
    EXPECT_EQ(changed.count(), 3);
    const QList<OutboxItem> items = store().outboxAll();
    ASSERT_EQ(items.size(), 3);
    for (const OutboxItem& it : items) {
        EXPECT_EQ(it.kind, QStringLiteral("payment.create"));
        EXPECT_EQ(it.label, QStringLiteral("Paiement 500 DH"));
        EXPECT_EQ(it.method, QStringLiteral("POST"));
        EXPECT_EQ(it.path, QStringLiteral("/agency/payments.php"));
        EXPECT_EQ(it.body, (QJsonObject{{QStringLiteral("amount"), QStringLiteral("500")}}));
        // Queued as JSON, not as a form, and with no local reference.
        EXPECT_FALSE(it.form);
        EXPECT_FALSE(it.localRef.has_value());
        EXPECT_EQ(it.status, OutboxStatus::pending);
    }
    // Identical operations still get distinct keys, so none replaces another.
    EXPECT_NE(items[0].opKey, items[1].opKey);
}

TEST(FormHelpers, AnAwaitedDialogResumesWhenItIsDestroyed)
{
    // Either dialog, deleted by itself or with the window under it: the waiter
    // resumes with "cancelled" instead of waiting for ever.
    for (const bool withParent : {false, true}) {
        SCOPED_TRACE(withParent ? "window deleted" : "dialog deleted");
        auto* host = new QWidget;
        host->resize(900, 700);
        host->show();
        test::Pending<std::optional<FormValues>> form;
        test::start(showFormDialog(host, {field("amount", FieldType::number)}, QStringLiteral("Dépense")), form);
        test::Pending<bool> asked;
        test::start(confirm(host, QStringLiteral("Supprimer ?"), QStringLiteral("Action définitive."),
                            QStringLiteral("Supprimer")),
                    asked);
        ASSERT_TRUE(test::waitUntil([&] {
            return host->findChild<FormDialog*>() && host->findChild<QDialog*>(QStringLiteral("confirmDialog"));
        }));
        // Deleting the host takes both dialogs with it as children.
        if (withParent) {
            delete host;
        } else {
            delete host->findChild<FormDialog*>();
            delete host->findChild<QDialog*>(QStringLiteral("confirmDialog"));
        }
        // Both waiters resume: the form with nullopt, the confirmation with false.
        ASSERT_TRUE(test::waitUntil([&] { return form.done && asked.done; }));
        EXPECT_FALSE(form.value->has_value());
        EXPECT_FALSE(*asked.value);
        // The host was already deleted when it was the one removed.
        if (!withParent)
            delete host;
    }
}

TEST_F(QueueOpTest, AStoreThatRefusesTheWriteShowsTheErrorAndQueuesNothing)
{
    showRoot([](bool, QWidget* parent) { return new QWidget(parent); });
    QWidget* page = root->home();
    store().exec(QStringLiteral("PRAGMA query_only = ON")); // every write now fails
    QSignalSpy changed(&sync(), &SyncService::changed);
    // queueOp returns false when the store write fails.
    EXPECT_FALSE(queueOp(page, {.kind = QStringLiteral("payment.create"),
                                .label = QStringLiteral("Paiement 500 DH"),
                                .path = QStringLiteral("/agency/payments.php"),
                                .body = {{QStringLiteral("amount"), QStringLiteral("500")}}}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto notices = root->findChildren<QLabel*>(QStringLiteral("snack"));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first()->text().startsWith(QStringLiteral("Erreur de la base locale : "))) << notices.first()->text().toStdString();
    EXPECT_FALSE(notices.first()->property("good").toBool());
    // No changed signal fires, because nothing was queued.
    EXPECT_EQ(changed.count(), 0);
    // Turned off again before the outbox is read, so the store accepts writes for the tests after
    // this one.
    store().exec(QStringLiteral("PRAGMA query_only = OFF"));
    EXPECT_TRUE(store().outboxAll().isEmpty());
}

namespace {

/// Fails the way a local write fails, in the middle of an event handler.
class FailingWidget : public QWidget {
public:
    // Off by default so the widget paints normally until a test asks for a failure.
    bool failPaint = false;

protected:
    // Throws the same exception type a failing store write throws, from inside a paint event.
    void paintEvent(QPaintEvent*) override
    {
        if (failPaint)
            throw StoreFailure(QStringLiteral("disk I/O error"));
    }
};

// Waits up to three seconds for a snack not marked good and returns the last such text, or an
// empty string on timeout.
QString shownNotice(QWidget* window)
{
    QString text;
    test::waitUntil([&] {
        const auto notices = window->findChildren<QLabel*>(QStringLiteral("snack"));
        for (QLabel* n : notices)
            if (!n->property("good").toBool())
                text = n->text();
        return !text.isEmpty();
    }, std::chrono::seconds(3));
    return text;
}

} // namespace

TEST_F(QueueOpTest, FailuresOfClicksPaintsTasksAndTheLanguageToggleAreShownNotFatal)
{
    showRoot([](bool, QWidget* parent) {
        auto* page = new FailingWidget;
        page->setParent(parent);
        page->setObjectName(QStringLiteral("failing"));
        auto* button = new QPushButton(QStringLiteral("Go"), page);
        button->setObjectName(QStringLiteral("go"));
        // The slot throws a StoreFailure while the click is handled.
        QObject::connect(button, &QPushButton::clicked, page, [] { throw StoreFailure(QStringLiteral("database is locked")); });
        new LangToggle(page);
        return page;
    });
    auto* page = static_cast<FailingWidget*>(root->home());
    const QString locked = QStringLiteral("Erreur de la base locale : database is locked");

    // A slot.
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("go")), Qt::LeftButton);
    // A store failure is shown with the "Erreur de la base locale : " prefix before its message.
    EXPECT_EQ(shownNotice(root), locked);
    // Snacks are cleared between phases so shownNotice sees only the next failure.
    qDeleteAll(root->findChildren<QLabel*>(QStringLiteral("snack")));

    // A paint.
    page->failPaint = true;
    // repaint paints at once, so the throw happens inside this call; the flag is cleared
    // afterwards so later paints succeed.
    page->repaint();
    page->failPaint = false;
    EXPECT_EQ(shownNotice(root), QStringLiteral("Erreur de la base locale : disk I/O error"));
    qDeleteAll(root->findChildren<QLabel*>(QStringLiteral("snack")));

    // A task started from a click, failing after a wait; and one whose screen is gone by then.
    auto failLater = [](QString message) -> QCoro::Task<> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        // An ApiFailure's message is shown as it stands, without the store prefix.
        throw ApiFailure(409, message);
    };
    launch(page, failLater(QStringLiteral("Contrat déjà clôturé")));
    EXPECT_EQ(shownNotice(root), QStringLiteral("Contrat déjà clôturé"));
    qDeleteAll(root->findChildren<QLabel*>(QStringLiteral("snack")));
    auto* gone = new QWidget(page);
    // The widget the task was launched on is deleted before the 20 ms sleep ends, so its failure
    // shows no notice.
    launch(gone, failLater(QStringLiteral("Trop tard")));
    delete gone;
    // 60 ms is well past the task's 20 ms sleep.
    QTest::qWait(60);
    EXPECT_TRUE(root->findChildren<QLabel*>(QStringLiteral("snack")).isEmpty());

    // The language toggle while the store refuses to remember the choice.
    AppLang::load(store());
    store().exec(QStringLiteral("PRAGMA query_only = ON"));
    QTest::mouseClick(page->findChild<QAbstractButton*>(QStringLiteral("langAr")), Qt::LeftButton);
    EXPECT_TRUE(shownNotice(root).startsWith(QStringLiteral("Erreur de la base locale : ")));
    // When the choice cannot be saved the language stays fr and its button stays checked.
    EXPECT_EQ(AppLang::current(), QStringLiteral("fr"));
    EXPECT_TRUE(page->findChild<QAbstractButton*>(QStringLiteral("langFr"))->isChecked());
    store().exec(QStringLiteral("PRAGMA query_only = OFF"));
    // The language service stops using this store, so later tests do not write their choice into
    // it.
    AppLang::forgetStore();
}
