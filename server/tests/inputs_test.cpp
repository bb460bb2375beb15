// Stand-in server, end to end: how texts, ids and dates are read from bodies and query strings.
#include "server_fixture.h"

using namespace Qt::StringLiterals;

namespace quillmar::server_tests {

TEST_F(ServerTest, ControlCharactersInTextsAreRefusedNamingTheField)
{
    const QString contractId = QString::number(freshOpenContract().value(u"id"_s).toInteger());
    // Milliseconds since the epoch, modulo 100000000, give each run a new CIN. For example,
    // 1700000012345 gives "CT12345".
    const QString cin = u"CT"_s + QString::number(QDateTime::currentMSecsSinceEpoch() % 100000000);
    // A first customer takes this CIN, and the first case below appends a NUL to it.
    const HttpAnswer first = send("POST", u"/agency/customers.php"_s,
                                  {{u"first_name"_s, u"Nadia"_s}, {u"last_name"_s, u"Berrada"_s},
                                   {u"phone"_s, u"0600000001"_s}, {u"cin"_s, cin}},
                                  newKey());
    ASSERT_EQ(first.status, 201) << first.body.toStdString();
    const QString customerId = QString::number(first.json.value(u"id"_s).toInteger());
    const qint64 ops = server().appliedOps().size();

    struct Case {
        const char* name;
        QByteArray method;
        QString target;
        QJsonObject body;
        QString field;
    };
    const QJsonObject customer{{u"first_name"_s, u"Nadia"_s}, {u"last_name"_s, u"Berrada"_s},
                                {u"phone"_s, u"0600000002"_s}, {u"passport_number"_s, u"P0600002"_s}};
    // Takes the object by value, so each case overrides one key on its own copy and the base
    // customer stays unchanged.
    const auto with = [](QJsonObject o, const QString& key, const QString& value) {
        o.insert(key, value);
        return o;
    };
    // The u""_s literals keep an embedded \0 as a character of the string. "\x7f" "12" is split so
    // the hex escape does not swallow the digits, since \x7f12 would be read as one escape.
    const Case cases[] = {
        {"NUL after a taken CIN", "POST", u"/agency/customers.php"_s, with(customer, u"cin"_s, cin + QChar(0)), u"cin"_s},
        {"NUL inside a name", "POST", u"/agency/customers.php"_s, with(customer, u"last_name"_s, u"Ber\0rada"_s), u"last_name"_s},
        {"escape in a phone", "POST", u"/agency/customers.php"_s, with(customer, u"phone"_s, u"0600\x1b[2J"_s), u"phone"_s},
        {"DEL in a CIN", "POST", u"/agency/customers.php"_s, with(customer, u"cin"_s, u"AB\x7f" "12"_s), u"cin"_s},
        {"line break in a one-line text", "POST", u"/agency/customers.php"_s, with(customer, u"first_name"_s, u"Na\ndia"_s),
         u"first_name"_s},
        {"tab in a one-line text", "PATCH", u"/agency/customers.php?id="_s + customerId, {{u"email"_s, u"a\tb@example.ma"_s}}, u"email"_s},
        {"NUL in notes", "PATCH", u"/agency/contract_notes.php?id="_s + contractId, {{u"notes"_s, u"ok\0"_s}}, u"notes"_s},
        {"bell in a cash description", "POST", u"/agency/caisse.php"_s,
         {{u"type"_s, u"sortie"_s}, {u"categorie"_s, u"Carburant"_s}, {u"montant"_s, 10}, {u"description"_s, u"plein\a"_s}},
         u"description"_s},
    };
    for (const Case& c : cases) {
        // Each case gets a new key, so none can be answered as a replay of another.
        const HttpAnswer a = send(c.method, c.target, c.body, newKey());
        EXPECT_EQ(a.status, 422) << c.name << ": " << a.body.left(200).toStdString();
        EXPECT_EQ(a.json.value(u"field"_s).toString(), c.field) << c.name;
    }
    EXPECT_EQ(server().appliedOps().size(), ops);

    // Notes keep their lines and tabs.
    const QString notes = u"Rayure portière\r\n\tà revoir"_s;
    ASSERT_EQ(send("PATCH", u"/agency/contract_notes.php?id="_s + contractId, {{u"notes"_s, notes}}, newKey()).status, 200);
    EXPECT_EQ(contract(contractId.toLongLong()).value(u"notes"_s).toString(), notes);
}


TEST_F(ServerTest, IdsAndDatesAreReadWholeOrRefused)
{
    const QString id = QString::number(freshOpenContract(10).value(u"id"_s).toInteger());
    const QJsonObject before = contract(id.toLongLong());
    // The contract's own end date is used as the base for malformed return dates, so only the
    // appended text can be at fault.
    const QString end = before.value(u"end_date"_s).toString(); // a return day the contract accepts
    const qint64 ops = server().appliedOps().size();

    // In the query: a 400 naming the parameter, whatever the route.
    struct QueryCase {
        QByteArray method;
        QString target;
        const char* parameter;
    };
    // Each query is refused for its form alone: a '+' or a %20 before the id, text after a date,
    // 2023-02-29 (2023 is not a leap year), a one-digit month and an appended time.
    const QueryCase queries[] = {
        {"PATCH", u"/agency/contract_notes.php?id=+%1"_s.arg(id), "id"},
        {"PATCH", u"/agency/contract_notes.php?id=%20%1"_s.arg(id), "id"},
        {"GET", u"/agency/caisse.php?from=2020-01-01%27%20OR%201=1"_s, "from"},
        {"GET", u"/agency/caisse.php?to=2023-02-29"_s, "to"},
        {"GET", u"/agency/caisse.php?from=2020-1-01"_s, "from"},
        {"GET", u"/agency/caisse.php?to=2020-01-01T00:00"_s, "to"},
    };
    for (const QueryCase& c : queries) {
        // PATCH routes get a valid notes body, so only the query parameter can cause the 400.
        const HttpAnswer a = c.method == "GET" ? get(c.target) : send(c.method, c.target, {{u"notes"_s, u"x"_s}}, newKey());
        EXPECT_EQ(a.status, 400) << c.target.toStdString() << ": " << a.body.left(200).toStdString();
        EXPECT_EQ(a.json.value(u"error"_s).toString(), u"invalid_parameter"_s) << c.target.toStdString();
        EXPECT_TRUE(a.json.value(u"message"_s).toString().contains(QString::fromUtf8(c.parameter))) << c.target.toStdString();
    }

    // In a body: a 422 naming the field.
    struct BodyCase {
        QString target;
        QJsonObject body;
        const char* field;
    };
    // Body values are refused when anything follows a whole id or date: a NUL and junk, a quote
    // clause, or a time.
    const BodyCase bodies[] = {
        {u"/agency/payments.php"_s, {{u"contract_id"_s, id + u"\0junk"_s}, {u"amount"_s, 5}}, "contract_id"},
        {u"/agency/contract_return.php?id="_s + id, {{u"return_date"_s, end + u"' OR 1=1"_s}}, "return_date"},
        {u"/agency/contract_return.php?id="_s + id, {{u"return_date"_s, end + u"T10:00"_s}}, "return_date"},
    };
    for (const BodyCase& c : bodies) {
        const HttpAnswer a = send("POST", c.target, c.body, newKey());
        EXPECT_EQ(a.status, 422) << c.field << ": " << a.body.left(200).toStdString();
        EXPECT_EQ(a.json.value(u"field"_s).toString(), QString::fromUtf8(c.field)) << a.body.left(200).toStdString();
    }

    // Nothing was applied and the contract is unchanged. 2024-02-29 is accepted because 2024 is a
    // leap year.
    EXPECT_EQ(server().appliedOps().size(), ops);
    EXPECT_EQ(contract(id.toLongLong()), before);
    EXPECT_EQ(get(u"/agency/caisse.php?from=2024-02-29&to=2024-03-01"_s).status, 200);
}

TEST_F(ServerTest, TheAppliedLogKeepsOnlyWhatTheRouteRead)
{
    // Fields no route reads are not kept, whatever their size; those it reads are.
    const qint64 before = server().appliedOps().size();
    // 600 * 1024 = 614400 characters, far beyond the 500-character bound checked at 306.
    const QString junk(600 * 1024, QLatin1Char('j'));
    const HttpAnswer a = send("POST", u"/agency/caisse.php"_s,
                              {{u"type"_s, u"sortie"_s}, {u"categorie"_s, u"Carburant"_s}, {u"montant"_s, u"12.50"_s},
                               {u"description"_s, u"plein"_s}, {u"unknown"_s, junk}, {u"extra"_s, QJsonArray{1, 2}}},
                              newKey());
    ASSERT_EQ(a.status, 201) << a.body.left(300).toStdString();
    const QJsonArray ops = server().appliedOps();
    ASSERT_EQ(ops.size(), before + 1);
    const QString logged = ops.last().toObject().value(u"body"_s).toString();
    EXPECT_LT(logged.size(), 500);
    const QJsonObject body = QJsonDocument::fromJson(logged.toUtf8()).object();
    // Only the four fields the route reads are logged. "montant" stays the string "12.50", and
    // "unknown" and "extra" are dropped.
    EXPECT_EQ(body, (QJsonObject{{u"type"_s, u"sortie"_s}, {u"categorie"_s, u"Carburant"_s}, {u"montant"_s, u"12.50"_s},
                                 {u"description"_s, u"plein"_s}}));
}

} // namespace quillmar::server_tests
