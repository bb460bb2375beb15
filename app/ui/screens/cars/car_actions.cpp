/*
 * Runs the actions on one car: forms to create it, edit it and record a cost, a confirmation
 * before deletion, a direct status change, a photo upload and a read-only cost history. Create and
 * cost go through runWrite with a WriteOp that gives the path, the form and the label. Edit,
 * status and delete build an Operation themselves and hand it to queueOp. Photos skip the queue
 * and upload at once, online only. The coroutines keep a QPointer to their context widget and
 * check it after their co_await, since the widget can be destroyed while a dialog or upload is
 * pending.
 */
#include "ui/screens/cars/car_actions.h"

#include <QPointer>
#include <QWidget>

#include "app_scope.h"
#include "core/failure.h"
#include "core/sync.h"
#include "services.h"
#include "ui/file_picker.h"
#include "core/values.h"
#include "i18n.h"
#include "ui/queued_write.h"
#include "ui/read_only_list.h"
#include "ui/screens/cars/cars_screen.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace {

/// ‹brand› ‹model› · ‹registration_number›.
QString carWithPlate(const QJsonObject& car)
{
    // Used as the subtitle of the edit form and as the confirmation text, so the user sees which
    // car is meant.
    return textOf(car, "brand") + QLatin1Char(' ') + textOf(car, "model") + u" · "_s + textOf(car, "registration_number");
}

/// ‹brand› ‹model› as the labels of queued operations write it (untrimmed).
QString brandModel(const QJsonObject& car)
{
    // The same brand and model text as carWithPlate without the plate; an empty brand or model
    // still leaves the separating space.
    return textOf(car, "brand") + QLatin1Char(' ') + textOf(car, "model");
}

QString carPath(const char* endpoint, const QJsonObject& car)
{
    // The endpoint already ends with its query key, so the id is appended as it is:
    // "/agency/cars.php?id=" with id 17 gives "/agency/cars.php?id=17".
    return QString::fromLatin1(endpoint) + textOf(car, "id");
}

} // namespace

const QList<QPair<QString, QString>>& fuelTypes()
{
    // Built once, on the first call. The first string of each pair is the value sent and the
    // second is the French label shown.
    static const QList<QPair<QString, QString>> list = {
        {u"essence"_s, u"Essence"_s}, {u"diesel"_s, u"Diesel"_s}, {u"hybride"_s, u"Hybride"_s}, {u"electrique"_s, u"Électrique"_s}};
    return list;
}

const QList<QPair<QString, QString>>& gearboxes()
{
    static const QList<QPair<QString, QString>> list = {{u"manuelle"_s, u"Manuelle"_s}, {u"automatique"_s, u"Automatique"_s}};
    return list;
}

const QList<QPair<QString, QString>>& costTypes()
{
    static const QList<QPair<QString, QString>> list = {
        {u"maintenance"_s, u"Entretien"_s}, {u"lavage"_s, u"Lavage"_s}, {u"carburant"_s, u"Carburant"_s}, {u"autre"_s, u"Autre"_s}};
    return list;
}

QString costTypeLabel(const QString& type)
{
    // A scan over the cost types; an unknown type such as "pneus" comes back unchanged, so the
    // screen still shows something.
    for (const auto& [value, label] : costTypes())
        if (value == type)
            return label;
    return type;
}

QCoro::Task<bool> addCar(QWidget* context)
{
    // Static because the op holds no per-call data; each lambda takes what it needs from its
    // arguments.
    static const WriteOp op{
        .kind = u"car.create"_s,
        .path = [](const QJsonObject&) { return u"/agency/cars.php"_s; },
        .title = u"Ajouter une voiture"_s,
        .subtitle = [](const QJsonObject&) { return u"Les photos et les documents se complètent ensuite, avec Internet."_s; },
        .fields =
            [](const QJsonObject&) {
                // Only the first four fields are required; seats and doors start at 5 and 4.
                return QList<Field>{
                    formField("brand", "Marque", FieldType::text, true),
                    formField("model", "Modèle", FieldType::text, true),
                    formField("registration_number", "Immatriculation", FieldType::text, true),
                    formField("price_per_day", "Prix par jour (DH)", FieldType::number, true),
                    formField("year", "Année", FieldType::digits),
                    formField("color", "Couleur", FieldType::text),
                    choiceField("fuel_type", "Carburant", fuelTypes()),
                    choiceField("transmission", "Boîte", gearboxes()),
                    formField("seats", "Places", FieldType::digits, false, u"5"_s),
                    formField("doors", "Portes", FieldType::digits, false, u"4"_s),
                };
            },
        .label =
            [](const FormValues& values, const QJsonObject&) {
                // With brand "Renault" and model "Clio", the queued item is labelled "Voiture
                // Renault Clio".
                return fillFr(u"Voiture {0}"_s,
                              {answerOf(values, u"brand"_s) + QLatin1Char(' ') + answerOf(values, u"model"_s)});
            },
        .done = u"Voiture enregistrée."_s,
        .form = true,
        .createsRecord = true,
    };
    // The widget may close while the form is open, and guard then turns null, so the offline
    // notice is skipped.
    QPointer<QWidget> guard(context);
    auto write = runWrite(context, op);
    const bool queued = co_await std::move(write);
    // Offline, the car's own words replace the general notice.
    if (queued && guard && !AppScope::of(guard).session().online())
        snack(guard, u"Voiture enregistrée sur cet ordinateur. Elle sera envoyée au retour de la connexion."_s);
    co_return queued;
}

