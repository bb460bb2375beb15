// Rows of the contracts list and of the cash register built from the server's
// rows and the queued operations; the contracts CSV export.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "api_fixture.h"
#include "core/outbox.h"
#include "outbox_item.h"
#include "ui/screens/contracts/contract_actions.h"
#include "ui/form_dialog.h"
#include "ui/screens/cash/cash_register_screen.h"
#include "ui/screens/contracts/contracts_screen.h"

using namespace Qt::StringLiterals;

using namespace quillmar;

namespace {

OutboxItem item(const char* kind, const QString& path, QJsonObject body, QString label = {},
                OutboxStatus status = OutboxStatus::pending)
{
    return test::outboxItem(QString::fromLatin1(kind), path, std::move(body)).label(std::move(label)).status(status);
}

OutboxItem payment(const QJsonValue& contractId, const QJsonValue& amount)
{
    return item("payment.create", u"/agency/payments.php"_s, {{u"contract_id"_s, contractId}, {u"amount"_s, amount}},
                u"Paiement"_s);
}

OutboxItem ret(int id, const QJsonValue& payNow = QJsonValue::Undefined)
{
    QJsonObject body{{u"return_date"_s, u"2024-05-20"_s}, {u"payment_method"_s, u"especes"_s}};
    if (!payNow.isUndefined())
        body.insert(u"payment_now"_s, payNow);
    return item("contract.return", u"/agency/contract_return.php?id=%1"_s.arg(id), body, u"Retour — CT-1 — Karim"_s);
}

OutboxItem extend(int id, const QJsonValue& pay = QJsonValue::Undefined)
{
    QJsonObject body{{u"days_to_add"_s, u"2"_s}};
    if (!pay.isUndefined())
        body.insert(u"payment_amount"_s, pay);
    return item("contract.extend", u"/agency/contract_extend.php?id=%1"_s.arg(id), body, u"Prolongation — CT-1"_s);
}

QJsonObject contract(int id, double paid, double rest, const char* status = "active")
{
    return {{u"id"_s, id}, {u"contract_number"_s, u"CT-%1"_s.arg(id)}, {u"paid"_s, paid}, {u"rest"_s, rest},
            {u"total"_s, paid + rest}, {u"status"_s, QString::fromUtf8(status)}, {u"start_date"_s, u"2024-05-10"_s}};
}

} // namespace

// ---------------------------------------------------------------- queued changes on server rows

TEST(ApplyQueued, APaymentAboveTheRestLeavesNothingToPayAndMarksTheRow)
{
    // Contract 12 owes 200 and gets a queued payment of 300, so the payment is larger than what is
    // left; contract 13 has no queued item.
    const QList<QJsonObject> rows{contract(12, 550, 200), contract(13, 0, 900)};
    // `applyQueued` receives the server rows by value together with the outbox items and returns
    // the rows as they should be shown.
    const QList<QJsonObject> shown = applyQueued(rows, {payment(12, 300)});
    ASSERT_EQ(shown.size(), 2);
    // The rest is floored at zero instead of going to 200 - 300 = -100, while paid grows by the
    // whole 300: 550 + 300 = 850.
    EXPECT_DOUBLE_EQ(shown[0].value(u"rest"_s).toDouble(), 0);
    EXPECT_DOUBLE_EQ(shown[0].value(u"paid"_s).toDouble(), 850);
    EXPECT_EQ(shown[0].value(u"_queued"_s).toString(), u"Paiement en attente"_s);
    // Rows whose id matches no item come back equal to the input, with no `_queued` marker.
    EXPECT_EQ(shown[1], rows[1]); // another contract is left alone
    // The caller's list is untouched, so the shown rows are modified copies.
    EXPECT_DOUBLE_EQ(rows[0].value(u"paid"_s).toDouble(), 550); // the server row is a copy
}

