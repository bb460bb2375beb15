/*
 * Builds a complete demo agency from a seed and a reference date. It creates the agency and its
 * admin user, 42 cars, customers, years of contracts with their payments and cash entries,
 * reservations and monthly running costs, then calls the finance, car-cost, GPS, administration
 * and fines seeders. All randomness in seed comes from one Random stream, so the same seed, date
 * and Scale give the same rows. Every draw consumes the stream, including draws inside argument
 * lists, so adding, removing or reordering a draw changes everything seeded after it. prepare is
 * the entry point, and Scale::of turns the requested years and contract count into the sizes seed
 * uses.
 */
#include "demo_seed.h"

#include "admin.h"
#include "crypto.h"
#include "db.h"
#include "fines.h"
#include "gps.h"
#include "http.h"
#include "server.h"

#include <QStringList>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace quillmar::server::demo {

namespace {

// The login prepare returns when it creates the demo. An existing demo user keeps its own email.
const QString kEmail = QStringLiteral("gerant@atlas-location.ma");

/// A small deterministic generator (splitmix64), the same on every platform.
class Random {
public:
    // The state only moves forward by a fixed step on each next, so a given seed always gives the
    // same sequence on every platform.
    explicit Random(quint64 seed) : m_state(seed) {}
    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    /// Uniform in [lo, hi].
    qint64 range(qint64 lo, qint64 hi) { return lo + qint64(next() % quint64(hi - lo + 1)); }
    // True for draws 1 to percent, so chance(40) holds for 40 of the 100 possible draws.
    bool chance(int percent) { return range(1, 100) <= percent; }
    template <typename List>
    const auto& pick(const List& list)
    {
        // std::size lets the same template take plain arrays and std::array lists.
        return list[size_t(range(0, qint64(std::size(list)) - 1))];
    }

private:
    quint64 m_state;
};

struct Model {
    const char* brand;
    const char* model;
    // Base daily price in whole dirhams, later multiplied by 100 for the stored amounts.
    int price;
    const char* fuel;
    const char* gearbox;
    int seats;
    int doors;
};

// Twenty models, taken in turn by the car loop.
const Model kModels[] = {
    {"Dacia", "Logan", 250, "diesel", "manuelle", 5, 4},      {"Dacia", "Sandero", 250, "diesel", "manuelle", 5, 5},
    {"Dacia", "Duster", 400, "diesel", "manuelle", 5, 5},     {"Renault", "Clio", 300, "diesel", "manuelle", 5, 5},
    {"Peugeot", "208", 320, "essence", "manuelle", 5, 5},     {"Peugeot", "301", 300, "diesel", "manuelle", 5, 4},
    {"Hyundai", "Accent", 300, "essence", "automatique", 5, 4}, {"Hyundai", "Tucson", 600, "diesel", "automatique", 5, 5},
    {"Kia", "Picanto", 220, "essence", "manuelle", 5, 5},     {"Toyota", "Yaris", 330, "hybride", "automatique", 5, 5},
    {"Volkswagen", "Golf", 450, "diesel", "manuelle", 5, 5},  {"Fiat", "Tipo", 300, "diesel", "manuelle", 5, 4},
    {"Skoda", "Octavia", 450, "diesel", "automatique", 5, 5}, {"Citroën", "C3", 280, "essence", "manuelle", 5, 5},
    {"Renault", "Mégane", 400, "diesel", "automatique", 5, 5}, {"Toyota", "Corolla", 450, "hybride", "automatique", 5, 4},
    {"Kia", "Sportage", 650, "diesel", "automatique", 5, 5},  {"Hyundai", "i10", 220, "essence", "manuelle", 5, 5},
    {"Dacia", "Lodgy", 380, "diesel", "manuelle", 7, 5},      {"Volkswagen", "Touareg", 1100, "diesel", "automatique", 5, 5},
};
const char* kColors[] = {"Blanc", "Gris", "Noir", "Bleu", "Rouge", "Beige", "Gris métallisé"};
const char* kPlateLetters[] = {"A", "B", "D", "H", "W"};
const int kRegions[] = {1, 6, 33, 40, 26, 48, 16, 52};

const char* kMaleFirst[] = {"Mohamed", "Youssef", "Amine", "Hamza", "Omar", "Rachid", "Karim", "Hicham", "Said",
                            "Anas", "Ayoub", "Mehdi", "Othmane", "Ilyas", "Abdelkader", "Abdellah", "Brahim", "Samir",
                            "Yassine", "Reda", "Tarik", "Khalid", "Adil", "Mustapha", "Nabil", "Zakaria", "Soufiane",
                            "Badr", "Driss", "Jamal"};
const char* kFemaleFirst[] = {"Fatima Zahra", "Khadija", "Salma", "Imane", "Nadia", "Meryem", "Aicha", "Zineb",
                              "Soukaina", "Hajar", "Sara", "Latifa", "Najat", "Houda", "Asmae", "Ghita", "Hanane",
                              "Loubna", "Nawal", "Siham", "Btissam", "Kawtar", "Oumaima", "Rim", "Yasmine"};
const char* kLast[] = {"Alaoui", "Benjelloun", "El Idrissi", "Bennani", "Tazi", "Berrada", "Chraibi", "Fassi Fihri",
                       "Amrani", "El Ouafi", "Lahlou", "Ziani", "Bouzid", "El Mansouri", "Kettani", "Sebti", "Haddad",
                       "Ouazzani", "Cherkaoui", "Naciri", "Belkadi", "Rami", "Zerouali", "Squalli", "Tahiri",
                       "El Amrani", "Hajji", "Boukhari", "Filali", "Guessous", "Benani", "Skalli", "Raji", "Daoudi",
                       "Mernissi", "Bakkali", "Essaidi", "Lamrani", "Ait Benhaddou", "Ouahbi"};
const char* kCities[] = {"Marrakech", "Casablanca", "Rabat", "Fès", "Tanger", "Agadir", "Meknès", "Oujda", "Kénitra",
                         "Tétouan", "El Jadida", "Essaouira", "Safi", "Beni Mellal"};
const char* kStreets[] = {"avenue Mohammed V", "boulevard Zerktouni", "rue Ibn Sina", "avenue Hassan II",
                          "rue de la Liberté", "boulevard Abdelkrim El Khattabi", "rue Moulay Ismail",
                          "avenue des FAR", "derb Sidi Bouloukat", "rue Oued Fès", "lotissement Al Massira",
                          "quartier Hay Mohammadi"};
// The first place appears three times, so three picks in eight land on it.
const char* kPlaces[] = {"Agence Guéliz", "Aéroport Marrakech-Ménara", "Gare de Marrakech", "Hôtel La Mamounia",
                         "Agence Guéliz", "Agence Guéliz", "Palmeraie", "Hivernage"};
// Three of the eleven entries are empty, so about three contracts in eleven have no agent name.
const char* kAgents[] = {"Rachid", "Samira", "Youssef", "Karim", "Livraison aéroport", "Client fidèle",
                         "Via Booking", "Recommandé par un client", "", "", ""};
const char* kFuels[] = {"plein", "3/4", "1/2", "1/4", "vide"};
// Cash takes three of the six entries, so about half the payments are in cash.
const char* kMethods[] = {"especes", "especes", "especes", "virement", "cheque", "carte"};


QString phone(Random& r)
{
    // Example: draws of 6, 12, 34, 56 and 78 give "+212 612 34 56 78". Each two-digit group lies
    // between 10 and 99.
    return QStringLiteral("+212 %1%2 %3 %4 %5")
        .arg(r.chance(85) ? 6 : 7)
        .arg(r.range(10, 99))
        .arg(r.range(10, 99))
        .arg(r.range(10, 99))
        .arg(r.range(10, 99));
}

// Turns a display name into an email local part: "Fatima Zahra.Alaoui" becomes
// "fatima.zahra.alaoui". Only é, è and ï are replaced.
QString ascii(QString s)
{
    s = s.toLower();
    s.replace(QLatin1Char(' '), QLatin1Char('.'));
    s.replace(u"é"_s, u"e"_s);
    s.replace(u"è"_s, u"e"_s);
    s.replace(u"ï"_s, u"i"_s);
    return s;
}

QString timeText(Random& r, int fromHour, int toHour)
{
    // The hour is zero-padded and the minutes are 00 or 30, so 9 gives "09:00" or "09:30". The
    // fixed width keeps string order equal to clock order.
    return QStringLiteral("%1:%2").arg(r.range(fromHour, toHour), 2, 10, QLatin1Char('0')).arg(r.chance(50) ? u"00"_s : u"30"_s);
}

struct Car {
    qint64 id;
    int price;
    // Advanced as contracts finish, so each contract starts from the odometer reading its
    // predecessor left.
    qint64 mileage;
};

void seed(Db& db, quint64 seedValue, const QDate& today, const QString& passwordHash, const Scale& scale)
{
    // Every random choice below comes from this one stream.
    Random r(seedValue);
    const QString now = nowIso();
    const auto iso = [](const QDate& d) { return d.toString(Qt::ISODate); };

    // The agency goes in first because every later row refers to its id.
    const qint64 agency = db.insert(
        u"INSERT INTO agencies(name, city, address, phone, email, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"_s,
        {u"Atlas Location Auto"_s, u"Marrakech"_s, u"45, avenue Mohammed V, Guéliz"_s, u"+212 5 24 43 12 87"_s,
         u"contact@atlas-location.ma"_s, now});
    // The is_demo flag is what prepare looks for when deciding whether to seed again.
    db.run(u"INSERT INTO users(agency_id, email, first_name, last_name, role, password_hash, is_demo, created_at) "
             "VALUES (?1, ?2, 'Rachid', 'Alaoui', 'admin', ?3, 1, ?4)"_s,
           {agency, kEmail, passwordHash, now});

    // Cars.
    std::vector<Car> cars;
    QSet<QString> plates;
    // i % 20 cycles through the models, so each model is used twice and the first two are used
    // three times.
    for (int i = 0; i < 42; ++i) {
        const Model& m = kModels[i % std::size(kModels)];
        QString plate;
        // A plate is redrawn until it differs from every plate made in this run.
        do {
            plate = QStringLiteral("%1-%2-%3").arg(r.range(10000, 99999)).arg(QString::fromUtf8(r.pick(kPlateLetters))).arg(r.pick(kRegions));
        } while (plates.contains(plate));
        plates.insert(plate);
        // The base price moves by -20 to +20 in steps of ten, so a 250 model costs 230 to 270.
        const int price = m.price + int(r.range(-2, 2)) * 10;
        const qint64 mileage = r.range(15000, 110000);
        // price_c is the daily price times 100, weekly_c six days' worth and monthly_c twenty-two,
        // so 250 gives 25000, 150000 and 550000. Insurance and inspection expiries range from 15
        // and 10 days ago up to 360 days ahead. The vignette expires on 31 January of this year,
        // or of next year when today is in December.
        const qint64 id = db.insert(
            u"INSERT INTO cars(agency_id, brand, model, year, registration_number, price_c, weekly_c, monthly_c, fuel_type, "
              "transmission, color, seats, doors, mileage, insurance_expiry, technical_inspection_expiry, "
              "registration_expiry, vignette_expiry, status, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
              "?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, 'available', ?19)"_s,
            {agency, QString::fromUtf8(m.brand), QString::fromUtf8(m.model), r.range(2018, 2024), plate, qint64(price) * 100, qint64(price) * 600,
             qint64(price) * 2200, QString::fromUtf8(m.fuel), QString::fromUtf8(m.gearbox), QString::fromUtf8(r.pick(kColors)), m.seats, m.doors, mileage,
             iso(today.addDays(r.range(-15, 360))), iso(today.addDays(r.range(-10, 360))),
             iso(today.addDays(r.range(30, 1500))), iso(QDate(today.year() + (today.month() == 12 ? 1 : 0), 1, 31)), now});
        cars.push_back(Car{id, price, mileage});
    }

    // Customers.
    std::vector<qint64> customers;
    for (int i = 0; i < scale.customers; ++i) {
        // 40% of customers take a name from the female list.
        const bool woman = r.chance(40);
        const QString first = QString::fromUtf8(woman ? r.pick(kFemaleFirst) : r.pick(kMaleFirst));
        const QString last = QString::fromUtf8(r.pick(kLast));
        const QString city = QString::fromUtf8(r.pick(kCities));
        // 6% of customers have no CIN and always have a passport. The rest get a passport 10% of
        // the time. When passportOnly is true, the || skips that extra draw.
        const bool passportOnly = r.chance(6);
        const QString cin = passportOnly ? QString()
                                         : QStringLiteral("%1%2").arg(QString::fromUtf8(r.pick(std::array{"BE", "BK", "EE", "J", "A", "BH", "CD", "G", "K", "X"})))
                                               .arg(r.range(100000, 999999));
        const QString passport = passportOnly || r.chance(10) ? QStringLiteral("%1%2").arg(QString::fromUtf8(r.pick(std::array{"AB", "BZ", "UY", "VX"}))).arg(r.range(1000000, 9999999))
                                                              : QString();
        // Days stop at 28, so the date is valid in every month.
        const QDate birth(int(r.range(1960, 2003)), int(r.range(1, 12)), int(r.range(1, 28)));
        // The licence date comes 18 to 30 years after birth plus up to 300 days. If that is not
        // before today, the stored date falls back to two years ago.
        const QDate licence = birth.addYears(int(r.range(18, 30))).addDays(r.range(0, 300));
        // Customers 17, 92, 167 and so on, every 75th, are blacklisted whatever the random stream
        // gives.
        const bool blacklisted = i % 75 == 17;
        // A braced list is evaluated left to right, so the draws for phone, email, documents,
        // address and reason always come in this order.
        customers.push_back(db.insert(
            u"INSERT INTO customers(agency_id, first_name, last_name, phone, email, cin, passport_number, birth_date, "
              "license_number, license_date, address, city, is_blacklisted, blacklist_reason, created_at) VALUES (?1, ?2, "
              "?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)"_s,
            {agency, first, last, phone(r), r.chance(45) ? Param(ascii(first + u"."_s + last) + u"@gmail.com"_s) : Param(nullptr),
             cin.isEmpty() ? Param(nullptr) : Param(cin), passport.isEmpty() ? Param(nullptr) : Param(passport), iso(birth),
             QStringLiteral("%1/%2").arg(r.range(1, 99), 2, 10, QLatin1Char('0')).arg(r.range(100000, 999999)),
             iso(licence.isValid() && licence < today ? licence : today.addYears(-2)),
             QStringLiteral("%1, %2, %3").arg(r.range(1, 240)).arg(QString::fromUtf8(r.pick(kStreets)), city), city,
             blacklisted ? 1 : 0,
             blacklisted ? Param(QString::fromUtf8(r.pick(std::array{"Véhicule rendu endommagé sans déclaration", "Impayé de plusieurs jours",
                                                      "Chèque sans provision"})))
                         : Param(nullptr),
             now}));
    }

    // Contracts: each car follows its own calendar over the years, one
    // contract after the other; the last one may still run today (or be late).
    // They are numbered in the order of their start, as the agency's book is.
    struct Planned {
        // price is per day in whole dirhams. total, paid, deposit and advance are already
        // multiplied by 100, and the km fields are odometer readings.
        qint64 car, customer, days, price, total, paid, deposit, kmStart, kmEnd;
        QDate start, end;
        QString startTime, endTime, status, agent, pickup, dropoff, fuelBack, notes, book;
        qint64 advance;
        QString methods[2];
    };
    std::vector<Planned> planned;
    // Contracts span scale.years × 365 days back from today.
    const QDate first = today.addDays(-scale.years * 365);
    const int total = scale.contracts;
    int overdue = 0, maintenance = 0;
    for (size_t ci = 0; ci < cars.size(); ++ci) {
        Car& car = cars[ci];
        // Contracts are shared out evenly. Example: 9000 contracts over 42 cars gives 214 each,
        // and the first 12 cars get 215.
        const int n = total / int(cars.size()) + (int(ci) < total % int(cars.size()) ? 1 : 0);
        // Each car's contracts get slots of equal width. With three years and 215 contracts, the
        // span is (1095 − 6) / 215 ≈ 5.07 days.
        const double span = (first.daysTo(today) - 6) / double(n);
        QString carStatus = u"available"_s;
        for (int j = 0; j < n; ++j) {
            const bool last = j == n - 1;
            const qint64 slot = qint64(j * span);
            Planned p;
            p.car = car.id;
            // The length is kept three days under the slot and capped at 12 days. With a span of
            // 5.07, contracts last 1 or 2 days.
            p.days = r.range(1, std::clamp<qint64>(qint64(span) - 3, 1, 12));
            // The start falls inside the slot, early enough to leave about two days before the
            // next slot when the span allows.
            p.start = first.addDays(slot + r.range(0, std::max<qint64>(0, qint64(span) - p.days - 2)));
            // About one contract in twenty is cancelled; the rest are finished.
            p.status = r.chance(5) ? u"annulee"_s : u"terminee"_s;
            if (last) {
                // A kind of 1 to 5 (half the cars) makes the last contract run today. A kind of 6
                // makes it late, for at most four cars. Any other kind leaves it in its planned
                // slot.
                const int kind = int(r.range(1, 10));
                if (kind <= 5) { // running today
                    p.start = today.addDays(-r.range(0, 6));
                    p.days = r.range(2, 12);
                    // If the drawn length would end by today, the contract is stretched to end 1
                    // to 5 days after today.
                    if (p.start.addDays(p.days) <= today)
                        p.days = p.start.daysTo(today) + r.range(1, 5);
                    p.status = u"active"_s;
                } else if (kind == 6 && overdue < 4) { // late: not brought back
                    ++overdue;
                    p.days = r.range(2, 7);
                    // The car should have come back 1 to 3 days ago but is still out.
                    p.start = today.addDays(-p.days - r.range(1, 3));
                    p.status = u"active"_s;
                }
            }
            p.end = p.start.addDays(p.days);
            const bool summer = p.start.month() == 7 || p.start.month() == 8;
            // July and August cost 20% more, rounded down to tens. A 260 rate gives 312, stored as
            // 310.
            p.price = qint64(car.price * (summer ? 1.2 : 1.0)) / 10 * 10;
            p.total = p.days * p.price * 100;
            // The deposit is 2000 to 5000 dirhams in steps of 500, stored ×100.
            p.deposit = r.range(4, 10) * 500 * 100;
            p.kmStart = car.mileage;
            // Each day adds 60 to 260 km.
            p.kmEnd = p.kmStart + p.days * r.range(60, 260);
            p.startTime = timeText(r, 8, 18);
            p.endTime = timeText(r, 8, 20);
            p.paid = 0;
            // Finished contracts are fully paid 92% of the time. Otherwise 100 to 800 dirhams stay
            // owed, never going below zero. Running contracts have paid 0, ¼, ½, ¾ or all of the
            // total, rounded down to 100. Cancelled ones stay at 0.
            if (p.status == QLatin1String("terminee"))
                p.paid = r.chance(92) ? p.total : std::max<qint64>(0, p.total - r.range(1, 8) * 10000);
            else if (p.status == QLatin1String("active"))
                p.paid = std::min(p.total, r.range(0, 4) * p.total / 4 / 100 * 100);
            p.customer = customers[size_t(r.range(0, qint64(customers.size()) - 1))];
            p.book = r.chance(60) ? QString::number(r.range(1000, 9999)) : QString();
            p.agent = QString::fromUtf8(r.pick(kAgents));
            p.pickup = QString::fromUtf8(r.pick(kPlaces));
            p.dropoff = QString::fromUtf8(r.pick(kPlaces));
            p.fuelBack = QString::fromUtf8(r.pick(kFuels));
            p.notes = r.chance(8) ? QString::fromUtf8(r.pick(std::array{"Siège bébé fourni", "Rayure légère porte arrière",
                                                        "Client pressé, livraison hôtel",
                                                        "Deuxième conducteur : frère du client"}))
                                  : QString();
            // For a finished, paid contract, 70% of the time half is paid at signing, rounded down
            // to 100; otherwise the whole paid amount counts as the advance. Example: 30000 paid
            // gives an advance of 15000.
            p.advance = p.status == QLatin1String("terminee") && p.paid > 0 && r.chance(70) ? p.paid / 2 / 100 * 100
                                                                                            : p.paid;
            p.methods[0] = QString::fromUtf8(r.pick(kMethods));
            p.methods[1] = QString::fromUtf8(r.pick(kMethods));
            // Only finished contracts move the odometer, so cancelled and running ones leave the
            // next start reading unchanged.
            if (p.status == QLatin1String("terminee"))
                car.mileage = p.kmEnd;
            // Only the last contract of a car can be active, so this marks the car as currently
            // rented.
            if (p.status == QLatin1String("active"))
                carStatus = u"rented"_s;
            planned.push_back(std::move(p));
        }
        // At most two cars with nothing running are put into maintenance, each with a 30% chance.
        if (carStatus == QLatin1String("available") && maintenance < 2 && r.chance(30)) {
            carStatus = u"maintenance"_s;
            ++maintenance;
        }
        db.run(u"UPDATE cars SET status = ?2, mileage = ?3 WHERE id = ?1"_s, {car.id, carStatus, car.mileage});
    }
    // Contracts are ordered by start date, then by the zero-padded start time. stable_sort keeps
    // ties in the order they were planned.
    std::stable_sort(planned.begin(), planned.end(), [](const Planned& a, const Planned& b) {
        return a.start != b.start ? a.start < b.start : a.startTime < b.startTime;
    });

    // The counter restarts at 1 in each year, giving CT-2023-00001, CT-2023-00002 and so on.
    QMap<int, int> numbers; // year → last number
    for (const Planned& p : planned) {
        const QString number =
            QStringLiteral("CT-%1-%2").arg(p.start.year()).arg(++numbers[p.start.year()], 5, 10, QLatin1Char('0'));
        const bool returned = p.status == QLatin1String("terminee");
        // cur_end_date and cur_end_time reuse ?9 and ?10, so they start equal to the planned end.
        // fuel_depart is always full. Return fields and the refunded deposit are set only for
        // finished contracts. created_at is built from the start date and time.
        const qint64 id = db.insert(
            u"INSERT INTO contracts(agency_id, contract_number, book_contract_number, car_id, customer_id, agent_name, "
              "start_date, start_time, end_date, end_time, cur_end_date, cur_end_time, days, price_c, total_c, paid_c, "
              "deposit_c, deposit_refunded_c, pickup_location, dropoff_location, km_depart, km_return, fuel_depart, "
              "fuel_return, return_date, return_time, notes, status, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
              "?9, ?10, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, 'plein', ?21, ?22, ?23, ?24, ?25, ?26)"_s,
            {agency, number, p.book.isEmpty() ? Param(nullptr) : Param(p.book), p.car, p.customer, p.agent,
             iso(p.start), p.startTime, iso(p.end), p.endTime, p.days, p.price * 100, p.total, p.paid, p.deposit,
             returned ? p.deposit : 0, p.pickup, p.dropoff, p.kmStart, returned ? Param(p.kmEnd) : Param(nullptr),
             returned ? Param(p.fuelBack) : Param(nullptr), returned ? Param(iso(p.end)) : Param(nullptr),
             returned ? Param(p.endTime) : Param(nullptr), p.notes.isEmpty() ? Param(nullptr) : Param(p.notes), p.status,
             iso(p.start) + u"T"_s + p.startTime + u":00Z"_s});

        // Payments: an advance at departure, the rest at return.
        qint64 left = p.paid;
        // Example: 30000 paid with an advance of 15000 records 15000 at the start and 15000 at the
        // end. When the advance equals the amount paid, left reaches 0 and only one payment is
        // written.
        for (int part = 0; part < 2 && left > 0; ++part) {
            const qint64 amount = part == 0 ? p.advance : left;
            if (amount <= 0)
                continue;
            left -= amount;
            const QString date = iso(part == 0 ? p.start : p.end);
            const qint64 payment = db.insert(u"INSERT INTO payments(agency_id, contract_id, amount_c, method, date, source, "
                                               "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"_s,
                                             {agency, id, amount, p.methods[part], date,
                                              part == 0 ? u"contract"_s : u"return"_s, now});
            // Each payment is mirrored by an incoming cash movement that carries both the contract
            // id and the payment id.
            db.run(u"INSERT INTO cash_movements(agency_id, type, categorie, montant_c, mode_paiement, date_mouvement, "
                     "description, contract_id, payment_id, created_at) VALUES (?1, 'entree', 'paiement_client', ?2, ?3, "
                     "?4, ?5, ?6, ?7, ?8)"_s,
                   {agency, amount, p.methods[part], date,
                    (part == 0 ? u"Avance à la signature — contrat "_s : u"Paiement au retour — contrat "_s) + number, id,
                    payment, now});
        }
    }

    // Reservations: past ones decided, coming ones waiting or accepted.
    for (int i = 0; i < 40 + scale.pastReservations; ++i) {
        // The first 40 reservations lie ahead; the rest lie in the past.
        const bool future = i < 40;
        // Future reservations start 1 to 75 days ahead. Past ones start from 5 days up to the full
        // seeded period back.
        const QDate start = future ? today.addDays(r.range(1, 75)) : today.addDays(-r.range(5, scale.years * 365));
        const qint64 days = r.range(2, 10);
        const Car& car = cars[size_t(r.range(0, qint64(cars.size()) - 1))];
        const QString status = future ? (r.chance(55) ? u"en_attente"_s : u"validee"_s)
                                      : (r.chance(75) ? u"terminee"_s : u"annulee"_s);
        // The total uses the car's base daily price, without the summer rate.
        db.run(u"INSERT INTO reservations(agency_id, customer_id, car_id, start_date, end_date, total_c, status, created_at) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"_s,
               {agency, customers[size_t(r.range(0, qint64(customers.size()) - 1))], car.id, iso(start),
                iso(start.addDays(days)), days * car.price * 100, status, now});
    }

    seedBookings(db, agency, today);

    // Running costs of every month: rent, salaries, fuel, washing, servicing.
    for (QDate month(first.year(), first.month(), 1); month <= today; month = month.addMonths(1)) {
        // The day is counted from the first of the month. Dates after today are skipped, so the
        // current month only gets the entries already due.
        const auto out = [&](const char* categorie, qint64 dirhams, const char* mode, int day, const QString& description) {
            const QDate d = month.addDays(day - 1);
            if (d > today)
                return;
            db.run(u"INSERT INTO cash_movements(agency_id, type, categorie, montant_c, mode_paiement, date_mouvement, "
                     "description, created_at) VALUES (?1, 'sortie', ?2, ?3, ?4, ?5, ?6, ?7)"_s,
                   {agency, QString::fromUtf8(categorie), dirhams * 100, QString::fromUtf8(mode), iso(d), description, now});
        };
        const QString m = month.toString(QStringLiteral("MM/yyyy"));
        // Rent on day 1 and salaries on day 28 are fixed amounts. Fuel and washing vary in amount
        // and in day, from 2 to 27.
        out("depense", 9000, "virement", 1, u"Loyer agence Guéliz "_s + m);
        out("salaire", 5200, "virement", 28, u"Salaire Samira Tazi "_s + m);
        out("salaire", 4800, "virement", 28, u"Salaire Youssef Bennani "_s + m);
        out("depense", r.range(1500, 3500), "especes", int(r.range(2, 27)), u"Carburant flotte "_s + m);
        out("depense", r.range(400, 900), "especes", int(r.range(2, 27)), u"Lavage véhicules "_s + m);
        // A servicing cheque is written in about 60% of months.
        if (r.chance(60))
            out("depense", r.range(800, 4500), "cheque", int(r.range(2, 27)),
                u"Entretien "_s + QString::fromUtf8(r.pick(std::array{"vidange", "pneus", "plaquettes de frein", "batterie", "climatisation"})));
        // A delivery-fee income lands on the 15th in about a quarter of months, or today if the
        // 15th has not come yet.
        if (r.chance(25))
            db.run(u"INSERT INTO cash_movements(agency_id, type, categorie, montant_c, mode_paiement, date_mouvement, "
                     "description, created_at) VALUES (?1, 'entree', 'autre', ?2, 'especes', ?3, ?4, ?5)"_s,
                   {agency, r.range(200, 1500) * 100, iso(std::min(month.addDays(14), today)),
                    u"Frais de livraison facturés"_s, now});
    }
    // These seeders receive seedValue rather than the stream r, so changing the draws above does
    // not change what they are given.
    seedFinance(db, agency, seedValue, today);
    seedCarCosts(db, agency, seedValue, today);
    seedGpsDemo(db, agency, seedValue, today);
    seedAdministration(db, agency, seedValue, today);
    seedFines(db, agency, seedValue, today);
}

} // namespace

