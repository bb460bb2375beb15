#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

#include "core/outbox.h"
#include "quillmar_export.h"

namespace quillmar::fines {

// Which contract held a car at a given minute, worked out from the cached
// contract rows and the queued operations alone (no server round trip), so
// that a notice can be placed offline. Times are the agency's clock, counted
// in minutes; the functions here are pure.

/// Minutes of a local "YYYY-MM-DD HH:MM" (seconds ignored); none when unreadable.
QUILLMAR_EXPORT std::optional<qint64> minuteOf(QStringView dateTime);
/// Minutes of a date and an "HH:MM" time (`fallbackTime` when the time is empty or unreadable).
QUILLMAR_EXPORT std::optional<qint64> minuteOf(QStringView date, QStringView time, QStringView fallbackTime);
/// "YYYY-MM-DD HH:MM" of a minute.
QUILLMAR_EXPORT QString minuteText(qint64 minute);

/// One car held by one contract over [start, end], both minutes included. A
/// contract whose car was swapped gives one span per car.
struct QUILLMAR_EXPORT ContractSpan {
    QString contractId; ///< the server's id, or "local:" + reference for a queued contract
    QString carId;
    qint64 start = 0;
    qint64 end = 0;
    QJsonObject contract; ///< the row the span comes from (customer, number, car…)
    bool queued = false;  ///< the contract, or a change of its period, still waits in the outbox
};

/// The spans of the cached contracts as the queued operations will leave them:
/// queued quick contracts, returns (the car is back at the minute given),
/// extensions (days added to the end) and car swaps (the new car from the
/// minute the swap was queued; swaps the server made come with the row as
/// "car_swaps"). Cancelled contracts hold no car. A running contract whose end
/// has passed still holds its car up to `now`.
QUILLMAR_EXPORT QList<ContractSpan> contractSpans(const QList<QJsonObject>& contracts, const QList<OutboxItem>& queued,
                                                  qint64 now);

enum class MatchKind {
    none,
    one,
    several
};

/// What the matcher offers for a car and a minute, in start order.
struct QUILLMAR_EXPORT FineMatch {
    MatchKind kind = MatchKind::none;
    QList<ContractSpan> candidates;
};

/// Finds the contract in force for a car at a minute. The contract whose span
/// holds the minute is the one; on a day where one contract brings the car back
/// and another takes it out, both are offered (with their times) since the
/// notice's minute and the recorded times may not agree; none: the car stood
/// at the agency.
class QUILLMAR_EXPORT FineMatcher {
public:
    explicit FineMatcher(const QList<ContractSpan>& spans);
    FineMatch match(const QString& carId, qint64 minute) const;

private:
    struct CarSpans {
        std::vector<ContractSpan> spans; ///< by start
        std::vector<qint64> maxEnd;      ///< the latest end among spans[0..i]
    };
    QHash<QString, CarSpans> m_byCar;
};

/// The trip of a "/agency/gps_trips.php" answer (its "start" and "end" written
/// "dd/MM/yyyy HH:mm") that covers the minute, both ends included; none when the car stood.
QUILLMAR_EXPORT std::optional<QJsonObject> tripAt(const QList<QJsonObject>& trips, qint64 minute);

} // namespace quillmar::fines
