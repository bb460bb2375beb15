// The fines' pure rules: which contract held a car at a minute (from the
// cached rows and the queue), the trip of that minute, the provisional rows,
// and the operations a designation and a charge-back queue.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include "outbox_item.h"
#include "ui/screens/fines/fine_actions.h"
#include "ui/screens/fines/fine_match.h"
#include "ui/screens/fines/fine_rows.h"

using namespace Qt::StringLiterals;
using namespace quillmar;
using namespace quillmar::fines;

namespace {

// Turns a "yyyy-MM-dd HH:mm" text into a minute through minuteOf. The optional is dereferenced
// without a check, so every text passed here must be one minuteOf accepts.
qint64 at(const char* text)
{
    return *minuteOf(QString::fromLatin1(text));
}

// Builds a cached contract row. The id is text, and the contract number is "CT-2026-" plus the id.
// Every customer is 40. effective_end joins the planned end date and time with ":00" seconds:
// "2026-03-05", "18:00" gives "2026-03-05 18:00:00".
QJsonObject contract(const char* id, int car, const char* customer, const char* start, const char* startTime,
                     const char* end, const char* endTime, const char* status)
{
    return {{u"id"_s, QString::fromLatin1(id)},
            {u"contract_number"_s, u"CT-2026-"_s + QString::fromLatin1(id)},
            {u"car_id"_s, car},
            {u"customer_id"_s, 40},
            {u"customer_name"_s, QString::fromUtf8(customer)},
            {u"start_date"_s, QString::fromLatin1(start)},
            {u"start_time"_s, QString::fromLatin1(startTime)},
            {u"end_date"_s, QString::fromLatin1(end)},
            {u"end_time"_s, QString::fromLatin1(endTime)},
            {u"effective_end"_s, QString::fromLatin1(end) + u' ' + QString::fromLatin1(endTime) + u":00"_s},
            {u"status"_s, QString::fromLatin1(status)}};
}

// Takes the row by value and returns it with the actual return date and time added, leaving the
// caller's row unchanged.
QJsonObject returned(QJsonObject row, const char* date, const char* time)
{
    row.insert(u"return_date"_s, QString::fromLatin1(date));
    row.insert(u"return_time"_s, QString::fromLatin1(time));
    return row;
}

/// The agency's cached contracts: a same-day return and departure on car 1,
/// a running contract on car 2 with an extension queued, a cancelled one on
/// car 3, a swap the server made (car 4 → 5), a contract queued on car 6, a
/// return queued on car 9, a swap queued on car 7 → 8 and a late one on car 10.
QList<QJsonObject> contracts()
{
    // Contract 5 is recorded on car 5, with a swap from car 4 at 15:00 on 3 March. The swaps are
    // stored as a JSON text, not an array, so the span builder has to parse the string.
    QJsonObject swapped = returned(
        contract("5", 5, "Omar Tazi", "2026-03-01", "09:00", "2026-03-06", "18:00", "terminee"), "2026-03-06", "18:00");
    swapped.insert(u"car_swaps"_s, u"[{\"old_car_id\":4,\"new_car_id\":5,\"at\":\"2026-03-03 15:00\"}]"_s);
    // Contract 7 is active until 30 March but has a return queued. Contract 9 was due on 5 March
    // and is still active, so it is late.
    return {
        returned(contract("1", 1, "Amine Alaoui", "2026-03-01", "09:00", "2026-03-05", "18:00", "terminee"),
                 "2026-03-05", "10:00"),
        returned(contract("2", 1, "Salma Bennis", "2026-03-05", "14:00", "2026-03-08", "18:00", "terminee"),
                 "2026-03-08", "17:30"),
        contract("3", 2, "Youssef Amrani", "2026-03-10", "10:00", "2026-03-12", "18:00", "active"),
        contract("4", 3, "Hind Zahraoui", "2026-03-01", "09:00", "2026-03-04", "18:00", "annulee"),
        swapped,
        contract("7", 9, "Karim Fassi", "2026-03-01", "08:00", "2026-03-30", "18:00", "active"),
        contract("8", 7, "Leila Chraibi", "2026-03-14", "08:00", "2026-03-18", "18:00", "active"),
        contract("9", 10, "Rachid Naciri", "2026-03-01", "09:00", "2026-03-05", "18:00", "active"),
    };
}

QList<OutboxItem> queue()
{
    // The queue extends contract 3 by two days to 12:00, and creates a contract on car 6 with
    // local reference q1. It returns contract 7 on 10 March at 09:30, and moves contract 8 to car
    // 8. The swap is stamped 15 March 12:00 local time, stored as UTC.
    return {
        test::outboxItem(u"contract.extend"_s, u"/agency/contract_extend.php?id=3"_s,
                         {{u"days_to_add"_s, u"2"_s}, {u"new_end_time"_s, u"12:00"_s}}),
        test::outboxItem(u"contract.quick"_s, u"/agency/quick_contract.php"_s,
                         {{u"car_id"_s, 6},
                          {u"customer_mode"_s, u"new"_s},
                          {u"new_first_name"_s, u"Nadia"_s},
                          {u"new_last_name"_s, u"Idrissi"_s},
                          {u"start_date"_s, u"2026-03-20"_s},
                          {u"end_date"_s, u"2026-03-22"_s}})
            .localRef(u"q1"_s),
        test::outboxItem(u"contract.return"_s, u"/agency/contract_return.php?id=7"_s,
                         {{u"return_date"_s, u"2026-03-10"_s}, {u"return_time"_s, u"09:30"_s}}),
        test::outboxItem(u"contract.swap"_s, u"/agency/contract_swap_car.php?id=8"_s, {{u"new_car_id"_s, u"8"_s}})
            .createdAt(QDateTime(QDate(2026, 3, 15), QTime(12, 0), Qt::LocalTime).toUTC()),
    };
}

} // namespace

