// The fleet of a small agency with changes waiting to be sent (a new car, a
// maintenance, a deletion), and the papers of one car.
#include <QJsonArray>
#include <QJsonDocument>
#include <QVBoxLayout>

#include "app_scope.h"
#include "core/outbox.h"
#include "core/repo.h"
#include "core/session.h"
#include "core/store.h"
#include "core/sync.h"
#include "outbox_item.h"
#include "screenshots.h"
#include "services.h"
#include "theme.h"
#include "ui/screens/cars/car_documents.h"
#include "ui/screens/cars/cars_screen.h"
#include "ui/widgets/object_view.h"

using namespace Qt::StringLiterals;

using namespace quillmar;

namespace {

// Builds one car as the cached cars list holds it; price_per_day is a double so a value such as
// 450.5 keeps its decimals.
QJsonObject car(int id, const char* brand, const char* model, int year, const char* plate, double price,
                const char* fuel, const char* gearbox, const char* insurance, const char* status)
{
    return {{u"id"_s, id},
            {u"brand"_s, QString::fromUtf8(brand)},
            {u"model"_s, QString::fromUtf8(model)},
            {u"year"_s, year},
            {u"registration_number"_s, QString::fromUtf8(plate)},
            {u"price_per_day"_s, price},
            {u"fuel_type"_s, QString::fromUtf8(fuel)},
            {u"transmission"_s, QString::fromUtf8(gearbox)},
            {u"insurance_expiry"_s, QString::fromUtf8(insurance)},
            {u"status"_s, QString::fromUtf8(status)}};
}

// Seven cars, ids 12 down to 6, built anew on each call; the first, id 12, is the car whose
// documents are cached and shown by documentsPage.
QJsonArray cars()
{
    return {
        car(12, "Dacia", "Duster", 2023, "45120-A-6", 400, "diesel", "manuelle", "2026-03-31", "rented"),
        car(11, "Renault", "Clio 5", 2022, "38211-B-1", 300, "diesel", "manuelle", "2025-11-15", "available"),
        car(10, "Peugeot", "208", 2021, "77302-D-6", 320, "essence", "manuelle", "2025-09-02", "available"),
        car(9, "Hyundai", "Tucson", 2024, "12009-A-26", 650, "diesel", "automatique", "2026-01-20", "maintenance"),
        car(8, "Toyota", "Yaris", 2022, "60123-B-6", 330, "hybride", "automatique", "2025-12-01", "available"),
        car(7, "Kia", "Picanto", 2020, "33417-A-6", 220, "essence", "manuelle", "2025-07-08", "available"),
        car(6, "Volkswagen", "Golf 8", 2023, "90881-H-6", 450.5, "diesel", "manuelle", "2026-02-14", "rented"),
    };
}

// Same key rule as in the fines seed (the label's hash, zero-padded to 32 hex characters), plus an
// explicit HTTP method and a label passed through test::asQueued.
OutboxItem queued(const char* kind, const QString& method, const QString& path, const QJsonObject& body,
                  const QString& label, std::optional<QString> ref = std::nullopt)
{
    return test::outboxItem(QString::fromUtf8(kind), path, body)
        .method(method)
        .key(QString::number(qHash(label), 16).rightJustified(32, QLatin1Char('0')))
        .labelled(test::asQueued(label))
        .createdAt(QDateTime::currentDateTimeUtc())
        .localRef(std::move(ref));
}

void seed(Services& services)
{
    SqlStore& store = services.store();
    store.kvSet(u"session.access"_s, u"screenshot"_s);
    store.kvSet(u"session.agency"_s, QString::fromUtf8(R"({"id":"7","name":"Atlas Cars Casablanca"})"));
    // The list key is computed once because both the cache row and the total entry below must use
    // the same string.
    const QString key = Repo::listKey(u"/agency/cars.php"_s, std::nullopt);
    store.cachePut(key, QString::fromUtf8(QJsonDocument(cars()).toJson(QJsonDocument::Compact)));
    // Overwrites the fetch time with a fixed local time converted to UTC, so the stored age of the
    // list does not depend on when the seed runs.
    store.exec(u"UPDATE cache SET fetched_at = ? WHERE k = ?"_s,
               {isoUtc(QDateTime(QDate(2025, 6, 12), QTime(8, 30)).toUTC()), key});
    // The total sits under "total." plus the list key; here it is 7, the size of cars().
    store.kvSet(u"total."_s + key, QString::number(cars().size()));
    // Four documents for car 12; the first and last carry no expiry_date, the middle two do.
    const QJsonArray documents{
        QJsonObject{{u"id"_s, 31}, {u"document_type"_s, u"carte_grise"_s}, {u"document_name"_s, u"carte-grise-45120-A-6.pdf"_s},
                    {u"url"_s, u"http://127.0.0.1:9/uploads/7/a.pdf"_s}},
        QJsonObject{{u"id"_s, 32}, {u"document_type"_s, u"assurance"_s}, {u"document_name"_s, u"Police AXA 2025.pdf"_s},
                    {u"expiry_date"_s, u"2026-03-31"_s}, {u"url"_s, u"http://127.0.0.1:9/uploads/7/b.pdf"_s}},
        QJsonObject{{u"id"_s, 33}, {u"document_type"_s, u"visite_technique"_s}, {u"document_name"_s, u"visite.jpg"_s},
                    {u"expiry_date"_s, u"2025-10-05"_s}, {u"url"_s, u"http://127.0.0.1:9/uploads/7/c.jpg"_s}},
        QJsonObject{{u"id"_s, 34}, {u"document_type"_s, u"autorisation_circulation"_s},
                    {u"document_name"_s, u"autorisation.png"_s}, {u"url"_s, u"http://127.0.0.1:9/uploads/7/d.png"_s}},
    };
    // Cached under the object key for car 12's documents path, wrapped as {"data": [...]}.
    store.cachePut(Repo::objectKey(u"/agency/car_documents.php?car_id=12"_s),
                   QString::fromUtf8(QJsonDocument(QJsonObject{{u"data"_s, documents}}).toJson(QJsonDocument::Compact)));

    // Clearing first leaves exactly the three items below in the outbox.
    store.exec(u"DELETE FROM outbox"_s);
    // A queued creation with its own 32-hex-character local reference; every field value is a
    // string.
    store.outboxAdd(queued("car.create", u"POST"_s, u"/agency/cars.php"_s,
                           {{u"brand"_s, u"Dacia"_s}, {u"model"_s, u"Jogger"_s}, {u"year"_s, u"2025"_s},
                            {u"registration_number"_s, u"81234-W-6"_s}, {u"price_per_day"_s, u"390"_s},
                            {u"fuel_type"_s, u"hybride"_s}, {u"transmission"_s, u"manuelle"_s}},
                           u"Voiture Dacia Jogger"_s, u"6a1b2c3d4e5f60718293a4b5c6d7e8f9"_s));
    // A PATCH of car 10's status, and below a DELETE of car 7 with an empty body.
    store.outboxAdd(queued("car.status", u"PATCH"_s, u"/agency/car_status.php?id=10"_s,
                           {{u"status"_s, u"maintenance"_s}}, u"Peugeot 208 → Maintenance"_s));
    store.outboxAdd(queued("car.delete", u"DELETE"_s, u"/agency/cars.php?id=7"_s, {}, u"Suppression Kia Picanto"_s));
    // Reloaded after all three items are written, then the session is marked offline and notified,
    // in the same order as the fines seed.
    services.syncService().reload();
    services.session().markOnline(false);
    services.session().notify();
}

/// The documents dialog of the Duster, drawn inside the page over the list.
QWidget* documentsPage(QWidget* parent)
{
    Services& services = AppScope::of(parent);
    auto* page = new QWidget(parent);
    // The selector names the page by its object name, so the background rule reaches the page
    // itself and not its children.
    page->setObjectName(u"carDocumentsPage"_s);
    page->setAutoFillBackground(true);
    page->setStyleSheet(AppTheme::sheet(u"QWidget#carDocumentsPage { background: @background; }"_s));
    auto* layout = new QVBoxLayout(page);
    // Built from cars().at(0), car 12, whose documents the seed cached under that car's id.
    auto* dialog = new CarDocsDialog(services, cars().at(0).toObject(), page);
    // The Qt::Widget flag makes the dialog a child widget inside the page rather than a window of
    // its own.
    dialog->setWindowFlags(Qt::Widget);
    // This rule applies only while the dialog's object name is carDocuments.
    dialog->setStyleSheet(AppTheme::sheet(u"QDialog#carDocuments { background: white; border: 1px solid @divider; "
                                          "border-radius: 12px; }"_s));
    layout->addWidget(dialog, 0, Qt::AlignCenter);
    // Changing window flags hides a widget in Qt, so it must be shown again here.
    dialog->show();
    return page;
}

// Ready once the first CachedObjectView found under the page is in its content state; without such
// a view it returns false.
bool documentsShown(QWidget* page)
{
    auto* view = page->findChild<CachedObjectView*>();
    return view && view->state() == CachedObjectView::State::content;
}

} // namespace

// Same readiness rule as the fines list: a CarsScreen whose list has at least one row.
QUILLMAR_SCREENSHOT("cars", [](QWidget* parent) -> QWidget* { return new CarsScreen(AppScope::of(parent), parent); }, seed,
                    false, [](QWidget* page) {
                        auto* screen = qobject_cast<CarsScreen*>(page);
                        return screen && screen->list()->model()->rowCount() > 0;
                    });
// Waits on documentsShown, so the picture is taken only after the cached documents fill the view.
QUILLMAR_SCREENSHOT("car-documents", documentsPage, seed, false, documentsShown);
