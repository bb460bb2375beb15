/*
 * Turns the server's report answers into the reports page: month labels and keys, endpoint paths,
 * helpers for journal columns, totals and category breakdowns, and the three view builders.
 * summaryView and vatView each fill a scrolling column with KPI tiles and AmountLines cards, read
 * from fixed keys of the answer. journalView takes its columns from the first object line through
 * describeColumns, its cells from journalCell and its totals from totalsLine, then wraps titles
 * that are too wide. The builders keep no state: each call makes new widgets under the parent it
 * is given.
 */
#include "ui/screens/reports/report_views.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/values.h"
#include "i18n.h"
#include "theme.h"
#include "ui/screens/reports/report_format.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/kpi.h"
#include "ui/widgets/text.h"
#include "ui/widgets/tile_grid.h"

using namespace Qt::StringLiterals;

namespace quillmar {

QString monthTitle(const QDate& month)
{
    // For March 2024 this is monthName(3), a space, then "2024".
    return monthName(month.month()) + u' ' + QString::number(month.year());
}

QString monthKey(const QDate& month)
{
    // Both parts are zero-padded, the year to 4 digits and the month to 2, so March 2024 gives
    // "2024-03" and year 987 gives "0987-…".
    return u"%1-%2"_s.arg(month.year(), 4, 10, QLatin1Char('0')).arg(month.month(), 2, 10, QLatin1Char('0'));
}

QString reportEndpoint(ReportView view, const QDate& month)
{
    const QString ym = monthKey(month);
    // The summary has an endpoint of its own. The three journals share one endpoint and differ
    // only in "type" (achats, ventes, tva).
    switch (view) {
    case ReportView::summary:
        return u"/agency/reports.php?month="_s + ym;
    case ReportView::purchases:
        return u"/agency/comptabilite_journal.php?type=achats&month="_s + ym;
    case ReportView::sales:
        return u"/agency/comptabilite_journal.php?type=ventes&month="_s + ym;
    case ReportView::vat:
        return u"/agency/comptabilite_journal.php?type=tva&month="_s + ym;
    }
    // Reached only for a ReportView outside the four named values, for example one cast from an
    // out-of-range index. The result is then an empty path.
    return {};
}

double reportNumber(const OrderedJson& value)
{
    return numberOf(value.toJson());
}

QStringList journalColumns(const OrderedJson& firstLine)
{
    QStringList columns;
    // Object and list members are skipped without being counted, and the loop stops at the 8th
    // kept key. For {"id":1,"client":{…},"date":"…"} the result is id, date.
    for (const auto& [key, value] : firstLine.members()) {
        if (value.isObject() || value.isArray())
            continue;
        columns.append(key);
        if (columns.size() == 8)
            break;
    }
    return columns;
}

QString columnTitle(const QString& key)
{
    // The key is copied first, because QString::replace changes the string it is called on.
    // "tva_deductible" gives "tva deductible".
    return QString(key).replace(u'_', u' ');
}

QString cellText(const OrderedJson& value)
{
    return recordText(value.toJson());
}

QString totalsLine(const OrderedJson& totals)
{
    QStringList parts;
    // Each label goes through bidi, and each value uses its shown form. If there are no totals,
    // the result is an empty string.
    for (const ExportLine& line : journalTotals(totals))
        parts.append(bidi(line.label) + u" : "_s + line.value.shown);
    return parts.join(u"     "_s);
}

QList<std::pair<QString, double>> categoryEntries(const OrderedJson& byCategory)
{
    QList<std::pair<QString, double>> entries;
    // From an object, each member gives its key and either the value itself or the value's "total"
    // when the value is an object. {"carburant":120,"loyer":{"total":"300"}} gives (carburant,
    // 120) and (loyer, 300).
    if (byCategory.isObject()) {
        for (const auto& [key, value] : byCategory.members())
            entries.append({key, reportNumber(value.isObject() ? value.value(u"total"_s) : value)});
    } else if (byCategory.isArray()) {
        for (const OrderedJson& item : byCategory.items()) {
            // Items that are not objects are dropped. A value that is neither an object nor a list
            // gives an empty list, and the summary then shows no category card.
            if (!item.isObject())
                continue;
            const OrderedJson name = item.value(u"categorie"_s);
            // "name" is used only when "categorie" reads as JSON null. The type follows after a
            // space, and trimmed() removes the space when the type is empty.
            // {"categorie":"loyer","type":"sortie","total":50} gives ("loyer sortie", 50).
            const QString category = cellText(name.toJson().isNull() ? item.value(u"name"_s) : name);
            entries.append(
                {(category + u' ' + cellText(item.value(u"type"_s))).trimmed(), reportNumber(item.value(u"total"_s))});
        }
    }
    return entries;
}

VatBalance vatBalance(double balance)
{
    // A negative balance becomes a credit with a positive amount: -250 gives ("Crédit de TVA",
    // 250, true). Zero counts as VAT to pay, with amount 0.
    if (balance < 0)
        return {u"Crédit de TVA"_s, -balance, true};
    return {u"TVA à payer"_s, balance, false};
}

namespace {

/// A bordered card holding compact lines: a label at the start, an amount at the end.
class AmountLines : public Card {
public:
    // The layout is built with `this`, so it becomes the card's own layout, and every row and
    // divider goes into it in call order.
    explicit AmountLines(QWidget* parent) : Card(parent), m_column(new QVBoxLayout(this))
    {
        m_column->setContentsMargins(18, 12, 18, 12);
        m_column->setSpacing(6);
    }
    /// `label` is French unless `verbatim`.
    void add(const QString& label, double amount, bool heavy, bool verbatim = false)
    {
        auto* row = new QHBoxLayout;
        // A verbatim label gives Text an empty French text and is then set through setVerbatim
        // after bidi. Any other label is passed to Text as its French text.
        auto* name = new Text(verbatim ? QString() : label, this);
        if (verbatim)
            name->setVerbatim(bidi(label));
        name->setObjectName(u"lineLabel"_s);
        auto* value = new Text(QString(), this);
        value->setObjectName(u"lineAmount"_s);
        value->setVerbatim(dh(amount));
        // A heavy line makes both the label and the amount ExtraBold. Otherwise only the amount is
        // set, in Bold.
        value->setPixelSize(14, heavy ? QFont::ExtraBold : QFont::Bold);
        if (heavy)
            name->setPixelSize(14, QFont::ExtraBold);
        // The stretch factor 1 lets the label take the free width, which pushes the amount to the
        // end edge.
        row->addWidget(name, 1);
        row->addWidget(value);
        m_column->addLayout(row);
    }
    void addDivider()
    {
        auto* line = new QFrame(this);
        line->setFixedHeight(1);
        // The "@divider" placeholder is resolved by AppTheme::sheet.
        line->setStyleSheet(AppTheme::sheet(u"background: @divider;"_s));
        m_column->addWidget(line);
    }

private:
    QVBoxLayout* m_column;
};

Kpi* figure(TileGrid* grid, const char* name, const QString& label, double amount, const QString& icon,
            const QColor& accent)
{
    // The tile shows the amount through dh. The object name comes from a Latin-1 C string.
    auto* kpi = new Kpi(label, dh(amount), icon, accent);
    kpi->setObjectName(QString::fromLatin1(name));
    grid->addTile(kpi);
    return kpi;
}

} // namespace

QWidget* summaryView(const OrderedJson& answer, QWidget* parent)
{
    // scrollingColumn returns the scroll area and the layout of its inner widget. All content is
    // parented to that inner widget.
    const auto [scroll, column] = scrollingColumn(parent, 0, 16);
    QWidget* page = scroll->widget();
    const OrderedJson cash = answer.value(u"caisse"_s);
    const OrderedJson rentals = answer.value(u"reservations"_s);

    // The lambda ignores its argument and always answers 4, so the four figures stay on one row.
    auto* grid = new TileGrid([](int) { return 4; }, 16, page);
    grid->setObjectName(u"summaryFigures"_s);
    figure(grid, "kpiIn", u"Entrées"_s, reportNumber(cash.value(u"total_entree"_s)), u"arrow-down-left"_s,
           AppTheme::success);
    figure(grid, "kpiOut", u"Sorties"_s, reportNumber(cash.value(u"total_sortie"_s)), u"arrow-up-right"_s,
           AppTheme::error);
    figure(grid, "kpiBalance", u"Solde"_s, reportNumber(cash.value(u"solde"_s)), u"wallet"_s, AppTheme::primary);
    figure(grid, "kpiRevenue", u"Chiffre des réservations"_s, reportNumber(rentals.value(u"revenue"_s)), u"calendar"_s,
           AppTheme::primary);
    column->addWidget(grid);

    auto* count = new Text(QString(), page);
    count->setObjectName(u"reservationsCount"_s);
    count->setVerbatim(quillmar::tr(u"Réservations"_s) + u" : "_s + bidi(cellText(rentals.value(u"count"_s))));
    count->setPixelSize(15, QFont::Bold);
    column->addWidget(count);

    // The card is added only when the breakdown has entries. Each name goes through quillmar::tr
    // and is then set verbatim.
    const auto entries = categoryEntries(cash.value(u"by_categorie"_s));
    if (!entries.isEmpty()) {
        auto* card = new AmountLines(page);
        card->setObjectName(u"categoryCard"_s);
        for (const auto& [name, amount] : entries)
            card->add(quillmar::tr(name), amount, false, true);
        column->addWidget(card);
    }
    // The stretch keeps the tiles and the card at the top when the page is taller than its
    // content.
    column->addStretch(1);
    return scroll;
}

namespace {

/// A title much wider than its column's values goes on two lines, cut at the
/// space nearest its middle, so that a journal of eight columns fits a small
/// screen ("TVA déductible", "الضريبة على القيمة المضافة القابلة للخصم"). The
/// whole title stays the item's tooltip and accessible text.
void wrapLongTitles(QTableWidget* table)
{
    // Values are measured with the table's font and titles with the header's font, because the two
    // can differ.
    const QFontMetrics values(table->font());
    const QFontMetrics titles(table->horizontalHeader()->font());
    bool wrapped = false;
    for (int c = 0; c < table->columnCount(); ++c) {
        // This dereferences the header item without a check, so every column needs one;
        // journalView sets them all before calling.
        QTableWidgetItem* header = table->horizontalHeaderItem(c);
        const QString title = header->text();
        int widest = 0;
        for (int r = 0; r < table->rowCount(); ++r)
            if (const QTableWidgetItem* item = table->item(r, c))
                widest = std::max(widest, values.horizontalAdvance(item->text()));
        const int wide = titles.horizontalAdvance(title);
        // A title is left alone when it is at most 120 px wide or within 40 px of its widest
        // value. A 150 px title over values at most 90 px wide (150 > 130) is wrapped.
        if (wide <= 120 || wide <= widest + 40)
            continue;
        int cut = -1;
        // The strict "<" keeps the first space found when two are equally near the middle. "TVA
        // déductible" has 14 characters, so its middle is 7 and its only space is at 3, which
        // gives "TVA\ndéductible".
        for (int i = 0; i < title.size(); ++i)
            if (title.at(i) == u' ' && (cut < 0 || std::abs(i - title.size() / 2) < std::abs(cut - title.size() / 2)))
                cut = i;
        // A title with no space (cut -1), or whose only nearest space is at position 0, is left on
        // one line.
        if (cut <= 0)
            continue;
        header->setData(Qt::ToolTipRole, title);
        header->setData(Qt::AccessibleTextRole, title);
        header->setText(title.left(cut) + u'\n' + title.mid(cut + 1));
        wrapped = true;
    }
    // The columns are sized again only if a title changed, so they fit the shorter two-line
    // headers.
    if (wrapped)
        table->resizeColumnsToContents();
}

} // namespace

QWidget* journalView(const OrderedJson& answer, QWidget* parent)
{
    const OrderedJson all = answer.value(u"lines"_s);
    std::vector<const OrderedJson*> lines;
    // Only object lines become rows, and the empty state is chosen only when none are left.
    for (const OrderedJson& line : all.items())
        if (line.isObject())
            lines.push_back(&line);
    if (lines.empty()) {
        const QString period = cellText(answer.value(u"period_label"_s));
        auto* empty = new EmptyState(u"book-open"_s, u"Aucune écriture sur cette période"_s, period, parent);
        empty->setObjectName(u"noEntries"_s);
        // The period label is the server's text, so it is set verbatim through bidi rather than
        // translated. The guard covers an EmptyState without a message widget.
        if (empty->message()) // the server's text, shown as it is
            empty->message()->setVerbatim(bidi(period));
        return empty;
    }

    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* card = new Card(box);
    auto* inCard = new QVBoxLayout(card);
    inCard->setContentsMargins(1, 1, 1, 1);
    // The columns come only from the first line. Later lines are read under the same keys,
    // whatever keys they have themselves.
    const QList<JournalColumn> columns = describeColumns(*lines.front());
    auto* table = new QTableWidget(int(lines.size()), int(columns.size()), card);
    table->setObjectName(u"journalTable"_s);
    table->setFrameShape(QFrame::NoFrame);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    table->setStyleSheet(AppTheme::sheet(u"QTableWidget { alternate-background-color: @headerFill; }"
                                         "QTableWidget::item { padding: 0 10px; }"
                                         "QHeaderView::section { padding: 6px 10px; background: @headerFill;"
                                         " border: none; border-bottom: 1px solid @divider; font-weight: 600; }"_s));
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setAccessibleName(quillmar::tr(u"Écritures"_s));
    // Numbers stand at the end edge of their column and each title over its
    // values, in both directions (leading and trailing follow the layout).
    auto place = [](ExportAlign align) {
        return (align == ExportAlign::end ? Qt::AlignTrailing : Qt::AlignLeading) | Qt::AlignVCenter;
    };
    for (int c = 0; c < columns.size(); ++c) {
        auto* title = new QTableWidgetItem(quillmar::tr(columns[c].title));
        // Each title takes the alignment of the first line's cell in its column, so it sits above
        // its values.
        title->setTextAlignment(place(journalCell(columns[c], lines.front()->value(columns[c].key)).align));
        table->setHorizontalHeaderItem(c, title);
    }
    for (int r = 0; r < int(lines.size()); ++r)
        for (int c = 0; c < columns.size(); ++c) {
            const ExportCell cell = journalCell(columns[c], lines[r]->value(columns[c].key));
            // The shown text passes through bidi and then bidiForDisplay before it goes into the
            // item.
            auto* item = new QTableWidgetItem(bidiForDisplay(bidi(cell.shown)));
            item->setTextAlignment(place(cell.align));
            table->setItem(r, c, item);
        }
    // Columns are sized to their contents before wrapLongTitles, which sizes them again only after
    // a wrap. The last section is stretched after sizing, so it fills whatever width is left.
    table->resizeColumnsToContents();
    wrapLongTitles(table);
    table->horizontalHeader()->setStretchLastSection(true);
    inCard->addWidget(table);
    column->addWidget(card, 1);

    auto* totals = new Text(QString(), box);
    totals->setObjectName(u"journalTotals"_s);
    totals->setVerbatim(totalsLine(answer.value(u"totals"_s)));
    totals->setPixelSize(14, QFont::ExtraBold);
    totals->setAlignment(Qt::AlignRight | Qt::AlignVCenter); // the end of the line, mirrored right to left
    column->addWidget(totals);
    return box;
}

QWidget* vatView(const OrderedJson& answer, QWidget* parent)
{
    // The balance is worked out once. Its title, amount and credit flag feed the third tile, whose
    // colour is success for a credit and error for VAT to pay.
    const auto [scroll, column] = scrollingColumn(parent, 0, 16);
    QWidget* page = scroll->widget();
    const OrderedJson sales = answer.value(u"sales"_s);
    const OrderedJson purchases = answer.value(u"purchases"_s);
    const VatBalance balance = vatBalance(reportNumber(answer.value(u"balance"_s)));

    // The lambda always answers 3, so the three figures stay on one row.
    auto* grid = new TileGrid([](int) { return 3; }, 16, page);
    grid->setObjectName(u"vatFigures"_s);
    figure(grid, "kpiCollected", u"TVA collectée (ventes)"_s, reportNumber(sales.value(u"tva"_s)), u"receipt"_s,
           AppTheme::primary);
    figure(grid, "kpiDeductible", u"TVA déductible (achats)"_s, reportNumber(purchases.value(u"tva_deductible"_s)),
           u"receipt-text"_s, AppTheme::success);
    figure(grid, "kpiVatBalance", balance.title, balance.amount, u"scale"_s,
           balance.credit ? AppTheme::success : AppTheme::error);
    column->addWidget(grid);

    auto* card = new AmountLines(page);
    card->setObjectName(u"vatLines"_s);
    // The lines run as sales, a divider, then purchases. The heavy lines are the two VAT amounts
    // that the tiles also show.
    card->add(u"Ventes encaissées TTC"_s, reportNumber(sales.value(u"ttc"_s)), false);
    card->add(u"Ventes HT"_s, reportNumber(sales.value(u"ht"_s)), false);
    card->add(u"TVA collectée"_s, reportNumber(sales.value(u"tva"_s)), true);
    card->addDivider();
    card->add(u"Achats TTC"_s, reportNumber(purchases.value(u"ttc"_s)), false);
    card->add(u"Achats HT"_s, reportNumber(purchases.value(u"ht"_s)), false);
    card->add(u"TVA sur achats"_s, reportNumber(purchases.value(u"tva"_s)), false);
    card->add(u"dont TVA non déductible"_s, reportNumber(purchases.value(u"tva_non_deductible"_s)), false);
    card->add(u"TVA déductible"_s, reportNumber(purchases.value(u"tva_deductible"_s)), true);
    column->addWidget(card);

    auto* note = new Text(u"La TVA est comptée sur les montants encaissés. Prix TTC, TVA 20 %."_s, page);
    note->setObjectName(u"vatNote"_s);
    note->setColor(AppTheme::mutedText);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addStretch(1);
    return scroll;
}

} // namespace quillmar
