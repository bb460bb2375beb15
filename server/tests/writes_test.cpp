// Stand-in server, end to end: idempotent writes and the business rules of contracts, payments and the cash register.
#include "server_fixture.h"

namespace quillmar::server_tests {

TEST_F(ServerTest, AnIdempotencyKeyAppliesOnceAndReplaysTheFirstAnswer)
{
    const QJsonObject c = freshOpenContract(200);
    ASSERT_FALSE(c.isEmpty());
    const qint64 id = c.value(S("id")).toInteger();
    const QJsonObject body{{S("contract_id"), id}, {S("amount"), 100}, {S("method"), S("especes")}};
    const QByteArray key = newKey();
    const qint64 payments = count("payments");

    const HttpAnswer first = send("POST", S("/agency/payments.php"), body, key);
    ASSERT_EQ(first.status, 201) << first.body.toStdString();
    const HttpAnswer again = send("POST", S("/agency/payments.php"), body, key);
    EXPECT_EQ(again.status, first.status);
    EXPECT_EQ(again.body, first.body);
    EXPECT_EQ(again.header("X-Idempotent-Replay"), "true");

    QJsonObject other = body;
    other.insert(S("amount"), 50);
    const HttpAnswer reused = send("POST", S("/agency/payments.php"), other, key);
    EXPECT_EQ(reused.status, 422);
    EXPECT_EQ(reused.json.value(S("error")).toString(), S("idempotency_key_reused"));

    EXPECT_EQ(count("payments"), payments + 1);
    EXPECT_DOUBLE_EQ(contract(id).value(S("paid")).toDouble(), c.value(S("paid")).toDouble() + 100);
    int logged = 0;
    for (const QJsonValue op : server().appliedOps())
        logged += op.toObject().value(S("idem_key")).toString() == QString::fromLatin1(key);
    EXPECT_EQ(logged, 1);
}

TEST_F(ServerTest, ASameKeyWhileTheFirstIsRunningGetsRequestInProgress)
{
    const QJsonObject c = freshOpenContract(100);
    ASSERT_FALSE(c.isEmpty());
    const QJsonObject body{{S("contract_id"), c.value(S("id"))}, {S("amount"), 10}, {S("method"), S("carte")}};
    const QByteArray key = newKey();
    ASSERT_EQ(server().delay(S("/agency/payments.php"), 1500, 1).status, 200);

    HttpAnswer first;
    std::thread slow([&] { first = send("POST", S("/agency/payments.php"), body, key); });
    // The delay is taken once the key is claimed: wait until it has been used.
    EXPECT_TRUE(waitUntil([] { return server().faultState().value(S("delays")).toArray().isEmpty(); },
                          std::chrono::seconds(10)));
    const HttpAnswer concurrent = send("POST", S("/agency/payments.php"), body, key);
    slow.join();
    EXPECT_EQ(concurrent.status, 409);
    EXPECT_EQ(concurrent.json.value(S("error")).toString(), S("request_in_progress"));
    ASSERT_EQ(first.status, 201);
    const HttpAnswer later = send("POST", S("/agency/payments.php"), body, key);
    EXPECT_EQ(later.status, 201);
    EXPECT_EQ(later.body, first.body);
}

TEST_F(ServerTest, APaymentRaisesPaidLowersRestAndEntersTheCashRegister)
{
    const QJsonObject c = freshOpenContract(300);
    ASSERT_FALSE(c.isEmpty());
    const qint64 id = c.value(S("id")).toInteger();
    const QJsonObject before = cashSummary();
    const HttpAnswer a = send("POST", S("/agency/payments.php"),
                              {{S("contract_id"), QString::number(id)}, {S("amount"), S("120,50")}, {S("method"), S("cheque")}},
                              newKey());
    ASSERT_EQ(a.status, 201) << a.body.toStdString();
    EXPECT_GT(a.json.value(S("id")).toInteger(), 0);
    const QJsonObject after = contract(id);
    EXPECT_DOUBLE_EQ(after.value(S("paid")).toDouble(), c.value(S("paid")).toDouble() + 120.5);
    EXPECT_DOUBLE_EQ(after.value(S("rest")).toDouble(), c.value(S("rest")).toDouble() - 120.5);
    EXPECT_NEAR(cashSummary().value(S("total_entree")).toDouble(), before.value(S("total_entree")).toDouble() + 120.5, 0.001);
    const QJsonObject movement = get(S("/agency/caisse.php?per_page=1")).json.value(S("data")).toArray().first().toObject();
    EXPECT_EQ(movement.value(S("categorie")).toString(), S("paiement_client"));
    EXPECT_EQ(movement.value(S("mode_paiement")).toString(), S("cheque"));
    EXPECT_DOUBLE_EQ(movement.value(S("montant")).toDouble(), 120.5);

    // More than the rest (a payment recorded offline on a stale rest) is taken; the rest stops at 0.
    const HttpAnswer more = send("POST", S("/agency/payments.php"),
                                 {{S("contract_id"), id}, {S("amount"), after.value(S("rest")).toDouble() + 100}}, newKey());
    EXPECT_EQ(more.status, 201) << more.body.toStdString();
    const QJsonObject settled = contract(id);
    EXPECT_DOUBLE_EQ(settled.value(S("rest")).toDouble(), 0);
    EXPECT_DOUBLE_EQ(settled.value(S("paid")).toDouble(), after.value(S("paid")).toDouble() + after.value(S("rest")).toDouble() + 100);
}

TEST_F(ServerTest, AReturnClosesTheContractFreesTheCarAndTakesThePayment)
{
    const QJsonObject c = freshOpenContract();
    ASSERT_FALSE(c.isEmpty());
    const qint64 id = c.value(S("id")).toInteger();
    const qint64 carId = c.value(S("car_id")).toInteger();
    const qint64 km = c.value(S("km_depart")).toInteger() + 420;
    const double payNow = c.value(S("rest")).toDouble() + 150;
    const qint64 movements = count("cash_movements");
    const HttpAnswer a = send("POST", S("/agency/contract_return.php?id=%1").arg(id),
                              {{S("return_date"), c.value(S("end_date")).toString()}, {S("return_time"), S("18:00")},
                               {S("return_km"), QString::number(km)}, {S("fuel_level"), S("1/2")},
                               {S("extra_charges"), S("150")}, {S("extra_reason"), S("Lavage")},
                               {S("payment_now"), QString::number(payNow)}, {S("payment_method"), S("especes")}},
                              newKey());
    ASSERT_EQ(a.status, 200) << a.body.toStdString();
    const QJsonObject after = contract(id);
    EXPECT_EQ(after.value(S("status")).toString(), S("terminee"));
    EXPECT_DOUBLE_EQ(after.value(S("total")).toDouble(), c.value(S("total")).toDouble() + 150);
    EXPECT_DOUBLE_EQ(after.value(S("rest")).toDouble(), 0);
    EXPECT_EQ(after.value(S("km_return")).toInteger(), km);
    EXPECT_EQ(after.value(S("fuel_return")).toString(), S("1/2"));
    EXPECT_EQ(car(carId).value(S("status")).toString(), S("available"));
    EXPECT_EQ(car(carId).value(S("mileage")).toInteger(), km);
    EXPECT_EQ(count("cash_movements"), movements + 1);

    const HttpAnswer twice = send("POST", S("/agency/contract_return.php?id=%1").arg(id),
                                  {{S("return_date"), c.value(S("end_date")).toString()}}, newKey());
    EXPECT_EQ(twice.status, 409);
    EXPECT_EQ(twice.json.value(S("error")).toString(), S("contract_closed"));
}

TEST_F(ServerTest, AnExtensionMovesTheEndAndRecomputesTheTotal)
{
    const QJsonObject c = freshOpenContract();
    ASSERT_FALSE(c.isEmpty());
    const qint64 id = c.value(S("id")).toInteger();
    const QString end = c.value(S("effective_end")).toString().left(10);
    const HttpAnswer stale = send("POST", S("/agency/contract_extend.php?id=%1").arg(id),
                                  {{S("days_to_add"), S("2")}, {S("current_end_date"), S("2001-01-01")}}, newKey());
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.json.value(S("error")).toString(), S("end_date_changed"));

