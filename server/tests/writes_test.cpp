// Stand-in server, end to end: idempotent writes and the business rules of contracts, payments and the cash register.
#include "server_fixture.h"

using namespace Qt::StringLiterals;

namespace quillmar::server_tests {

// Sends one payment body three times under one key. The second send must replay the first status
// and body and carry the replay header. The third changes the amount and must be refused. Across
// the three sends exactly one payment row and one applied operation may appear.
TEST_F(ServerTest, AnIdempotencyKeyAppliesOnceAndReplaysTheFirstAnswer)
{
    const QJsonObject c = freshOpenContract(200);
    ASSERT_FALSE(c.isEmpty());
    const qint64 id = c.value(u"id"_s).toInteger();
    const QJsonObject body{{u"contract_id"_s, id}, {u"amount"_s, 100}, {u"method"_s, u"especes"_s}};
    const QByteArray key = newKey();
    // Counted before any send, so the check at the end measures only what this key added and does
    // not depend on rows left by other tests.
    const qint64 payments = count("payments");

    const HttpAnswer first = send("POST", u"/agency/payments.php"_s, body, key);
    ASSERT_EQ(first.status, 201) << first.body.toStdString();
    // Same body and same key: the server must answer from the stored first answer, byte for byte,
    // instead of applying the payment a second time.
    const HttpAnswer again = send("POST", u"/agency/payments.php"_s, body, key);
    EXPECT_EQ(again.status, first.status);
    EXPECT_EQ(again.body, first.body);
    EXPECT_EQ(again.header("X-Idempotent-Replay"), "true");

    // The key is tied to the body it first came with. The same key with the amount changed from
    // 100 to 50 gets 422 idempotency_key_reused, not the stored 201.
    QJsonObject other = body;
    other.insert(u"amount"_s, 50);
    const HttpAnswer reused = send("POST", u"/agency/payments.php"_s, other, key);
    EXPECT_EQ(reused.status, 422);
    EXPECT_EQ(reused.json.value(u"error"_s).toString(), u"idempotency_key_reused"_s);

    // Three sends must add one row, for example 5 payments before and 6 after. Paid must rise by
    // 100 once, not by 200.
    EXPECT_EQ(count("payments"), payments + 1);
    EXPECT_DOUBLE_EQ(contract(id).value(u"paid"_s).toDouble(), c.value(u"paid"_s).toDouble() + 100);
    // Scans the applied-operations log for entries whose idem_key equals this key. The key is a
    // QByteArray, so it is turned into a QString as Latin-1 before comparing.
    int logged = 0;
    for (const QJsonValue op : server().appliedOps())
        logged += op.toObject().value(u"idem_key"_s).toString() == QString::fromLatin1(key);
    EXPECT_EQ(logged, 1);
}

// A second request with a key whose first request is still running must get 409
// request_in_progress. Once the first has finished, the same key must replay the first 201.
TEST_F(ServerTest, ASameKeyWhileTheFirstIsRunningGetsRequestInProgress)
{
    const QJsonObject c = freshOpenContract(100);
    ASSERT_FALSE(c.isEmpty());
    const QJsonObject body{{u"contract_id"_s, c.value(u"id"_s)}, {u"amount"_s, 10}, {u"method"_s, u"carte"_s}};
    const QByteArray key = newKey();
    // Arms a delay on the payments path through the server's fault interface. It must be accepted
    // before the slow request starts, or the second send could arrive after the first has already
    // finished.
    ASSERT_EQ(server().delay(u"/agency/payments.php"_s, 1500, 1).status, 200);

    HttpAnswer first;
    // The thread writes into first by reference. The main thread reads first only after join, so
    // the two never touch it at the same time.
    std::thread slow([&] { first = send("POST", u"/agency/payments.php"_s, body, key); });
    // The delay is taken once the key is claimed: wait until it has been used.
    EXPECT_TRUE(waitUntil([] { return server().faultState().value(u"delays"_s).toArray().isEmpty(); },
                          std::chrono::seconds(10)));
    // Sent only after the delays list has emptied. By then the first request has claimed the key
    // and is still held up in the delay.
    const HttpAnswer concurrent = send("POST", u"/agency/payments.php"_s, body, key);
    // Joined before any ASSERT. An ASSERT returns from the test, and destroying a std::thread that
    // is still joinable calls std::terminate.
    slow.join();
    EXPECT_EQ(concurrent.status, 409);
    EXPECT_EQ(concurrent.json.value(u"error"_s).toString(), u"request_in_progress"_s);
    ASSERT_EQ(first.status, 201);
    // The 409 must not have been stored as the key's answer. A fresh send under the same key
    // returns the first request's 201 and body.
    const HttpAnswer later = send("POST", u"/agency/payments.php"_s, body, key);
    EXPECT_EQ(later.status, 201);
    EXPECT_EQ(later.body, first.body);
}

// Checks one payment end to end: the contract's paid and rest, the cash register's entry total,
// and the newest movement's category, mode and amount. A second payment larger than the rest is
// then accepted.
TEST_F(ServerTest, APaymentRaisesPaidLowersRestAndEntersTheCashRegister)
{
    const QJsonObject c = freshOpenContract(300);
    ASSERT_FALSE(c.isEmpty());
    const qint64 id = c.value(u"id"_s).toInteger();
    const QJsonObject before = cashSummary();
    // The contract id is sent as text and the amount uses a decimal comma. The server must read
    // "120,50" as 120.5.
    const HttpAnswer a = send("POST", u"/agency/payments.php"_s,
                              {{u"contract_id"_s, QString::number(id)}, {u"amount"_s, u"120,50"_s}, {u"method"_s, u"cheque"_s}},
                              newKey());
    ASSERT_EQ(a.status, 201) << a.body.toStdString();
    EXPECT_GT(a.json.value(u"id"_s).toInteger(), 0);
    const QJsonObject after = contract(id);
    EXPECT_DOUBLE_EQ(after.value(u"paid"_s).toDouble(), c.value(u"paid"_s).toDouble() + 120.5);
    EXPECT_DOUBLE_EQ(after.value(u"rest"_s).toDouble(), c.value(u"rest"_s).toDouble() - 120.5);
    // A tolerance of 0.001 is used because total_entree is a sum of many amounts held as doubles.
    EXPECT_NEAR(cashSummary().value(u"total_entree"_s).toDouble(), before.value(u"total_entree"_s).toDouble() + 120.5, 0.001);
    // Assumes the list is ordered newest first, so per_page=1 returns the movement this payment
    // just created.
    const QJsonObject movement = get(u"/agency/caisse.php?per_page=1"_s).json.value(u"data"_s).toArray().first().toObject();
    EXPECT_EQ(movement.value(u"categorie"_s).toString(), u"paiement_client"_s);
    EXPECT_EQ(movement.value(u"mode_paiement"_s).toString(), u"cheque"_s);
    EXPECT_DOUBLE_EQ(movement.value(u"montant"_s).toDouble(), 120.5);

    // More than the rest (a payment recorded offline on a stale rest) is taken; the rest stops at 0.
    const HttpAnswer more = send("POST", u"/agency/payments.php"_s,
                                 {{u"contract_id"_s, id}, {u"amount"_s, after.value(u"rest"_s).toDouble() + 100}}, newKey());
    // The amount is rest plus 100 and no method is given. If the rest were 179.5, then 279.5 is
    // sent: paid rises by 279.5 and rest is clamped to 0 instead of going to -100.
    EXPECT_EQ(more.status, 201) << more.body.toStdString();
    const QJsonObject settled = contract(id);
    EXPECT_DOUBLE_EQ(settled.value(u"rest"_s).toDouble(), 0);
    // Paid counts the whole overpayment, so paid and rest no longer add up to the total.
    EXPECT_DOUBLE_EQ(settled.value(u"paid"_s).toDouble(), after.value(u"paid"_s).toDouble() + after.value(u"rest"_s).toDouble() + 100);
}

// A return with extra charges and a payment closes the contract, settles the rest and frees the
// car with the return mileage. A second return on the closed contract is refused.
TEST_F(ServerTest, AReturnClosesTheContractFreesTheCarAndTakesThePayment)
{
    const QJsonObject c = freshOpenContract();
    ASSERT_FALSE(c.isEmpty());
    const qint64 id = c.value(u"id"_s).toInteger();
    const qint64 carId = c.value(u"car_id"_s).toInteger();
    // Return mileage is 420 above departure, so the later equality check proves the car's mileage
    // was overwritten.
    const qint64 km = c.value(u"km_depart"_s).toInteger() + 420;
    // Paying the old rest plus the 150 extra charge settles everything. Total rises by 150 and
    // rest must end at exactly 0.
    const double payNow = c.value(u"rest"_s).toDouble() + 150;
    // The payment taken at return must create exactly one cash movement.
    const qint64 movements = count("cash_movements");
    const HttpAnswer a = send("POST", u"/agency/contract_return.php?id=%1"_s.arg(id),
                              {{u"return_date"_s, c.value(u"end_date"_s).toString()}, {u"return_time"_s, u"18:00"_s},
                               {u"return_km"_s, QString::number(km)}, {u"fuel_level"_s, u"1/2"_s},
                               {u"extra_charges"_s, u"150"_s}, {u"extra_reason"_s, u"Lavage"_s},
                               {u"payment_now"_s, QString::number(payNow)}, {u"payment_method"_s, u"especes"_s}},
                              newKey());
    ASSERT_EQ(a.status, 200) << a.body.toStdString();
    const QJsonObject after = contract(id);
    EXPECT_EQ(after.value(u"status"_s).toString(), u"terminee"_s);
    EXPECT_DOUBLE_EQ(after.value(u"total"_s).toDouble(), c.value(u"total"_s).toDouble() + 150);
    EXPECT_DOUBLE_EQ(after.value(u"rest"_s).toDouble(), 0);
    EXPECT_EQ(after.value(u"km_return"_s).toInteger(), km);
    EXPECT_EQ(after.value(u"fuel_return"_s).toString(), u"1/2"_s);
    EXPECT_EQ(car(carId).value(u"status"_s).toString(), u"available"_s);
    EXPECT_EQ(car(carId).value(u"mileage"_s).toInteger(), km);
    EXPECT_EQ(count("cash_movements"), movements + 1);

    // A new key is used, so this is a real second attempt and not a replay. It must get 409
    // contract_closed.
    const HttpAnswer twice = send("POST", u"/agency/contract_return.php?id=%1"_s.arg(id),
                                  {{u"return_date"_s, c.value(u"end_date"_s).toString()}}, newKey());
    EXPECT_EQ(twice.status, 409);
    EXPECT_EQ(twice.json.value(u"error"_s).toString(), u"contract_closed"_s);
}

// An extension with a stale current_end_date is refused. A correct one moves effective_end, adds
// days and price less discount to the total, and records the payment in the cash register.
TEST_F(ServerTest, AnExtensionMovesTheEndAndRecomputesTheTotal)
{
    const QJsonObject c = freshOpenContract();
    ASSERT_FALSE(c.isEmpty());
    const qint64 id = c.value(u"id"_s).toInteger();
    // Keeps only the date part of effective_end. The check at the end shows the full value is the
    // date, a space and a time.
    const QString end = c.value(u"effective_end"_s).toString().left(10);
    // current_end_date is compared with the contract's end. A mismatch gives 409 end_date_changed
    // and nothing is applied.
    const HttpAnswer stale = send("POST", u"/agency/contract_extend.php?id=%1"_s.arg(id),
                                  {{u"days_to_add"_s, u"2"_s}, {u"current_end_date"_s, u"2001-01-01"_s}}, newKey());
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.json.value(u"error"_s).toString(), u"end_date_changed"_s);

