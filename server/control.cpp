// The fault-injection and inspection control, reachable from loopback only
// with the control token (checked by the server before these handlers run).
#include "auth.h"
#include "crypto.h"
#include "server.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

namespace quillmar::server {

namespace {

QString S(const char* s)
{
    return QString::fromUtf8(s);
}

const QStringList kTables{S("agencies"),      S("users"),          S("cars"),           S("customers"),
                          S("contracts"),     S("payments"),       S("cash_movements"), S("reservations"),
                          S("inspections"),   S("inspection_photos"), S("contract_extensions"), S("contract_swaps"),
                          S("op_log"),        S("idempotency"),    S("access_tokens"),  S("refresh_tokens"),
                          S("sign_ins")};

Reply ok(QJsonObject extra = {})
{
    extra.insert(S("ok"), true);
    return jsonReply(extra);
}

int countArg(const Call& c, int fallback)
{
    return int(field::integer(c.arg(S("count")), S("count"), -1, 1'000'000).value_or(fallback));
}

QString pathArg(const Call& c)
{
    return field::text(c.arg(S("path")), S("path"), 500).value_or(S("*"));
}

Reply status(Call& c)
{
    Faults::StatusRule r;
    r.path = pathArg(c);
    r.status = int(field::integer(c.arg(S("status")), S("status"), 100, 599).value_or(503));
    r.code = field::text(c.arg(S("error")), S("error")).value_or(QString());
    r.message = field::text(c.arg(S("message")), S("message")).value_or(QString());
    r.remaining = countArg(c, 1);
    c.server.faults().addStatus(r);
    return ok();
}

Reply delay(Call& c)
{
    Faults::DelayRule r;
    r.path = pathArg(c);
    r.ms = int(field::integer(c.arg(S("ms")), S("ms"), 0, 600'000).value_or(1000));
    r.remaining = countArg(c, -1);
    c.server.faults().addDelay(r);
    return ok();
}

Reply drop(Call& c)
{
    Faults::DropRule r;
    r.path = pathArg(c);
    r.when = field::choice(c.arg(S("when")), S("when"), {S("before"), S("after")}, S("after")) == QLatin1String("before")
        ? Faults::When::Before
        : Faults::When::After;
    const QJsonValue fraction = c.arg(S("fraction"));
    if (fraction.isDouble()) {
        r.fraction = std::clamp(fraction.toDouble(), 0.0, 1.0);
        r.remaining = countArg(c, -1);
    } else {
        r.remaining = countArg(c, 1);
    }
    c.server.faults().addDrop(r, quint64(field::integer(c.arg(S("seed")), S("seed"), 0, 1LL << 53).value_or(1)));
    return ok();
}

Reply ops(Call& c)
{
    const qint64 since = field::integer(c.q(S("since")), S("since"), 0, 1LL << 53).value_or(0);
    QString sql = S("SELECT seq, agency_id, idem_key, method, path, status, record_id, body, applied_at FROM op_log "
                    "WHERE seq > ?1");
    Params p{since};
    if (const auto agency = field::id(c.q(S("agency_id")), S("agency_id"))) {
        sql += S(" AND agency_id = ?2");
        p.push_back(*agency);
    }
    return jsonReply({{S("data"), c.db.rows(sql + S(" ORDER BY seq"), p)}});
}

Reply counts(Call& c)
{
    QJsonObject out;
    auto guard = c.db.lock();
    for (const QString& t : kTables) // names from the fixed list above
        out.insert(t, c.db.integer(S("SELECT COUNT(*) FROM %1").arg(t)).value_or(0));
    out.insert(S("idempotency_processing"),
               c.db.integer(S("SELECT COUNT(*) FROM idempotency WHERE state = 'processing'")).value_or(0));
    return jsonReply(out);
}

Reply record(Call& c)
{
    const QString table = c.q(S("table"));
    if (!kTables.contains(table) || table == QLatin1String("users") || table.endsWith(QLatin1String("_tokens")))
        fail(400, S("invalid_parameter"), S("Table inconnue."));
    const auto row = c.db.row(S("SELECT * FROM %1 WHERE id = ?1").arg(table), {c.queryId()});
    if (!row)
        notFound(S("Enregistrement introuvable."));
    return jsonReply(*row);
}

Reply accounts(Call& c)
{
    const QString email = field::requiredText(c.arg(S("email")), S("email"), 254);
    const QString password = field::requiredText(c.arg(S("password")), S("password"), 1024);
    const QString first = field::text(c.arg(S("first_name")), S("first_name")).value_or(S("Test"));
    const QString last = field::text(c.arg(S("last_name")), S("last_name")).value_or(S("Agent"));
    qint64 agencyId = field::id(c.arg(S("agency_id")), S("agency_id")).value_or(0);
    if (agencyId == 0) {
        agencyId = c.db.insert(S("INSERT INTO agencies(name, city, created_at) VALUES (?1, ?2, ?3)"),
                               {field::text(c.arg(S("agency_name")), S("agency_name")).value_or(S("Agence de test")),
                                S("Casablanca"), nowIso()});
    } else if (!c.db.integer(S("SELECT id FROM agencies WHERE id = ?1"), {agencyId})) {
        notFound(S("Agence introuvable."));
    }
    const qint64 userId = auth::createUser(c.db, agencyId, email, password, first, last);
    return jsonReply({{S("id"), userId}, {S("user_id"), userId}, {S("agency_id"), agencyId}}, 201);
}

Reply update(Call& c)
{
    UpdateOffer offer = c.server.updateOffer();
    if (c.arg(S("available")).isBool() && !c.arg(S("available")).toBool()) {
        offer.version.clear();
        c.server.setUpdateOffer(offer);
        return ok();
    }
    if (const auto path = field::text(c.arg(S("package_path")), S("package_path"), 4000)) {
        QFile f(*path);
        if (!f.open(QIODevice::ReadOnly))
            invalid(S("package_path"), S("Fichier introuvable."));
        const QByteArray bytes = f.readAll();
        offer.packagePath = QFileInfo(*path).absoluteFilePath();
        offer.url = S("/downloads/") + QFileInfo(*path).fileName();
        offer.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        offer.size = bytes.size();
    }
    offer.version = field::requiredText(c.arg(S("version")), S("version"), 40);
    if (const auto url = field::text(c.arg(S("url")), S("url"), 4000))
        offer.url = *url;
    if (const auto sha = field::text(c.arg(S("sha256")), S("sha256"), 128))
        offer.sha256 = *sha;
    if (c.body.contains(S("size")))
        offer.size = field::integer(c.arg(S("size")), S("size"), 0, 1LL << 40).value_or(0);
    if (c.arg(S("notes")).isArray()) {
        offer.notes.clear();
        for (const QJsonValue n : c.arg(S("notes")).toArray())
            offer.notes << n.toString();
    }
    if (const auto aud = field::text(c.arg(S("aud")), S("aud"), 200))
        offer.audience = *aud;
    if (c.body.contains(S("expires_in")))
        offer.expiresIn = field::integer(c.arg(S("expires_in")), S("expires_in"), -(1LL << 40), 1LL << 40).value_or(0);
    if (c.body.contains(S("not_before_in")))
        offer.notBeforeIn = field::integer(c.arg(S("not_before_in")), S("not_before_in"), -(1LL << 40), 1LL << 40).value_or(0);
    c.server.setUpdateOffer(offer);
    return ok();
}

} // namespace

void addControlRoutes(Router& r)
{
    const auto post = [&r](const char* path, Handler h) { r.add("POST", S(path), std::move(h), Router::Access::Public); };
    const auto get = [&r](const char* path, Handler h) { r.add("GET", S(path), std::move(h), Router::Access::Public); };
    post("/control/down", [](Call& c) { c.server.faults().setDown(true); return ok(); });
    post("/control/up", [](Call& c) { c.server.faults().setDown(false); return ok(); });
    post("/control/status", status);
    post("/control/delay", delay);
    post("/control/drop", drop);
    post("/control/expire_tokens",
         [](Call& c) { return ok({{S("expired"), auth::expireAccessTokens(c.db)}}); });
    post("/control/refuse_refresh", [](Call& c) {
        c.server.faults().setRefuseRefresh(!c.arg(S("on")).isBool() || c.arg(S("on")).toBool());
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
