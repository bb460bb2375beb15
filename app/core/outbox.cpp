/*
 * Converts queued write operations to and from outbox table rows, with the helpers those rows use:
 * status names, the ordered "__files" entry, ISO-8601 UTC times and a path's id parameter. toRow
 * stores the body and label arguments as compact JSON text and the time through isoUtc; fromRow
 * reverses each step through parseIsoUtc and the JSON reader, throwing StoreFailure when the body
 * or time cannot be read. OpLabel fills its French text from template and arguments when
 * constructed.
 */
#include "outbox.h"

#include <QUrlQuery>

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include "failure.h"

namespace quillmar {

QString outboxStatusName(OutboxStatus status)
{
    // Every status but needsResolution is written as "pending", the default the reverse lookup
    // also uses.
    return status == OutboxStatus::needsResolution ? QStringLiteral("needsResolution") : QStringLiteral("pending");
}

OutboxStatus outboxStatusFromName(const QString& name)
{
    return name == QLatin1String("needsResolution") ? OutboxStatus::needsResolution : OutboxStatus::pending;
}

QJsonArray filesEntry(const FileParts& files)
{
    QJsonArray entry;
    for (const auto& [key, path] : files)
        entry.append(QJsonArray{key, path});
    return entry;
}

FileParts filesOf(const QJsonObject& body)
{
    FileParts files;
    const QJsonValue entry = body.value(kFilesKey);
    if (entry.isArray()) {
        for (const QJsonValue& pair : entry.toArray()) {
            const QJsonArray p = pair.toArray();
            // Entries that are not two-element arrays are skipped.
            if (p.size() == 2)
                files.append({p.at(0).toString(), p.at(1).toString()});
        }
    } else if (entry.isObject()) {
        const QJsonObject map = entry.toObject();
        // QJsonObject iterates in sorted key order, so the older object form comes back sorted.
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            files.append({it.key(), it.value().toString()});
    }
    return files;
}

QString isoUtc(const QDateTime& time)
{
    const QDateTime utc = time.toUTC();
    // Example: 42.007 seconds gives "…:42.007000Z"; the milliseconds are zero-padded to three
    // digits before the fixed "000".
    const qint64 msecs = utc.time().msec();
    // Microsecond precision in the text; Qt keeps milliseconds, so the last three digits are zero.
    return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.")) + QStringLiteral("%1").arg(msecs, 3, 10, QLatin1Char('0'))
        + QStringLiteral("000Z");
}

QDateTime parseIsoUtc(const QString& text)
{
    // Fast path for the form this program writes: 2025-03-01T09:15:42.123456Z.
    if (text.size() == 27 && text[4] == QLatin1Char('-') && text[10] == QLatin1Char('T') && text[19] == QLatin1Char('.')
        && text[26] == QLatin1Char('Z')) {
        // Reads a fixed-width decimal field; -1 marks a non-digit, and every field is checked for
        // it below.
        auto num = [&](int from, int len) {
            int v = 0;
            for (int i = from; i < from + len; ++i) {
                const QChar c = text[i];
                if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                    return -1;
                v = v * 10 + (c.unicode() - '0');
            }
            return v;
        };
        const int y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2), se = num(17, 2),
                  ms = num(20, 3);
        // The microsecond digits are only checked; QTime keeps milliseconds, so their value is
        // dropped. Invalid fields such as month 13 fall through to the general parse.
        if (num(23, 3) >= 0 && y >= 0 && mo >= 0 && d >= 0 && h >= 0 && mi >= 0 && se >= 0 && ms >= 0) {
            const QDate date(y, mo, d);
            const QTime time(h, mi, se, ms);
            if (date.isValid() && time.isValid())
                return QDateTime(date, time, Qt::UTC);
        }
    }
    // Fractions of any length (Qt reads milliseconds only), "Z" or an offset.
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{4}-\\d{2}-\\d{2})[T ](\\d{2}:\\d{2}(?::\\d{2})?)(?:\\.(\\d+))?(Z|[+-]\\d{2}:?\\d{2})?$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    QString base = m.captured(1) + QLatin1Char('T') + m.captured(2);
    if (m.captured(2).size() == 5)
        base += QStringLiteral(":00");
    // Pads or cuts the fraction to three digits: ".5" → "500", ".123456" → "123", none → "000".
    const QString frac = (m.captured(3) + QStringLiteral("000")).left(3);
    QString zone = m.captured(4);
    // A text without a zone is read as UTC, and "+0100" becomes "+01:00" for Qt's ISO reader.
    if (zone.isEmpty())
        zone = QStringLiteral("Z");
    else if (zone != QLatin1String("Z") && !zone.contains(QLatin1Char(':')))
        zone.insert(3, QLatin1Char(':'));
    QDateTime dt = QDateTime::fromString(base + QLatin1Char('.') + frac + zone, Qt::ISODateWithMs);
    // Qt applies the offset before the conversion, so "10:00+01:00" returns 09:00 UTC.
    return dt.isValid() ? dt.toUTC() : QDateTime();
}

