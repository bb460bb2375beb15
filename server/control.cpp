// The fault-injection and inspection control, reachable from loopback only
// with the control token (checked by the server before these handlers run).
#include "auth.h"
#include "crypto.h"
#include "server.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace quillmar::server {

namespace {

// These names are spliced into SQL text by counts and record, so only names from this list ever
// reach those queries.
const QStringList kTables{u"agencies"_s,      u"users"_s,          u"cars"_s,           u"customers"_s,
                          u"contracts"_s,     u"payments"_s,       u"cash_movements"_s, u"reservations"_s,
                          u"inspections"_s,   u"inspection_photos"_s, u"contract_extensions"_s, u"contract_swaps"_s,
                          u"op_log"_s,        u"idempotency"_s,    u"access_tokens"_s,  u"refresh_tokens"_s,
                          u"sign_ins"_s,
                          u"expenses"_s,      u"factures_in"_s,    u"factures_out"_s,   u"facture_out_items"_s,
                          u"devis"_s};

// Adds "ok": true to any extra fields, e.g. ok({{"expired", 3}}) answers {"expired":3,"ok":true}.
Reply ok(QJsonObject extra = {})
{
    extra.insert(u"ok"_s, true);
    return jsonReply(extra);
}

int countArg(const Call& c, int fallback)
{
    // Accepts -1 up to 1,000,000; when absent the caller's fallback applies (status 1, delay -1,
    // drop 1 or -1).
    return int(field::integer(c.arg(u"count"_s), u"count"_s, -1, 1'000'000).value_or(fallback));
}

QString pathArg(const Call& c)
{
    // Up to 500 characters; a rule without a path gets "*".
    return field::text(c.arg(u"path"_s), u"path"_s, 500).value_or(u"*"_s);
}

Reply status(Call& c)
{
    Faults::StatusRule r;
    r.path = pathArg(c);
    // With only {"path":"/x"} the rule has status 503, empty code and message, and count 1.
    r.status = int(field::integer(c.arg(u"status"_s), u"status"_s, 100, 599).value_or(503));
    r.code = field::text(c.arg(u"error"_s), u"error"_s).value_or(QString());
    r.message = field::text(c.arg(u"message"_s), u"message"_s).value_or(QString());
    r.remaining = countArg(c, 1);
    c.server.faults().addStatus(r);
    return ok();
}

Reply delay(Call& c)
{
    Faults::DelayRule r;
    r.path = pathArg(c);
    // Defaults to 1000 ms, and at most 600,000 ms (ten minutes) is accepted; count defaults to -1.
    r.ms = int(field::integer(c.arg(u"ms"_s), u"ms"_s, 0, 600'000).value_or(1000));
    r.remaining = countArg(c, -1);
    c.server.faults().addDelay(r);
    return ok();
}

Reply drop(Call& c)
{
    Faults::DropRule r;
    r.path = pathArg(c);
    // Anything but "before" (default "after") gives After.
    r.when = field::choice(c.arg(u"when"_s), u"when"_s, {u"before"_s, u"after"_s}, u"after"_s) == QLatin1String("before")
        ? Faults::When::Before
        : Faults::When::After;
    const QJsonValue fraction = c.arg(u"fraction"_s);
    // Only a JSON number counts as a fraction; it is clamped to 0..1, so 1.7 becomes 1.0, and
    // count then defaults to -1 instead of 1.
    if (fraction.isDouble()) {
        r.fraction = std::clamp(fraction.toDouble(), 0.0, 1.0);
        r.remaining = countArg(c, -1);
    } else {
        r.remaining = countArg(c, 1);
    }
    // The seed defaults to 1; 2^53 is the largest integer a JSON number holds exactly.
    c.server.faults().addDrop(r, quint64(field::integer(c.arg(u"seed"_s), u"seed"_s, 0, 1LL << 53).value_or(1)));
    return ok();
}

Reply ops(Call& c)
{
    // Gives op_log entries with seq above since (0, the default, means all), in seq order, so a
    // poller can pass the last seq it saw.
    const qint64 since = field::integer(c.q(u"since"_s), u"since"_s, 0, 1LL << 53).value_or(0);
    QString sql = u"SELECT seq, agency_id, idem_key, method, path, status, record_id, body, applied_at FROM op_log "
                    "WHERE seq > ?1"_s;
    Params p{since};
    // ?2 and its parameter are added together, so the placeholders always match the parameter
    // list.
    if (const auto agency = field::id(c.q(u"agency_id"_s), u"agency_id"_s)) {
        sql += u" AND agency_id = ?2"_s;
        p.push_back(*agency);
    }
    return jsonReply({{u"data"_s, c.db.rows(sql + u" ORDER BY seq"_s, p)}});
}

Reply counts(Call& c)
{
    QJsonObject out;
    // The lock is held across every count, so all of them are read together.
    auto guard = c.db.lock();
    for (const QString& t : kTables) // names from the fixed list above
        out.insert(t, c.db.integer(u"SELECT COUNT(*) FROM %1"_s.arg(t)).value_or(0));
    out.insert(u"idempotency_processing"_s,
               c.db.integer(u"SELECT COUNT(*) FROM idempotency WHERE state = 'processing'"_s).value_or(0));
    return jsonReply(out);
}

Reply record(Call& c)
{
    const QString table = c.q(u"table"_s);
    // users and the *_tokens tables are refused although they are listed, so password hashes and
    // token digests are never returned. E.g. table=refresh_tokens gives 400.
    if (!kTables.contains(table) || table == QLatin1String("users") || table.endsWith(QLatin1String("_tokens")))
        fail(400, u"invalid_parameter"_s, u"Table inconnue."_s);
    // A table without an id column gets 400 before the id query is built; an id that matches no
    // row then gives 404.
    if (c.db.integer(u"SELECT COUNT(*) FROM pragma_table_info(?1) WHERE name = 'id'"_s, {table}).value_or(0) == 0)
        fail(400, u"invalid_parameter"_s, u"La table « %1 » n'a pas de colonne id."_s.arg(table));
    const auto row = c.db.row(u"SELECT * FROM %1 WHERE id = ?1"_s.arg(table), {c.queryId()});
    if (!row)
        notFound(u"Enregistrement introuvable."_s);
    return jsonReply(*row);
}

Reply accounts(Call& c)
{
    const QString email = field::requiredText(c.arg(u"email"_s), u"email"_s, 254);
    const QString password = field::requiredText(c.arg(u"password"_s), u"password"_s, 1024);
    const QString first = field::text(c.arg(u"first_name"_s), u"first_name"_s).value_or(u"Test"_s);
    const QString last = field::text(c.arg(u"last_name"_s), u"last_name"_s).value_or(u"Agent"_s);
    qint64 agencyId = field::id(c.arg(u"agency_id"_s), u"agency_id"_s).value_or(0);
    // Without agency_id, or with 0, a new agency is created, named by agency_name or a default,
    // with a fixed city; an agency_id that does not exist gives 404.
    if (agencyId == 0) {
        agencyId = c.db.insert(u"INSERT INTO agencies(name, city, created_at) VALUES (?1, ?2, ?3)"_s,
                               {field::text(c.arg(u"agency_name"_s), u"agency_name"_s).value_or(u"Agence de test"_s),
                                u"Casablanca"_s, nowIso()});
    } else if (!c.db.integer(u"SELECT id FROM agencies WHERE id = ?1"_s, {agencyId})) {
        notFound(u"Agence introuvable."_s);
    }
    // createUser raises 422 when the e-mail is taken; the 201 answer repeats the new id under both
    // "id" and "user_id".
    const qint64 userId = auth::createUser(c.db, agencyId, email, password, first, last);
    return jsonReply({{u"id"_s, userId}, {u"user_id"_s, userId}, {u"agency_id"_s, agencyId}}, 201);
}

Reply update(Call& c)
{
    UpdateOffer offer = c.server.updateOffer();
    // An explicit "available": false only clears the version, which withdraws the offer; every
    // other field is ignored.
    if (c.arg(u"available"_s).isBool() && !c.arg(u"available"_s).toBool()) {
        offer.version.clear();
        c.server.setUpdateOffer(offer);
        return ok();
    }
    if (const auto path = field::text(c.arg(u"package_path"_s), u"package_path"_s, 4000)) {
        QFile f(*path);
        if (!f.open(QIODevice::ReadOnly))
            invalid(u"package_path"_s, u"Fichier introuvable."_s);
        const QByteArray bytes = f.readAll();
        offer.packagePath = QFileInfo(*path).absoluteFilePath();
        offer.url = u"/downloads/"_s + QFileInfo(*path).fileName();
        offer.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        offer.size = bytes.size();
    }
    // Every other change needs a version, so without one the call raises before setUpdateOffer and
    // the stored offer stays as it was.
    offer.version = field::requiredText(c.arg(u"version"_s), u"version"_s, 40);
    if (const auto url = field::text(c.arg(u"url"_s), u"url"_s, 4000))
        offer.url = *url;
    if (const auto sha = field::text(c.arg(u"sha256"_s), u"sha256"_s, 128))
        offer.sha256 = *sha;
    if (c.body.contains(u"size"_s))
        offer.size = field::integer(c.arg(u"size"_s), u"size"_s, 0, 1LL << 40).value_or(0);
    // A notes array replaces the old notes; items that are not strings become empty strings.
    if (c.arg(u"notes"_s).isArray()) {
        offer.notes.clear();
        for (const QJsonValue n : c.arg(u"notes"_s).toArray())
            offer.notes << n.toString();
    }
    if (const auto aud = field::text(c.arg(u"aud"_s), u"aud"_s, 200))
        offer.audience = *aud;
    // Both fields accept values from -2^40 to 2^40, negative ones included.
    if (c.body.contains(u"expires_in"_s))
        offer.expiresIn = field::integer(c.arg(u"expires_in"_s), u"expires_in"_s, -(1LL << 40), 1LL << 40).value_or(0);
    if (c.body.contains(u"not_before_in"_s))
        offer.notBeforeIn = field::integer(c.arg(u"not_before_in"_s), u"not_before_in"_s, -(1LL << 40), 1LL << 40).value_or(0);
    c.server.setUpdateOffer(offer);
    return ok();
}

} // namespace

void addControlRoutes(Router& r)
{
    // Every control route is registered as Public. The GET ones only read, while the POST ones
    // change faults, tokens, accounts or the update offer.
    const auto post = [&r](const char* path, Handler h) { r.add("POST", QString::fromUtf8(path), std::move(h), Router::Access::Public); };
    const auto get = [&r](const char* path, Handler h) { r.add("GET", QString::fromUtf8(path), std::move(h), Router::Access::Public); };
    post("/control/down", [](Call& c) { c.server.faults().setDown(true); return ok(); });
    post("/control/up", [](Call& c) { c.server.faults().setDown(false); return ok(); });
    post("/control/status", status);
    post("/control/delay", delay);
    post("/control/drop", drop);
    post("/control/expire_tokens",
         [](Call& c) { return ok({{u"expired"_s, auth::expireAccessTokens(c.db)}}); });
    post("/control/refuse_refresh", [](Call& c) {
        // A missing or non-boolean "on" turns refusal on; only an explicit false turns it off.
        c.server.faults().setRefuseRefresh(!c.arg(u"on"_s).isBool() || c.arg(u"on"_s).toBool());
        return ok();
    });
    post("/control/reset", [](Call& c) { c.server.faults().reset(); return ok(); });
    get("/control/state", [](Call& c) { return jsonReply(c.server.faults().state()); });
    get("/control/ops", ops);
    get("/control/counts", counts);
    get("/control/record", record);
    post("/control/accounts", accounts);
    post("/control/update", update);
}

} // namespace quillmar::server
