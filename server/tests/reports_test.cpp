// Stand-in server, end to end: the dashboard's figures, the monthly report and the journals.
#include "server_fixture.h"

using namespace Qt::StringLiterals;

namespace quillmar::server_tests {

namespace {

/// A new agency of its own, so that every figure is known.
struct FreshAgency {
    ServerProcess& server;
    QString token;

    FreshAgency(ServerProcess& s, const QString& email) : server(s)
    {
        const QString password = u"Agence-neuve-2024"_s;
        const HttpAnswer account = server.createAccount(email, password);
        EXPECT_EQ(account.status, 201) << account.body.toStdString();
        token = server.signIn(email, password).json.value(u"access_token"_s).toString();
    }
    static QByteArray key() { return QUuid::createUuid().toString(QUuid::Id128).toLatin1(); }
    HttpAnswer get(const QString& target) const { return server.api("GET", target, token); }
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
    qint64 car(const QString& plate) const
    {
        return create(u"/agency/cars.php"_s, {{u"brand"_s, u"Dacia"_s},
                                              {u"model"_s, u"Logan"_s},
                                              {u"registration_number"_s, plate},
                                              {u"price_per_day"_s, 300}});
    }
};

QString iso(const QDate& d)
{
    return d.toString(Qt::ISODate);
}

} // namespace

TEST_F(ServerTest, DashboardCountsTheDayFromContractsCashAndCarDocuments)
{
    const FreshAgency agency(server(), u"tableau@agence-neuve.ma"_s);
    const QDate today = QDate::currentDate();
    const qint64 leaving = agency.car(u"11111-A-1"_s);
    const qint64 back = agency.car(u"22222-B-2"_s);
    const qint64 idle = agency.car(u"33333-C-3"_s);
    const qint64 workshop = agency.car(u"44444-D-4"_s);
    agency.patch(u"/agency/car_status.php?id=%1"_s.arg(workshop), {{u"status"_s, u"maintenance"_s}});
    const qint64 customer = agency.create(u"/agency/customers.php"_s, {{u"first_name"_s, u"Samir"_s},
                                                                      {u"last_name"_s, u"Alaoui"_s},
                                                                      {u"phone"_s, u"0600000000"_s},
                                                                      {u"cin"_s, u"AB123456"_s}});
    const auto contract = [&](qint64 car, const QDate& start, const QDate& end, const char* price, const char* paid) {
        return agency.create(u"/agency/quick_contract.php"_s,
                             {{u"car_id"_s, car}, {u"customer_mode"_s, u"existing"_s}, {u"customer_id"_s, customer},
                              {u"start_date"_s, iso(start)}, {u"end_date"_s, iso(end)},
                              {u"custom_price_per_day"_s, QString::fromLatin1(price)},
                              {u"payment_amount"_s, QString::fromLatin1(paid)}});
    };
    contract(leaving, today, today.addDays(3), "333.33", "100.10");
    contract(back, today.addDays(-2), today, "250", "0.05");
    agency.create(u"/agency/caisse.php"_s,
                  {{u"type"_s, u"sortie"_s}, {u"categorie"_s, u"carburant"_s}, {u"montant"_s, u"40.20"_s}});

    // Documents: the idle car's insurance is late, its registration card ends within
    // the month ahead; the other dates are further away.
    agency.patch(u"/agency/cars.php?id=%1"_s.arg(idle),
                 {{u"insurance_expiry"_s, iso(today.addDays(-3))}, {u"registration_expiry"_s, iso(today.addDays(30))},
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
    EXPECT_EQ(d.value(u"cars_available"_s).toInteger(), 1);
    EXPECT_EQ(d.value(u"cars_rented"_s).toInteger(), 2);
    EXPECT_EQ(d.value(u"cars_maintenance"_s).toInteger(), 1);
    const double expectedRevenue = (today.day() >= 3 ? 3 * 333.33 + 2 * 250 : 3 * 333.33);
    EXPECT_NEAR(d.value(u"revenue_this_month"_s).toDouble(), expectedRevenue, 0.001);

    QStringList docs;
    for (const QJsonValue v : d.value(u"expiring_documents"_s).toArray()) {
        const QJsonObject doc = v.toObject();
        EXPECT_EQ(doc.keys().size(), 3);
        docs << doc.value(u"car_label"_s).toString() + u" "_s + doc.value(u"doc"_s).toString() + u" "_s
                    + doc.value(u"expires"_s).toString();
    }
    EXPECT_EQ(docs, (QStringList{u"Dacia Logan (33333-C-3) insurance "_s + iso(today.addDays(-3)),
                                 u"Dacia Logan (22222-B-2) vignette "_s + iso(today.addDays(5)),
                                 u"Dacia Logan (33333-C-3) carte_grise "_s + iso(today.addDays(30))}));
}

TEST_F(ServerTest, DashboardAgreesWithTheListsOfTheDemoAgency)
{
    const QJsonObject d = get(u"/agency/dashboard.php"_s).json;
    const QJsonObject cars = get(u"/agency/cars.php?per_page=1"_s).json.value(u"summary"_s).toObject();
    const QJsonObject reservations = get(u"/agency/reservations.php?per_page=1"_s).json.value(u"summary"_s).toObject();
    EXPECT_EQ(d.value(u"cars_total"_s).toInteger(), cars.value(u"count"_s).toInteger());
    EXPECT_EQ(d.value(u"cars_available"_s).toInteger(), cars.value(u"available"_s).toInteger());
    EXPECT_EQ(d.value(u"cars_rented"_s).toInteger(), cars.value(u"rented"_s).toInteger());
    EXPECT_EQ(d.value(u"reservations_pending"_s).toInteger(), reservations.value(u"en_attente"_s).toInteger());
    // The cash register's balance counts the same movements.
    EXPECT_NEAR(d.value(u"caisse_balance"_s).toDouble(), cashSummary().value(u"solde"_s).toDouble(), 0.001);
}

} // namespace quillmar::server_tests