    const HttpAnswer a = send("POST", S("/agency/contract_extend.php?id=%1").arg(id),
                              {{S("days_to_add"), S("2")}, {S("new_end_time"), S("19:30")},
                               {S("custom_price_per_day"), S("200")}, {S("discount_amount"), S("50")},
                               {S("payment_amount"), S("80")}, {S("payment_method"), S("carte")},
                               {S("current_end_date"), end}},
                              newKey());
    ASSERT_EQ(a.status, 201) << a.body.toStdString();
    const QJsonObject after = contract(id);
    // The payment taken with the extension is counted and enters the cash register.
    EXPECT_DOUBLE_EQ(after.value(S("paid")).toDouble(), c.value(S("paid")).toDouble() + 80);
    int entries = 0;
    for (const QJsonValue v : get(S("/agency/caisse.php?per_page=500")).json.value(S("data")).toArray()) {
        const QJsonObject m = v.toObject();
        entries += m.value(S("contract_id")).toInteger() == id && m.value(S("type")).toString() == QLatin1String("entree")
            && m.value(S("mode_paiement")).toString() == QLatin1String("carte") && m.value(S("montant")).toDouble() == 80;
    }
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(after.value(S("effective_end")).toString(),
              QDate::fromString(end, Qt::ISODate).addDays(2).toString(Qt::ISODate) + S(" 19:30:00"));
    EXPECT_DOUBLE_EQ(after.value(S("total")).toDouble(), c.value(S("total")).toDouble() + 2 * 200 - 50);
    EXPECT_EQ(after.value(S("days")).toInteger(), c.value(S("days")).toInteger() + 2);
    EXPECT_EQ(after.value(S("end_date")).toString(), c.value(S("end_date")).toString()); // the original end stays
}