// Both orders of the same two operations must give the same row, so the status marker does not
// depend on queue order.
TEST(ApplyQueued, AReturnWinsTheStatusWhicheverCameFirstAndAmountsAddUp)
{
    const QJsonObject row = contract(7, 100, 600);
    for (const bool returnFirst : {true, false}) {
        // The first order passes the contract id and amounts as strings, including the comma
        // decimal "200,5". The second passes numbers. The id "7" must still match the row's
        // numeric id 7.
        const QList<OutboxItem> items = returnFirst ? QList<OutboxItem>{ret(7, u"150"_s), payment(u"7"_s, u"200,5"_s)}
                                                    : QList<OutboxItem>{payment(7, 200.5), ret(7, 150)};
        // `first()` is safe because one input row always gives one output row here.
        const QJsonObject shown = applyQueued({row}, items).first();
        EXPECT_EQ(shown.value(u"_queued"_s).toString(), u"Retour en attente"_s) << returnFirst;
        EXPECT_TRUE(shown.value(u"_returning"_s).toBool());
        // Both amounts land on paid: the 150 paid at return plus the 200.5 payment. That gives 100
        // + 150 + 200.5 = 450.5, and 600 - 350.5 = 249.5 left to pay.
        EXPECT_DOUBLE_EQ(shown.value(u"paid"_s).toDouble(), 450.5);
        EXPECT_DOUBLE_EQ(shown.value(u"rest"_s).toDouble(), 249.5);
    }
}

// Extension outranks a later payment for the marker. Items that are blocked, aimed at another
// contract or of an unhandled kind leave the row exactly as the server sent it.
TEST(ApplyQueued, EmptyPaymentFieldsStillMarkAndBlockedOrForeignItemsDoNot)
{
    const QJsonObject row = contract(4, 0, 500);
    // `extend(4)` carries no `payment_amount`, yet it still sets `_extending` and the extension
    // marker. The payment of 50 that follows only changes the amounts: 500 - 50 = 450.
    const QJsonObject extended = applyQueued({row}, {extend(4), payment(4, 50)}).first();
    EXPECT_TRUE(extended.value(u"_extending"_s).toBool());
    EXPECT_EQ(extended.value(u"_queued"_s).toString(), u"Prolongation en attente"_s);
    EXPECT_DOUBLE_EQ(extended.value(u"rest"_s).toDouble(), 450);

    OutboxItem blocked = payment(4, 100);
    // An item waiting for resolution is skipped even though it targets contract 4.
    blocked.status = OutboxStatus::needsResolution;
    // `ret(44)` and the payment for "40" target other contracts. The `contract.notes` item does
    // target contract 4, but it neither marks the row nor touches its amounts.
    const QList<OutboxItem> ignored{blocked, ret(44), payment(u"40"_s, 10),
                                    item("contract.notes", u"/agency/contract_notes.php?id=4"_s, {})};
    EXPECT_EQ(applyQueued({row}, ignored).first(), row);
}

// ---------------------------------------------------------------- pending rows