    // Two days at 200 with a discount of 50, so the total must rise by 2 × 200 − 50 = 350, and 80
    // is paid by card.
    const HttpAnswer a = send("POST", u"/agency/contract_extend.php?id=%1"_s.arg(id),
                              {{u"days_to_add"_s, u"2"_s}, {u"new_end_time"_s, u"19:30"_s},
                               {u"custom_price_per_day"_s, u"200"_s}, {u"discount_amount"_s, u"50"_s},
                               {u"payment_amount"_s, u"80"_s}, {u"payment_method"_s, u"carte"_s},
                               {u"current_end_date"_s, end}},
                              newKey());
    ASSERT_EQ(a.status, 201) << a.body.toStdString();
    const QJsonObject after = contract(id);
    // The payment taken with the extension is counted and enters the cash register.
    EXPECT_DOUBLE_EQ(after.value(u"paid"_s).toDouble(), c.value(u"paid"_s).toDouble() + 80);
    int entries = 0;
    // Scans up to 500 movements for the one matching entree: this contract, by card, amount 80.
    // Exact == on 80 is fine because 80 is exactly representable as a double.
    for (const QJsonValue v : get(u"/agency/caisse.php?per_page=500"_s).json.value(u"data"_s).toArray()) {
        const QJsonObject m = v.toObject();
        entries += m.value(u"contract_id"_s).toInteger() == id && m.value(u"type"_s).toString() == QLatin1String("entree")
            && m.value(u"mode_paiement"_s).toString() == QLatin1String("carte") && m.value(u"montant"_s).toDouble() == 80;
    }
    EXPECT_EQ(entries, 1);
    // The new effective end is the old end's date plus two days, joined to the requested time
    // written as 19:30:00.
    EXPECT_EQ(after.value(u"effective_end"_s).toString(),
              QDate::fromString(end, Qt::ISODate).addDays(2).toString(Qt::ISODate) + u" 19:30:00"_s);
    EXPECT_DOUBLE_EQ(after.value(u"total"_s).toDouble(), c.value(u"total"_s).toDouble() + 2 * 200 - 50);
    EXPECT_EQ(after.value(u"days"_s).toInteger(), c.value(u"days"_s).toInteger() + 2);
    EXPECT_EQ(after.value(u"end_date"_s).toString(), c.value(u"end_date"_s).toString()); // the original end stays
}

