// The cash register: movements in ("entree") and out ("sortie").
#include "lists.h"
#include "records.h"
#include "server.h"

using namespace Qt::StringLiterals;

namespace quillmar::server {

namespace {

Reply createMovement(Call& c)
{
    // Records one cash movement. The type must be entree or sortie, categorie is required with at
    // most 60 characters, and montant is required as money. The payment mode is optional, and the
    // date defaults to today's local date.
    const QString type = field::choice(c.arg(u"type"_s), u"type"_s, {u"entree"_s, u"sortie"_s});
    const QString categorie = field::requiredText(c.arg(u"categorie"_s), u"categorie"_s, 60);
    const qint64 cents = field::requiredMoney(c.arg(u"montant"_s), u"montant"_s);
    std::optional<QString> mode;
    // field::text is used only to test whether a mode was sent. An absent mode stays null instead
    // of being checked against records::kPaymentMethods.
    if (!field::text(c.arg(u"mode_paiement"_s), u"mode_paiement"_s).has_value())
        mode = std::nullopt;
    else
        mode = field::choice(c.arg(u"mode_paiement"_s), u"mode_paiement"_s, records::kPaymentMethods);
    const QString date = field::date(c.arg(u"date_mouvement"_s), u"date_mouvement"_s)
                             .value_or(QDate::currentDate())
                             .toString(Qt::ISODate);
    const qint64 id = records::addCash(c.db, c.agencyId, type, categorie, cents, mode, date,
                                       field::text(c.arg(u"description"_s), u"description"_s, 500, field::Lines::Many));
    return jsonReply({{u"id"_s, id}, {u"message"_s, u"Mouvement enregistré."_s}}, 201);
}

} // namespace

void addCashRoutes(Router& r)
{
    addList(r, u"/agency/caisse.php"_s,
            ListSpec{
                .select = u"SELECT id, type, categorie, montant_c / 100.0 AS montant, mode_paiement, date_mouvement, "
                            "description, contract_id, payment_id, created_at FROM cash_movements WHERE agency_id = ?1"_s,
                .orderBy = u"date_mouvement DESC, id DESC"_s,
                .sorts = {},
                .summary = u"COUNT(*) AS count, "
                             "ROUND(COALESCE(SUM(CASE WHEN t.type = 'entree' THEN t.montant END), 0), 2) AS total_entree, "
                             "ROUND(COALESCE(SUM(CASE WHEN t.type = 'sortie' THEN t.montant END), 0), 2) AS total_sortie, "
                             "ROUND(COALESCE(SUM(CASE WHEN t.type = 'entree' THEN t.montant ELSE -t.montant END), 0), 2) "
                             "AS solde"_s,
                .bools = {},
                .filter =
                    [](const Call& c, QString& where, Params& p) {
                        // The type filter only accepts the two movement directions.
                        filterEquals(c, where, p, u"type"_s, u"type"_s, {u"entree"_s, u"sortie"_s});
                        // Each date bound is pushed and then referenced by its 1-based position,
                        // so the placeholder numbers follow whatever earlier filters added. Both
                        // bounds are inclusive, and ISO date text compares in date order.
                        if (const auto from = c.queryDate(u"from"_s)) {
                            p.push_back(from->toString(Qt::ISODate));
                            where += u" AND date_mouvement >= ?%1"_s.arg(p.size());
                        }
                        if (const auto to = c.queryDate(u"to"_s)) {
                            p.push_back(to->toString(Qt::ISODate));
                            where += u" AND date_mouvement <= ?%1"_s.arg(p.size());
                        }
                    },
            });
    r.post(u"/agency/caisse.php"_s, createMovement);
}

} // namespace quillmar::server