TEST(FineMatch, TheContractInForceAtTheMinute)
{
    // "Now" is 11 March 00:00: a late contract holds its car up to this minute, which is why car
    // 10 still matches on 9 March.
    const FineMatcher matcher(contractSpans(contracts(), queue(), at("2026-03-11 00:00")));
    // A worked example for the extension: contract 3 ends 12 March 18:00, and two days with the
    // new end time give 14 March 12:00, so 12:00 matches and 12:01 does not. The queued swap
    // splits at its queue time, 15 March 12:00: car 7 is held at 11:00, car 8 at 13:00, and car 7
    // no longer on the 16th.
    const struct {
        int car;
        const char* minute;
        MatchKind kind;
        QStringList ids;
    } cases[] = {
        // Boundaries at the minute: the departure and the return minutes belong to the contract.
        {1, "2026-03-01 09:00", MatchKind::one, {u"1"_s}},
        {1, "2026-03-01 08:59", MatchKind::none, {}},
        {1, "2026-03-03 12:00", MatchKind::one, {u"1"_s}},
        {1, "2026-03-08 17:30", MatchKind::one, {u"2"_s}},
        {1, "2026-03-08 17:31", MatchKind::none, {}},
        // Returned at 10:00 and out again at 14:00 the same day: both, whatever the minute.
        {1, "2026-03-05 12:20", MatchKind::several, {u"1"_s, u"2"_s}},
        {1, "2026-03-05 09:00", MatchKind::several, {u"1"_s, u"2"_s}},
        {1, "2026-03-05 15:00", MatchKind::several, {u"1"_s, u"2"_s}},
        // A queued extension of two days, to 12:00.
        {2, "2026-03-13 09:00", MatchKind::one, {u"3"_s}},
        {2, "2026-03-14 12:00", MatchKind::one, {u"3"_s}},
        {2, "2026-03-14 12:01", MatchKind::none, {}},
        // A cancelled contract holds no car.
        {3, "2026-03-02 10:00", MatchKind::none, {}},
        // A swap the server made at 15:00: the old car before, the new one from then.
        {4, "2026-03-03 14:59", MatchKind::one, {u"5"_s}},
        {5, "2026-03-03 14:59", MatchKind::none, {}},
        {5, "2026-03-03 15:00", MatchKind::one, {u"5"_s}},
        {4, "2026-03-04 10:00", MatchKind::none, {}},
        // A swap still queued, from the minute it was queued.
        {7, "2026-03-15 11:00", MatchKind::one, {u"8"_s}},
        {8, "2026-03-15 13:00", MatchKind::one, {u"8"_s}},
        {7, "2026-03-16 10:00", MatchKind::none, {}},
        // A contract still queued, its customer new.
        {6, "2026-03-21 10:00", MatchKind::one, {u"local:q1"_s}},
        // A queued return ends the contract at its minute.
        {9, "2026-03-10 09:30", MatchKind::one, {u"7"_s}},
        {9, "2026-03-11 10:00", MatchKind::none, {}},
        // A late contract holds its car until now.
        {10, "2026-03-09 10:00", MatchKind::one, {u"9"_s}},
        // A car no contract names.
        {11, "2026-03-09 10:00", MatchKind::none, {}},
    };
    // The trace names the car and the minute, so a failing row of the table can be found.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.car) + " " + c.minute);
        // The car id is passed as text, while the contracts store car_id as a number: the matcher
        // has to compare them alike.
        const FineMatch m = matcher.match(QString::number(c.car), at(c.minute));
        EXPECT_EQ(m.kind, c.kind);
        QStringList ids;
        for (const ContractSpan& s : m.candidates)
            ids << s.contractId;
        // Candidates come in order, so for the handover on car 1 contract 1 comes before contract
        // 2.
        EXPECT_EQ(ids, c.ids);
    }
    // The queued contract's candidate is flagged as queued. Its customer name is made from
    // new_first_name and new_last_name.
    const FineMatch queued = matcher.match(u"6"_s, at("2026-03-21 10:00"));
    ASSERT_EQ(queued.candidates.size(), 1);
    EXPECT_TRUE(queued.candidates.first().queued);
    EXPECT_EQ(queued.candidates.first().contract.value(u"customer_name"_s).toString(), u"Nadia Idrissi"_s);
    // The first span ends at the actual return, 10:00, not at the planned 18:00. The second starts
    // at its departure, 14:00, so both spans cover the same day.
    const FineMatch handover = matcher.match(u"1"_s, at("2026-03-05 12:20"));
    EXPECT_EQ(minuteText(handover.candidates.at(0).end), u"2026-03-05 10:00"_s);
    EXPECT_EQ(minuteText(handover.candidates.at(1).start), u"2026-03-05 14:00"_s);
}