// Covers a refused swap to a busy car and a swap to a free car. Then notes are stored as text, a
// deposit refund is capped at the deposit, and a return frees the car the contract now holds.
TEST_F(ServerTest, CarSwapNotesAndDepositRefund)
{
    const QJsonObject c = freshOpenContract();
    ASSERT_FALSE(c.isEmpty());
    const qint64 id = c.value(u"id"_s).toInteger();
    const qint64 oldCar = c.value(u"car_id"_s).toInteger();
    const QJsonObject spare = availableCar();
    ASSERT_FALSE(spare.isEmpty());

    // freshOpenContract() is called here only for its car, which another open contract holds.
    // Swapping to it must give 409.
    const HttpAnswer busy = send("POST", u"/agency/contract_swap_car.php?id=%1"_s.arg(id),
                                 {{u"new_car_id"_s, freshOpenContract().value(u"car_id"_s)}}, newKey());
    EXPECT_EQ(busy.status, 409);
    const HttpAnswer swap = send("POST", u"/agency/contract_swap_car.php?id=%1"_s.arg(id),
                                 {{u"new_car_id"_s, spare.value(u"id"_s)}, {u"reason"_s, u"Panne"_s}}, newKey());
    ASSERT_EQ(swap.status, 201) << swap.body.toStdString();
    // After the swap the contract points at the spare car. The spare becomes rented and the old
    // car available.
    EXPECT_EQ(contract(id).value(u"car_id"_s).toInteger(), spare.value(u"id"_s).toInteger());
    EXPECT_EQ(car(spare.value(u"id"_s).toInteger()).value(u"status"_s).toString(), u"rented"_s);
    EXPECT_EQ(car(oldCar).value(u"status"_s).toString(), u"available"_s);

    // The notes hold quotes, a semicolon, comment markers, non-ASCII guillemets and a trailing
    // space. They must come back as the same text with only the outer spaces trimmed.
    const QString tricky = u"x'); DROP TABLE cars; -- « notes » "_s;
    ASSERT_EQ(send("PATCH", u"/agency/contract_notes.php?id=%1"_s.arg(id), {{u"notes"_s, tricky}}, newKey()).status, 200);
    EXPECT_EQ(contract(id).value(u"notes"_s).toString(), tricky.trimmed());
    // An empty string clears the notes to "" rather than leaving the old text.
    ASSERT_EQ(send("PATCH", u"/agency/contract_notes.php?id=%1"_s.arg(id), {{u"notes"_s, u""_s}}, newKey()).status, 200);
    EXPECT_EQ(contract(id).value(u"notes"_s).toString(), u""_s);
    // The cars list must still answer after those notes were stored.
    EXPECT_EQ(get(u"/agency/cars.php"_s).status, 200);

    const double deposit = c.value(u"deposit_amount"_s).toDouble();
    const QJsonObject before = cashSummary();
    // One unit above the deposit is refused with 422, and nothing is refunded.
    const HttpAnswer tooMuch = send("POST", u"/agency/contract_deposit_refund.php?id=%1"_s.arg(id),
                                    {{u"amount"_s, deposit + 1}, {u"refund_method"_s, u"especes"_s}}, newKey());
    EXPECT_EQ(tooMuch.status, 422);
    // Refunds the whole deposit, sent as text, by transfer. total_sortie must rise by exactly the
    // deposit.
    const HttpAnswer refund = send("POST", u"/agency/contract_deposit_refund.php?id=%1"_s.arg(id),
                                   {{u"amount"_s, QString::number(deposit)}, {u"refund_method"_s, u"virement"_s}}, newKey());
    ASSERT_EQ(refund.status, 201) << refund.body.toStdString();
    EXPECT_NEAR(cashSummary().value(u"total_sortie"_s).toDouble(), before.value(u"total_sortie"_s).toDouble() + deposit, 0.001);
    // Reads the raw stored row by the returned id to check its category.
    EXPECT_EQ(server().record(u"cash_movements"_s, refund.json.value(u"id"_s).toInteger()).value(u"categorie"_s).toString(),
              u"restitution_caution"_s);

    // The return of the swapped contract frees the car it now holds.
    const HttpAnswer back = send("POST", u"/agency/contract_return.php?id=%1"_s.arg(id),
                                 {{u"return_date"_s, QDate::currentDate().toString(Qt::ISODate)}}, newKey());
    ASSERT_EQ(back.status, 200) << back.body.toStdString();
    EXPECT_EQ(car(spare.value(u"id"_s).toInteger()).value(u"status"_s).toString(), u"available"_s);
}

