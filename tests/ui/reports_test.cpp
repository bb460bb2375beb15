/*
 * Tests the monthly reports screen and the helpers it formats with. The first tests call pure
 * functions directly: month titles and keys, endpoints, the VAT balance, journal columns, totals
 * lines and category breakdowns. The rest build a ReportsScreen against a scripted server and read
 * widgets found by object name inside the results view. That view moves between loading, content
 * and failed states, and it falls back to a cached copy when the server is closed. Journal columns
 * follow the key order of the first line as it arrives, so answers are served as raw text.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>

#include "i18n.h"
#include "ui/screens/reports/report_format.h"

#include "ui/screens/reports/report_views.h"
#include "ui/screens/reports/reports_screen.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/kpi.h"
#include "ui/widgets/object_view.h"
#include "ui/widgets/pill.h"
#include "ui/widgets/segmented.h"
#include "ui/widgets/text.h"
#include "app_env.h"

using namespace Qt::StringLiterals;

using namespace quillmar;
using namespace quillmar::test;
using namespace std::chrono_literals;

namespace {

// Paths whose last received query the tests compare.
const QString kSummary = u"/api/v1/agency/reports.php"_s;
const QString kJournal = u"/api/v1/agency/comptabilite_journal.php"_s;

// An empty object on a parse failure.
OrderedJson ordered(const char* text)
{
    return OrderedJson::parseObject(text).value_or(OrderedJson());
}

/// An answer written as the server writes it: the key order of the text matters.
ScriptedReply text(const char* json)
{
    return ScriptedReply::raw(200, QByteArray(json), "application/json; charset=utf-8");
}

struct ReportsTest : UiEnv {
    ReportsScreen* screen = nullptr;

    ReportsTest() { signedIn(); }

    void showReports()
    {
        showRoot([this](bool, QWidget* parent) -> QWidget* { return screen = new ReportsScreen(*services, parent); });
    }
    bool showing() const { return screen->results()->state() == CachedObjectView::State::content; }
    // Checks the content widget itself first, because findChild only searches descendants. It
    // returns nullptr while there is no content or no match, which lets waitUntil poll it.
    template <typename T = QWidget>
    T* part(const QString& name) const
    {
        QWidget* content = screen->results()->content();
        if (content && content->objectName() == name)
            return qobject_cast<T*>(content);
        return content ? content->findChild<T*>(name) : nullptr;
    }
    QString lastQuery(const QString& path) const
    {
        const auto requests = server.requestsTo(path);
        // Query of the last request to the path, or empty if none was made.
        return requests.isEmpty() ? QString() : requests.last().query;
    }
    QStringList headers() const
    {
        QStringList out;
        // Header titles with wrapped lines rejoined by spaces, so the comparison ignores wrapping.
        if (auto* table = part<QTableWidget>(u"journalTable"_s))
            for (int c = 0; c < table->columnCount(); ++c)
                out << table->horizontalHeaderItem(c)->text().replace(QLatin1Char('\n'), QLatin1Char(' '));
        return out;
    }
};

} // namespace

TEST(ReportRules, MonthsEndpointsAndTheVatBalance)
{
    EXPECT_EQ(monthTitle(QDate(2023, 12, 1)), u"Décembre 2023"_s);
    EXPECT_EQ(monthKey(QDate(2024, 3, 1)), u"2024-03"_s);
    // One month back from January lands in December of the previous year.
    EXPECT_EQ(monthKey(QDate(2024, 1, 1).addMonths(-1)), u"2023-12"_s);
    const QDate march(2024, 3, 1);
    EXPECT_EQ(reportEndpoint(ReportView::summary, march), u"/agency/reports.php?month=2024-03"_s);
    EXPECT_EQ(reportEndpoint(ReportView::purchases, march),
              u"/agency/comptabilite_journal.php?type=achats&month=2024-03"_s);
    EXPECT_EQ(reportEndpoint(ReportView::sales, march),
              u"/agency/comptabilite_journal.php?type=ventes&month=2024-03"_s);
    EXPECT_EQ(reportEndpoint(ReportView::vat, march), u"/agency/comptabilite_journal.php?type=tva&month=2024-03"_s);

    // A negative balance becomes a credit with its absolute amount; zero counts as VAT to pay.
    const struct {
        double balance;
        const char* title;
        double amount;
        bool credit;
    } balances[] = {
        {-350, "Crédit de TVA", 350, true}, {0, "TVA à payer", 0, false}, {120.5, "TVA à payer", 120.5, false}};
    for (const auto& b : balances) {
        const VatBalance v = vatBalance(b.balance);
        EXPECT_EQ(v.title, QString::fromUtf8(b.title)) << b.balance;
        EXPECT_EQ(v.amount, b.amount);
        EXPECT_EQ(v.credit, b.credit);
    }
}

TEST(ReportRules, JournalColumnsFollowTheFirstLineInItsOrder)
{
    // Eleven plain keys and one nested object: the first eight plain keys, in order.
    const OrderedJson line = ordered(R"({"numero_piece": "A1", "date": "2024-03-02", "source": {"id": 4},
        "compte": "6125", "libelle": "x", "montant_ht": 10, "tva": 2, "montant_ttc": 12, "tiers": "t",
        "mode": "especes", "ref": "r", "z": 1})");
    // The nested "source" object is skipped, and only eight of the eleven plain keys are kept, in
    // their original order.
    const QStringList columns = journalColumns(line);
    EXPECT_EQ(columns, (QStringList{u"numero_piece"_s, u"date"_s, u"compte"_s, u"libelle"_s, u"montant_ht"_s, u"tva"_s,
                                    u"montant_ttc"_s, u"tiers"_s}));
    // A key the program does not name gets underscores turned into spaces and keeps its case.
    EXPECT_EQ(columnTitle(u"numero_piece"_s), u"numero piece"_s);
    // An array-valued key is skipped, while a null one still makes a column.
    EXPECT_EQ(journalColumns(ordered(R"({"lines": [1], "a": null})")), QStringList{u"a"_s});

    // Totals carry the titles of their columns; an unknown key stays in capitals.
    EXPECT_EQ(totalsLine(ordered(R"({"ttc": "1200.5", "ht": 1000, "x": "n/a"})")),
              u"Montant TTC : "_s + dh(1200.5) + u"     Montant HT : "_s + dh(1000) + u"     X : "_s + dh(0));
}

TEST(ReportRules, CategoryBreakdownFromAnObjectOrAList)
{
    using Entries = QList<std::pair<QString, double>>;
    // Object form: a number, an object's "total", or text with a decimal comma ("12,5" gives
    // 12.5).
    EXPECT_EQ(categoryEntries(ordered(R"({"carburant": 1200, "salaire": {"total": 5000}, "autre": "12,5"})")),
              (Entries{{u"carburant"_s, 1200}, {u"salaire"_s, 5000}, {u"autre"_s, 12.5}}));
    // List form: categorie and type are joined by a space, "name" is used when there is no
    // categorie, the bare 3 is skipped, and an empty categorie falls back to the type.
    EXPECT_EQ(categoryEntries(ordered(R"j({"l": [{"categorie": "Dépense", "type": "(sortie)", "total": "450"},
        {"name": "Lavage", "total": 80}, 3, {"categorie": "", "type": "entree", "total": 1}]})j")
                                  .value(u"l"_s)),
              (Entries{{u"Dépense (sortie)"_s, 450}, {u"Lavage"_s, 80}, {u"entree"_s, 1}}));
    EXPECT_TRUE(categoryEntries(OrderedJson()).isEmpty());
}

TEST_F(ReportsTest, MovesAcrossYearsAndKeepsTheMonthWhenTheViewChanges)
{
    // total_entree arrives as text; category lines must keep the object's key order.
    server.on(kSummary, text(R"({"caisse": {"total_entree": "2400", "total_sortie": 7650, "solde": -5250,
        "by_categorie": {"carburant": 1200, "salaire": {"total": 5000}}}, "reservations": {"revenue": 9800, "count": 7}})"));
    server.on(kJournal, text(R"({"sales": {"ttc": 1200, "ht": 1000, "tva": 200},
        "purchases": {"ttc": 3300, "ht": 2750, "tva": 550, "tva_non_deductible": 0, "tva_deductible": 550},
        "balance": -350})"));
    showReports();
    ASSERT_TRUE(waitUntil([&] { return showing(); }));
    // The screen opens on the current month.
    EXPECT_EQ(lastQuery(kSummary), u"month="_s + monthKey(QDate::currentDate()));
    EXPECT_EQ(part<Kpi>(u"kpiOut"_s)->valueText()->text(), dh(7650));
    EXPECT_EQ(part<Kpi>(u"kpiBalance"_s)->valueText()->text(), dh(-5250));
    EXPECT_EQ(part<Text>(u"reservationsCount"_s)->text(), u"Réservations : 7"_s);
    QStringList lines;
    for (auto* label : part(u"categoryCard"_s)->findChildren<Text*>(u"lineLabel"_s))
        lines << label->text();
    EXPECT_EQ(lines, (QStringList{u"carburant"_s, u"salaire"_s}));

    // January 2024, then back one month: December 2023, read for that month.
    screen->setMonth(QDate(2024, 1, 15));
    ASSERT_TRUE(waitUntil([&] { return showing() && lastQuery(kSummary) == u"month=2024-01"_s; }));
    QTest::mouseClick(screen->previousButton(), Qt::LeftButton);
    EXPECT_EQ(screen->monthLabel()->text(), u"Décembre 2023"_s);
    EXPECT_EQ(screen->results()->state(), CachedObjectView::State::loading); // the old result is gone at once
    ASSERT_TRUE(waitUntil([&] { return showing(); }));
    EXPECT_EQ(lastQuery(kSummary), u"month=2023-12"_s);
    // Two steps forward from December 2023 cross into 2024.
    QTest::mouseClick(screen->nextButton(), Qt::LeftButton);
    QTest::mouseClick(screen->nextButton(), Qt::LeftButton);
    EXPECT_EQ(screen->monthLabel()->text(), u"Février 2024"_s);

    // VAT: the same month, the VAT endpoint; a negative balance is a credit.
    screen->selector()->segment(3)->click();
    // Waits for the VAT lines as well, so the previous month's summary content cannot satisfy the
    // wait.
    ASSERT_TRUE(waitUntil([&] { return showing() && part(u"vatLines"_s); }));
    EXPECT_EQ(lastQuery(kJournal), u"type=tva&month=2024-02"_s);
    auto* balance = part<Kpi>(u"kpiVatBalance"_s);
    // Balance −350 is shown as a credit of 350.
    EXPECT_EQ(balance->labelText()->fr(), u"Crédit de TVA"_s);
    EXPECT_EQ(balance->valueText()->text(), dh(350));
    EXPECT_EQ(part<Kpi>(u"kpiCollected"_s)->valueText()->text(), dh(200));
}

TEST_F(ReportsTest, JournalColumnsAndTheirOrderSurviveTheCachedCopy)
{
    // Columns come from the first line only; the second line has no "libelle" and sends its amount
    // as text.
    server.on(kJournal, text(R"({"type": "achats", "lines": [
        {"numero_piece": "FF-2024-00001", "date": "2024-03-02", "libelle": "Carburant", "montant_ttc": 1200,
         "source": {"table": "factures_in", "id": 1}, "tva": 200},
        {"numero_piece": "DEP-7", "date": "2024-03-05", "montant_ttc": "60.5", "tva": 10.08}],
        "totals": {"ttc": 1260.5, "tva": 210.08}})"));
    showReports();
    ASSERT_TRUE(waitUntil([&] { return showing(); }));
    screen->setView(ReportView::purchases);
    ASSERT_TRUE(waitUntil([&] { return showing() && part(u"journalTable"_s); }));
    EXPECT_EQ(lastQuery(kJournal), u"type=achats&month="_s + monthKey(QDate::currentDate()));
    // French titles in the first line's key order, with "source" left out.
    const QStringList order{u"N° pièce"_s, u"Date"_s, u"Libellé"_s, u"Montant TTC"_s, u"TVA"_s};
    EXPECT_EQ(headers(), order);
    auto* table = part<QTableWidget>(u"journalTable"_s);
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(1, 2)->text(), u""_s); // no "libelle" on that line
    EXPECT_EQ(table->item(1, 3)->text(), dh(60.5));
    EXPECT_EQ(part<Text>(u"journalTotals"_s)->text(),
              u"Montant TTC : "_s + dh(1260.5) + u"     TVA : "_s + dh(210.08));
    EXPECT_FALSE(screen->copyPill()->isVisible());

    // Offline: the cached copy, in the same order, marked as a copy.
    server.close();
    services->bumpRevision();
    ASSERT_TRUE(waitUntil([&] { return screen->copyPill()->isVisible(); }));
    EXPECT_TRUE(screen->copyPill()->fr().startsWith(u"Copie du "_s));
    // The cached copy keeps the same column order.
    EXPECT_EQ(headers(), order);
}

// A first line that mixes keys the program names with keys it does not: each
// column's title, its cells' shown and written forms, and where titles and
// numbers stand, in French and in Arabic.
TEST_F(ReportsTest, JournalColumnsGetTitlesFormatsAndTheirEdge)
{
    const OrderedJson answer = ordered(R"({"lines": [
        {"date": "2025-06-05", "tva_deductible": 140.09, "ref_externe": "X-9", "categorie": "carburant",
         "montant_ht": 700.46, "coef": 1.5, "mode_paiement": "especes", "montant_ttc": 840.55,
         "source": {"table": "factures_in", "id": 12}},
        {"date": "2025-06-09T10:00:00", "tva_deductible": 50, "montant_ht": "250", "mode_paiement": "virement",
         "montant_ttc": 300}],
        "totals": {"ht": 950.46, "tva_deductible": 140.09, "ttc": 1140.55, "ecart": 0}})");
    struct Case {
        const char* key;
        const char* title; ///< French; translated in Arabic when known
        bool known;
        const char* shown; ///< first line, French ("" = the money format of `amount`)
        double amount;
        const char* written;
        ExportAlign align;
    };
    // Cases follow the first line's key order; "source" is excluded, which leaves eight columns.
    const Case cases[] = {
        {"date", "Date", true, "05/06/2025", 0, "05/06/2025", ExportAlign::start},
        {"tva_deductible", "TVA déductible", true, "", 140.09, "140,09", ExportAlign::end},
        {"ref_externe", "ref externe", false, "X-9", 0, "X-9", ExportAlign::start},
        {"categorie", "Catégorie", true, "Carburant", 0, "Carburant", ExportAlign::start},
        {"montant_ht", "Montant HT", true, "", 700.46, "700,46", ExportAlign::end},
        {"coef", "coef", false, "1.5", 0, "1,5", ExportAlign::end},
        {"mode_paiement", "Mode de paiement", true, "Espèces", 0, "Espèces", ExportAlign::start},
        {"montant_ttc", "Montant TTC", true, "", 840.55, "840,55", ExportAlign::end},
    };
    const OrderedJson first = answer.value(u"lines"_s).items().front();
    // Runs the same checks in both languages. The host's layout direction matches the language,
    // and the table inherits it.
    for (const char* lang : {"fr", "ar"}) {
        AppLang::set(QString::fromLatin1(lang));
        const bool ar = isAr();
        QWidget host;
        host.setLayoutDirection(ar ? Qt::RightToLeft : Qt::LeftToRight);
        QWidget* view = journalView(answer, &host);
        auto* table = view->findChild<QTableWidget*>(u"journalTable"_s);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->columnCount(), int(std::size(cases)));
        int wrapped = 0;
        for (int c = 0; c < int(std::size(cases)); ++c) {
            const Case& k = cases[c];
            SCOPED_TRACE(std::string(lang) + " " + k.key);
            // A column is decided from its key and the first line's value. The unknown numeric
            // "coef" is end-aligned, shown as "1.5" and written as "1,5".
            const JournalColumn column = journalColumn(QString::fromLatin1(k.key), first.value(QString::fromLatin1(k.key)));
            EXPECT_EQ(column.known, k.known);
            const QString title = QString::fromUtf8(k.title);
            EXPECT_EQ(column.title, title);
            // A title far wider than its values is shown on two lines, whole in its tooltip.
            const QString shownTitle = table->horizontalHeaderItem(c)->text();
            EXPECT_EQ(QString(shownTitle).replace(QLatin1Char('\n'), QLatin1Char(' ')), quillmar::tr(title));
            if (shownTitle.contains(QLatin1Char('\n'))) {
                ++wrapped;
                EXPECT_EQ(table->horizontalHeaderItem(c)->toolTip(), quillmar::tr(title));
                EXPECT_LT(table->columnWidth(c), table->horizontalHeader()->fontMetrics().horizontalAdvance(quillmar::tr(title)))
                    << "narrower than the title on one line";
            }
            if (ar && k.known)
                EXPECT_NE(quillmar::tr(title), title) << "no Arabic title";
            const ExportCell cell = journalCell(column, first.value(QString::fromLatin1(k.key)));
            const QString shown = *k.shown ? QString::fromUtf8(k.shown) : dh(k.amount);
            // In Arabic, known text cells are shown translated, so the French shown form is
            // checked only in French or for amounts and unknown keys.
            if (!ar || *k.shown == 0 || !k.known)
                EXPECT_EQ(cell.shown, shown);
            EXPECT_EQ(cell.written, ar && column.kind == JournalKind::paymentMode ? quillmar::tr(u"Espèces"_s)
                                    : ar && column.kind == JournalKind::category   ? quillmar::tr(u"Carburant"_s)
                                                                                   : QString::fromUtf8(k.written));
            // The table shows the cell's shown form through bidi, then bidiForDisplay.
            EXPECT_EQ(table->item(0, c)->text(), bidiForDisplay(bidi(cell.shown)));
            EXPECT_EQ(cell.align, k.align);
            // The title stands where its values stand: the end edge for numbers,
            // right in French and left in Arabic.
            const auto side = [table](int alignment) {
                return QStyle::visualAlignment(table->layoutDirection(), Qt::Alignment(alignment))
                    & (Qt::AlignLeft | Qt::AlignRight);
            };
            const Qt::Alignment end = ar ? Qt::AlignLeft : Qt::AlignRight;
            const Qt::Alignment start = ar ? Qt::AlignRight : Qt::AlignLeft;
            EXPECT_EQ(side(table->item(0, c)->textAlignment()), k.align == ExportAlign::end ? end : start);
            // Each header sits on the same edge as its column's cells.
            EXPECT_EQ(side(table->horizontalHeaderItem(c)->textAlignment()), side(table->item(0, c)->textAlignment()));
        }
        // "TVA déductible" is long in Arabic only.
        if (ar)
            EXPECT_GE(wrapped, 1);
        else
            EXPECT_EQ(wrapped, 0);
        // The second line: an ISO date-time, an amount given as text, a missing cell.
        EXPECT_EQ(table->item(1, 0)->text(), bidiForDisplay(bidi(u"09/06/2025"_s)));
        EXPECT_EQ(table->item(1, 4)->text(), bidiForDisplay(dh(250)));
        EXPECT_EQ(table->item(1, 2)->text(), QString());
        EXPECT_EQ(table->item(1, 6)->text(), bidiForDisplay(bidi(enumLabel(u"virement"_s))));

        // The totals line: the same titles, an unknown total in capitals.
        const QString totals = view->findChild<Text*>(u"journalTotals"_s)->text();
        // Each total reads as its title, " : ", then the amount, wrapped for display.
        const auto total = [](const QString& title, double amount) {
            return bidiForDisplay(bidi(title) + u" : "_s + dh(amount));
        };
        EXPECT_TRUE(totals.startsWith(total(quillmar::tr(u"Montant HT"_s), 950.46))) << totals.toStdString();
        EXPECT_TRUE(totals.contains(total(quillmar::tr(u"TVA déductible"_s), 140.09)));
        EXPECT_TRUE(totals.contains(total(u"ECART"_s, 0)));
        // The known key tva_deductible takes its title, never capitals.
        EXPECT_FALSE(totals.contains(u"TVA_DEDUCTIBLE"_s));
        if (ar)
            EXPECT_FALSE(totals.contains(u"Montant"_s));
    }
}

TEST_F(ReportsTest, AnEmptyJournalAndAFailedRead)
{
    // An empty "lines" leads to the empty state, with period_label as its message.
    server.on(kJournal, text(R"({"lines": [], "totals": {}, "period_label": "01/03/2024 – 31/03/2024"})"));
    showReports();
    screen->setView(ReportView::sales);
    ASSERT_TRUE(waitUntil([&] { return showing() && part<EmptyState>(u"noEntries"_s); }));
    auto* empty = part<EmptyState>(u"noEntries"_s);
    EXPECT_EQ(empty->title()->fr(), u"Aucune écriture sur cette période"_s);
    EXPECT_EQ(empty->message()->text(), u"01/03/2024 – 31/03/2024"_s);

    // A 400 answer with a message puts the summary view into the failed state, which shows the
    // server's message.
    server.on(kSummary, ScriptedReply::json(400, {{u"error"_s, u"invalid_parameter"_s},
                                                  {u"message"_s, u"Le paramètre « month » est invalide."_s}}));
    screen->setView(ReportView::summary);
    ASSERT_TRUE(waitUntil([&] { return screen->results()->state() == CachedObjectView::State::failed; }));
    auto* failure = screen->results()->findChild<EmptyState*>(u"failureState"_s);
    EXPECT_EQ(failure->title()->fr(), u"Chargement impossible"_s);
    EXPECT_EQ(failure->message()->fr(), u"Le paramètre « month » est invalide."_s);
}
