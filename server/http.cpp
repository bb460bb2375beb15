/*
 * Turns request data into checked values, and refusals into a thrown HttpError carrying status,
 * code, French message and extra fields; jsonReply and errorReply write such results as compact
 * JSON. Call's query readers and the field:: body readers share the id and date text checks. Every
 * field:: reader first goes through rawText, which makes a JSON value into trimmed text, then
 * applies its own format. The required variants wrap the optional ones and fail when nothing was
 * sent. Router keeps routes in the order they were added and matches the exact path first, then
 * the method.
 */
#include "http.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>

namespace quillmar::server {

void fail(int status, const QString& code, const QString& message, const QJsonObject& extra)
{
    throw HttpError(status, code, message, extra);
}

void invalid(const QString& field, const QString& message)
{
    fail(422, QStringLiteral("validation_error"),
         message.isEmpty() ? QStringLiteral("Le champ « %1 » est invalide.").arg(field) : message,
         QJsonObject{{QStringLiteral("field"), field}});
}

void notFound(const QString& message)
{
    fail(404, QStringLiteral("not_found"), message);
}

Reply jsonReply(const QJsonObject& obj, int status)
{
    Reply r;
    r.status = status;
    r.body = QJsonDocument(obj).toJson(QJsonDocument::Compact);
    return r;
}

Reply errorReply(int status, const QString& code, const QString& message, const QJsonObject& extra)
{
    QJsonObject obj = extra;
    obj.insert(QStringLiteral("error"), code);
    obj.insert(QStringLiteral("message"), message);
    return jsonReply(obj, status);
}

namespace {

/// A positive id written as decimal digits only, or none.
std::optional<qint64> idFromText(const QString& t)
{
    // At most 18 digits, so the value always fits in qint64; there is no sign and no space.
    static const QRegularExpression re(QStringLiteral("^[0-9]{1,18}$"));
    if (!re.match(t).hasMatch())
        return std::nullopt;
    const qint64 v = t.toLongLong();
    // "0" and "000" pass the pattern but are refused here.
    return v > 0 ? std::optional<qint64>(v) : std::nullopt;
}

/// A real calendar date written exactly YYYY-MM-DD, or an invalid date.
QDate dateFromText(const QString& t)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    if (!re.match(t).hasMatch())
        return {};
    return QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
}

[[noreturn]] void invalidParameter(const QString& key)
{
    fail(400, QStringLiteral("invalid_parameter"), QStringLiteral("Le paramètre « %1 » est invalide.").arg(key));
}

} // namespace

QJsonObject Call::askedBody() const
{
    QJsonObject out;
    for (const QString& key : asked) {
        const auto it = body.constFind(key);
        if (it == body.constEnd())
            continue;
        QJsonValue v = it.value();
        // Strings longer than 4000 characters are cut. Arrays and objects are measured as compact
        // JSON and replaced by a note above 16000 bytes, rather than cut into invalid JSON.
        if (v.isString() && v.toString().size() > kLoggedTextMax)
            v = v.toString().left(kLoggedTextMax);
        else if ((v.isArray() || v.isObject())
                 && (v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject())).toJson(QJsonDocument::Compact).size()
                        > 4 * kLoggedTextMax)
            v = QStringLiteral("(trop long pour le journal)");
        out.insert(key, v);
    }
    return out;
}

qint64 Call::queryId(const QString& key) const
{
    const QString raw = query.value(key);
    // An absent parameter and an empty one are both "missing", not "invalid".
    if (raw.isEmpty())
        fail(400, QStringLiteral("missing_parameter"), QStringLiteral("Le paramètre « %1 » est obligatoire.").arg(key));
    const auto v = idFromText(raw);
    if (!v)
        invalidParameter(key);
    return *v;
}

std::optional<qint64> Call::queryOptionalId(const QString& key) const
{
    const QString raw = query.value(key);
    if (raw.isEmpty())
        return std::nullopt;
    const auto v = idFromText(raw);
    if (!v)
        invalidParameter(key);
    return v;
}