// A swap on a contract that has not started moves the car but leaves both cars available. Once
// another contract takes the first car on overlapping days, swapping back is refused.
TEST_F(ServerTest, ASwapBeforeTheStartKeepsTheNewCarFreeUntilTheContractRuns)
{
    const QJsonArray cars = get(u"/agency/cars.php?status=available&per_page=500"_s).json.value(u"data"_s).toArray();
    // At least two available cars are needed, one for the booking and one to swap to.
    ASSERT_GE(cars.size(), 2);
    const qint64 first = cars.at(0).toObject().value(u"id"_s).toInteger();
    const qint64 second = cars.at(1).toObject().value(u"id"_s).toInteger();
    // Takes the first customer not marked as blacklisted from up to 500.
    qint64 customer = 0;
    for (const QJsonValue v : get(u"/agency/customers.php?per_page=500"_s).json.value(u"data"_s).toArray())
        if (!v.toObject().value(u"is_blacklisted"_s).toBool()) {
            customer = v.toObject().value(u"id"_s).toInteger();
            break;
        }
    // Starts 400 days ahead, so the contract is not running and no car status changes.
    const QDate start = QDate::currentDate().addDays(400);
    const HttpAnswer k = send("POST", u"/agency/quick_contract.php"_s,
                              {{u"car_id"_s, first},
                               {u"customer_mode"_s, u"existing"_s},
                               {u"customer_id"_s, customer},
                               {u"start_date"_s, start.toString(Qt::ISODate)},
                               {u"end_date"_s, start.addDays(3).toString(Qt::ISODate)},
                               {u"custom_price_per_day"_s, 250},
                               {u"fuel_level"_s, u"1/4"_s}},
                              newKey());
    ASSERT_EQ(k.status, 201) << k.body.toStdString();
    const qint64 id = k.json.value(u"id"_s).toInteger();
    s_used.insert(id);
    // The fuel_level sent at creation is stored as the contract's fuel_depart.
    EXPECT_EQ(contract(id).value(u"fuel_depart"_s).toString(), u"1/4"_s) << "the departure fuel of the contract itself";

    const HttpAnswer swap = send("POST", u"/agency/contract_swap_car.php?id=%1"_s.arg(id), {{u"new_car_id"_s, second}},
                                 newKey());
    ASSERT_EQ(swap.status, 201) << swap.body.toStdString();
    EXPECT_EQ(contract(id).value(u"car_id"_s).toInteger(), second);
    // Neither car is rented, because the contract's days have not begun.
    EXPECT_EQ(car(first).value(u"status"_s).toString(), u"available"_s);
    EXPECT_EQ(car(second).value(u"status"_s).toString(), u"available"_s);

    // Another contract on the first car during those days: it can no longer take the swap.
    const HttpAnswer other = send("POST", u"/agency/quick_contract.php"_s,
                                  {{u"car_id"_s, first}, {u"customer_mode"_s, u"existing"_s}, {u"customer_id"_s, customer},
                                   {u"start_date"_s, start.addDays(1).toString(Qt::ISODate)},
                                   {u"end_date"_s, start.addDays(2).toString(Qt::ISODate)}, {u"custom_price_per_day"_s, 250}},
                                  newKey());
    ASSERT_EQ(other.status, 201) << other.body.toStdString();
    s_used.insert(other.json.value(u"id"_s).toInteger());
    // With no fuel_level sent, fuel_depart defaults to "plein".
    EXPECT_EQ(contract(other.json.value(u"id"_s).toInteger()).value(u"fuel_depart"_s).toString(), u"plein"_s)
        << "none given: full";
    // The first car is now taken on overlapping days, so swapping back gets 409 car_unavailable.
    const HttpAnswer back = send("POST", u"/agency/contract_swap_car.php?id=%1"_s.arg(id), {{u"new_car_id"_s, first}},
                                 newKey());
    EXPECT_EQ(back.status, 409);
    EXPECT_EQ(back.json.value(u"error"_s).toString(), u"car_unavailable"_s);
}

