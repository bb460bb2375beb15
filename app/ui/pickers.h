#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <QTime>
#include <optional>

#include <QCoro/QCoroTask>

#include "quillmar_export.h"

class QCalendarWidget;
class QTimeEdit;

namespace quillmar {

// Choosing a date or a time, on their own (a period's bounds, a date button)
// or from a form's date and time fields. Each opens a window-modal dialog on
// `context` and resumes when it closes (or, as with `runDialog`, when it is
// destroyed first); after the wait the caller goes on only while its screen is
// still shown.

/// The date picker's dialog: a calendar within its bounds, "OK" and
/// "Annuler"; Enter or a double click on a day chooses it. `pickDate` runs it;
/// the form's date fields open it on their own.
class QUILLMAR_EXPORT DatePicker : public QDialog {
    Q_OBJECT
public:
    /// See `pickDate`.
    DatePicker(QWidget* parent, QDate initial, QDate min, QDate max, const QString& title);
    /// The day selected (the answer once accepted).
    QDate date() const;
    QCalendarWidget* calendar() const { return m_calendar; }

private:
    QCalendarWidget* m_calendar;
};

/// The time picker's dialog: a 24-hour "HH:mm" clock, "OK" and "Annuler".
class QUILLMAR_EXPORT TimePicker : public QDialog {
    Q_OBJECT
public:
    /// See `pickTime`.
    TimePicker(QWidget* parent, QTime initial, const QString& title);
    QTime time() const;
    QTimeEdit* clock() const { return m_clock; }

private:
    QTimeEdit* m_clock;
};

/// A calendar that starts on `initial` (today when it is not a valid date),
/// kept within `min` … `max` (either bound may be invalid: no bound). Answers
/// the chosen day, or nothing when the picker was closed without a choice.
/// `title` (French) is the window's title.
QUILLMAR_EXPORT QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, QDate initial, QDate min = {},
                                                           QDate max = {}, QString title = {});

/// A 24-hour clock that starts on `initial` (09:00 when it is not a valid
/// time). Answers the chosen time (whole minutes), or nothing.
QUILLMAR_EXPORT QCoro::Task<std::optional<QTime>> pickTime(QWidget* context, QTime initial, QString title = {});

/// The hour and minute at the start of a text ("7:05", "19:30 …"; the hour
/// taken modulo 24, the minute modulo 60); an invalid time otherwise.
QUILLMAR_EXPORT QTime timeAtStart(const QString& text);

} // namespace quillmar