TEST_F(ServerTest, CarSwapNotesAndDepositRefund)
{
    const QJsonObject c = freshOpenContract();
    ASSERT_FALSE(c.isEmpty());
    const qint64 id = c.value(S("id")).toInteger();
    const qint64 oldCar = c.value(S("car_id")).toInteger();
    const QJsonObject spare = availableCar();
    ASSERT_FALSE(spare.isEmpty());

    const HttpAnswer busy = send("POST", S("/agency/contract_swap_car.php?id=%1").arg(id),
                                 {{S("new_car_id"), freshOpenContract().value(S("car_id"))}}, newKey());
    EXPECT_EQ(busy.status, 409);
    const HttpAnswer swap = send("POST", S("/agency/contract_swap_car.php?id=%1").arg(id),
                                 {{S("new_car_id"), spare.value(S("id"))}, {S("reason"), S("Panne")}}, newKey());
    ASSERT_EQ(swap.status, 201) << swap.body.toStdString();
    EXPECT_EQ(contract(id).value(S("car_id")).toInteger(), spare.value(S("id")).toInteger());
    EXPECT_EQ(car(spare.value(S("id")).toInteger()).value(S("status")).toString(), S("rented"));
    EXPECT_EQ(car(oldCar).value(S("status")).toString(), S("available"));

    const QString tricky = S("x'); DROP TABLE cars; -- « notes » ");
    ASSERT_EQ(send("PATCH", S("/agency/contract_notes.php?id=%1").arg(id), {{S("notes"), tricky}}, newKey()).status, 200);
    EXPECT_EQ(contract(id).value(S("notes")).toString(), tricky.trimmed());
    ASSERT_EQ(send("PATCH", S("/agency/contract_notes.php?id=%1").arg(id), {{S("notes"), S("")}}, newKey()).status, 200);
    EXPECT_EQ(contract(id).value(S("notes")).toString(), S(""));
    EXPECT_EQ(get(S("/agency/cars.php")).status, 200);

    const double deposit = c.value(S("deposit_amount")).toDouble();
    const QJsonObject before = cashSummary();
    const HttpAnswer tooMuch = send("POST", S("/agency/contract_deposit_refund.php?id=%1").arg(id),
                                    {{S("amount"), deposit + 1}, {S("refund_method"), S("especes")}}, newKey());
    EXPECT_EQ(tooMuch.status, 422);
    const HttpAnswer refund = send("POST", S("/agency/contract_deposit_refund.php?id=%1").arg(id),
                                   {{S("amount"), QString::number(deposit)}, {S("refund_method"), S("virement")}}, newKey());
    ASSERT_EQ(refund.status, 201) << refund.body.toStdString();
    EXPECT_NEAR(cashSummary().value(S("total_sortie")).toDouble(), before.value(S("total_sortie")).toDouble() + deposit, 0.001);
    EXPECT_EQ(server().record(S("cash_movements"), refund.json.value(S("id")).toInteger()).value(S("categorie")).toString(),
              S("restitution_caution"));

    // The return of the swapped contract frees the car it now holds.
    const HttpAnswer back = send("POST", S("/agency/contract_return.php?id=%1").arg(id),
                                 {{S("return_date"), QDate::currentDate().toString(Qt::ISODate)}}, newKey());
    ASSERT_EQ(back.status, 200) << back.body.toStdString();
    EXPECT_EQ(car(spare.value(S("id")).toInteger()).value(S("status")).toString(), S("available"));
}