TEST(FineMatch, MinutesAndTrips)
{
    // minuteOf with a date, a time and a fallback time drops seconds: "14:00:00" in the single
    // text equals "14:00" in the split form.
    EXPECT_EQ(minuteOf(u"2026-03-05 14:00:00"), minuteOf(u"2026-03-05", u"14:00", u"09:00"));
    // An empty time falls back to the third argument, here 09:00.
    EXPECT_EQ(minuteOf(u"2026-03-05", u"", u"09:00"), minuteOf(u"2026-03-05 09:00"));
    // The split form accepts a one-digit hour: "7:05" is 07:05.
    EXPECT_EQ(minuteOf(u"2026-03-05", u"7:05", u"09:00"), minuteOf(u"2026-03-05 07:05"));
    // The refused texts are an empty text, 30 February, a date with no time, hour 24, a minute
    // with a letter and a day-first date. Each gives an empty optional.
    for (const char* bad :
         {"", "2026-02-30 10:00", "2026-03-05", "2026-03-05 24:00", "2026-03-05 10:6x", "05/03/2026 10:00"})
        EXPECT_FALSE(minuteOf(QString::fromLatin1(bad))) << bad;
    // minuteText prints the minute back in the same form minuteOf reads, down to the last minute
    // of the year.
    EXPECT_EQ(minuteText(at("2026-12-31 23:59")), u"2026-12-31 23:59"_s);

    // Trip times are day-first. A trip contains its start and end minutes: 12:02 falls in the
    // second trip and 08:49 in the first.
    const QList<QJsonObject> trips{{{u"start"_s, u"05/03/2026 08:12"_s}, {u"end"_s, u"05/03/2026 08:49"_s}},
                                   {{u"start"_s, u"05/03/2026 12:02"_s}, {u"end"_s, u"05/03/2026 12:41"_s}}};
    EXPECT_EQ(tripAt(trips, at("2026-03-05 12:02"))->value(u"end"_s).toString(), u"05/03/2026 12:41"_s);
    EXPECT_EQ(tripAt(trips, at("2026-03-05 08:49"))->value(u"start"_s).toString(), u"05/03/2026 08:12"_s);
    // 10:00 falls between the two trips, so no trip is found.
    EXPECT_FALSE(tripAt(trips, at("2026-03-05 10:00")));
    // A trip whose times cannot be read is skipped rather than matched.
    EXPECT_FALSE(tripAt({{{u"start"_s, u"garbage"_s}, {u"end"_s, u""_s}}}, at("2026-03-05 10:00")));
}

