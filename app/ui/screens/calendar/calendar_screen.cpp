/*
 * Loads the reservations calendar once per revision and draws it as a six-week month grid of day
 * cells, each with up to three reservation chips and a "+N" count. CalendarScreen gives a
 * CachedObjectView a read of the calendar list and a builder that turns the answer into a
 * CalendarBoard. The board keeps the server rows and lays the sync queue over them with
 * calendarWithQueued. It turns the result into dated spans, and on every refresh it buckets the
 * spans into the 42 cells and passes each CalendarDay the rows for its date. The shown month lives
 * in the screen and the board reaches it through a pointer, so a rebuilt board keeps the month.
 */
#include "ui/screens/calendar/calendar_screen.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QJsonArray>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "core/repo.h"
#include "core/sync.h"
#include "core/values.h"
#include "i18n.h"
#include "services.h"
#include "theme.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/object_view.h"
#include "ui/widgets/pill.h"
#include "ui/widgets/text.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace {

const QString kCalendarPath = u"/agency/reservations_calendar.php"_s;
// Chips drawn per day: a day with 5 reservations shows 3 chips and counts the other two as "+2".
constexpr int kChipsShown = 3;

/// The calendar's rows as the view's answer ("data"), from the server or the copy.
QCoro::Task<LoadedObject> readCalendar(Repo& repo)
{
    auto list = repo.list(kCalendarPath);
    const LoadedRows loaded = co_await std::move(list);
    // The rows are wrapped in an object under "data" because the view works on objects; the
    // builder in CalendarScreen reads the same key back out.
    QJsonArray rows;
    for (const QJsonObject& r : loaded.data)
        rows.append(r);
    co_return LoadedObject{QJsonObject{{u"data"_s, rows}}, loaded.fromCache, loaded.loadedAt, loaded.total, {}};
}

QFont chipFont(const QFont& base)
{
    // The same font serves sizeHint and paintEvent, so the measured width and the painted text
    // agree.
    return fontPx(base, 11, QFont::DemiBold);
}

} // namespace

// ---------------------------------------------------------------- chip

CalendarChip::CalendarChip(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"calendarChip"_s);
    // Ignored horizontally: the chip takes the cell's width whatever its text, and paintEvent
    // elides what does not fit.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void CalendarChip::setRow(const QJsonObject& row)
{
    m_text = textOf(row, "car");
    m_color = chipColor(row.value(u"color"_s));
    // Rows that the queue overlay made or changed carry "_queued"; server rows lack the key and
    // read as false.
    m_provisional = row.value(u"_queued"_s).toBool();
    // The customer and car go on the first line and the period on the second; a queued row gets a
    // third line saying it waits to be sent.
    QString tip = textOf(row, "customer_name") + u" · "_s + m_text + QLatin1Char('\n')
                  + periodText(textOf(row, "start_date"), textOf(row, "end_date"));
    if (m_provisional)
        tip += QLatin1Char('\n') + quillmar::tr(u"En attente d'envoi"_s);
    setToolTip(tip);
    setAccessibleName(m_text);
    setAccessibleDescription(tip);
    // The chip is shown here because CalendarDay hides every chip it has no row for; update()
    // repaints even when the chip was already visible.
    update();
    setVisible(true);
}

QSize CalendarChip::sizeHint() const
{
    const QFontMetrics fm(chipFont(font()));
    // The width is the text plus 6 px padding on each side, plus room for the clock when the chip
    // is provisional; the height is the font height plus 4. Example: with 50 px of text and a 14
    // px font height the chip is 62 × 18, or 78 × 18 for a queued row.
    return {fm.horizontalAdvance(m_text) + 12 + (m_provisional ? fm.height() + 2 : 0), fm.height() + 4};
}

QSize CalendarChip::minimumSizeHint() const
{
    // A zero width lets the grid shrink the chip below its text, while the height still follows
    // the font.
    return {0, sizeHint().height()};
}

void CalendarChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Inset by half a pixel so that the 1 px stroke of the rounded frame lies inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    // The text area sits 6 px in from each side, matching the 12 px that sizeHint adds.
    QRect inner = rect().adjusted(6, 0, -6, 0);
    const QFont f = chipFont(font());
    if (m_provisional) {
        // Not the server's yet: a lighter chip in a dashed frame, the clock first.
        QColor light = m_color;
        light.setAlpha(110);
        p.fillPath(shape, light);
        QPen frame(m_color.darker(130), 1, Qt::DashLine);
        p.strokePath(shape, frame);
        // The clock is two pixels shorter than a text line, is centred vertically and sits on the
        // leading side, which is the right side in a right-to-left layout.
        const int side = QFontMetrics(f).height() - 2;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRect clock(rtl ? inner.right() - side + 1 : inner.left(), (height() - side) / 2, side, side);
        p.drawPixmap(clock, iconPixmap(u"clock"_s, AppTheme::text, side, devicePixelRatioF()));
        // The text then starts past the clock and a 3 px gap, on whichever side the clock took.
        inner.adjust(rtl ? 0 : side + 3, 0, rtl ? -(side + 3) : 0, 0);
        p.setPen(AppTheme::text);
    } else {
        p.fillPath(shape, m_color);
        p.setPen(Qt::white);
    }
    p.setFont(f);
    // The text is elided to the inner width after bidi, so a long car name ends in "…" inside the
    // cell.
    const QString shown = QFontMetrics(f).elidedText(bidi(m_text), Qt::ElideRight, inner.width());
    p.drawText(inner, int(Qt::AlignVCenter | Qt::AlignLeading) | Qt::TextSingleLine, shown);
}

// ---------------------------------------------------------------- day

CalendarDay::CalendarDay(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"calendarDay"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 4, 6, 4);
    column->setSpacing(2);
    m_number = new Text(QString(), this);
    m_number->setPixelSize(13, QFont::Bold);
    m_number->setMaxLines(1); // drawn from the leading edge of the cell, as the page reads
    column->addWidget(m_number);
    for (int i = 0; i < kChipsShown; ++i) {
        auto* chip = new CalendarChip(this);
        // Chips start hidden; setDay shows one per row of the day, up to three.
        chip->hide();
        column->addWidget(chip);
        m_chipList.append(chip);
    }
    m_more = new Text(QString(), this);
    m_more->setObjectName(u"moreText"_s);
    m_more->setPixelSize(11, QFont::Bold);
    m_more->setColor(AppTheme::mutedText);
    m_more->setMaxLines(1);
    column->addWidget(m_more);
    // The stretch keeps the number, the chips and "+N" at the top of the cell.
    column->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(60, 40);
}

void CalendarDay::setDay(const QDate& date, bool inMonth, bool today, const QList<const QJsonObject*>& rows)
{
    m_date = date;
    m_today = today;
    m_number->setVerbatim(QString::number(date.day()));
    // The number's colour and the frame change with the kind of day only.
    const int look = (inMonth ? 1 : 0) | (today ? 2 : 0);
    if (look != m_look) {
        m_look = look;
        m_inMonth = inMonth;
        m_number->setColor(inMonth ? AppTheme::text : AppTheme::faintText);
        update();
    }
    // Chip i shows row i, and chips past the row count are hidden, so moving to a quieter day
    // clears the chips left from before.
    for (int i = 0; i < m_chipList.size(); ++i) {
        if (i < rows.size())
            m_chipList[i]->setRow(*rows[i]);
        else
            m_chipList[i]->hide();
    }
    // The rows past the three chips: 5 rows give 2 and "+2", while 2 rows give -1, which empties
    // and hides the label.
    const qsizetype others = rows.size() - kChipsShown;
    m_more->setVerbatim(others > 0 ? bidi(u"+"_s + QString::number(others)) : QString());
    m_more->setVisible(others > 0);
    setAccessibleName(bidi(frDate(date.toString(Qt::ISODate))));
}