TEST(PendingContractRow, AQueuedContractShowsItsEstimateAndTheCachedCarAndCustomer)
{
    // `ApiEnv` gives a fresh store. Cars and customers are cached under "list:" plus the endpoint
    // path, as JSON array text.
    test::ApiEnv env;
    env.store->cachePut(u"list:/agency/cars.php"_s,
                        QString::fromUtf8(R"([{"id": 5, "registration_number": "12345-A-6"}, {"id": 6, "registration_number": "X"}])"));
    // The cached customer id is the string "9" while the body uses the number 9, so matching must
    // work across both types. An empty cin forces the passport number to be used.
    env.store->cachePut(u"list:/agency/customers.php"_s,
                        QString::fromUtf8(R"([{"id": "9", "phone": "0611", "cin": "", "passport_number": "P77"}])"));
    // A quickly created contract not yet sent. The label holds car and customer separated by " — "
    // after "Contrat ". The price, payment and deposit are mixed strings and numbers.
    OutboxItem it = item("contract.quick", u"/agency/quick_contract.php"_s,
                         {{u"car_id"_s, u"5"_s}, {u"customer_id"_s, 9}, {u"start_date"_s, u"2024-05-10"_s},
                          {u"end_date"_s, u"2024-05-13"_s}, {u"start_time"_s, u"09:30"_s}, {u"end_time"_s, u"18:00"_s},
                          {u"custom_price_per_day"_s, u"250"_s}, {u"payment_amount"_s, 300},
                          {u"deposit_amount"_s, u"2000"_s}},
                         u"Contrat Dacia Logan — Karim Alaoui"_s);
    it.localRef = u"abc"_s;
    // The `payment.create` item produces no row, so only contract items become pending rows.
    const QList<QJsonObject> rows =
        pendingContractRows({item("payment.create", u"/agency/payments.php"_s, {}), it}, env.store.get());
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject& r = rows.first();
    EXPECT_EQ(r.value(u"contract_number"_s).toString(), u"BROUILLON"_s);
    EXPECT_EQ(r.value(u"status"_s).toString(), u"pending"_s);
    // The estimate works as 10 to 13 May = 3 days, times 250 a day = 750, minus the 300 paid = 450
    // left.
    EXPECT_EQ(r.value(u"days"_s).toInt(), 3);
    EXPECT_DOUBLE_EQ(r.value(u"total"_s).toDouble(), 750);
    EXPECT_DOUBLE_EQ(r.value(u"paid"_s).toDouble(), 300);
    EXPECT_DOUBLE_EQ(r.value(u"rest"_s).toDouble(), 450);
    EXPECT_DOUBLE_EQ(r.value(u"deposit"_s).toDouble(), 2000);
    // The car and customer names come from the label split at " — ", not from the cache.
    EXPECT_EQ(r.value(u"car"_s).toString(), u"Dacia Logan"_s);
    EXPECT_EQ(r.value(u"customer_name"_s).toString(), u"Karim Alaoui"_s);
    EXPECT_EQ(r.value(u"registration_number"_s).toString(), u"12345-A-6"_s);
    EXPECT_EQ(r.value(u"customer_phone"_s).toString(), u"0611"_s);
    // Because the cached cin is empty, `customer_cin` falls back to `passport_number`.
    EXPECT_EQ(r.value(u"customer_cin"_s).toString(), u"P77"_s);
    // "09:30" becomes "09H30", and the effective end is the planned `end_date`.
    EXPECT_EQ(r.value(u"hour"_s).toString(), u"09H30"_s);
    EXPECT_EQ(r.value(u"effective_end"_s).toString(), u"2024-05-13"_s);
    EXPECT_EQ(r.value(u"_ref"_s).toString(), u"abc"_s);

    // Without cached lists: still shown, plate and phone empty; a new customer's phone and CIN from the body.
    test::ApiEnv bare;
    it.body.insert(u"new_phone"_s, u"0700"_s);
    it.body.insert(u"new_cin"_s, u"AB12"_s);
    // A label with no " — " puts everything after "Contrat " into the car name and leaves the
    // customer name empty.
    it.label = u"Contrat Kia Picanto"_s;
    const QJsonObject r2 = pendingContractRows({it}, bare.store.get()).first();
    EXPECT_EQ(r2.value(u"registration_number"_s).toString(), QString());
    EXPECT_EQ(r2.value(u"customer_phone"_s).toString(), u"0700"_s);
    EXPECT_EQ(r2.value(u"customer_cin"_s).toString(), u"AB12"_s);
    EXPECT_EQ(r2.value(u"car"_s).toString(), u"Kia Picanto"_s);
    EXPECT_EQ(r2.value(u"customer_name"_s).toString(), QString());
}

TEST(RentalDays, CountsCalendarDaysAndNeverLessThanOne)
{
    // The days are the difference between calendar dates: 10 to 13 May gives 3. 2024 is a leap
    // year, so 28 Feb to 1 Mar spans 29 Feb and gives 2.
    EXPECT_EQ(rentalDays(QDate(2024, 5, 10), QDate(2024, 5, 13)), 3);
    EXPECT_EQ(rentalDays(QDate(2024, 2, 28), QDate(2024, 3, 1)), 2);
    // A same-day rental and an invalid end date are both raised to the minimum of 1 day.
    EXPECT_EQ(rentalDays(QDate(2024, 5, 10), QDate(2024, 5, 10)), 1);
    EXPECT_EQ(rentalDays(QDate(2024, 5, 10), QDate()), 1);
}

// ---------------------------------------------------------------- period, totals, export