QList<QPair<QString, QVariant>> OutboxItem::toRow() const
{
    auto opt = [](const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); };
    return {
        {QStringLiteral("op_key"), opKey},
        {QStringLiteral("kind"), kind},
        {QStringLiteral("method"), method},
        {QStringLiteral("path"), path},
        {QStringLiteral("body"), QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact))},
        {QStringLiteral("form"), form ? 1 : 0},
        {QStringLiteral("label"), label},
        {QStringLiteral("status"), outboxStatusName(status)},
        {QStringLiteral("error"), opt(error)},
        {QStringLiteral("attempts"), attempts},
        {QStringLiteral("created_at"), isoUtc(createdAt)},
        {QStringLiteral("local_ref"), opt(localRef)},
        {QStringLiteral("label_template"), labelTemplate.isEmpty() ? QVariant() : QVariant(labelTemplate)},
        {QStringLiteral("label_args"),
         labelTemplate.isEmpty()
             ? QVariant()
             : QVariant(QString::fromUtf8(
                   QJsonDocument(QJsonArray::fromStringList(labelArgs)).toJson(QJsonDocument::Compact)))},
    };
}

OutboxItem OutboxItem::fromRow(const QVariantMap& row)
{
    OutboxItem item;
    auto text = [&](const char* key) { return row.value(QLatin1String(key)).toString(); };
    auto optText = [&](const char* key) -> std::optional<QString> {
        const QVariant v = row.value(QLatin1String(key));
        // Both SQL NULL and a missing column read as absent.
        if (v.isNull() || !v.isValid())
            return std::nullopt;
        return v.toString();
    };
    item.id = row.value(QStringLiteral("id")).toLongLong();
    item.opKey = text("op_key");
    item.kind = text("kind");
    item.method = text("method");
    item.path = text("path");
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text("body").toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        throw StoreFailure(QStringLiteral("outbox row %1: body is not a JSON object").arg(item.id));
    item.body = doc.object();
    // Any stored value but 1 reads back as false.
    item.form = row.value(QStringLiteral("form")).toLongLong() == 1;
    item.label = text("label");
    item.status = outboxStatusFromName(text("status"));
    item.error = optText("error");
    item.attempts = row.value(QStringLiteral("attempts")).toInt();
    item.createdAt = parseIsoUtc(text("created_at"));
    if (!item.createdAt.isValid())
        throw StoreFailure(QStringLiteral("outbox row %1: created_at is not a time").arg(item.id));
    item.localRef = optText("local_ref");
    // A template whose arguments cannot be read is dropped: the filled label still shows.
    const QString tmpl = text("label_template");
    const QJsonDocument args = QJsonDocument::fromJson(text("label_args").toUtf8());
    // Non-string arguments become empty strings through toString.
    if (!tmpl.isEmpty() && args.isArray()) {
        item.labelTemplate = tmpl;
        for (const QJsonValue& a : args.array())
            item.labelArgs.append(a.toString());
    }
    return item;
}

OpLabel::OpLabel(QString tmpl_, QStringList args_) : tmpl(std::move(tmpl_)), args(std::move(args_))
{
    text = tmpl;
    // Replaces "{0}", "{1}"… in index order: "Paiement {0} DH — {1}" with ["250", "Loyer"] gives
    // "Paiement 250 DH — Loyer"; a placeholder without argument stays in the text.
    for (qsizetype i = 0; i < args.size(); ++i)
        text.replace(QLatin1Char('{') + QString::number(i) + QLatin1Char('}'), args.at(i));
}

QString pathQueryId(const QString& path)
{
    const qsizetype q = path.indexOf(QLatin1Char('?'));
    // Only the text after the first '?' is read; no '?' or no id gives an empty string, and
    // "?id=a%20b" gives "a b".
    return q < 0 ? QString() : QUrlQuery(path.mid(q + 1)).queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
}

} // namespace quillmar