std::optional<QDate> Call::queryDate(const QString& key) const
{
    const QString raw = query.value(key);
    if (raw.isEmpty())
        return std::nullopt;
    const QDate d = dateFromText(raw);
    if (!d.isValid())
        invalidParameter(key);
    return d;
}

void Router::add(const std::string& method, const QString& path, Handler handler, Access access)
{
    // Routes are never deduplicated; find returns the first route added for a method and path.
    m_routes.push_back(Route{method, path, std::move(handler), access});
}

const Router::Route* Router::find(const std::string& method, const QString& path, bool* pathKnown) const
{
    bool known = false;
    // Linear scan. `known` records that the path exists under some method, so a caller can tell an
    // unknown path from a wrong method. It is written only when no route matched.
    for (const Route& r : m_routes) {
        if (r.path != path)
            continue;
        known = true;
        if (r.method == method)
            return &r;
    }
    if (pathKnown)
        *pathKnown = known;
    return nullptr;
}

QStringList Router::describe() const
{
    QStringList out;
    for (const Route& r : m_routes)
        out << QString::fromStdString(r.method) + QLatin1Char(' ') + r.path;
    return out;
}

namespace field {

namespace {

QString rawText(const QJsonValue& v, const QString& name, Lines lines = Lines::One)
{
    // Absent and null both read as "", which the callers treat as not sent.
    if (v.isUndefined() || v.isNull())
        return {};
    if (v.isString()) {
        const QString t = v.toString().trimmed();
        for (const QChar ch : t) {
            const char16_t u = ch.unicode();
            const bool lineBreak = u == u'\n' || u == u'\r' || u == u'\t';
            // Trimming runs first, so leading or trailing line breaks are dropped even for
            // single-line fields.
            if ((u < 0x20 || u == 0x7f) && !(lines == Lines::Many && lineBreak))
                invalid(name, QStringLiteral("Le champ « %1 » contient un caractère de contrôle.").arg(name));
        }
        return t;
    }
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            invalid(name);
        // Fifteen significant digits give 250.5 as "250.5" and 12 as "12", so numbers reach the
        // text checks without binary noise.
        return QString::number(d, 'g', 15);
    }
    // Booleans, arrays and objects end here.
    invalid(name);
}

} // namespace

std::optional<QString> text(const QJsonValue& v, const QString& name, int maxLength, Lines lines)
{
    const QString t = rawText(v, name, lines);
    if (t.isEmpty())
        return std::nullopt;
    if (t.size() > maxLength)
        invalid(name, QStringLiteral("Le champ « %1 » est trop long.").arg(name));
    return t;
}

QString requiredText(const QJsonValue& v, const QString& name, int maxLength, Lines lines)
{
    auto t = text(v, name, maxLength, lines);
    if (!t)
        invalid(name, QStringLiteral("Le champ « %1 » est obligatoire.").arg(name));
    return *t;
}

std::optional<qint64> id(const QJsonValue& v, const QString& name)
{
    const QString t = rawText(v, name);
    if (t.isEmpty())
        return std::nullopt;
    const auto n = idFromText(t);
    if (!n)
        invalid(name);
    return n;
}

qint64 requiredId(const QJsonValue& v, const QString& name)
{
    auto n = id(v, name);
    if (!n)
        invalid(name, QStringLiteral("Le champ « %1 » est obligatoire.").arg(name));
    return *n;
}

std::optional<qint64> integer(const QJsonValue& v, const QString& name, qint64 min, qint64 max)
{
    const QString t = rawText(v, name);
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    // A whole number above 9e15 is refused, since larger doubles may no longer be exact integers.
    qint64 n = t.toLongLong(&ok);
    if (!ok) {
        // "12.0" from a number field is still a whole number.
        const double d = t.toDouble(&ok);
        if (!ok || d != std::floor(d) || std::fabs(d) > 9e15)
            invalid(name);
        n = qint64(d);
    }
    if (n < min || n > max)
        invalid(name);
    return n;
}

