/*
 * Binds GPS trackers to cars and manages tracking-server connections, all through one server
 * endpoint. assignGps refuses to run offline, then runs assignSteps, which reads connections and
 * devices straight from the API, asks the user through form dialogs and hands a PATCH Operation to
 * queueOp. unassignGps and deleteConnection only ask for confirmation before queueing their own
 * operation. Every coroutine keeps a QPointer to its widget and stops after each await if that
 * widget is gone. connectionFields builds the form used by the two static WriteOp descriptors for
 * creating and updating a connection.
 */
#include "ui/gps_binding.h"

#include <QJsonArray>
#include <QPointer>
#include <QWidget>

#include "app_scope.h"
#include "core/failure.h"
#include "core/values.h"
#include "i18n.h"
#include "services.h"
#include "ui/form_dialog.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace {

// Reads pass the action through ApiQuery, while queued operations carry only a path, so they
// append the action as a query string to this path.
const QString kConfig = u"/agency/gps_config.php"_s;

// Keeps only the object entries of the answer's "data" array. A missing or non-array "data" gives
// an empty list, which the callers treat as nothing found.
QList<QJsonObject> objectsOf(const QJsonObject& answer)
{
    QList<QJsonObject> out;
    for (const QJsonValue v : answer.value(u"data"_s).toArray())
        if (v.isObject())
            out.append(v.toObject());
    return out;
}

/// The steps that ask the tracking server; nothing is queued when one fails.
QCoro::Task<bool> assignSteps(QWidget* context, std::optional<QJsonObject> car, std::optional<QJsonObject> connection)
{
    // The context can be destroyed while a request or dialog is awaited; the guard then turns null
    // and each step returns false instead of touching it.
    QPointer<QWidget> guard(context);
    Services& services = AppScope::of(context);
    if (!connection) {
        // Connections are read from the server only when the caller did not pass one.
        auto read = services.api().get(kConfig, ApiQuery{{u"action"_s, u"connections"_s}});
        const QList<QJsonObject> connections = objectsOf(co_await std::move(read));
        if (!guard)
            co_return false;
        if (connections.isEmpty()) {
            snack(guard, u"Ajoutez d'abord une connexion GPS (onglet Configuration)."_s, false);
            co_return false;
        }
        // With exactly one connection the choice dialog is skipped.
        if (connections.size() == 1) {
            connection = connections.first();
        } else {
            QList<QPair<QString, QString>> choices;
            for (const QJsonObject& c : connections)
                choices.append({textOf(c, "id"), textOf(c, "name")});
            QList<Field> fields{choiceField("c", "Connexion", choices, true)};
            auto form = showFormDialog(guard, std::move(fields), u"Connexion GPS"_s);
            const auto values = co_await std::move(form);
            if (!values || !guard)
                co_return false;
            // The dialog answer is the id text, matched back against the list; with duplicate ids
            // the last match wins, and with no match the task returns false below.
            for (const QJsonObject& c : connections)
                if (textOf(c, "id") == answerOf(*values, u"c"_s))
                    connection = c;
            if (!connection)
                co_return false;
        }
    }
    // The tracker list is read live for the chosen connection's id.
    auto devicesRead =
        services.api().get(kConfig, ApiQuery{{u"action"_s, u"devices"_s}, {u"connection_id"_s, textOf(*connection, "id")}});
    const QList<QJsonObject> devices = objectsOf(co_await std::move(devicesRead));
    if (!guard)
        co_return false;
    if (devices.isEmpty()) {
        snack(guard, u"Aucun boîtier trouvé sur ce serveur GPS. Vérifiez l'adresse et l'identifiant."_s, false);
        co_return false;
    }
    QList<Field> fields;
    // The car picker is added only when no car was passed, so car and tracker are chosen in one
    // dialog. A car labelled "Brand Model · 123" comes from its brand, model and registration
    // number.
    if (!car) {
        auto carsRead = services.repo().list(u"/agency/cars.php"_s);
        const LoadedRows cars = co_await std::move(carsRead);
        if (!guard)
            co_return false;
        QList<QPair<QString, QString>> choices;
        for (const QJsonObject& c : cars.data)
            choices.append({textOf(c, "id"), QStringList{textOf(c, "brand"), textOf(c, "model")}.join(QLatin1Char(' '))
                                                 + u" · "_s + textOf(c, "registration_number")});
        fields.append(choiceField("car_id", "Voiture", choices, true));
    }
    QList<QPair<QString, QString>> trackers;
    for (const QJsonObject& d : devices)
        trackers.append({textOf(d, "id"), textOf(d, "name") + u" · "_s + textOf(d, "uniqueId")});
    fields.append(choiceField("device_id", "Boîtier GPS", trackers, true));
    // The connection's name is shown as the dialog's subtitle.
    auto form = showFormDialog(guard, std::move(fields), u"Associer un GPS"_s, u"Enregistrer"_s, textOf(*connection, "name"));
    const auto values = co_await std::move(form);
    if (!values || !guard)
        co_return false;
    // A passed car keeps its id's JSON type; otherwise the id is the chosen text answer.
    const QJsonValue carId = car ? car->value(u"id"_s) : QJsonValue(answerOf(*values, u"car_id"_s));
    Operation op;
    op.kind = u"gps.assign"_s;
    op.label = u"Association GPS"_s;
    op.method = u"PATCH"_s;
    op.path = kConfig + u"?action=assign_device"_s;
    op.body = {{u"car_id"_s, carId}, {u"connection_id"_s, connection->value(u"id"_s)},
               {u"device_id"_s, answerOf(*values, u"device_id"_s)}};
    // The task's result is whatever queueOp returns for this operation.
    co_return queueOp(guard, std::move(op), u"GPS associé à la voiture."_s);
}

} // namespace