void CalendarDay::paintEvent(QPaintEvent*)
{
    // White for the shown month, half white for its neighbours; today in the accent colour.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Today's frame is 2 px. Insetting by half the pen keeps the whole stroke inside the cell, as
    // it does for the 1 px frame of other days.
    const qreal pen = m_today ? 2 : 1;
    const QRectF frame = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    p.setPen(QPen(m_today ? AppTheme::primary : AppTheme::divider, pen));
    p.setBrush(QColor(255, 255, 255, m_inMonth ? 255 : 128));
    p.drawRoundedRect(frame, 8, 8);
}

QList<CalendarChip*> CalendarDay::chips() const
{
    QList<CalendarChip*> shown;
    for (CalendarChip* chip : m_chipList)
        if (!chip->isHidden())
            shown.append(chip);
    return shown;
}

QString CalendarDay::moreText() const
{
    return m_more->isHidden() ? QString() : m_more->text();
}

// ---------------------------------------------------------------- board

CalendarBoard::CalendarBoard(QList<QJsonObject> rows, bool fromCache, QDate* month, QWidget* parent)
    : QWidget(parent), m_serverRows(std::move(rows)), m_rows(m_serverRows), m_month(month)
{
    setObjectName(u"calendarBoard"_s);
    // Spans are read once per row list and reused on every month change; only a new m_rows
    // recomputes them.
    m_spans = calendarSpans(m_rows);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 18, 24, 20);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* prev = new IconButton(u"chevron-left"_s, u"Mois précédent"_s, this);
    prev->setObjectName(u"previousMonth"_s);
    m_title = new Text(QString(), this);
    m_title->setObjectName(u"monthTitle"_s);
    m_title->setPixelSize(20, QFont::Bold);
    m_title->setAlignment(Qt::AlignCenter);
    // A fixed width keeps the arrows and the today button in place as month names change length.
    m_title->setFixedWidth(190);
    auto* next = new IconButton(u"chevron-right"_s, u"Mois suivant"_s, this);
    next->setObjectName(u"nextMonth"_s);
    auto* todayButton = new Button(u"Aujourd'hui"_s, this);
    todayButton->setObjectName(u"todayButton"_s);
    todayButton->setProperty("role", u"secondary"_s);
    // Rows from the stored copy get a warning pill, and rows fresh from the server get a success
    // pill.
    m_fresh = fromCache ? new Pill(u"Copie hors ligne"_s, Tone::warning, u"cloud-off"_s, false, this)
                        : new Pill(u"À jour"_s, Tone::success, QString(), true, this);
    m_fresh->setObjectName(u"freshPill"_s);
    header->addWidget(prev);
    header->addWidget(m_title);
    header->addWidget(next);
    header->addSpacing(8);
    header->addWidget(todayButton);
    header->addStretch(1);
    header->addWidget(m_fresh);
    column->addLayout(header);
    connect(prev, &QToolButton::clicked, this, &CalendarBoard::previous);
    connect(next, &QToolButton::clicked, this, &CalendarBoard::next);
    connect(todayButton, &QPushButton::clicked, this, &CalendarBoard::today);

    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    static const char* weekdays[] = {"Lun", "Mar", "Mer", "Jeu", "Ven", "Sam", "Dim"};
    for (int d = 0; d < 7; ++d) {
        auto* name = new Text(QString::fromUtf8(weekdays[d]), this);
        name->setPixelSize(12, QFont::DemiBold);
        name->setColor(AppTheme::mutedText);
        name->setAlignment(Qt::AlignCenter);
        grid->addWidget(name, 0, d);
        grid->setColumnStretch(d, 1);
    }
    for (int i = 0; i < CalendarMonth::kCells; ++i) {
        auto* day = new CalendarDay(this);
        // Row 0 holds the weekday names, so cell i sits at row 1 + i / 7, column i % 7. Cell 9,
        // for example, is row 2, column 2: the Wednesday of the second week.
        grid->addWidget(day, 1 + i / 7, i % 7);
        m_days.append(day);
    }
    for (int r = 1; r <= 6; ++r)
        grid->setRowStretch(r, 1);
    column->addLayout(grid, 1);
    // The first fill runs only once m_title and m_days exist, since refresh writes to both.
    refresh();
}