TEST_F(ServerTest, ASwapBeforeTheStartKeepsTheNewCarFreeUntilTheContractRuns)
{
    const QJsonArray cars = get(S("/agency/cars.php?status=available&per_page=500")).json.value(S("data")).toArray();
    ASSERT_GE(cars.size(), 2);
    const qint64 first = cars.at(0).toObject().value(S("id")).toInteger();
    const qint64 second = cars.at(1).toObject().value(S("id")).toInteger();
    qint64 customer = 0;
    for (const QJsonValue v : get(S("/agency/customers.php?per_page=500")).json.value(S("data")).toArray())
        if (!v.toObject().value(S("is_blacklisted")).toBool()) {
            customer = v.toObject().value(S("id")).toInteger();
            break;
        }
    const QDate start = QDate::currentDate().addDays(400);
    const HttpAnswer k = send("POST", S("/agency/quick_contract.php"),
                              {{S("car_id"), first}, {S("customer_mode"), S("existing")}, {S("customer_id"), customer},
                               {S("start_date"), start.toString(Qt::ISODate)},
                               {S("end_date"), start.addDays(3).toString(Qt::ISODate)}, {S("custom_price_per_day"), 250}},
                              newKey());
    ASSERT_EQ(k.status, 201) << k.body.toStdString();
    const qint64 id = k.json.value(S("id")).toInteger();
    s_used.insert(id);

    const HttpAnswer swap = send("POST", S("/agency/contract_swap_car.php?id=%1").arg(id), {{S("new_car_id"), second}},
                                 newKey());
    ASSERT_EQ(swap.status, 201) << swap.body.toStdString();
    EXPECT_EQ(contract(id).value(S("car_id")).toInteger(), second);
    EXPECT_EQ(car(first).value(S("status")).toString(), S("available"));
    EXPECT_EQ(car(second).value(S("status")).toString(), S("available"));

    // Another contract on the first car during those days: it can no longer take the swap.
    const HttpAnswer other = send("POST", S("/agency/quick_contract.php"),
                                  {{S("car_id"), first}, {S("customer_mode"), S("existing")}, {S("customer_id"), customer},
                                   {S("start_date"), start.addDays(1).toString(Qt::ISODate)},
                                   {S("end_date"), start.addDays(2).toString(Qt::ISODate)}, {S("custom_price_per_day"), 250}},
                                  newKey());
    ASSERT_EQ(other.status, 201) << other.body.toStdString();
    s_used.insert(other.json.value(S("id")).toInteger());
    const HttpAnswer back = send("POST", S("/agency/contract_swap_car.php?id=%1").arg(id), {{S("new_car_id"), first}},
                                 newKey());
    EXPECT_EQ(back.status, 409);
    EXPECT_EQ(back.json.value(S("error")).toString(), S("car_unavailable"));
}