QCoro::Task<bool> editCar(QWidget* context, QJsonObject car)
{
    QPointer<QWidget> guard(context);
    // Every field opens on the car's current text, so that changedFields can tell which fields the
    // user altered.
    const auto initial = [&car](const char* key) { return std::optional<QString>(textOf(car, key)); };
    QList<Field> fields{
        formField("brand", "Marque", FieldType::text, true, initial("brand")),
        formField("model", "Modèle", FieldType::text, true, initial("model")),
        formField("price_per_day", "Prix par jour (DH)", FieldType::number, true, initial("price_per_day")),
        formField("year", "Année", FieldType::digits, false, initial("year")),
        formField("weekly_price", "Prix / semaine", FieldType::number, false, initial("weekly_price")),
        formField("monthly_price", "Prix / mois", FieldType::number, false, initial("monthly_price")),
        formField("insurance_expiry", "Fin assurance", FieldType::date, false, initial("insurance_expiry")),
        formField("technical_inspection_expiry", "Fin visite technique", FieldType::date, false,
                  initial("technical_inspection_expiry")),
        formField("registration_expiry", "Fin carte grise", FieldType::date, false, initial("registration_expiry")),
        formField("vignette_expiry", "Fin vignette", FieldType::date, false, initial("vignette_expiry")),
    };
    auto form = showFormDialog(context, std::move(fields), u"Modifier la voiture"_s, u"Enregistrer"_s, carWithPlate(car));
    const auto values = co_await std::move(form);
    if (!values || !guard)
        co_return false;
    // The body keeps only the fields whose text differs from the car's: changing just the daily
    // price sends {price_per_day}.
    QJsonObject body = changedFields(*values, car);
    // Nothing changed: false, with no queued item and no message.
    if (body.isEmpty())
        co_return false;
    // Queued through guard, which was checked alive just above, as a PATCH on the car's id.
    co_return queueOp(guard, Operation{.kind = u"car.update"_s,
                                       .label = fillFr(u"Modification {0}"_s, {brandModel(car)}),
                                       .method = u"PATCH"_s,
                                       .path = carPath("/agency/cars.php?id=", car),
                                       .body = std::move(body)});
}

bool setCarStatus(QWidget* context, const QJsonObject& car, const QString& status)
{
    // No confirmation and no await: the write is queued at once, so this is a plain function, not
    // a coroutine. The label reads "Renault Clio → " followed by the first part of statusLabel for
    // the new status.
    return queueOp(context, Operation{.kind = u"car.status"_s,
                                      .label = fillFr(u"{0} → {1}"_s, {brandModel(car), statusLabel(status).first}),
                                      .method = u"PATCH"_s,
                                      .path = carPath("/agency/car_status.php?id=", car),
                                      .body = {{u"status"_s, status}}});
}

QCoro::Task<bool> deleteCar(QWidget* context, QJsonObject car)
{
    QPointer<QWidget> guard(context);
    auto ask = confirm(context, u"Supprimer cette voiture ?"_s, carWithPlate(car), u"Supprimer"_s, true);
    const bool yes = co_await std::move(ask);
    // A refusal, or a widget closed during the question, queues nothing.
    if (!yes || !guard)
        co_return false;
    // DELETE carries no body; the id in the path names the car.
    co_return queueOp(guard, Operation{.kind = u"car.delete"_s,
                                       .label = fillFr(u"Suppression {0}"_s, {brandModel(car)}),
                                       .method = u"DELETE"_s,
                                       .path = carPath("/agency/cars.php?id=", car)});
}