// Creates a car from a form-encoded body, then a customer, then a running contract for both.
// Checks the derived days, total and rest, a refused overlapping contract, and a manual cash
// entry.
TEST_F(ServerTest, CreationsAnswerTheirIdAndShowInTheLists)
{
    // A car from a form-encoded body, a customer, then a contract for both.
    const HttpAnswer car = httpRequest(
        server().url(), "POST", u"/api/v1/agency/cars.php"_s,
        "brand=Dacia&model=Sandero+Stepway&registration_number=77777-%D8%A3-6&price_per_day=275.5&year=2023&seats=5",
        "application/x-www-form-urlencoded", {{"Authorization", "Bearer " + s_token.toUtf8()}, {"X-Idempotency-Key", newKey()}});
    ASSERT_EQ(car.status, 201) << car.body.toStdString();
    const qint64 carId = car.json.value(u"id"_s).toInteger();
    // Written as ServerTest::car because the local variable car hides the member function.
    EXPECT_EQ(ServerTest::car(carId).value(u"model"_s).toString(), u"Sandero Stepway"_s);
    EXPECT_DOUBLE_EQ(ServerTest::car(carId).value(u"price_per_day"_s).toDouble(), 275.5);

    const HttpAnswer customer = send("POST", u"/agency/customers.php"_s,
                                     {{u"first_name"_s, u"Imane"_s}, {u"last_name"_s, u"Berrada"_s},
                                      {u"phone"_s, u"+212 661 00 11 22"_s}, {u"cin"_s, u"TMP-3fa9c01b"_s}},
                                     newKey());
    ASSERT_EQ(customer.status, 201) << customer.body.toStdString();
    const qint64 customerId = customer.json.value(u"id"_s).toInteger();

    // Starts today, so the contract runs at once and the car must become rented.
    const QDate start = QDate::currentDate();
    const HttpAnswer k = send("POST", u"/agency/quick_contract.php"_s,
                              {{u"car_id"_s, carId}, {u"customer_mode"_s, u"existing"_s}, {u"customer_id"_s, customerId},
                               {u"start_date"_s, start.toString(Qt::ISODate)},
                               {u"end_date"_s, start.addDays(3).toString(Qt::ISODate)}, {u"start_time"_s, u"09:00"_s},
                               {u"end_time"_s, u"18:00"_s}, {u"custom_price_per_day"_s, 250}, {u"rental_type"_s, u"daily"_s},
                               {u"deposit_amount"_s, 3000}, {u"payment_amount"_s, 300}, {u"payment_method"_s, u"especes"_s}},
                              newKey());
    ASSERT_EQ(k.status, 201) << k.body.toStdString();
    const QJsonObject made = contract(k.json.value(u"id"_s).toInteger());
    // From start 09:00 to start+3 18:00 counts as 3 days. 3 × 250 = 750, less the 300 paid leaves
    // 450. The 3000 deposit is not part of the rest.
    EXPECT_EQ(made.value(u"days"_s).toInteger(), 3);
    EXPECT_DOUBLE_EQ(made.value(u"total"_s).toDouble(), 750);
    EXPECT_DOUBLE_EQ(made.value(u"rest"_s).toDouble(), 450);
    EXPECT_EQ(made.value(u"customer_name"_s).toString(), u"Imane Berrada"_s);
    EXPECT_EQ(ServerTest::car(carId).value(u"status"_s).toString(), u"rented"_s);

    // A new-customer contract on days inside the running contract on the same car must be refused
    // with 409.
    const HttpAnswer clash = send("POST", u"/agency/quick_contract.php"_s,
                                  {{u"car_id"_s, carId}, {u"customer_mode"_s, u"new"_s}, {u"new_first_name"_s, u"Omar"_s},
                                   {u"new_last_name"_s, u"Tazi"_s}, {u"new_phone"_s, u"+212 600 00 00 00"_s},
                                   {u"start_date"_s, start.addDays(1).toString(Qt::ISODate)},
                                   {u"end_date"_s, start.addDays(2).toString(Qt::ISODate)}, {u"custom_price_per_day"_s, 250}},
                                  newKey());
    EXPECT_EQ(clash.status, 409);

    const qint64 before = count("cash_movements");
    // A manual expense entry must add exactly one cash movement.
    const HttpAnswer manual = send("POST", u"/agency/caisse.php"_s,
                                   {{u"type"_s, u"sortie"_s}, {u"categorie"_s, u"depense"_s}, {u"montant"_s, u"75"_s},
                                    {u"mode_paiement"_s, u"especes"_s}, {u"description"_s, u"Parking"_s}},
                                   newKey());
    ASSERT_EQ(manual.status, 201);
    EXPECT_GT(manual.json.value(u"id"_s).toInteger(), 0);
    EXPECT_EQ(count("cash_movements"), before + 1);
}

