// The cash register: movements in ("entree") and out ("sortie").
#include "lists.h"
#include "records.h"
#include "server.h"

namespace quillmar::server {

namespace {

QString S(const char* s)
{
    return QString::fromUtf8(s);
}

Reply createMovement(Call& c)
{
    const QString type = field::choice(c.arg(S("type")), S("type"), {S("entree"), S("sortie")});
    const QString categorie = field::requiredText(c.arg(S("categorie")), S("categorie"), 60);
    const qint64 cents = field::requiredMoney(c.arg(S("montant")), S("montant"));
    std::optional<QString> mode;
    if (!field::text(c.arg(S("mode_paiement")), S("mode_paiement")).has_value())
        mode = std::nullopt;
    else
        mode = field::choice(c.arg(S("mode_paiement")), S("mode_paiement"), records::kPaymentMethods);
    const QString date = field::date(c.arg(S("date_mouvement")), S("date_mouvement"))
                             .value_or(QDate::currentDate())
                             .toString(Qt::ISODate);
    const qint64 id = records::addCash(c.db, c.agencyId, type, categorie, cents, mode, date,
                                       field::text(c.arg(S("description")), S("description"), 500));
    return jsonReply({{S("id"), id}, {S("message"), S("Mouvement enregistré.")}}, 201);
}

} // namespace

void addCashRoutes(Router& r)
{
    addList(r, S("/agency/caisse.php"),
            ListSpec{
                .select = S("SELECT id, type, categorie, montant_c / 100.0 AS montant, mode_paiement, date_mouvement, "
                            "description, contract_id, payment_id, created_at FROM cash_movements WHERE agency_id = ?1"),
                .orderBy = S("date_mouvement DESC, id DESC"),
                .sorts = {},
                .summary = S("COUNT(*) AS count, "
                             "ROUND(COALESCE(SUM(CASE WHEN t.type = 'entree' THEN t.montant END), 0), 2) AS total_entree, "
                             "ROUND(COALESCE(SUM(CASE WHEN t.type = 'sortie' THEN t.montant END), 0), 2) AS total_sortie, "
                             "ROUND(COALESCE(SUM(CASE WHEN t.type = 'entree' THEN t.montant ELSE -t.montant END), 0), 2) "
                             "AS solde"),
                .bools = {},
                .filter =
                    [](const Call& c, QString& where, Params& p) {
                        filterEquals(c, where, p, S("type"), S("type"), {S("entree"), S("sortie")});
                        if (const auto from = field::date(c.q(S("from")), S("from"))) {
                            p.push_back(from->toString(Qt::ISODate));
                            where += S(" AND date_mouvement >= ?%1").arg(p.size());
                        }
                        if (const auto to = field::date(c.q(S("to")), S("to"))) {
                            p.push_back(to->toString(Qt::ISODate));
                            where += S(" AND date_mouvement <= ?%1").arg(p.size());
                        }
                    },
            });
    r.post(S("/agency/caisse.php"), createMovement);
}

} // namespace quillmar::server
