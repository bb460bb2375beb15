/*
 * Tests the date, time and file pickers, each started over a shown host widget and answered
 * through a `Pending` value or `await`. Pickers show up after the call returns, so `shown` waits
 * for a visible child of the host by name. The date cases check the starting selection, clamping
 * to the caller's bounds, and Enter and Escape. The time cases check the start time taken from
 * text and the 24-hour format. The file case checks that a scripted picker answers its queued
 * lists in order without opening a `QFileDialog`, and that filter names follow the app language.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

#include "api_fixture.h"
#include "i18n.h"
#include "ui/file_picker.h"
#include "ui/pickers.h"

using namespace Qt::StringLiterals;

using namespace quillmar;
using namespace quillmar::test;

namespace {

struct PickerTest : ::testing::Test {
    QWidget host;
    PickerTest()
    {
        host.resize(900, 700);
        // A child reports `isVisible` only while its ancestors are shown, so the host must be
        // shown for `shown` to find the pickers.
        host.show();
    }

    template <typename T>
    T* shown(const QString& name)
    {
        T* found = nullptr;
        // `found` is assigned inside the predicate, so the pointer from the last check is
        // returned. It is null if the wait timed out.
        EXPECT_TRUE(waitUntil([&] { return (found = host.findChild<T*>(name)) && found->isVisible(); }));
        return found;
    }
};

} // namespace

TEST_F(PickerTest, ADateIsChosenWithinTheCallersBounds)
{
    // The trips' period: from 1 January 2020 to tomorrow.
    const QDate min(2020, 1, 1);
    const QDate max = QDate::currentDate().addDays(1);
    struct Case {
        const char* name;
        QDate initial;
        QDate start;
    } cases[] = {
        {"inside", QDate(2023, 6, 15), QDate(2023, 6, 15)},
        {"none: today", QDate(), QDate::currentDate()},
        {"before the first day", QDate(2019, 12, 31), min},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pending<std::optional<QDate>> answer;
        start(pickDate(&host, c.initial, min, max, u"Du"_s), answer);
        auto* picker = shown<DatePicker>(u"datePicker"_s);
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->calendar()->selectedDate(), c.start);
        EXPECT_EQ(picker->calendar()->minimumDate(), min);
        EXPECT_EQ(picker->calendar()->maximumDate(), max);
        // A day past the last one cannot be chosen; Enter takes the selected day.
        picker->calendar()->setSelectedDate(max.addDays(5));
        EXPECT_EQ(picker->calendar()->selectedDate(), max);
        picker->calendar()->setSelectedDate(QDate(2024, 3, 5));
        // The key goes to the calendar's inner focus widget when it has one, otherwise to the
        // calendar itself.
        QTest::keyClick(picker->calendar()->focusWidget() ? picker->calendar()->focusWidget() : picker->calendar(),
                        Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return answer.done; }));
        EXPECT_EQ(*answer.value, QDate(2024, 3, 5));
        // This deletes the closed picker, which is waiting for deferred deletion, so the next
        // case's `findChild` cannot return it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Closed without a choice: nothing.
    Pending<std::optional<QDate>> cancelled;
    start(pickDate(&host, QDate(2024, 3, 5)), cancelled);
    auto* picker = shown<DatePicker>(u"datePicker"_s);
    ASSERT_NE(picker, nullptr);
    QTest::keyClick(picker, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return cancelled.done; }));
    // `value` is set, but the optional date inside it is empty.
    EXPECT_FALSE(cancelled.value->has_value());
}

TEST_F(PickerTest, ATimeIsChosenOnA24HourClock)
{
    struct Case {
        const char* text;
        QTime start;
    } cases[] = {{"7:05", QTime(7, 5)}, {"19:30 (arrivée)", QTime(19, 30)}, {"25:70", QTime(1, 10)}, {"midi", QTime(9, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Pending<std::optional<QTime>> answer;
        start(pickTime(&host, timeAtStart(QString::fromUtf8(c.text)), u"Heure départ"_s), answer);
        auto* picker = shown<TimePicker>(u"timePicker"_s);
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->clock()->time(), c.start);
        EXPECT_EQ(picker->clock()->displayFormat(), u"HH:mm"_s);
        picker->clock()->setTime(QTime(18, 30));
        picker->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        ASSERT_TRUE(waitUntil([&] { return answer.done; }));
        EXPECT_EQ(*answer.value, QTime(18, 30));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(PickerTest, AScriptedFilePickerAnswersInsteadOfTheDialog)
{
    const QList<FileFilter> images{{u"Images"_s, {u"jpg"_s, u"jpeg"_s, u"png"_s, u"webp"_s}}};
    ScriptedFilePicker files;
    // The two answers are used in order by the next two `pickFiles` calls.
    files.answerNext({u"/tmp/a.jpg"_s, u"/tmp/b.png"_s});
    files.answerNext({u"/tmp/scan.jpg"_s, u"/tmp/other.jpg"_s});

    EXPECT_EQ(await(pickFiles(&host, u"Ajouter des photos"_s, images, true)), (QStringList{u"/tmp/a.jpg"_s, u"/tmp/b.png"_s}));
    // A picker for one file answers one file.
    EXPECT_EQ(await(pickFiles(&host, u"Scanner"_s, images)), QStringList{u"/tmp/scan.jpg"_s});
    // Nothing scripted any more: cancelled.
    EXPECT_TRUE(await(pickFiles(&host, u"Ajouter un document"_s, {})).isEmpty());
    // Both answers were used, and the third call found nothing left, so it resolved empty.
    EXPECT_EQ(files.remaining(), 0);

    // Every call is recorded, including the one that had no answer.
    ASSERT_EQ(files.requests().size(), 3);
    EXPECT_EQ(files.requests()[0].title, u"Ajouter des photos"_s);
    EXPECT_EQ(files.requests()[0].filters, images);
    EXPECT_TRUE(files.requests()[0].multiple);
    EXPECT_FALSE(files.requests()[1].multiple);
    EXPECT_TRUE(host.findChildren<QFileDialog*>().isEmpty());

    // The type list reads in the user's language.
    const FileFilter documents{u"Documents"_s, {u"pdf"_s, u"jpg"_s}};
    EXPECT_EQ(documents.nameFilter(), u"Documents (*.pdf *.jpg)"_s);
    // In Arabic the label is translated while the extension pattern stays the same. French is set
    // again afterwards so that later tests read French text.
    AppLang::set(QStringLiteral("ar"));
    EXPECT_EQ(documents.nameFilter(), tr(u"Documents"_s) + u" (*.pdf *.jpg)"_s);
    EXPECT_NE(tr(u"Documents"_s), u"Documents"_s);
    AppLang::set(QStringLiteral("fr"));
}