std::optional<qint64> money(const QJsonValue& v, const QString& name)
{
    // Read as written, digit by digit: an amount never goes through a binary
    // fraction. A JSON number arrives as its shortest text ("250.5").
    const QString t = rawText(v, name);
    if (t.isEmpty())
        return std::nullopt;
    static const QRegularExpression re(QStringLiteral("^(\\d{1,10})(?:[.,](\\d{1,2}))?$"));
    const auto m = re.match(t);
    if (!m.hasMatch())
        invalid(name, QStringLiteral("Le montant « %1 » s'écrit en chiffres, avec au plus deux décimales.").arg(name));
    // The fraction is padded on the right: "250.5" gives "50", so the result is 250·100 + 50 =
    // 25050 centimes; "250" gives "00".
    const QString decimals = m.captured(2).leftJustified(2, QLatin1Char('0'));
    const qint64 cents = m.captured(1).toLongLong() * 100 + decimals.toLongLong();
    // The limit is 1,000,000,000 dirhams. Ten digits allow up to 9,999,999,999, so this check is
    // what enforces the limit.
    if (cents > qint64(1000000000) * 100)
        invalid(name, QStringLiteral("Le montant « %1 » est invalide.").arg(name));
    return cents;
}

qint64 requiredMoney(const QJsonValue& v, const QString& name, bool positive)
{
    auto m = money(v, name);
    if (!m)
        invalid(name, QStringLiteral("Le champ « %1 » est obligatoire.").arg(name));
    if (positive && *m <= 0)
        invalid(name, QStringLiteral("Le montant doit être supérieur à 0."));
    return *m;
}

std::optional<QDate> date(const QJsonValue& v, const QString& name)
{
    const QString t = rawText(v, name);
    if (t.isEmpty())
        return std::nullopt;
    const QDate d = dateFromText(t);
    if (!d.isValid())
        invalid(name, QStringLiteral("La date « %1 » s'écrit AAAA-MM-JJ.").arg(name));
    return d;
}

QDate requiredDate(const QJsonValue& v, const QString& name)
{
    auto d = date(v, name);
    if (!d)
        invalid(name, QStringLiteral("Le champ « %1 » est obligatoire.").arg(name));
    return *d;
}

std::optional<QString> time(const QJsonValue& v, const QString& name)
{
    const QString t = rawText(v, name);
    if (t.isEmpty())
        return std::nullopt;
    // Accepts "9:05", "9h05" or "09:05:30"; any seconds part is checked only by the pattern and
    // dropped.
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2})[:hH](\\d{2})(:\\d{2})?$"));
    const auto m = re.match(t);
    if (!m.hasMatch())
        invalid(name, QStringLiteral("L'heure « %1 » s'écrit HH:MM.").arg(name));
    const int h = m.captured(1).toInt();
    const int min = m.captured(2).toInt();
    if (h > 23 || min > 59)
        invalid(name, QStringLiteral("L'heure « %1 » s'écrit HH:MM.").arg(name));
    // Normalised with zero padding: "9h05" becomes "09:05".
    return QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(min, 2, 10, QLatin1Char('0'));
}

QString choice(const QJsonValue& v, const QString& name, const QStringList& allowed, const QString& fallback)
{
    const QString t = rawText(v, name);
    if (t.isEmpty()) {
        // An empty fallback makes the field required.
        if (fallback.isEmpty())
            invalid(name, QStringLiteral("Le champ « %1 » est obligatoire.").arg(name));
        return fallback;
    }
    if (!allowed.contains(t))
        invalid(name, QStringLiteral("Valeur non reconnue pour « %1 » : %2.").arg(name, t.left(40)));
    return t;
}

} // namespace field

QString nowIso()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

QString todayText()
{
    // Uses the machine's local date, while nowIso is in UTC.
    return QDate::currentDate().toString(Qt::ISODate);
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace quillmar::server