// Each malformed request must get its status, an error code and a non-empty message. Rejected
// uploads must also change nothing. A plain-named upload is then stored and can be fetched back.
TEST_F(ServerTest, BadInputIsRefusedWithAClearMessageAndChangesNothing)
{
    // The final check compares the applied-operations count with this snapshot.
    const qint64 ops = server().appliedOps().size();
    const QByteArray auth = "Bearer " + s_token.toUtf8();
    // One request: a label, HTTP method, full path, raw body, content type, and the expected
    // status and error code.
    struct Case {
        const char* name;
        QByteArray method;
        QString target;
        QByteArray body;
        QByteArray type;
        int status;
        const char* code;
    };
    // Kept as text so it can be spliced into the raw JSON bodies below.
    const QString contractId = QString::number(freshOpenContract().value(u"id"_s).toInteger());
    const Case cases[] = {
        {"malformed JSON", "POST", u"/api/v1/agency/payments.php"_s, "{\"contract_id\": 1, \"amount\":", "application/json", 400, "invalid_json"},
        {"array body", "POST", u"/api/v1/agency/payments.php"_s, "[1, 2]", "application/json", 400, "invalid_json"},
        {"amount as object", "POST", u"/api/v1/agency/payments.php"_s,
         "{\"contract_id\": " + contractId.toUtf8() + ", \"amount\": {\"v\": 1}}", "application/json", 422, "validation_error"},
        {"contract id as text", "POST", u"/api/v1/agency/payments.php"_s, "{\"contract_id\": \"abc\", \"amount\": 5}",
         "application/json", 422, "validation_error"},
        {"negative amount", "POST", u"/api/v1/agency/payments.php"_s,
         "{\"contract_id\": " + contractId.toUtf8() + ", \"amount\": -5}", "application/json", 422, "validation_error"},
        {"unknown contract", "POST", u"/api/v1/agency/payments.php"_s, "{\"contract_id\": 99999999, \"amount\": 5}",
         "application/json", 404, "not_found"},
        {"unknown payment method", "POST", u"/api/v1/agency/payments.php"_s,
         "{\"contract_id\": " + contractId.toUtf8() + ", \"amount\": 5, \"method\": \"bitcoin\"}", "application/json", 422,
         "validation_error"},
        {"bad date", "POST", u"/api/v1/agency/contract_return.php?id="_s + contractId, "{\"return_date\": \"21/05/2024\"}",
         "application/json", 422, "validation_error"},
        {"missing id", "POST", u"/api/v1/agency/contract_return.php"_s, "{}", "application/json", 400, "missing_parameter"},
        {"id not a number", "PATCH", u"/api/v1/agency/contract_notes.php?id=1%20OR%201=1"_s, "{\"notes\": \"x\"}",
         "application/json", 400, "invalid_parameter"},
        {"huge body", "POST", u"/api/v1/agency/caisse.php"_s, "{\"description\": \"" + QByteArray(1100000, 'a') + "\"}",
         "application/json", 413, "payload_too_large"},
        {"unknown endpoint", "GET", u"/api/v1/agency/nothing.php"_s, {}, {}, 404, "not_found"},
        {"wrong method", "DELETE", u"/api/v1/agency/caisse.php"_s, {}, {}, 405, "method_not_allowed"},
        {"bad page", "GET", u"/api/v1/agency/contracts.php?page=-1"_s, {}, {}, 400, "invalid_parameter"},
        {"other content type", "POST", u"/api/v1/agency/caisse.php"_s, "<xml/>", "application/xml", 415,
         "unsupported_media_type"},
        {"bad idempotency key", "POST", u"/api/v1/agency/caisse.php"_s, "{}", "application/json", 400,
         "invalid_idempotency_key"},
    };
    for (const Case& c : cases) {
        QList<QPair<QByteArray, QByteArray>> headers{{"Authorization", auth}};
        // Only the case labelled "bad idempotency key" sends "bad key!", which contains a space
        // and an exclamation mark. It is picked by its label, so renaming that case changes what
        // is sent.
        headers.append({"X-Idempotency-Key", QByteArray(c.name) == "bad idempotency key" ? QByteArray("bad key!") : newKey()});
        const HttpAnswer a = httpRequest(server().url(), c.method, c.target, c.body, c.type, headers);
        // Only the first 200 bytes of the body are printed, which keeps failure output short for
        // cases like the huge body.
        EXPECT_EQ(a.status, c.status) << c.name << ": " << a.body.left(200).toStdString();
        EXPECT_EQ(a.json.value(u"error"_s).toString(), QString::fromUtf8(c.code)) << c.name;
        EXPECT_FALSE(a.json.value(u"message"_s).toString().isEmpty()) << c.name;
    }

    // Uploads: a file name with folder parts is refused; a plain one is stored.
    const auto upload = [&](const QByteArray& fileName) {
        // Builds the multipart body by hand: a report_type field with value depart and one
        // photos[] file part. The file part has no part type.
        const QByteArray boundary = "----quillmar-test";
        QByteArray body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"report_type\"\r\n\r\ndepart\r\n";
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"photos[]\"; filename=\"" + fileName
            + "\"\r\n\r\n\xFF\xD8\xFF\xE0 fake jpeg\r\n--" + boundary + "--\r\n"; // no part type, as the program sends
        return httpRequest(server().url(), "POST", u"/api/v1/agency/contract_damage.php?id="_s + contractId, body,
                           "multipart/form-data; boundary=" + boundary, {{"Authorization", auth}, {"X-Idempotency-Key", newKey()}});
    };
    // Names with parent-directory parts, a forward slash or a backslash must each get 400
    // invalid_file_name.
    for (const QByteArray& name : {QByteArray("../../etc/passwd.jpg"), QByteArray("photos/avant.jpg"),
                                  QByteArray("..\\avant.jpg")}) {
        const HttpAnswer a = upload(name);
        EXPECT_EQ(a.status, 400) << name.toStdString();
        EXPECT_EQ(a.json.value(u"error"_s).toString(), u"invalid_file_name"_s);
    }
    // None of the refused requests or uploads may have added an applied operation.
    EXPECT_EQ(server().appliedOps().size(), ops);

    // A plain file name is stored. Its URL is then read from the last photo of the last damage
    // report.
    const HttpAnswer stored = upload("avant.jpg");
    ASSERT_EQ(stored.status, 201) << stored.body.toStdString();
    const QJsonArray reports = get(u"/agency/contract_damage.php?id="_s + contractId).json.value(u"data"_s).toArray();
    ASSERT_FALSE(reports.isEmpty());
    const QString photoUrl = reports.last().toObject().value(u"photos"_s).toArray().last().toObject().value(u"url"_s).toString();
    ASSERT_TRUE(photoUrl.startsWith(server().url()));
    // The server URL prefix is cut off so httpRequest gets only the path. The fetched bytes must
    // start with the uploaded file's first three bytes.
    const HttpAnswer photo = httpRequest(server().url(), "GET", photoUrl.mid(server().url().size()), {}, {},
                                         {{"Authorization", auth}});
    EXPECT_EQ(photo.status, 200);
    EXPECT_TRUE(photo.body.startsWith("\xFF\xD8\xFF"));

    // Still serving, and the data is whole.
    EXPECT_EQ(server().counts().value(u"contracts"_s).toInteger() >= 1500, true);
    // The server must still answer normally after the huge and malformed requests.
    EXPECT_EQ(get(u"/agency/cars.php"_s).status, 200);
}


