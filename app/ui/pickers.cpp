/*
 * Provides a modal date dialog, a modal time dialog, coroutine wrappers that run them and answer
 * the choice, and a parser for a leading hour:minute. Each dialog builds its editor and the shared
 * Choisir/Annuler row from okCancel, then reports its value through a getter. pickDate and
 * pickTime hand a new dialog and that getter to dialogAnswer and return what it answers.
 */
#include "ui/pickers.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "i18n.h"
#include "ui/form_dialog.h"

namespace quillmar {

QTime timeAtStart(const QString& text)
{
    // Matches one or two hour digits, a colon and exactly two minute digits, anchored at the
    // start; trailing text is ignored. "7:05 …" gives 07:05, "25:70" gives 01:10 after the modulo,
    // and "7h05" or "7:5" give an invalid time.
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{2})"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    return QTime(m.captured(1).toInt() % 24, m.captured(2).toInt() % 60);
}

namespace {

// Both buttons are parented to the dialog and wired to accept and reject. The caller still has to
// put the box into a layout.
QDialogButtonBox* okCancel(QDialog* dialog)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    // Our own words: the toolkit's would stay English in French.
    box->button(QDialogButtonBox::Ok)->setText(quillmar::tr(QStringLiteral("Choisir")));
    box->button(QDialogButtonBox::Cancel)->setText(quillmar::tr(QStringLiteral("Annuler")));
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

} // namespace

DatePicker::DatePicker(QWidget* parent, QDate initial, QDate min, QDate max, const QString& title)
    : QDialog(parent), m_calendar(new QCalendarWidget(this))
{
    setObjectName(QStringLiteral("datePicker"));
    setModal(true);
    setWindowTitle(quillmar::tr(title));
    m_calendar->setObjectName(QStringLiteral("calendar"));
    m_calendar->setAccessibleName(windowTitle());
    // An invalid bound leaves the calendar's own default limit in place.
    if (min.isValid())
        m_calendar->setMinimumDate(min);
    if (max.isValid())
        m_calendar->setMaximumDate(max);
    // The first day shown is clamped into the bounds. A missing initial day starts from today, a
    // day before min starts on min, and a day after max starts on max.
    QDate start = initial.isValid() ? initial : QDate::currentDate();
    if (min.isValid() && start < min)
        start = min;
    if (max.isValid() && start > max)
        start = max;
    m_calendar->setSelectedDate(start);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_calendar);
    layout->addWidget(okCancel(this));
    // activated fires on Enter or a double-click on a day, and accepts the dialog just as the
    // Choisir button does.
    connect(m_calendar, &QCalendarWidget::activated, this, &QDialog::accept);
    m_calendar->setFocus();
}

QDate DatePicker::date() const
{
    return m_calendar->selectedDate();
}

TimePicker::TimePicker(QWidget* parent, QTime initial, const QString& title)
    : QDialog(parent), m_clock(new QTimeEdit(this))
{
    setObjectName(QStringLiteral("timePicker"));
    setModal(true);
    setWindowTitle(quillmar::tr(title));
    m_clock->setObjectName(QStringLiteral("clock"));
    m_clock->setAccessibleName(windowTitle());
    m_clock->setDisplayFormat(QStringLiteral("HH:mm"));
    // The seconds and milliseconds of the initial time are dropped, so the editor holds whole
    // minutes.
    m_clock->setTime(initial.isValid() ? QTime(initial.hour(), initial.minute()) : QTime(9, 0));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_clock);
    layout->addWidget(okCancel(this));
    m_clock->setFocus();
}

QTime TimePicker::time() const
{
    // The time is cut to whole minutes again, matching the HH:mm display.
    const QTime t = m_clock->time();
    return QTime(t.hour(), t.minute());
}

QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, QDate initial, QDate min, QDate max, QString title)
{
    // The dialog is created here and given to dialogAnswer with the getter that reads its day once
    // the dialog is accepted.
    auto answer = dialogAnswer(new DatePicker(context, initial, min, max, title), [](DatePicker* d) { return d->date(); });
    co_return co_await std::move(answer);
}

QCoro::Task<std::optional<QTime>> pickTime(QWidget* context, QTime initial, QString title)
{
    auto answer = dialogAnswer(new TimePicker(context, initial, title), [](TimePicker* t) { return t->time(); });
    co_return co_await std::move(answer);
}

} // namespace quillmar