Scale Scale::of(int years, int contracts)
{
    // With neither value given, the default Scale is returned unchanged.
    if (years <= 0 && contracts <= 0)
        return {};
    Scale s;
    s.years = years > 0 ? years : 3;
    // A missing year count defaults to 3, and a missing contract count to 3000 per year. Example:
    // years 2 with no count gives 6000 contracts.
    s.contracts = contracts > 0 ? contracts : 3000 * s.years;
    // Regular customers come back: about one new customer for ten contracts.
    s.customers = std::max(300, s.contracts / 10);
    // Customers are one per ten contracts but never fewer than 300, and there are 50 past
    // reservations per year. The 6000-contract example gives 600 customers and 100 past
    // reservations.
    s.pastReservations = 50 * s.years;
    return s;
}

std::pair<QString, QString> prepare(Db& db, quint64 seedValue, const QDate& today, const Scale& scale)
{
    // A fresh password is made on every call. It is hashed before the lookup because both branches
    // store the hash.
    const QString password = crypto::randomPassword(16);
    const QString hash = crypto::hashPassword(password);
    // Looks for the oldest demo user; any one found means the data already exists.
    const auto existing = db.row(QStringLiteral("SELECT email FROM users WHERE is_demo = 1 ORDER BY id LIMIT 1"));
    if (existing) {
        // Only the password hash changes; the existing demo data is kept as it is.
        db.run(QStringLiteral("UPDATE users SET password_hash = ?2 WHERE email = ?1"),
               {existing->value(QStringLiteral("email")).toString(), hash});
        return {existing->value(QStringLiteral("email")).toString(), password};
    }
    // The whole seed runs in one transaction, so a failure leaves no partial demo and the
    // exception reaches the caller.
    db.transaction([&] { seed(db, seedValue, today, hash, scale); });
    return {kEmail, password};
}

} // namespace quillmar::server::demo