// Contract dates outside the allowed range are refused, naming the field. The cases refuse
// 1999-12-31 as a start and 2100-01-02 as an end. An extension may reach 2099-12-31 but not go
// past it.
TEST_F(ServerTest, ContractDatesStayWithinTheCentury)
{
    const QJsonObject car = availableCar();
    ASSERT_FALSE(car.isEmpty());
    const auto contractBody = [&](const QString& start, const QString& end) {
        return QJsonObject{{u"car_id"_s, car.value(u"id"_s)}, {u"customer_mode"_s, u"new"_s},
                           {u"new_first_name"_s, u"Omar"_s}, {u"new_last_name"_s, u"Tazi"_s}, {u"new_phone"_s, u"0611111111"_s},
                           {u"start_date"_s, start}, {u"end_date"_s, end}};
    };
    // None of the refused creations may add a contract.
    const qint64 contracts = count("contracts");
    const struct {
        const char* start;
        const char* end;
        const char* field;
    } refused[] = {
        {"2099-12-01", "9999-12-31", "end_date"},
        {"0001-01-01", "2024-01-05", "start_date"},
        {"1999-12-31", "2000-01-03", "start_date"},
        {"2099-12-30", "2100-01-02", "end_date"},
    };
    for (const auto& r : refused) {
        const HttpAnswer a = send("POST", u"/agency/quick_contract.php"_s,
                                  contractBody(QString::fromUtf8(r.start), QString::fromUtf8(r.end)), newKey());
        EXPECT_EQ(a.status, 422) << r.start << " → " << r.end << ": " << a.body.left(200).toStdString();
        // Refusals name the offending date. In the first case the start is valid, so the error
        // names end_date.
        EXPECT_EQ(a.json.value(u"field"_s).toString(), QString::fromUtf8(r.field)) << r.start;
    }
    EXPECT_EQ(count("contracts"), contracts);

    // An extension may reach the last day, not go past it.
    const HttpAnswer made = send("POST", u"/agency/quick_contract.php"_s, contractBody(u"2099-12-01"_s, u"2099-12-20"_s), newKey());
    ASSERT_EQ(made.status, 201) << made.body.toStdString();
    const qint64 id = made.json.value(u"id"_s).toInteger();
    s_used.insert(id);
    const QString extend = u"/agency/contract_extend.php?id=%1"_s.arg(id);
    // From 2099-12-20, adding 12 days would land on 2100-01-01, so 12 and 365 are refused with
    // field days_to_add.
    for (const int days : {12, 365}) {
        const HttpAnswer a = send("POST", extend, {{u"days_to_add"_s, days}}, newKey());
        EXPECT_EQ(a.status, 422) << days << ": " << a.body.left(200).toStdString();
        EXPECT_EQ(a.json.value(u"field"_s).toString(), u"days_to_add"_s);
    }
    EXPECT_EQ(contract(id).value(u"end_date"_s).toString(), u"2099-12-20"_s);
    // Adding 11 days reaches 2099-12-31 exactly. That lands in the raw cur_end_date, while
    // end_date stays as first set.
    ASSERT_EQ(send("POST", extend, {{u"days_to_add"_s, 11}}, newKey()).status, 201);
    EXPECT_EQ(server().record(u"contracts"_s, id).value(u"cur_end_date"_s).toString(), u"2099-12-31"_s);
}