TEST_F(ServerTest, CreationsAnswerTheirIdAndShowInTheLists)
{
    // A car from a form-encoded body, a customer, then a contract for both.
    const HttpAnswer car = httpRequest(
        server().url(), "POST", S("/api/v1/agency/cars.php"),
        "brand=Dacia&model=Sandero+Stepway&registration_number=77777-%D8%A3-6&price_per_day=275.5&year=2023&seats=5",
        "application/x-www-form-urlencoded", {{"Authorization", "Bearer " + s_token.toUtf8()}, {"X-Idempotency-Key", newKey()}});
    ASSERT_EQ(car.status, 201) << car.body.toStdString();
    const qint64 carId = car.json.value(S("id")).toInteger();
    EXPECT_EQ(ServerTest::car(carId).value(S("model")).toString(), S("Sandero Stepway"));
    EXPECT_DOUBLE_EQ(ServerTest::car(carId).value(S("price_per_day")).toDouble(), 275.5);

    const HttpAnswer customer = send("POST", S("/agency/customers.php"),
                                     {{S("first_name"), S("Imane")}, {S("last_name"), S("Berrada")},
                                      {S("phone"), S("+212 661 00 11 22")}, {S("cin"), S("TMP-3fa9c01b")}},
                                     newKey());
    ASSERT_EQ(customer.status, 201) << customer.body.toStdString();
    const qint64 customerId = customer.json.value(S("id")).toInteger();

    const QDate start = QDate::currentDate();
    const HttpAnswer k = send("POST", S("/agency/quick_contract.php"),
                              {{S("car_id"), carId}, {S("customer_mode"), S("existing")}, {S("customer_id"), customerId},
                               {S("start_date"), start.toString(Qt::ISODate)},
                               {S("end_date"), start.addDays(3).toString(Qt::ISODate)}, {S("start_time"), S("09:00")},
                               {S("end_time"), S("18:00")}, {S("custom_price_per_day"), 250}, {S("rental_type"), S("daily")},
                               {S("deposit_amount"), 3000}, {S("payment_amount"), 300}, {S("payment_method"), S("especes")}},
                              newKey());
    ASSERT_EQ(k.status, 201) << k.body.toStdString();
    const QJsonObject made = contract(k.json.value(S("id")).toInteger());
    EXPECT_EQ(made.value(S("days")).toInteger(), 3);
    EXPECT_DOUBLE_EQ(made.value(S("total")).toDouble(), 750);
    EXPECT_DOUBLE_EQ(made.value(S("rest")).toDouble(), 450);
    EXPECT_EQ(made.value(S("customer_name")).toString(), S("Imane Berrada"));
    EXPECT_EQ(ServerTest::car(carId).value(S("status")).toString(), S("rented"));

    const HttpAnswer clash = send("POST", S("/agency/quick_contract.php"),
                                  {{S("car_id"), carId}, {S("customer_mode"), S("new")}, {S("new_first_name"), S("Omar")},
                                   {S("new_last_name"), S("Tazi")}, {S("new_phone"), S("+212 600 00 00 00")},
                                   {S("start_date"), start.addDays(1).toString(Qt::ISODate)},
                                   {S("end_date"), start.addDays(2).toString(Qt::ISODate)}, {S("custom_price_per_day"), 250}},
                                  newKey());
    EXPECT_EQ(clash.status, 409);

    const qint64 before = count("cash_movements");
    const HttpAnswer manual = send("POST", S("/agency/caisse.php"),
                                   {{S("type"), S("sortie")}, {S("categorie"), S("depense")}, {S("montant"), S("75")},
                                    {S("mode_paiement"), S("especes")}, {S("description"), S("Parking")}},
                                   newKey());
    ASSERT_EQ(manual.status, 201);
    EXPECT_GT(manual.json.value(S("id")).toInteger(), 0);
    EXPECT_EQ(count("cash_movements"), before + 1);
}

