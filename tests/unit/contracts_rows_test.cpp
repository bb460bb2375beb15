// Rows of the contracts list and of the cash register built from the server's
// rows and the queued operations; the contracts CSV export.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "api_fixture.h"
#include "core/outbox.h"
#include "outbox_item.h"
#include "ui/actions.h"
#include "ui/form_dialog.h"
#include "ui/screens/caisse_screen.h"
#include "ui/screens/contracts_screen.h"

using namespace quillmar;

namespace {

QString S(const char* s)
{
    return QString::fromUtf8(s);
}

OutboxItem item(const char* kind, const QString& path, QJsonObject body, QString label = {},
                OutboxStatus status = OutboxStatus::pending)
{
    return test::outboxItem(QString::fromLatin1(kind), path, std::move(body)).label(std::move(label)).status(status);
}

OutboxItem payment(const QJsonValue& contractId, const QJsonValue& amount)
{
    return item("payment.create", S("/agency/payments.php"), {{S("contract_id"), contractId}, {S("amount"), amount}},
                S("Paiement"));
}

OutboxItem ret(int id, const QJsonValue& payNow = QJsonValue::Undefined)
{
    QJsonObject body{{S("return_date"), S("2024-05-20")}, {S("payment_method"), S("especes")}};
    if (!payNow.isUndefined())
        body.insert(S("payment_now"), payNow);
    return item("contract.return", S("/agency/contract_return.php?id=%1").arg(id), body, S("Retour — CT-1 — Karim"));
}

OutboxItem extend(int id, const QJsonValue& pay = QJsonValue::Undefined)
{
    QJsonObject body{{S("days_to_add"), S("2")}};
    if (!pay.isUndefined())
        body.insert(S("payment_amount"), pay);
    return item("contract.extend", S("/agency/contract_extend.php?id=%1").arg(id), body, S("Prolongation — CT-1"));
}

QJsonObject contract(int id, double paid, double rest, const char* status = "active")
{
    return {{S("id"), id}, {S("contract_number"), S("CT-%1").arg(id)}, {S("paid"), paid}, {S("rest"), rest},
            {S("total"), paid + rest}, {S("status"), S(status)}, {S("start_date"), S("2024-05-10")}};
}

} // namespace

// ---------------------------------------------------------------- queued changes on server rows

TEST(ApplyQueued, APaymentAboveTheRestLeavesNothingToPayAndMarksTheRow)
{
    const QList<QJsonObject> rows{contract(12, 550, 200), contract(13, 0, 900)};
    const QList<QJsonObject> shown = applyQueued(rows, {payment(12, 300)});
    ASSERT_EQ(shown.size(), 2);
    EXPECT_DOUBLE_EQ(shown[0].value(S("rest")).toDouble(), 0);
    EXPECT_DOUBLE_EQ(shown[0].value(S("paid")).toDouble(), 850);
    EXPECT_EQ(shown[0].value(S("_queued")).toString(), S("Paiement en attente"));
    EXPECT_EQ(shown[1], rows[1]); // another contract is left alone
    EXPECT_DOUBLE_EQ(rows[0].value(S("paid")).toDouble(), 550); // the server row is a copy
}

TEST(ApplyQueued, AReturnWinsTheStatusWhicheverCameFirstAndAmountsAddUp)
{
    const QJsonObject row = contract(7, 100, 600);
    for (const bool returnFirst : {true, false}) {
        const QList<OutboxItem> items = returnFirst ? QList<OutboxItem>{ret(7, S("150")), payment(S("7"), S("200,5"))}
                                                    : QList<OutboxItem>{payment(7, 200.5), ret(7, 150)};
        const QJsonObject shown = applyQueued({row}, items).first();
        EXPECT_EQ(shown.value(S("_queued")).toString(), S("Retour en attente")) << returnFirst;
        EXPECT_TRUE(shown.value(S("_returning")).toBool());
        EXPECT_DOUBLE_EQ(shown.value(S("paid")).toDouble(), 450.5);
        EXPECT_DOUBLE_EQ(shown.value(S("rest")).toDouble(), 249.5);
    }
}

