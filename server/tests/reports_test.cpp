// Stand-in server, end to end: the dashboard's figures, the monthly report and the journals.
#include "server_fixture.h"

using namespace Qt::StringLiterals;

namespace quillmar::server_tests {

namespace {

/// A new agency of its own, so that every figure is known.
struct FreshAgency {
    // Held by reference, so the ServerProcess must outlive the FreshAgency.
    ServerProcess& server;
    // Stays empty if the sign-in answer has no access_token, and every request then goes out with
    // an empty token.
    QString token;

    // Account creation is checked with EXPECT, not ASSERT, so a failure is reported and the
    // constructor still goes on to sign in.
    FreshAgency(ServerProcess& s, const QString& email) : server(s)
    {
        const QString password = u"Agence-neuve-2024"_s;
        const HttpAnswer account = server.createAccount(email, password);
        EXPECT_EQ(account.status, 201) << account.body.toStdString();
        token = server.signIn(email, password).json.value(u"access_token"_s).toString();
    }
    // A new random UUID as 32 hex digits for every POST and PATCH, so no two requests share a key.
    static QByteArray key() { return QUuid::createUuid().toString(QUuid::Id128).toLatin1(); }
    HttpAnswer get(const QString& target) const { return server.api("GET", target, token); }
    // Returns the id from the 201 answer; if creation failed the id reads as 0.
    qint64 create(const QString& path, const QJsonObject& body) const
    {
        const HttpAnswer a = server.api("POST", path, token, &body, key());
        EXPECT_EQ(a.status, 201) << path.toStdString() << " " << a.body.toStdString();
        return a.json.value(u"id"_s).toInteger();
    }
    void patch(const QString& path, const QJsonObject& body) const
    {
        const HttpAnswer a = server.api("PATCH", path, token, &body, key());
        EXPECT_EQ(a.status, 200) << path.toStdString() << " " << a.body.toStdString();
    }
    // Every car is the same Dacia Logan at 300 a day, so only the plate tells them apart in the
    // dashboard's car_label.
    qint64 car(const QString& plate) const
    {
        return create(u"/agency/cars.php"_s, {{u"brand"_s, u"Dacia"_s},
                                              {u"model"_s, u"Logan"_s},
                                              {u"registration_number"_s, plate},
                                              {u"price_per_day"_s, 300}});
    }
};

// The yyyy-MM-dd form that the date fields of the requests take.
QString iso(const QDate& d)
{
    return d.toString(Qt::ISODate);
}

} // namespace

// Four cars: one leaving today, one coming back today, one idle whose documents are late or close
// to expiry, and one in maintenance. The dashboard's counts, cash balance, revenue and document
// list must follow exactly from them.
TEST_F(ServerTest, DashboardCountsTheDayFromContractsCashAndCarDocuments)
{
    const FreshAgency agency(server(), u"tableau@agence-neuve.ma"_s);
    const QDate today = QDate::currentDate();
    const qint64 leaving = agency.car(u"11111-A-1"_s);
    const qint64 back = agency.car(u"22222-B-2"_s);
    const qint64 idle = agency.car(u"33333-C-3"_s);
    const qint64 workshop = agency.car(u"44444-D-4"_s);
    // This makes cars_maintenance 1 and keeps the workshop car out of cars_available.
    agency.patch(u"/agency/car_status.php?id=%1"_s.arg(workshop), {{u"status"_s, u"maintenance"_s}});
    const qint64 customer = agency.create(u"/agency/customers.php"_s, {{u"first_name"_s, u"Samir"_s},
                                                                       {u"last_name"_s, u"Alaoui"_s},
                                                                       {u"phone"_s, u"0600000000"_s},
                                                                       {u"cin"_s, u"AB123456"_s}});
    // Prices and payments are sent as strings, so decimals such as 333.33 reach the server as
    // written.
    const auto contract = [&](qint64 car, const QDate& start, const QDate& end, const char* price, const char* paid) {
        return agency.create(u"/agency/quick_contract.php"_s, {{u"car_id"_s, car},
                                                               {u"customer_mode"_s, u"existing"_s},
                                                               {u"customer_id"_s, customer},
                                                               {u"start_date"_s, iso(start)},
                                                               {u"end_date"_s, iso(end)},
                                                               {u"custom_price_per_day"_s, QString::fromLatin1(price)},
                                                               {u"payment_amount"_s, QString::fromLatin1(paid)}});
    };
    // Starts today and runs 3 days at 333.33, so 999.99 of revenue and one pickup today; 100.10 is
    // paid in.
    contract(leaving, today, today.addDays(3), "333.33", "100.10");
    // Started two days ago and ends today, so one return today, 500 at 250 a day, and 0.05 paid
    // in.
    contract(back, today.addDays(-2), today, "250", "0.05");
    agency.create(u"/agency/caisse.php"_s,
                  {{u"type"_s, u"sortie"_s}, {u"categorie"_s, u"carburant"_s}, {u"montant"_s, u"40.20"_s}});

    // Documents: the idle car's insurance is late, its registration card ends within
    // the month ahead; the other dates are further away.
    agency.patch(u"/agency/cars.php?id=%1"_s.arg(idle), {{u"insurance_expiry"_s, iso(today.addDays(-3))},
                                                         {u"registration_expiry"_s, iso(today.addDays(30))},
                                                         {u"technical_inspection_expiry"_s, iso(today.addDays(31))},
                                                         {u"vignette_expiry"_s, iso(today.addDays(200))}});
    agency.patch(u"/agency/cars.php?id=%1"_s.arg(back), {{u"vignette_expiry"_s, iso(today.addDays(5))}});

    const HttpAnswer a = agency.get(u"/agency/dashboard.php"_s);
    ASSERT_EQ(a.status, 200) << a.body.toStdString();
    // The keys come in one fixed order, the order of the page's figures.
    EXPECT_TRUE(a.body.startsWith(R"({"pickups_today":1,"returns_today":1,"reservations_pending":0,)"))
        << a.body.toStdString();
    const QJsonObject d = a.json;
    // 100.10 + 0.05 paid in, 40.20 out: exactly 59.95.
    EXPECT_TRUE(a.body.contains(R"("caisse_balance":59.95,)")) << a.body.toStdString();
    EXPECT_EQ(d.value(u"cars_total"_s).toInteger(), 4);
    // Only the idle car is available: the car returning today still counts as rented, and the
    // workshop car is in maintenance.
    EXPECT_EQ(d.value(u"cars_available"_s).toInteger(), 1);
    EXPECT_EQ(d.value(u"cars_rented"_s).toInteger(), 2);
    EXPECT_EQ(d.value(u"cars_maintenance"_s).toInteger(), 1);
    // The returning contract's 500 counts only if its start, today minus two days, falls in this
    // month. On the 3rd or later it does: 999.99 + 500 = 1499.99. On the 1st or 2nd it falls in
    // the previous month, leaving 999.99.
    const double expectedRevenue = (today.day() >= 3 ? 3 * 333.33 + 2 * 250 : 3 * 333.33);
    EXPECT_NEAR(d.value(u"revenue_this_month"_s).toDouble(), expectedRevenue, 0.001);

    QStringList docs;
    for (const QJsonValue v : d.value(u"expiring_documents"_s).toArray()) {
        const QJsonObject doc = v.toObject();
        // Each entry has exactly three keys: car_label, doc and expires.
        EXPECT_EQ(doc.keys().size(), 3);
        docs << doc.value(u"car_label"_s).toString() + u" "_s + doc.value(u"doc"_s).toString() + u" "_s
                    + doc.value(u"expires"_s).toString();
    }
    // Ascending by date: insurance 3 days late, vignette in 5 days, carte_grise in 30. The
    // technical inspection in 31 days and the vignette in 200 days are left out, so the list
    // reaches 30 days ahead.
    EXPECT_EQ(docs, (QStringList{u"Dacia Logan (33333-C-3) insurance "_s + iso(today.addDays(-3)),
                                 u"Dacia Logan (22222-B-2) vignette "_s + iso(today.addDays(5)),
                                 u"Dacia Logan (33333-C-3) carte_grise "_s + iso(today.addDays(30))}));
}

TEST_F(ServerTest, DashboardAgreesWithTheListsOfTheDemoAgency)
{
    // per_page=1 keeps the list requests small, since only their summaries are read.
    const QJsonObject d = get(u"/agency/dashboard.php"_s).json;
    const QJsonObject cars = get(u"/agency/cars.php?per_page=1"_s).json.value(u"summary"_s).toObject();
    const QJsonObject reservations = get(u"/agency/reservations.php?per_page=1"_s).json.value(u"summary"_s).toObject();
    EXPECT_EQ(d.value(u"cars_total"_s).toInteger(), cars.value(u"count"_s).toInteger());
    EXPECT_EQ(d.value(u"cars_available"_s).toInteger(), cars.value(u"available"_s).toInteger());
    EXPECT_EQ(d.value(u"cars_rented"_s).toInteger(), cars.value(u"rented"_s).toInteger());
    // The dashboard's pending reservations are the reservations summary's en_attente count.
    EXPECT_EQ(d.value(u"reservations_pending"_s).toInteger(), reservations.value(u"en_attente"_s).toInteger());
    // The cash register's balance counts the same movements.
    EXPECT_NEAR(d.value(u"caisse_balance"_s).toDouble(), cashSummary().value(u"solde"_s).toDouble(), 0.001);
}

// A new agency's March 2024 figures, checked in the monthly summary, the purchases and sales
// journals and the VAT statement. The totals are traced from the rows created here.
TEST_F(ServerTest, TheMonthsReportJournalsAndVatStatementAddUpItsRows)
{
    const FreshAgency agency(server(), u"rapports@agence-neuve.ma"_s);
    // March 2024: cash received, two expenses (one whose VAT is not deductible),
    // a supplier invoice, and one rental starting in the month.
    agency.create(u"/agency/caisse.php"_s, {{u"type"_s, u"entree"_s},
                                            {u"categorie"_s, u"autre"_s},
                                            {u"montant"_s, u"1200"_s},
                                            {u"date_mouvement"_s, u"2024-03-10"_s}});
    // Entered on the month's last day and counted. The entry of 2024-04-01 below is left out, so
    // the entries total 1200 + 100.01 = 1300.01.
    agency.create(u"/agency/caisse.php"_s, {{u"type"_s, u"entree"_s},
                                            {u"categorie"_s, u"autre"_s},
                                            {u"montant"_s, u"100.01"_s},
                                            {u"date_mouvement"_s, u"2024-03-31"_s}});
    agency.create(u"/agency/caisse.php"_s, {{u"type"_s, u"entree"_s},
                                            {u"categorie"_s, u"autre"_s},
                                            {u"montant"_s, u"999"_s},
                                            {u"date_mouvement"_s, u"2024-04-01"_s}});
    // The fuel expense's id is kept because the journal names its line DEP-<id> and points its
    // source at it.
    const qint64 fuel = agency.create(
        u"/agency/expenses.php"_s,
        {{u"category"_s, u"carburant"_s}, {u"amount"_s, u"60.50"_s}, {u"expense_date"_s, u"2024-03-05"_s}});
    // A 300 fine holding 50 of VAT that cannot be deducted.
    agency.create(u"/agency/expenses.php"_s, {{u"category"_s, u"amende"_s},
                                              {u"amount"_s, u"300"_s},
                                              {u"tva_amount"_s, u"50"_s},
                                              {u"tva_deductible"_s, u"0"_s},
                                              {u"expense_date"_s, u"2024-03-21"_s}});
    agency.create(u"/agency/factures_in.php"_s, {{u"fournisseur_name"_s, u"Garage Al Amal"_s},
                                                 {u"date_facture"_s, u"2024-03-20"_s},
                                                 {u"categorie"_s, u"entretien"_s},
                                                 {u"montant"_s, u"3300"_s},
                                                 {u"description"_s, u"Plaquettes"_s}});
    const qint64 car = agency.car(u"55555-E-5"_s);
    const qint64 customer = agency.create(u"/agency/customers.php"_s, {{u"first_name"_s, u"Nadia"_s},
                                                                       {u"last_name"_s, u"Tazi"_s},
                                                                       {u"phone"_s, u"0611111111"_s},
                                                                       {u"cin"_s, u"CD654321"_s}});
    // Runs 10 to 12 March at 250 a day: count 1 and revenue 500. No payment is sent, so no cash is
    // added to the 1300.01.
    agency.create(u"/agency/quick_contract.php"_s, {{u"car_id"_s, car},
                                                    {u"customer_mode"_s, u"existing"_s},
                                                    {u"customer_id"_s, customer},
                                                    {u"start_date"_s, u"2024-03-10"_s},
                                                    {u"end_date"_s, u"2024-03-12"_s},
                                                    {u"custom_price_per_day"_s, u"250"_s}});

    // Summary: the month's cash by category, and its rentals.
    const HttpAnswer summary = agency.get(u"/agency/reports.php?month=2024-03"_s);
    ASSERT_EQ(summary.status, 200) << summary.body.toStdString();
    // The whole body is compared, so key order and number formatting are fixed. Exits are 60.50 +
    // 300 + 3300 = 3660.5, and the balance is 1300.01 − 3660.5 = −2360.49.
    EXPECT_EQ(QString::fromUtf8(summary.body),
              QString::fromUtf8(
                  R"j({"month":"2024-03","period_label":"01/03/2024 – 31/03/2024","caisse":{"total_entree":1300.01,)j"
                  R"j("total_sortie":3660.5,"solde":-2360.49,"by_categorie":[{"categorie":"Autre","type":"(entrée)",)j"
                  R"j("total":1300.01},{"categorie":"Dépense","type":"(sortie)","total":3660.5}]},)j"
                  R"j("reservations":{"count":1,"revenue":500}})j"));

    // Purchases: one line per record, by date, the columns in a fixed order;
    // 60.50 holds 10.08 of VAT (60.50 − 50.42), the fine's VAT is not deductible.
    const HttpAnswer purchases = agency.get(u"/agency/comptabilite_journal.php?type=achats&month=2024-03"_s);
    ASSERT_EQ(purchases.status, 200) << purchases.body.toStdString();
    EXPECT_TRUE(purchases.body.contains(
        (R"("lines":[{"date":"2024-03-05","numero_piece":"DEP-)" + QString::number(fuel)
         + R"(","compte":"6125","libelle":"Dépense — carburant","montant_ht":50.42,"tva":10.08,"tva_deductible":10.08,)"
           R"("montant_ttc":60.5,"source":{"table":"expenses","id":)"
         + QString::number(fuel) + u"}}"_s)
            .toUtf8()))
        << purchases.body.toStdString();
    QStringList dates;
    for (const QJsonValue v : purchases.json.value(u"lines"_s).toArray())
        dates << v.toObject().value(u"date"_s).toString();
    // The rows were created fuel (05), fine (21), invoice (20); the journal lists them 05, 20, 21,
    // so lines go by date, not by creation.
    EXPECT_EQ(dates, (QStringList{u"2024-03-05"_s, u"2024-03-20"_s, u"2024-03-21"_s}));
    // HT is 50.42 + 2750 + 250 = 3050.42 and VAT 10.08 + 550 + 50 = 610.08. Deductible VAT is
    // 610.08 − 50 = 560.08 because the fine's VAT is excluded.
    EXPECT_TRUE(
        purchases.body.endsWith(R"("totals":{"ht":3050.42,"tva":610.08,"tva_deductible":560.08,"ttc":3660.5}})"))
        << purchases.body.toStdString();

    // Sales: the cash received in the month, VAT included (100.01 → 83.34 + 16.67).
    const HttpAnswer sales = agency.get(u"/agency/comptabilite_journal.php?type=ventes&month=2024-03"_s);
    ASSERT_EQ(sales.status, 200);
    // The two March entries of 1200 and 100.01; the April entry is left out.
    EXPECT_EQ(sales.json.value(u"lines"_s).toArray().size(), 2);
    // 1200 splits into 1000 + 200 and 100.01 into 83.34 + 16.67, giving 1083.34 and 216.67.
    EXPECT_TRUE(sales.body.endsWith(R"("totals":{"ht":1083.34,"tva":216.67,"ttc":1300.01}})"))
        << sales.body.toStdString();

    const HttpAnswer vat = agency.get(u"/agency/comptabilite_journal.php?type=tva&month=2024-03"_s);
    ASSERT_EQ(vat.status, 200);
    // The balance is sales VAT minus deductible purchase VAT: 216.67 − 560.08 = −343.41.
    EXPECT_TRUE(vat.body.endsWith(R"("sales":{"ttc":1300.01,"ht":1083.34,"tva":216.67},)"
                                  R"("purchases":{"ttc":3660.5,"ht":3050.42,"tva":610.08,"tva_non_deductible":50,)"
                                  R"("tva_deductible":560.08},"balance":-343.41})"))
        << vat.body.toStdString();

    // A month without anything: no line, the period said.
    const HttpAnswer empty = agency.get(u"/agency/comptabilite_journal.php?type=achats&month=1999-12"_s);
    // An empty month still gives its period label, an empty lines array and zero totals.
    EXPECT_TRUE(empty.body.endsWith(R"("period_label":"01/12/1999 – 31/12/1999","lines":[],"totals":{"ht":0,"tva":0,)"
                                    R"("tva_deductible":0,"ttc":0}})"))
        << empty.body.toStdString();
}