void CalendarBoard::setQueue(const QList<OutboxItem>& items)
{
    // An unchanged queue keeps the current rows and skips the rebuild and the repaint.
    if (items == m_queue)
        return;
    m_queue = items;
    // The rows are rebuilt from the server rows, never from the previous m_rows, so each queued
    // item is laid over once only.
    m_rows = calendarWithQueued(m_serverRows, m_queue);
    m_spans = calendarSpans(m_rows);
    refresh();
}

void CalendarBoard::showMonth(const QDate& month)
{
    *m_month = QDate(month.year(), month.month(), 1);
    refresh();
}

void CalendarBoard::previous()
{
    showMonth(m_month->addMonths(-1));
}

void CalendarBoard::next()
{
    showMonth(m_month->addMonths(1));
}

void CalendarBoard::today()
{
    showMonth(QDate::currentDate());
}

QString CalendarBoard::title() const
{
    // The month's name, a space, then the year in digits.
    return monthName(m_month->month()) + QLatin1Char(' ') + QString::number(m_month->year());
}

void CalendarBoard::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The month's name, the "+N" and the chips' dates follow the language.
    if (event->type() == QEvent::LanguageChange)
        refresh();
}

void CalendarBoard::refresh()
{
    m_title->setVerbatim(title());
    // The cells are rebuilt from the spans on every refresh; apart from m_month, the board keeps
    // no state per month.
    const CalendarMonth month = CalendarMonth::build(m_spans, *m_month);
    const QDate now = QDate::currentDate();
    for (int i = 0; i < CalendarMonth::kCells; ++i) {
        const QDate date = month.first.addDays(i);
        QList<const QJsonObject*> rows;
        rows.reserve(month.days[size_t(i)].size());
        // These are pointers into m_rows; setDay reads them at once and nothing keeps them past
        // this call.
        for (const int r : month.days[size_t(i)])
            rows.append(&m_rows[r]);
        // In-month compares the month number only, which is enough because 42 consecutive days
        // never reach the same month of another year.
        m_days[i]->setDay(date, date.month() == m_month->month(), date == now, rows);
    }
}

// ---------------------------------------------------------------- screen

CalendarScreen::CalendarScreen(Services& services, QWidget* parent)
    : QWidget(parent), m_month(QDate::currentDate().year(), QDate::currentDate().month(), 1)
{
    setObjectName(u"calendarScreen"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Services* s = &services;
    // Captures the Services pointer, not the screen; the view calls the lambda again for each new
    // read.
    const CachedObjectView::Read read = [s] { return readCalendar(s->repo()); };
    m_view = new CachedObjectView(
        services, read,
        [this, s](const LoadedObject& loaded, QWidget* parent) -> QWidget* {
            QList<QJsonObject> rows;
            // Undoes readCalendar's wrapping by turning each element of "data" back into a row.
            for (const QJsonValue v : loaded.data.value(u"data"_s).toArray())
                rows.append(v.toObject());
            // The board gets the screen's m_month by address, so a board built after a re-read
            // opens on the month that was shown.
            auto* board = new CalendarBoard(std::move(rows), loaded.fromCache, &m_month, parent);
            // The queue is applied at creation, so a board built after a sync already shows what
            // waits.
            board->setQueue(s->syncService().snapshot());
            return board;
        },
        this);
    // Read again on every revision (a sync, "Actualiser"); moving between months reads nothing.
    layout->addWidget(m_view);
    // What is queued meanwhile shows at once, without a read.
    connect(&services.syncService(), &SyncService::changed, this, [this, s] {
        // Before the first read, or after a failed one, there is no board and the change is
        // dropped; the next board takes the snapshot itself.
        if (CalendarBoard* shown = board())
            shown->setQueue(s->syncService().snapshot());
    });
}

CalendarBoard* CalendarScreen::board() const
{
    // qobject_cast yields nullptr whenever the view's content is not a CalendarBoard.
    return qobject_cast<CalendarBoard*>(m_view->content());
}

} // namespace quillmar