// Amounts arrive as decimal text or JSON numbers. Each must be stored as whole centimes in
// montant_c, or be refused with field montant.
TEST_F(ServerTest, AmountsAreReadExactlyOrRefused)
{
    // Each amount as the client may send it: a decimal text or a JSON number.
    // Kept to the centime, or refused naming the field; never rounded.
    struct Case {
        QJsonValue montant;
        // Expected value in centimes. For example "250,50" gives 25050 and JSON 0.1 gives 10.
        qint64 cents; ///< -1: refused
    };
    // Refused: more than two decimals ("1.005", "2.675", and 1.005 as a number), a comma followed
    // by three digits, exponents, hex, digit groups, negatives, a trailing dot, and 1e-7.
    const Case cases[] = {
        {u"250"_s, 25000},    {u"250.5"_s, 25050}, {u"250,50"_s, 25050}, {u" 75.05 "_s, 7505},
        {1234.56, 123456},    {75, 7500},          {0.1, 10},            {u"1.005"_s, -1},
        {u"2.675"_s, -1},     {u"12,345"_s, -1},   {u"1e3"_s, -1},       {u"1.2.3"_s, -1},
        {u"1 000"_s, -1},     {u"0x10"_s, -1},     {u"-5"_s, -1},        {1.005, -1},
        {1e-7, -1},           {u"12."_s, -1},
    };
    const qint64 ops = server().appliedOps().size();
    int applied = 0;
    for (const Case& c : cases) {
        // Numbers are shown with 17 significant digits, so a failure message reveals the exact
        // double. For example 0.1 shows as 0.10000000000000001.
        const QString shown = c.montant.isString() ? c.montant.toString() : QString::number(c.montant.toDouble(), 'g', 17);
        const HttpAnswer a = send("POST", u"/agency/caisse.php"_s,
                                  {{u"type"_s, u"entree"_s}, {u"categorie"_s, u"autre"_s}, {u"montant"_s, c.montant}},
                                  newKey());
        // A refused case must name montant, and it has no row to check.
        if (c.cents < 0) {
            EXPECT_EQ(a.status, 422) << shown.toStdString() << ": " << a.body.toStdString();
            EXPECT_EQ(a.json.value(u"field"_s).toString(), u"montant"_s) << shown.toStdString();
            continue;
        }
        ASSERT_EQ(a.status, 201) << shown.toStdString() << ": " << a.body.toStdString();
        ++applied;
        // Reads the raw stored row to see the integer centimes, not a formatted amount.
        const QJsonObject row = server().record(u"cash_movements"_s, a.json.value(u"id"_s).toInteger());
        EXPECT_EQ(row.value(u"montant_c"_s).toInteger(), c.cents) << shown.toStdString();
    }
    // Only the 7 accepted cases out of 18 may add applied operations.
    EXPECT_EQ(server().appliedOps().size(), ops + applied);
}

} // namespace quillmar::server_tests