TEST_F(ServerTest, BadInputIsRefusedWithAClearMessageAndChangesNothing)
{
    const qint64 ops = server().appliedOps().size();
    const QByteArray auth = "Bearer " + s_token.toUtf8();
    struct Case {
        const char* name;
        QByteArray method;
        QString target;
        QByteArray body;
        QByteArray type;
        int status;
        const char* code;
    };
    const QString contractId = QString::number(freshOpenContract().value(S("id")).toInteger());
    const Case cases[] = {
        {"malformed JSON", "POST", S("/api/v1/agency/payments.php"), "{\"contract_id\": 1, \"amount\":", "application/json", 400, "invalid_json"},
        {"array body", "POST", S("/api/v1/agency/payments.php"), "[1, 2]", "application/json", 400, "invalid_json"},
        {"amount as object", "POST", S("/api/v1/agency/payments.php"),
         "{\"contract_id\": " + contractId.toUtf8() + ", \"amount\": {\"v\": 1}}", "application/json", 422, "validation_error"},
        {"contract id as text", "POST", S("/api/v1/agency/payments.php"), "{\"contract_id\": \"abc\", \"amount\": 5}",
         "application/json", 422, "validation_error"},
        {"negative amount", "POST", S("/api/v1/agency/payments.php"),
         "{\"contract_id\": " + contractId.toUtf8() + ", \"amount\": -5}", "application/json", 422, "validation_error"},
        {"unknown contract", "POST", S("/api/v1/agency/payments.php"), "{\"contract_id\": 99999999, \"amount\": 5}",
         "application/json", 404, "not_found"},
        {"unknown payment method", "POST", S("/api/v1/agency/payments.php"),
         "{\"contract_id\": " + contractId.toUtf8() + ", \"amount\": 5, \"method\": \"bitcoin\"}", "application/json", 422,
         "validation_error"},
        {"bad date", "POST", S("/api/v1/agency/contract_return.php?id=") + contractId, "{\"return_date\": \"21/05/2024\"}",
         "application/json", 422, "validation_error"},
        {"missing id", "POST", S("/api/v1/agency/contract_return.php"), "{}", "application/json", 400, "missing_parameter"},
        {"id not a number", "PATCH", S("/api/v1/agency/contract_notes.php?id=1%20OR%201=1"), "{\"notes\": \"x\"}",
         "application/json", 400, "invalid_parameter"},
        {"huge body", "POST", S("/api/v1/agency/caisse.php"), "{\"description\": \"" + QByteArray(1100000, 'a') + "\"}",
         "application/json", 413, "payload_too_large"},
        {"unknown endpoint", "GET", S("/api/v1/agency/nothing.php"), {}, {}, 404, "not_found"},
        {"wrong method", "DELETE", S("/api/v1/agency/caisse.php"), {}, {}, 405, "method_not_allowed"},
        {"bad page", "GET", S("/api/v1/agency/contracts.php?page=-1"), {}, {}, 400, "invalid_parameter"},
        {"other content type", "POST", S("/api/v1/agency/caisse.php"), "<xml/>", "application/xml", 415,
         "unsupported_media_type"},
        {"bad idempotency key", "POST", S("/api/v1/agency/caisse.php"), "{}", "application/json", 400,
         "invalid_idempotency_key"},
    };
    for (const Case& c : cases) {
        QList<QPair<QByteArray, QByteArray>> headers{{"Authorization", auth}};
        headers.append({"X-Idempotency-Key", QByteArray(c.name) == "bad idempotency key" ? QByteArray("bad key!") : newKey()});
        const HttpAnswer a = httpRequest(server().url(), c.method, c.target, c.body, c.type, headers);
        EXPECT_EQ(a.status, c.status) << c.name << ": " << a.body.left(200).toStdString();
        EXPECT_EQ(a.json.value(S("error")).toString(), S(c.code)) << c.name;
        EXPECT_FALSE(a.json.value(S("message")).toString().isEmpty()) << c.name;
    }

    // Uploads: a file name with folder parts is refused; a plain one is stored.
    const auto upload = [&](const QByteArray& fileName) {
        const QByteArray boundary = "----quillmar-test";
        QByteArray body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"report_type\"\r\n\r\ndepart\r\n";
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"photos[]\"; filename=\"" + fileName
            + "\"\r\n\r\n\xFF\xD8\xFF\xE0 fake jpeg\r\n--" + boundary + "--\r\n"; // no part type, as the program sends
        return httpRequest(server().url(), "POST", S("/api/v1/agency/contract_damage.php?id=") + contractId, body,
                           "multipart/form-data; boundary=" + boundary, {{"Authorization", auth}, {"X-Idempotency-Key", newKey()}});
    };
    for (const QByteArray& name : {QByteArray("../../etc/passwd.jpg"), QByteArray("photos/avant.jpg"),
                                  QByteArray("..\\avant.jpg")}) {
        const HttpAnswer a = upload(name);
        EXPECT_EQ(a.status, 400) << name.toStdString();
        EXPECT_EQ(a.json.value(S("error")).toString(), S("invalid_file_name"));
    }
    EXPECT_EQ(server().appliedOps().size(), ops);

    const HttpAnswer stored = upload("avant.jpg");
    ASSERT_EQ(stored.status, 201) << stored.body.toStdString();
    const QJsonArray reports = get(S("/agency/contract_damage.php?id=") + contractId).json.value(S("data")).toArray();
    ASSERT_FALSE(reports.isEmpty());
    const QString photoUrl = reports.last().toObject().value(S("photos")).toArray().last().toObject().value(S("url")).toString();
    ASSERT_TRUE(photoUrl.startsWith(server().url()));
    const HttpAnswer photo = httpRequest(server().url(), "GET", photoUrl.mid(server().url().size()), {}, {},
                                         {{"Authorization", auth}});
    EXPECT_EQ(photo.status, 200);
    EXPECT_TRUE(photo.body.startsWith("\xFF\xD8\xFF"));

    // Still serving, and the data is whole.
    EXPECT_EQ(server().counts().value(S("contracts")).toInteger() >= 1500, true);
    EXPECT_EQ(get(S("/agency/cars.php")).status, 200);
}

} // namespace quillmar::server_tests