TEST(ApplyQueued, EmptyPaymentFieldsStillMarkAndBlockedOrForeignItemsDoNot)
{
    const QJsonObject row = contract(4, 0, 500);
    const QJsonObject extended = applyQueued({row}, {extend(4), payment(4, 50)}).first();
    EXPECT_TRUE(extended.value(S("_extending")).toBool());
    EXPECT_EQ(extended.value(S("_queued")).toString(), S("Prolongation en attente"));
    EXPECT_DOUBLE_EQ(extended.value(S("rest")).toDouble(), 450);

    OutboxItem blocked = payment(4, 100);
    blocked.status = OutboxStatus::needsResolution;
    const QList<OutboxItem> ignored{blocked, ret(44), payment(S("40"), 10),
                                    item("contract.notes", S("/agency/contract_notes.php?id=4"), {})};
    EXPECT_EQ(applyQueued({row}, ignored).first(), row);
}

// ---------------------------------------------------------------- pending rows

TEST(PendingContractRow, AQueuedContractShowsItsEstimateAndTheCachedCarAndCustomer)
{
    test::ApiEnv env;
    env.store->cachePut(S("list:/agency/cars.php"),
                        S(R"([{"id": 5, "registration_number": "12345-A-6"}, {"id": 6, "registration_number": "X"}])"));
    env.store->cachePut(S("list:/agency/customers.php"),
                        S(R"([{"id": "9", "phone": "0611", "cin": "", "passport_number": "P77"}])"));
    OutboxItem it = item("contract.quick", S("/agency/quick_contract.php"),
                         {{S("car_id"), S("5")}, {S("customer_id"), 9}, {S("start_date"), S("2024-05-10")},
                          {S("end_date"), S("2024-05-13")}, {S("start_time"), S("09:30")}, {S("end_time"), S("18:00")},
                          {S("custom_price_per_day"), S("250")}, {S("payment_amount"), 300},
                          {S("deposit_amount"), S("2000")}},
                         S("Contrat Dacia Logan — Karim Alaoui"));
    it.localRef = S("abc");
    const QList<QJsonObject> rows =
        pendingContractRows({item("payment.create", S("/agency/payments.php"), {}), it}, env.store.get());
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject& r = rows.first();
    EXPECT_EQ(r.value(S("contract_number")).toString(), S("BROUILLON"));
    EXPECT_EQ(r.value(S("status")).toString(), S("pending"));
    EXPECT_EQ(r.value(S("days")).toInt(), 3);
    EXPECT_DOUBLE_EQ(r.value(S("total")).toDouble(), 750);
    EXPECT_DOUBLE_EQ(r.value(S("paid")).toDouble(), 300);
    EXPECT_DOUBLE_EQ(r.value(S("rest")).toDouble(), 450);
    EXPECT_DOUBLE_EQ(r.value(S("deposit")).toDouble(), 2000);
    EXPECT_EQ(r.value(S("car")).toString(), S("Dacia Logan"));
    EXPECT_EQ(r.value(S("customer_name")).toString(), S("Karim Alaoui"));
    EXPECT_EQ(r.value(S("registration_number")).toString(), S("12345-A-6"));
    EXPECT_EQ(r.value(S("customer_phone")).toString(), S("0611"));
    EXPECT_EQ(r.value(S("customer_cin")).toString(), S("P77"));
    EXPECT_EQ(r.value(S("hour")).toString(), S("09H30"));
    EXPECT_EQ(r.value(S("effective_end")).toString(), S("2024-05-13"));
    EXPECT_EQ(r.value(S("_ref")).toString(), S("abc"));

    // Without cached lists: still shown, plate and phone empty; a new customer's phone and CIN from the body.
    test::ApiEnv bare;
    it.body.insert(S("new_phone"), S("0700"));
    it.body.insert(S("new_cin"), S("AB12"));
    it.label = S("Contrat Kia Picanto");
    const QJsonObject r2 = pendingContractRows({it}, bare.store.get()).first();
    EXPECT_EQ(r2.value(S("registration_number")).toString(), QString());
    EXPECT_EQ(r2.value(S("customer_phone")).toString(), S("0700"));
    EXPECT_EQ(r2.value(S("customer_cin")).toString(), S("AB12"));
    EXPECT_EQ(r2.value(S("car")).toString(), S("Kia Picanto"));
    EXPECT_EQ(r2.value(S("customer_name")).toString(), QString());
}

TEST(RentalDays, CountsCalendarDaysAndNeverLessThanOne)
{
    EXPECT_EQ(rentalDays(QDate(2024, 5, 10), QDate(2024, 5, 13)), 3);
    EXPECT_EQ(rentalDays(QDate(2024, 2, 28), QDate(2024, 3, 1)), 2);
    EXPECT_EQ(rentalDays(QDate(2024, 5, 10), QDate(2024, 5, 10)), 1);
    EXPECT_EQ(rentalDays(QDate(2024, 5, 10), QDate()), 1);
}