// Every bad case must be refused with 400 invalid_parameter: a missing month, month 13, a
// one-digit month, a full date, year 0000 or a leading space. So must an unknown or missing
// journal type, and the message must name month or type.
TEST_F(ServerTest, ReportsRefuseAMonthOrATypeTheyDoNotKnow)
{
    const struct {
        const char* target;
        const char* parameter;
    } cases[] = {
        {"/agency/reports.php", "month"},
        {"/agency/reports.php?month=2024-13", "month"},
        {"/agency/reports.php?month=2024-3", "month"},
        {"/agency/reports.php?month=2024-03-01", "month"},
        {"/agency/reports.php?month=0000-01", "month"},
        {"/agency/comptabilite_journal.php?type=tva&month=%202024-03", "month"},
        {"/agency/comptabilite_journal.php?type=stock&month=2024-03", "type"},
        {"/agency/comptabilite_journal.php?month=2024-03", "type"},
    };
    for (const auto& c : cases) {
        const HttpAnswer a = get(QString::fromUtf8(c.target));
        EXPECT_EQ(a.status, 400) << c.target;
        EXPECT_EQ(a.json.value(u"error"_s).toString(), u"invalid_parameter"_s) << c.target;
        EXPECT_TRUE(a.json.value(u"message"_s).toString().contains(QString::fromUtf8(c.parameter))) << c.target;
    }
}

} // namespace quillmar::server_tests