TEST(FineRows, QueuedNoticesAndChangesShowAtOnce)
{
    // The cars are keyed by their id as text. The provisional fine takes its plate from here.
    const QHash<QString, QJsonObject> cars{{u"3"_s,
                                            {{u"id"_s, 3},
                                             {u"registration_number"_s, u"12345-A-6"_s},
                                             {u"brand"_s, u"Dacia"_s},
                                             {u"model"_s, u"Logan"_s}}}};
    // A fine is created under local reference r1 and then designated through its "local:r1" id. A
    // separate update charges server fine 8 back to contract 12.
    const QList<OutboxItem> items{
        test::outboxItem(u"fine.create"_s, u"/agency/fines.php"_s,
                         {{u"car_id"_s, u"3"_s},
                          {u"occurred_at"_s, u"2026-03-05 12:20"_s},
                          {u"amount"_s, u"300"_s},
                          {u"kind"_s, u"radar"_s}})
            .localRef(u"r1"_s),
        test::outboxItem(u"fine.update"_s, u"/agency/fines.php?action=update"_s,
                         {{u"id"_s, u"local:r1"_s}, {u"status"_s, u"designe"_s}}),
        test::outboxItem(u"fine.update"_s, u"/agency/fines.php?action=update"_s,
                         {{u"id"_s, 8}, {u"status"_s, u"refacture"_s}, {u"contract_id"_s, 12}}),
    };
    // Only the create gives a provisional row, with id "local:r1". Its amount text "300" becomes a
    // number. The queued update that names it is folded in: _queued carries its status, designe.
    const QList<QJsonObject> pending = pendingFineRows(items, cars);
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].value(u"id"_s).toString(), u"local:r1"_s);
    EXPECT_EQ(pending[0].value(u"plate"_s).toString(), u"12345-A-6"_s);
    EXPECT_EQ(pending[0].value(u"amount"_s).toDouble(), 300);
    EXPECT_EQ(pending[0].value(u"_queued"_s).toString(), u"designe"_s);

    // Queued updates overwrite the server rows they name and mark them with _queued. Row 9, which
    // no update names, is left as it was.
    const QList<QJsonObject> rows =
        applyQueuedUpdates({{{u"id"_s, 8}, {u"status"_s, u"a_traiter"_s}, {u"amount"_s, 450}},
                            {{u"id"_s, 9}, {u"status"_s, u"a_traiter"_s}}},
                           items);
    EXPECT_EQ(rows[0].value(u"status"_s).toString(), u"refacture"_s);
    EXPECT_EQ(rows[0].value(u"_queued"_s).toString(), u"refacture"_s);
    EXPECT_FALSE(rows[1].contains(u"_queued"_s));
    // Only row 8 is charged back, and to contract 12, so its 450 is the only sum, keyed by "12".
    // The pending fine is designated, not charged back, and names no contract, so it adds nothing.
    const auto sums = chargedBackByContract(rows + pending);
    EXPECT_EQ(sums.value(u"12"_s), 450);
    EXPECT_EQ(sums.size(), 1);
}