// ---------------------------------------------------------------- period, totals, export

TEST(ContractPeriod, YearOnlyMonthOnlyBothAndUnreadableDates)
{
    const auto row = [](const char* start) { return QJsonObject{{S("start_date"), S(start)}}; };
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
    for (const Case& c : cases)
        EXPECT_EQ((ContractPeriod{c.year, c.month}.accepts(row(c.start))), c.shown)
            << c.start << " " << c.year.value_or(0) << "/" << c.month.value_or(0);
    EXPECT_TRUE((ContractPeriod{2024, 5}.accepts({})));
    EXPECT_EQ(ContractsScreen::yearChoices(2025), (QList<int>{2026, 2025, 2024, 2023, 2022, 2021}));
}

TEST(ContractExport, WritesTheShownContractsWithoutPendingRows)
{
    QJsonObject a{{S("id"), 1}, {S("contract_number"), S("CT-2024-00001")}, {S("book_contract_number"), S("B-17")},
                  {S("car"), S("Dacia \"Logan\"")}, {S("registration_number"), S("1234-A-5")},
                  {S("customer_name"), S("Karim")}, {S("agent_name"), S("=HYPERLINK(\"x\")")},
                  {S("customer_phone"), S("+212 6 12 34 56 78")}, {S("days"), 3}, {S("start_date"), S("2024-05-10")},
                  {S("end_date"), S("2024-05-12")}, {S("effective_end"), S("2024-05-13 18:00:00")},
                  {S("price_per_day"), 250.0}, {S("paid"), 300.5}, {S("rest"), 449.5}, {S("total_price"), 750},
                  {S("hour"), S("09H30")}, {S("status"), S("active")}};
    QJsonObject b{{S("contract_number"), S("CT-2")}, {S("book_contract_number"), S("")}, {S("total"), 100}};
    QJsonObject pending{{S("contract_number"), S("BROUILLON")}, {S("total"), 750}, {S("_pending"), true}};

    const QByteArray csv = contractsCsv({pending, a, b});
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(csv.mid(3));
    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4); // header, two contracts, and the empty text after the last line feed
    EXPECT_EQ(lines[0], S("N° contrat;Marque;Immatriculation;Locataire;Observation;Téléphone;Durée;Départ;Retour;"
                          "Prix/jour;Avance;Reste;Total;Heure;Statut"));
    EXPECT_EQ(lines[1], S("\"B-17\";\"Dacia \"\"Logan\"\"\";\"1234-A-5\";\"Karim\";\"'=HYPERLINK(\"\"x\"\")\";"
                          "\"+212 6 12 34 56 78\";\"3\";\"10/05/2024\";\"13/05/2024\";\"250\";\"300.5\";\"449.5\";"
                          "\"750\";\"09H30\";\"active\""));
    EXPECT_EQ(lines[2], S("\"CT-2\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"100\";\"\";\"\""));
    EXPECT_TRUE(lines[3].isEmpty());
    EXPECT_FALSE(text.contains(QLatin1Char('\r')));

    const ContractTotals totals = ContractTotals::of({pending, a, b});
    EXPECT_DOUBLE_EQ(totals.total, 850);
    EXPECT_DOUBLE_EQ(totals.paid, 300.5);
    EXPECT_DOUBLE_EQ(totals.rest, 449.5);
    EXPECT_EQ(contractsExportName(QDateTime(QDate(2024, 5, 9), QTime(7, 5, 3))),
              S("contrats-quillmar-2024-05-09-07-05-03.csv"));
}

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
    for (const Case& c : cases)
        EXPECT_EQ(csvField(S(c.value)), S(c.written)) << c.value;
}

// ---------------------------------------------------------------- contract actions' bodies

