/*
 * Reads what a contract handover needs from the agency server through the repository: a car's
 * known damage, taken from the last return report of other contracts, and the damage price table.
 * Each reader turns a caught Failure into a fallback (a French message, or the default prices) and
 * does not pass it on. otherContractsReports filters the car's report list before lastReturnMarks
 * reads it, and damageReason turns new marks into the return's reason text.
 */
#include "ui/screens/contracts/handover_data.h"

#include "core/failure.h"
#include "core/repo.h"
#include "core/values.h"
#include "i18n.h"
#include "services.h"

using namespace Qt::StringLiterals;

namespace quillmar {

QJsonArray otherContractsReports(const QJsonArray& carReports, const QString& exceptContract)
{
    QJsonArray out;
    // An empty `exceptContract` keeps every report; otherwise each report whose contract_id text
    // equals it is dropped, and the order is kept.
    for (const QJsonValue v : carReports)
        if (exceptContract.isEmpty() || textOf(v.toObject(), "contract_id") != exceptContract)
            out.append(v);
    return out;
}

QCoro::Task<KnownDamage> carKnownDamage(Services& services, QString carId, QString exceptContract)
{
    KnownDamage known;
    if (carId.isEmpty() || carId.startsWith(QLatin1String("local:")))
        co_return known; // a car not yet on the server has no past
    try {
        auto reading = services.repo().object(u"/agency/car_damages.php?car_id="_s + carId);
        const LoadedObject loaded = co_await std::move(reading);
        known.marks = lastReturnMarks(otherContractsReports(loaded.data.value(u"data"_s).toArray(), exceptContract));
    } catch (const OfflineFailure&) {
        known.message = u"Hors ligne : les dégâts existants de cette voiture s'affichent avec Internet."_s;
    } catch (const ApiFailure& failure) {
        // A 404 gets its own message saying the server lacks the car's reports; any other API
        // error shows the server's own message.
        known.message = failure.status() == 404
                            ? u"Le serveur de l'agence ne fournit pas encore les dégâts existants des voitures."_s
                            : failure.message();
    } catch (const Failure& failure) {
        known.message = failure.message();
    }
    co_return known;
}

QCoro::Task<DamagePrices> loadDamagePrices(Services& services)
{
    try {
        auto reading = services.repo().object(u"/agency/settings.php"_s);
        const LoadedObject loaded = co_await std::move(reading);
        co_return DamagePrices::fromSettings(loaded.data.value(u"data"_s).toObject());
    } catch (const Failure&) {
        // Every Failure falls back to the defaults, offline included, so the caller always gets a
        // price table.
        co_return DamagePrices::defaults();
    }
}

QString damageReason(const QList<DamageMark>& marks)
{
    QStringList items;
    // Each mark becomes "kind, size (view)" with every label translated, and marks are joined with
    // "; ". An empty list gives the prefix with nothing after it.
    for (const DamageMark& m : marks)
        items << trf(u"{0}, {1} ({2})"_s, {quillmar::tr(choiceLabel(damageKinds(), m.kind)),
                                           quillmar::tr(choiceLabel(damageSizes(), m.size)),
                                           quillmar::tr(choiceLabel(damageViews(), m.view))});
    return trf(u"Dégâts : {0}"_s, {items.join(u"; "_s)});
}

} // namespace quillmar