// The online check comes first because every step reads the server directly. Only Failure types
// are caught: an ApiFailure shows its own message, any other Failure a generic one; other
// exceptions travel on.
QCoro::Task<bool> assignGps(QWidget* context, std::optional<QJsonObject> car, std::optional<QJsonObject> connection)
{
    QPointer<QWidget> guard(context);
    if (!AppScope::of(context).session().online()) {
        snack(context, u"Cette action demande une connexion Internet."_s, false);
        co_return false;
    }
    try {
        // Creating and awaiting the steps inside the try brings a failure from any await into
        // these handlers.
        auto steps = assignSteps(context, std::move(car), std::move(connection));
        co_return co_await std::move(steps);
    } catch (const ApiFailure& f) {
        if (guard)
            snack(guard, f.message(), false);
    } catch (const Failure&) {
        if (guard)
            snack(guard, u"Impossible de contacter le serveur GPS. Réessayez."_s, false);
    }
    co_return false;
}

// Needs no server read, so it has no online check; it only confirms, using the car's brand and
// model as the subtitle.
QCoro::Task<bool> unassignGps(QWidget* context, QJsonObject car)
{
    QPointer<QWidget> guard(context);
    auto asked = confirm(context, u"Dissocier le GPS de cette voiture ?"_s,
                         QStringList{textOf(car, "brand"), textOf(car, "model")}.join(QLatin1Char(' ')), u"Dissocier"_s);
    if (!co_await std::move(asked) || !guard)
        co_return false;
    Operation op;
    op.kind = u"gps.unassign"_s;
    op.label = u"GPS dissocié"_s;
    op.method = u"PATCH"_s;
    op.path = kConfig + u"?action=assign_device"_s;
    // Unbinding reuses the assign action, sending 0 for both connection and device.
    op.body = {{u"car_id"_s, car.value(u"id"_s)}, {u"connection_id"_s, 0}, {u"device_id"_s, 0}};
    co_return queueOp(guard, std::move(op));
}