TEST(ContractActions, BodiesAndChoicesFollowTheRow)
{
    const QJsonObject row{{S("id"), 31}, {S("effective_end"), S("2024-05-20 18:00:00")}, {S("car_id"), 2},
                          {S("registration_number"), S("B-2")}};
    FormValues noPayment{{S("days_to_add"), S("2")}, {S("payment_amount"), S("")}, {S("payment_method"), S("especes")}};
    QJsonObject body = extendBody(noPayment, row);
    EXPECT_FALSE(body.contains(S("payment_method")));
    EXPECT_FALSE(body.contains(S("payment_amount")));
    EXPECT_EQ(body.value(S("current_end_date")).toString(), S("2024-05-20"));
    FormValues paid{{S("days_to_add"), S("2")}, {S("payment_amount"), S("100")}, {S("payment_method"), S("carte")}};
    body = extendBody(paid, {{S("end_date"), S("2024-5-2")}});
    EXPECT_EQ(body.value(S("payment_method")).toString(), S("carte"));
    EXPECT_FALSE(body.contains(S("current_end_date")));

    const QJsonObject pay = paymentBody({{S("amount"), S("300")}, {S("method"), S("especes")}, {S("notes"), S("")}}, row);
    EXPECT_EQ(pay.value(S("contract_id")), QJsonValue(31));
    EXPECT_FALSE(pay.contains(S("notes")));

    EXPECT_EQ(plainNumber(1500.0), S("1500"));
    EXPECT_EQ(plainNumber(1500.5), S("1500.5"));
    EXPECT_EQ(plainNumber(S("1500.50")), S("1500.5"));
    EXPECT_EQ(plainNumber(QJsonValue()), QString());
    EXPECT_EQ(plainNumber(S("abc")), QString());

    const QList<QJsonObject> cars{{{S("id"), 2}, {S("status"), S("available")}, {S("registration_number"), S("B-2")}},
                                  {{S("id"), 3}, {S("status"), S("available")}, {S("registration_number"), S("B-2")}},
                                  {{S("id"), 4}, {S("status"), S("rented")}, {S("registration_number"), S("C-4")}},
                                  {{S("id"), S("5")}, {S("status"), S("available")}, {S("registration_number"), S("D-5")}}};
    const QList<QJsonObject> candidates = swapCandidates(cars, row);
    ASSERT_EQ(candidates.size(), 1);
    EXPECT_EQ(candidates.first().value(S("id")).toString(), S("5"));
}

// ---------------------------------------------------------------- cash register

