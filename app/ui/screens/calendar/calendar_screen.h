#pragma once

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QWidget>

#include "quillmar_export.h"
#include "ui/screens/calendar/calendar_month.h"

class QGridLayout;

namespace quillmar {

class CachedObjectView;
class IconButton;
class Button;
class Pill;
class Services;
class Text;

/// One reservation on a day of the grid: the car on the reservation's colour,
/// cut with "…"; its tooltip names the customer, the car and the dates.
class QUILLMAR_EXPORT CalendarChip : public QWidget {
    Q_OBJECT
public:
    explicit CalendarChip(QWidget* parent = nullptr);
    /// Shows the reservation `row`.
    void setRow(const QJsonObject& row);
    const QString& text() const { return m_text; }
    QColor color() const { return m_color; }
    /// Made by what waits in the queue: drawn lighter, framed, with a clock.
    bool isProvisional() const { return m_provisional; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_color;
    bool m_provisional = false;
};

/// One day of the grid: its number, its first three reservations as chips,
/// then "+N" for the others.
class QUILLMAR_EXPORT CalendarDay : public QWidget {
    Q_OBJECT
public:
    explicit CalendarDay(QWidget* parent = nullptr);
    void setDay(const QDate& date, bool inMonth, bool today, const QList<const QJsonObject*>& rows);

    QDate date() const { return m_date; }
    bool isToday() const { return m_today; }
    QList<CalendarChip*> chips() const;
    /// "+N", or empty when every reservation of the day has its chip.
    QString moreText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QDate m_date;
    bool m_today = false;
    bool m_inMonth = true;
    int m_look = -1; ///< the kind of day the frame was drawn for
    Text* m_number = nullptr;
    QList<CalendarChip*> m_chipList;
    Text* m_more = nullptr;
};

/// The month grid of the reservations read, with what the queue adds or
/// decides as provisional chips: header (previous, month and year, next,
/// "Aujourd'hui", the freshness pill), weekdays, 6 × 7 days.
class QUILLMAR_EXPORT CalendarBoard : public QWidget {
    Q_OBJECT
public:
    CalendarBoard(QList<QJsonObject> rows, bool fromCache, QDate* month, QWidget* parent = nullptr);

    /// Shows the rows read with `items` laid over them (`calendarWithQueued`).
    void setQueue(const QList<OutboxItem>& items);
    void showMonth(const QDate& month);
    void previous();
    void next();
    void today();

    QDate month() const { return *m_month; }
    QString title() const;
    Pill* freshness() const { return m_fresh; }
    const QList<CalendarDay*>& days() const { return m_days; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    QList<QJsonObject> m_serverRows;
    QList<OutboxItem> m_queue; ///< the one the rows were made with
    QList<QJsonObject> m_rows;
    QList<CalendarSpan> m_spans;
    QDate* m_month;
    Text* m_title = nullptr;
    Pill* m_fresh = nullptr;
    QList<CalendarDay*> m_days;
};

/// The calendar page: reads "/agency/reservations_calendar.php" when first
/// shown and again on every `Services::revision` (a sync, "Actualiser"), moves
/// between months without reading, and follows the queue at once.
class QUILLMAR_EXPORT CalendarScreen : public QWidget {
    Q_OBJECT
public:
    CalendarScreen(Services& services, QWidget* parent = nullptr);
    CachedObjectView* view() const { return m_view; }
    /// The grid once the list is read; nullptr before or on a failure.
    CalendarBoard* board() const;

private:
    CachedObjectView* m_view = nullptr;
    QDate m_month;
};

} // namespace quillmar