TEST(FineActions, DesignationAndChargeBackQueueTheFineThenTheNoteOrTheNoteThenTheFine)
{
    // The fine's date is printed day-first in the notes, and its amount of 300 is printed as
    // "300,00 DH".
    const QJsonObject fine{{u"id"_s, 8},
                           {u"reference"_s, u"AV-2026-118204"_s},
                           {u"plate"_s, u"12345-A-6"_s},
                           {u"occurred_at"_s, u"2026-03-05 12:20"_s},
                           {u"place"_s, u"Avenue Hassan II, Rabat"_s},
                           {u"amount"_s, 300}};
    // The contract's own notes, which the queued notes change below supersedes.
    const QJsonObject k{{u"id"_s, 12},
                        {u"customer_id"_s, 40},
                        {u"customer_name"_s, u"Amine Alaoui"_s},
                        {u"contract_number"_s, u"CT-2026-00012"_s},
                        {u"notes"_s, u"Client fidèle."_s}};
    // A notes change still queued for the contract is what the new line follows.
    const QList<OutboxItem> queued{test::outboxItem(u"contract.notes"_s, u"/agency/contract_notes.php?id=12"_s,
                                                    {{u"notes"_s, u"Client fidèle.\nRayure portière."_s}})};
    // Designation queues the fine update first, then the notes. The new line is appended to the
    // queued notes, not to k's own notes, with the date day-first and the place in brackets.
    const QList<Operation> designate = designateOperations(fine, k, queued);
    ASSERT_EQ(designate.size(), 2);
    EXPECT_EQ(designate[0].kind, u"fine.update"_s);
    EXPECT_EQ(designate[0].path, u"/agency/fines.php?action=update"_s);
    EXPECT_EQ(designate[0].body,
              (QJsonObject{{u"id"_s, 8}, {u"status"_s, u"designe"_s}, {u"contract_id"_s, 12}, {u"customer_id"_s, 40}}));
    EXPECT_EQ(designate[1].kind, u"contract.notes"_s);
    EXPECT_EQ(designate[1].method, u"PATCH"_s);
    EXPECT_EQ(designate[1].path, u"/agency/contract_notes.php?id=12"_s);
    EXPECT_EQ(
        designate[1].body.value(u"notes"_s).toString(),
        u"Client fidèle.\nRayure portière.\nAmende AV-2026-118204 du 05/03/2026 à 12:20 (Avenue Hassan II, Rabat) : "
        "conducteur désigné, Amine Alaoui."_s);

    // With nothing queued, the charge-back appends to k's own notes. It queues the notes first and
    // the fine update second, the reverse of designation.
    const QList<Operation> back = chargeBackOperations(fine, k, {});
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].kind, u"contract.notes"_s);
    EXPECT_EQ(back[0].body.value(u"notes"_s).toString(),
              u"Client fidèle.\nDemande de paiement : amende AV-2026-118204 du 05/03/2026 à 12:20, 300,00 DH à régler "
              "par le client."_s);
    EXPECT_EQ(
        back[1].body,
        (QJsonObject{{u"id"_s, 8}, {u"status"_s, u"refacture"_s}, {u"contract_id"_s, 12}, {u"customer_id"_s, 40}}));
    // A fine still queued is named in the body by its local reference, which the sync resolves.
    const Operation local = fineUpdate({{u"id"_s, u"local:r1"_s}}, {{u"status"_s, u"conteste"_s}}, u"x"_s);
    EXPECT_EQ(local.body.value(u"id"_s).toString(), u"local:r1"_s);
}