TEST(QueuedMovements, EachMoneyOperationBecomesOneProvisionalMovement)
{
    const QList<OutboxItem> items{
        payment(12, 300),
        ret(12, S("0")),
        extend(12, S("12,5")),
        item("expense.create", S("/agency/expenses.php"), {{S("amount"), S("80")}, {S("expense_date"), S("2024-05-03")}},
             S("Dépense 80 DH")),
        item("deposit.refund", S("/agency/contract_deposit_refund.php?id=12"), {{S("amount"), 500}, {S("refund_method"), S("virement")}},
             S("Caution rendue 500 DH — CT-12")),
        item("caisse.create", S("/agency/caisse.php"),
             {{S("type"), S("sortie")}, {S("categorie"), S("autre")}, {S("montant"), S("20")},
              {S("date_mouvement"), S("2024-05-04")}}),
        item("salary.pay", S("/agency/salaries.php"), {{S("montant"), 3000}, {S("mode_paiement"), S("virement")}}, S("Salaire")),
        item("facture_in.create", S("/agency/factures_in.php"), {{S("montant"), 40}}, S("Facture")),
        item("car.create", S("/agency/cars.php"), {{S("amount"), 99}}),
        item("payment.create", S("/agency/payments.php"), {{S("amount"), 70}}, S("bloqué"), OutboxStatus::needsResolution),
    };
    const QList<QJsonObject> m = queuedMovements(items);
    ASSERT_EQ(m.size(), 7);
    EXPECT_EQ(m[0], (QJsonObject{{S("type"), S("entree")}, {S("categorie"), S("paiement_client")}, {S("montant"), 300.0},
                                 {S("mode_paiement"), S("")}, {S("date_mouvement"), today()}, {S("description"), S("Paiement")}}));
    EXPECT_DOUBLE_EQ(m[1].value(S("montant")).toDouble(), 12.5); // the return paid 0: nothing
    EXPECT_EQ(m[1].value(S("date_mouvement")).toString(), today());
    EXPECT_EQ(m[2].value(S("description")).toString(), S("Dépense 80 DH"));
    EXPECT_EQ(m[2].value(S("mode_paiement")).toString(), S("especes"));
    EXPECT_EQ(m[2].value(S("date_mouvement")).toString(), S("2024-05-03"));
    EXPECT_EQ(m[3].value(S("categorie")).toString(), S("restitution_caution"));
    EXPECT_EQ(m[3].value(S("mode_paiement")).toString(), S("virement"));
    EXPECT_EQ(m[4].value(S("type")).toString(), S("sortie"));
    EXPECT_EQ(m[4].value(S("description")).toString(), S(""));
    EXPECT_EQ(m[5].value(S("categorie")).toString(), S("salaire"));
    EXPECT_EQ(m[6].value(S("categorie")).toString(), S("depense"));


    // Every source key of every kind, as one whole movement each.
    const auto whole = [](const char* type, const char* cat, double amount, const char* mode, const QString& date,
                          const char* description) {
        return QJsonObject{{S("type"), S(type)},         {S("categorie"), S(cat)},
                           {S("montant"), amount},       {S("mode_paiement"), S(mode)},
                           {S("date_mouvement"), date},  {S("description"), S(description)}};
    };
    const struct {
        OutboxItem item;
        QJsonObject movement;
    } kinds[] = {
        {item("caisse.create", S("/agency/caisse.php"),
              {{S("type"), S("entree")}, {S("categorie"), S("autre")}, {S("montant"), S("15.5")},
               {S("mode_paiement"), S("carte")}, {S("date_mouvement"), S("2024-05-04T10:00")}}, S("Caisse +15.5 DH")),
         whole("entree", "autre", 15.5, "carte", S("2024-05-04"), "")},
        {item("payment.create", S("/agency/payments.php"),
              {{S("amount"), S("300")}, {S("method"), S("cheque")}, {S("date"), S("2024-05-05")}}, S("Paiement 300 DH")),
         whole("entree", "paiement_client", 300, "cheque", S("2024-05-05"), "Paiement 300 DH")},
        {item("contract.return", S("/agency/contract_return.php?id=1"),
              {{S("payment_now"), S("90")}, {S("payment_method"), S("carte")}, {S("return_date"), S("2024-05-06")}},
              S("Retour — CT-1")),
         whole("entree", "paiement_client", 90, "carte", S("2024-05-06"), "Retour — CT-1")},
        {item("contract.extend", S("/agency/contract_extend.php?id=1"),
              {{S("payment_amount"), 60}, {S("payment_method"), S("virement")}, {S("current_end_date"), S("2024-05-07")}},
              S("Prolongation — CT-1")),
         whole("entree", "paiement_client", 60, "virement", today(), "Prolongation — CT-1")},
        {item("expense.create", S("/agency/expenses.php"),
              {{S("amount"), S("45")}, {S("expense_date"), S("2024-05-08")}, {S("description"), S("Lavage")}},
              S("Dépense 45 DH")),
         whole("sortie", "depense", 45, "especes", S("2024-05-08"), "Lavage")},
        {item("salary.pay", S("/agency/salaries.php"),
              {{S("montant"), S("3000")}, {S("mode_paiement"), S("cheque")}, {S("date_mouvement"), S("2024-05-09")}},
              S("Salaire 3000 DH — Ali")),
         whole("sortie", "salaire", 3000, "cheque", S("2024-05-09"), "Salaire 3000 DH — Ali")},
        {item("deposit.refund", S("/agency/contract_deposit_refund.php?id=1"),
              {{S("amount"), S("500")}, {S("refund_method"), S("especes")}}, S("Caution rendue 500 DH — CT-1")),
         whole("sortie", "restitution_caution", 500, "especes", today(), "Caution rendue 500 DH — CT-1")},
        {item("facture_in.create", S("/agency/factures_in.php"),
              {{S("montant"), S("120")}, {S("date_facture"), S("2024-05-10")}}, S("Facture fournisseur 120 DH")),
         whole("sortie", "depense", 120, "especes", S("2024-05-10"), "Facture fournisseur 120 DH")},
    };
    for (const auto& k : kinds)
        EXPECT_EQ(queuedMovements({k.item}), QList<QJsonObject>{k.movement}) << k.item.kind.toStdString();

    const CaisseTotals totals = CaisseTotals::of({{S("total_entree"), 1000}, {S("total_sortie"), S("200")}}, m);
    EXPECT_DOUBLE_EQ(totals.in, 1312.5);
    EXPECT_DOUBLE_EQ(totals.out, 200 + 80 + 500 + 20 + 3000 + 40);
    EXPECT_DOUBLE_EQ(CaisseTotals::of({}, {}).balance(), 0);
}