TEST(ContractPeriod, YearOnlyMonthOnlyBothAndUnreadableDates)
{
    // Each case row carries only a `start_date`, so nothing else can influence `accepts`.
    const auto row = [](const char* start) { return QJsonObject{{u"start_date"_s, QString::fromUtf8(start)}}; };
    // `year` and `month` are the filter; an unset one means that part is not filtered. `start` is
    // the row's date text, and `shown` is the expected verdict.
    struct Case {
        std::optional<int> year, month;
        const char* start;
        bool shown;
    } cases[] = {
        {2024, std::nullopt, "2024-01-03", true},  {2024, std::nullopt, "2024-12-30", true},
        {2024, std::nullopt, "2023-05-01", false}, {std::nullopt, 5, "2021-05-31", true},
        {std::nullopt, 5, "2024-05-01 10:00:00", true}, {std::nullopt, 5, "2024-06-01", false},
        {2024, 5, "2024-05-10", true},             {2024, 5, "2023-05-10", false},
        {2024, 5, "", true},                       {2024, 5, "10/05/2024", true},
        {std::nullopt, std::nullopt, "2020-01-01", true},
    };
    // The failure message prints the start text and the filter, with 0 standing for an unset part.
    for (const Case& c : cases)
        EXPECT_EQ((ContractPeriod{c.year, c.month}.accepts(row(c.start))), c.shown)
            << c.start << " " << c.year.value_or(0) << "/" << c.month.value_or(0);
    // A row with no `start_date` at all is accepted, as are the empty and "10/05/2024" texts in
    // the cases above. A date that cannot be read is never filtered out.
    EXPECT_TRUE((ContractPeriod{2024, 5}.accepts({})));
    // For 2025 the choices run from the next year down to four years before, newest first, six in
    // all.
    EXPECT_EQ(ContractsScreen::yearChoices(2025), (QList<int>{2026, 2025, 2024, 2023, 2022, 2021}));
}

TEST(ContractExport, WritesTheShownContractsWithoutPendingRows)
{
    // Row a has both a book number and a contract number, quotes inside the car name, and an agent
    // name starting with "=". It also has an `effective_end` later than `end_date`.
    QJsonObject a{{u"id"_s, 1}, {u"contract_number"_s, u"CT-2024-00001"_s}, {u"book_contract_number"_s, u"B-17"_s},
                  {u"car"_s, u"Dacia \"Logan\""_s}, {u"registration_number"_s, u"1234-A-5"_s},
                  {u"customer_name"_s, u"Karim"_s}, {u"agent_name"_s, u"=HYPERLINK(\"x\")"_s},
                  {u"customer_phone"_s, u"+212 6 12 34 56 78"_s}, {u"days"_s, 3}, {u"start_date"_s, u"2024-05-10"_s},
                  {u"end_date"_s, u"2024-05-12"_s}, {u"effective_end"_s, u"2024-05-13 18:00:00"_s},
                  {u"price_per_day"_s, 250.0}, {u"paid"_s, 300.5}, {u"rest"_s, 449.5}, {u"total_price"_s, 750},
                  {u"hour"_s, u"09H30"_s}, {u"status"_s, u"active"_s}};
    // Row b has an empty book number and only a `total`, so most columns must come out empty.
    QJsonObject b{{u"contract_number"_s, u"CT-2"_s}, {u"book_contract_number"_s, u""_s}, {u"total"_s, 100}};
    // A provisional row marked `_pending`; it must not appear in the CSV.
    QJsonObject pending{{u"contract_number"_s, u"BROUILLON"_s}, {u"total"_s, 750}, {u"_pending"_s, true}};

    const QByteArray csv = contractsCsv({pending, a, b});
    // The output starts with the UTF-8 byte order mark, which `mid(3)` strips before decoding.
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(csv.mid(3));
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The pending row adds no line, so there is a header plus a and b.
    ASSERT_EQ(lines.size(), 4); // header, two contracts, and the empty text after the last line feed
    EXPECT_EQ(lines[0], u"N° contrat;Marque;Immatriculation;Locataire;Observation;Téléphone;Durée;Départ;Retour;"
                          "Prix/jour;Avance;Reste;Total;Heure;Statut"_s);
    // The first column takes `book_contract_number` over `contract_number`. Inner quotes are
    // doubled, and the "=" text is prefixed with an apostrophe. Dates are written as dd/MM/yyyy.
    // Retour uses the date part of `effective_end` (13/05) rather than `end_date` (12/05).
    EXPECT_EQ(lines[1], u"\"B-17\";\"Dacia \"\"Logan\"\"\";\"1234-A-5\";\"Karim\";\"'=HYPERLINK(\"\"x\"\")\";"
                          "\"+212 6 12 34 56 78\";\"3\";\"10/05/2024\";\"13/05/2024\";\"250\";\"300.5\";\"449.5\";"
                          "\"750\";\"09H30\";\"active\""_s);
    // An empty book number falls back to `contract_number` "CT-2". Total is read from `total` when
    // `total_price` is absent.
    EXPECT_EQ(lines[2], u"\"CT-2\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"100\";\"\";\"\""_s);
    EXPECT_TRUE(lines[3].isEmpty());
    // Lines end with a bare line feed, never CRLF.
    EXPECT_FALSE(text.contains(QLatin1Char('\r')));

    const ContractTotals totals = ContractTotals::of({pending, a, b});
    // The expected 850 is 750 plus b's 100. Paid and rest come from a alone, since only a carries
    // them.
    EXPECT_DOUBLE_EQ(totals.total, 850);
    EXPECT_DOUBLE_EQ(totals.paid, 300.5);
    EXPECT_DOUBLE_EQ(totals.rest, 449.5);
    // The file name zero-pads every date and time field: 9 May 07:05:03 becomes
    // 2024-05-09-07-05-03.
    EXPECT_EQ(contractsExportName(QDateTime(QDate(2024, 5, 9), QTime(7, 5, 3))),
              u"contrats-quillmar-2024-05-09-07-05-03.csv"_s);
}