QCoro::Task<bool> addCarCost(QWidget* context, QJsonObject car)
{
    // The car reaches these lambdas as their row argument through runWrite, never by capture, so
    // the path and labels follow whichever car is passed.
    const WriteOp op{
        .kind = u"car.cost"_s,
        .path = [](const QJsonObject& row) { return carPath("/agency/car_maintenance.php?car_id=", row); },
        .title = u"Entretien / coût"_s,
        .subtitle = [](const QJsonObject& row) { return brandModel(row); },
        .fields =
            [](const QJsonObject&) {
                // The type starts at maintenance and the date at today; only the type and the
                // amount are required.
                return QList<Field>{
                    choiceField("cost_type", "Type", costTypes(), true, u"maintenance"_s),
                    formField("amount", "Montant (DH)", FieldType::number, true),
                    formField("cost_date", "Date", FieldType::date, false, today()),
                    formField("description", "Description", FieldType::text, false, std::nullopt, true),
                };
            },
        .label =
            [](const FormValues& values, const QJsonObject& row) {
                // An amount of 300 on a Renault Clio gives "Entretien 300 DH — Renault Clio".
                return fillFr(u"Entretien {0} DH — {1}"_s, {answerOf(values, u"amount"_s), brandModel(row)});
            },
    };
    auto write = runWrite(context, op, std::move(car));
    co_return co_await std::move(write);
}

QCoro::Task<bool> addCarPhotos(QWidget* context, QJsonObject car)
{
    QPointer<QWidget> guard(context);
    Services& services = AppScope::of(context);
    // Checked before the picker opens, because the upload goes straight to the server and is not
    // queued.
    if (!services.session().online()) {
        snack(context, u"L'envoi d'un fichier demande une connexion Internet."_s, false);
        co_return false;
    }
    auto pick = pickFiles(context, u"Ajouter des photos"_s,
                          {FileFilter{u"Images"_s, {u"jpg"_s, u"jpeg"_s, u"png"_s, u"webp"_s}}}, true);
    const QStringList picked = co_await std::move(pick);
    if (!guard || picked.isEmpty())
        co_return false;
    snack(guard, u"Envoi des photos…"_s);
    // The files as picked, unchanged, in the order picked; one key for the action.
    Api::Files files;
    for (const QString& file : picked)
        files.append({u"photos[]#"_s + QString::number(files.size()), file});
    const QString path = u"/agency/car_photos.php?car_id="_s + textOf(car, "id");
    try {
        // newKey is called once per action, so every file of this upload travels under the same
        // key.
        auto upload = services.api().upload(path, files, {}, SyncService::newKey());
        co_await std::move(upload);
    } catch (const ApiFailure& f) {
        if (guard)
            snack(guard, f.message(), false);
        co_return false;
    } catch (const Failure&) {
        if (guard)
            snack(guard, u"Envoi impossible. Vérifiez la connexion et réessayez."_s, false);
        co_return false;
    }
    if (guard)
        snack(guard, u"Photos ajoutées."_s);
    // Bumping the revision makes the views that read on each revision fetch again and show the new
    // photos.
    services.bumpRevision();
    co_return true;
}

QString costTitle(const QJsonObject& cost)
{
    // The label is translated and the amount is formatted by dh; each piece is wrapped in bidi so
    // it reads correctly inside right-to-left text.
    return bidi(quillmar::tr(costTypeLabel(textOf(cost, "cost_type")))) + u" · "_s + bidi(dh(numberOf(cost.value(u"amount"_s))));
}

QString costDetails(const QJsonObject& cost)
{
    // The date comes first, then two spaces, then the description as written.
    return bidi(frDate(textOf(cost, "cost_date"))) + u"  "_s + textOf(cost, "description");
}

QCoro::Task<> showCarCosts(QWidget* context, QJsonObject car)
{
    // Reads the car's cost list and shows each entry through costTitle and costDetails; an empty
    // list shows the given text.
    auto shown = showReadOnlyList(context, u"Aucun entretien enregistré"_s, costTitle,
                                  carPath("/agency/car_maintenance.php?car_id=", car), costDetails,
                                  trf(u"Entretien — {0}"_s, {brandModel(car)}));
    co_await std::move(shown);
}

} // namespace quillmar