// In edit mode the fields start from the row's name, url and email; on creation they start empty.
// The provider falls back to "traccar" on creation or when the row has none. The password never
// gets an initial value.
QList<Field> connectionFields(const QJsonObject& row, bool edit)
{
    const auto initial = [&](const char* key) { return edit ? std::optional(textOf(row, key)) : std::nullopt; };
    QList<QPair<QString, QString>> providers;
    for (const QString& p : {u"traccar"_s, u"wialon"_s, u"generic"_s})
        providers.append({p, gps::providerLabel(p)});
    const QString provider = textOf(row, "gps_provider");
    QList<Field> fields{
        formField("name", "Nom de la connexion", FieldType::text, true, initial("name")),
        choiceField("gps_provider", "Fournisseur", providers, true, edit && !provider.isEmpty() ? provider : u"traccar"_s),
        formField("traccar_url", "Adresse du serveur GPS (URL)", FieldType::text, true, initial("url"), true),
        formField("traccar_email", "Identifiant / e-mail", FieldType::text, false, initial("email")),
        formField("traccar_password", edit ? "Mot de passe (vide = inchangé)" : "Mot de passe", FieldType::text, false),
    };
    // This marks the last field, the password, so adding a field after it would mask the wrong
    // one.
    fields.last().masked = true;
    return fields;
}

// Built once on first call and shared by reference; its label takes the name typed in the form.
const WriteOp& connectionCreateOp()
{
    static const WriteOp op{
        .kind = u"gps.conn_create"_s,
        .path = [](const QJsonObject&) { return kConfig + u"?action=connections"_s; },
        .title = u"Nouvelle connexion GPS"_s,
        .fields = [](const QJsonObject& row) { return connectionFields(row, false); },
        .label = [](const FormValues& values, const QJsonObject&) {
            return fillFr(u"Connexion GPS — {0}"_s, {answerOf(values, u"name"_s)});
        },
    };
    return op;
}

// Sends PATCH to a path carrying the row's id; the label uses the stored name, not the typed one.
const WriteOp& connectionUpdateOp()
{
    static const WriteOp op{
        .kind = u"gps.conn_update"_s,
        .method = u"PATCH"_s,
        .path = [](const QJsonObject& row) { return kConfig + u"?action=connection&id="_s + textOf(row, "id"); },
        .title = u"Modifier la connexion"_s,
        .fields = [](const QJsonObject& row) { return connectionFields(row, true); },
        .label = [](const FormValues&, const QJsonObject& row) {
            return fillFr(u"Connexion GPS — {0}"_s, {textOf(row, "name")});
        },
    };
    return op;
}

// After confirmation, queues a DELETE whose path names the connection's id.
QCoro::Task<bool> deleteConnection(QWidget* context, QJsonObject row)
{
    QPointer<QWidget> guard(context);
    auto asked = confirm(context, u"Supprimer cette connexion ?"_s, u"Les voitures liées seront dissociées."_s, u"Supprimer"_s);
    if (!co_await std::move(asked) || !guard)
        co_return false;
    Operation op;
    op.kind = u"gps.conn_delete"_s;
    op.label = fillFr(u"Suppression connexion GPS — {0}"_s, {textOf(row, "name")});
    op.method = u"DELETE"_s;
    op.path = kConfig + u"?action=connection&id="_s + textOf(row, "id");
    co_return queueOp(guard, std::move(op));
}

namespace gps {

// An unlisted code comes back unchanged, so "other" is shown as "other".
QString providerLabel(const QString& provider)
{
    if (provider == QLatin1String("traccar"))
        return u"Traccar"_s;
    if (provider == QLatin1String("wialon"))
        return u"Wialon / DHT Fleet"_s;
    if (provider == QLatin1String("generic"))
        return u"API générique (REST)"_s;
    return provider;
}

} // namespace gps

} // namespace quillmar