TEST(ContractExport, ThousandsOfContractsKeepTheirOrderWhenWrittenInParts)
{
    // Enough rows for the export to be written in parts; provisional rows at
    // the places where the parts meet are left out as anywhere else.
    QList<QJsonObject> rows;
    // Rows at indices 0, 1500, 3000, 4500 and 6000 are pending, which is five of the 7001. That
    // leaves 6996 contract lines, expected in input order.
    for (int i = 0; i < 7001; ++i)
        rows.append(i % 1500 == 0 ? QJsonObject{{u"contract_number"_s, u"BROUILLON"_s}, {u"_pending"_s, true}}
                                  : QJsonObject{{u"contract_number"_s, u"CT-%1"_s.arg(i)}});
    // `SkipEmptyParts` drops the empty text after the final line feed, so only the header and data
    // lines are counted.
    const QStringList lines = QString::fromUtf8(contractsCsv(rows).mid(3)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList expected;
    for (int i = 0; i < 7001; ++i)
        if (i % 1500 != 0)
            expected << u"\"CT-%1\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\""_s.arg(i);
    // The `+ 1` accounts for the header line.
    ASSERT_EQ(lines.size(), expected.size() + 1);
    EXPECT_EQ(lines.mid(1), expected);
}

// Text starting with "=", "@", "+", "-" or a tab gets a leading apostrophe. Phone numbers and
// signed amounts that start with "+" or "-" are kept as written.
TEST(ContractExport, TextsASpreadsheetWouldRunStayText)
{
    struct Case {
        const char* value;
        const char* written;
    } cases[] = {
        {"=1+1", "\"'=1+1\""},
        {"@SUM(A1:A2)", "\"'@SUM(A1:A2)\""},
        {"+cmd|' /C calc'!A0", "\"'+cmd|' /C calc'!A0\""},
        {"-2+3", "\"'-2+3\""},
        {"-", "\"'-\""},
        {"\tx", "\"'\tx\""},
        {"+212 6 12 34 56 78", "\"+212 6 12 34 56 78\""},
        {"+212612345678", "\"+212612345678\""},
        {"-1250.50", "\"-1250.50\""},
        {"-1 250,75", "\"-1 250,75\""},
        {"0612345678", "\"0612345678\""},
        {"Karim = client", "\"Karim = client\""},
        {"", "\"\""},
    };
    // Every field is wrapped in double quotes whatever its content.
    for (const Case& c : cases)
        EXPECT_EQ(csvField(QString::fromUtf8(c.value)), QString::fromUtf8(c.written)) << c.value;
}

// ---------------------------------------------------------------- contract actions' bodies

TEST(ContractActions, BodiesAndChoicesFollowTheRow)
{
    // The row's `effective_end` has a time part. Its date part is what `extendBody` sends as the
    // current end date.
    const QJsonObject row{{u"id"_s, 31}, {u"effective_end"_s, u"2024-05-20 18:00:00"_s}, {u"car_id"_s, 2},
                          {u"registration_number"_s, u"B-2"_s}};
    // With an empty payment amount, both the amount and the payment method are dropped from the
    // body.
    FormValues noPayment{{u"days_to_add"_s, u"2"_s}, {u"payment_amount"_s, u""_s}, {u"payment_method"_s, u"especes"_s}};
    QJsonObject body = extendBody(noPayment, row);
    EXPECT_FALSE(body.contains(u"payment_method"_s));
    EXPECT_FALSE(body.contains(u"payment_amount"_s));
    EXPECT_EQ(body.value(u"current_end_date"_s).toString(), u"2024-05-20"_s);
    FormValues paid{{u"days_to_add"_s, u"2"_s}, {u"payment_amount"_s, u"100"_s}, {u"payment_method"_s, u"carte"_s}};
    // When a payment is given the method is kept. A row with only the unpadded `end_date`
    // "2024-5-2" yields no `current_end_date`.
    body = extendBody(paid, {{u"end_date"_s, u"2024-5-2"_s}});
    EXPECT_EQ(body.value(u"payment_method"_s).toString(), u"carte"_s);
    EXPECT_FALSE(body.contains(u"current_end_date"_s));

    // `contract_id` is copied from the row's numeric id, and the empty notes field is left out.
    const QJsonObject pay = paymentBody({{u"amount"_s, u"300"_s}, {u"method"_s, u"especes"_s}, {u"notes"_s, u""_s}}, row);
    EXPECT_EQ(pay.value(u"contract_id"_s), QJsonValue(31));
    EXPECT_FALSE(pay.contains(u"notes"_s));

    // Whole numbers lose their decimal part. "1500.50" loses the trailing zero, and a null or
    // non-numeric value gives an empty string.
    EXPECT_EQ(plainNumber(1500.0), u"1500"_s);
    EXPECT_EQ(plainNumber(1500.5), u"1500.5"_s);
    EXPECT_EQ(plainNumber(u"1500.50"_s), u"1500.5"_s);
    EXPECT_EQ(plainNumber(QJsonValue()), QString());
    EXPECT_EQ(plainNumber(u"abc"_s), QString());

    // Car 2 is the row's own car. Car 3 shares its plate "B-2", and car 4 is rented. Car "5" has a
    // string id, is available and has a different plate.
    const QList<QJsonObject> cars{{{u"id"_s, 2}, {u"status"_s, u"available"_s}, {u"registration_number"_s, u"B-2"_s}},
                                  {{u"id"_s, 3}, {u"status"_s, u"available"_s}, {u"registration_number"_s, u"B-2"_s}},
                                  {{u"id"_s, 4}, {u"status"_s, u"rented"_s}, {u"registration_number"_s, u"C-4"_s}},
                                  {{u"id"_s, u"5"_s}, {u"status"_s, u"available"_s}, {u"registration_number"_s, u"D-5"_s}}};
    // Only car 5 survives, so the row's own car, a car with the same plate and a rented car are
    // all excluded.
    const QList<QJsonObject> candidates = swapCandidates(cars, row);
    ASSERT_EQ(candidates.size(), 1);
    EXPECT_EQ(candidates.first().value(u"id"_s).toString(), u"5"_s);
}

// ---------------------------------------------------------------- cash register

TEST(QueuedMovements, EachMoneyOperationBecomesOneProvisionalMovement)
{
    // There are ten items and seven movements are expected. A return that pays "0", a `car.create`
    // and a blocked payment produce none. The others keep their queue order.
    const QList<OutboxItem> items{
        payment(12, 300),
        ret(12, u"0"_s),
        extend(12, u"12,5"_s),
        item("expense.create", u"/agency/expenses.php"_s, {{u"amount"_s, u"80"_s}, {u"expense_date"_s, u"2024-05-03"_s}},
             u"Dépense 80 DH"_s),
        item("deposit.refund", u"/agency/contract_deposit_refund.php?id=12"_s, {{u"amount"_s, 500}, {u"refund_method"_s, u"virement"_s}},
             u"Caution rendue 500 DH — CT-12"_s),
        item("caisse.create", u"/agency/caisse.php"_s,
             {{u"type"_s, u"sortie"_s}, {u"categorie"_s, u"autre"_s}, {u"montant"_s, u"20"_s},
              {u"date_mouvement"_s, u"2024-05-04"_s}}),
        item("salary.pay", u"/agency/salaries.php"_s, {{u"montant"_s, 3000}, {u"mode_paiement"_s, u"virement"_s}}, u"Salaire"_s),
        item("facture_in.create", u"/agency/factures_in.php"_s, {{u"montant"_s, 40}}, u"Facture"_s),
        item("car.create", u"/agency/cars.php"_s, {{u"amount"_s, 99}}),
        item("payment.create", u"/agency/payments.php"_s, {{u"amount"_s, 70}}, u"bloqué"_s, OutboxStatus::needsResolution),
    };
    const QList<QJsonObject> m = queuedMovements(items);
    ASSERT_EQ(m.size(), 7);
    // A payment with no method or date gets an empty mode and today's date, and its label becomes
    // the description.
    EXPECT_EQ(m[0], (QJsonObject{{u"type"_s, u"entree"_s}, {u"categorie"_s, u"paiement_client"_s}, {u"montant"_s, 300.0},
                                 {u"mode_paiement"_s, u""_s}, {u"date_mouvement"_s, today()}, {u"description"_s, u"Paiement"_s}}));
    // Index 1 is the extension, because the zero-paid return was skipped. "12,5" is read as 12.5.
    EXPECT_DOUBLE_EQ(m[1].value(u"montant"_s).toDouble(), 12.5); // the return paid 0: nothing
    EXPECT_EQ(m[1].value(u"date_mouvement"_s).toString(), today());
    EXPECT_EQ(m[2].value(u"description"_s).toString(), u"Dépense 80 DH"_s);
    // An expense with no method is counted as cash ("especes"), and its `expense_date` becomes the
    // movement date.
    EXPECT_EQ(m[2].value(u"mode_paiement"_s).toString(), u"especes"_s);
    EXPECT_EQ(m[2].value(u"date_mouvement"_s).toString(), u"2024-05-03"_s);
    EXPECT_EQ(m[3].value(u"categorie"_s).toString(), u"restitution_caution"_s);
    EXPECT_EQ(m[3].value(u"mode_paiement"_s).toString(), u"virement"_s);
    EXPECT_EQ(m[4].value(u"type"_s).toString(), u"sortie"_s);
    // A cash-register entry keeps an empty description. The kinds table below shows this holds
    // even when it has a label.
    EXPECT_EQ(m[4].value(u"description"_s).toString(), u""_s);
    EXPECT_EQ(m[5].value(u"categorie"_s).toString(), u"salaire"_s);
    EXPECT_EQ(m[6].value(u"categorie"_s).toString(), u"depense"_s);


    // Every source key of every kind, as one whole movement each.
    const auto whole = [](const char* type, const char* cat, double amount, const char* mode, const QString& date,
                          const char* description) {
        return QJsonObject{{u"type"_s, QString::fromUtf8(type)},         {u"categorie"_s, QString::fromUtf8(cat)},
                           {u"montant"_s, amount},       {u"mode_paiement"_s, QString::fromUtf8(mode)},
                           {u"date_mouvement"_s, date},  {u"description"_s, QString::fromUtf8(description)}};
    };
    // Each entry pairs one queued item with the single movement it must produce.
    const struct {
        OutboxItem item;
        QJsonObject movement;
    } kinds[] = {
        {item("caisse.create", u"/agency/caisse.php"_s,
              {{u"type"_s, u"entree"_s}, {u"categorie"_s, u"autre"_s}, {u"montant"_s, u"15.5"_s},
               {u"mode_paiement"_s, u"carte"_s}, {u"date_mouvement"_s, u"2024-05-04T10:00"_s}}, u"Caisse +15.5 DH"_s),
         whole("entree", "autre", 15.5, "carte", u"2024-05-04"_s, "")},
        {item("payment.create", u"/agency/payments.php"_s,
              {{u"amount"_s, u"300"_s}, {u"method"_s, u"cheque"_s}, {u"date"_s, u"2024-05-05"_s}}, u"Paiement 300 DH"_s),
         whole("entree", "paiement_client", 300, "cheque", u"2024-05-05"_s, "Paiement 300 DH")},
        {item("contract.return", u"/agency/contract_return.php?id=1"_s,
              {{u"payment_now"_s, u"90"_s}, {u"payment_method"_s, u"carte"_s}, {u"return_date"_s, u"2024-05-06"_s}},
              u"Retour — CT-1"_s),
         whole("entree", "paiement_client", 90, "carte", u"2024-05-06"_s, "Retour — CT-1")},
        {item("contract.extend", u"/agency/contract_extend.php?id=1"_s,
              {{u"payment_amount"_s, 60}, {u"payment_method"_s, u"virement"_s}, {u"current_end_date"_s, u"2024-05-07"_s}},
              u"Prolongation — CT-1"_s),
         whole("entree", "paiement_client", 60, "virement", today(), "Prolongation — CT-1")},
        {item("expense.create", u"/agency/expenses.php"_s,
              {{u"amount"_s, u"45"_s}, {u"expense_date"_s, u"2024-05-08"_s}, {u"description"_s, u"Lavage"_s}},
              u"Dépense 45 DH"_s),
         whole("sortie", "depense", 45, "especes", u"2024-05-08"_s, "Lavage")},
        {item("salary.pay", u"/agency/salaries.php"_s,
              {{u"montant"_s, u"3000"_s}, {u"mode_paiement"_s, u"cheque"_s}, {u"date_mouvement"_s, u"2024-05-09"_s}},
              u"Salaire 3000 DH — Ali"_s),
         whole("sortie", "salaire", 3000, "cheque", u"2024-05-09"_s, "Salaire 3000 DH — Ali")},
        {item("deposit.refund", u"/agency/contract_deposit_refund.php?id=1"_s,
              {{u"amount"_s, u"500"_s}, {u"refund_method"_s, u"especes"_s}}, u"Caution rendue 500 DH — CT-1"_s),
         whole("sortie", "restitution_caution", 500, "especes", today(), "Caution rendue 500 DH — CT-1")},
        {item("facture_in.create", u"/agency/factures_in.php"_s,
              {{u"montant"_s, u"120"_s}, {u"date_facture"_s, u"2024-05-10"_s}}, u"Facture fournisseur 120 DH"_s),
         whole("sortie", "depense", 120, "especes", u"2024-05-10"_s, "Facture fournisseur 120 DH")},
    };
    // Each kind is run alone, so any extra or missing movement fails the comparison.
    for (const auto& k : kinds)
        EXPECT_EQ(queuedMovements({k.item}), QList<QJsonObject>{k.movement}) << k.item.kind.toStdString();

    // The server's totals come as a number and as the string "200". Entries are 1000 + 300 + 12.5
    // = 1312.5, and exits add the five queued outflows to 200.
    const CashTotals totals = CashTotals::of({{u"total_entree"_s, 1000}, {u"total_sortie"_s, u"200"_s}}, m);
    EXPECT_DOUBLE_EQ(totals.in, 1312.5);
    EXPECT_DOUBLE_EQ(totals.out, 200 + 80 + 500 + 20 + 3000 + 40);
    // With no server totals and no movements, the balance is zero.
    EXPECT_DOUBLE_EQ(CashTotals::of({}, {}).balance(), 0);
}
