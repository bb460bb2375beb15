/*
 * Turns the agency's documents into PDF files in a folder given by a callback. `download` fetches
 * a server document by id and writes it whole when the answer starts with "%PDF". It falls back to
 * the kept file when offline, on a 5xx or 401, or on a non-PDF answer. `contract`, `invoice`,
 * `devis` and `damageReport` only pick the file name and endpoint. `prefetchContracts` refetches
 * contract rows whose signature, stored in the store's key-value table as "pdf.<id>", differs or
 * whose file is gone, and both paths check the session epoch before writing. `drawProvisional`
 * paints, with QPainter, a contract that is not yet on the server.
 */
#include "pdf_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonValue>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QFontMetricsF>
#include <QImage>
#include <QPdfWriter>
#include <QSaveFile>

#include "api.h"
#include "export/pdf_page.h"
#include "platform/platform.h"
#include "session.h"
#include "store.h"

namespace quillmar {

// Thrown by `download` only when the request fails as offline and no kept file exists for that
// name.
PdfUnavailable::PdfUnavailable()
    : Failure(QStringLiteral("Ce PDF n'a pas encore été téléchargé. Ouvrez-le une première fois avec Internet : il "
                             "restera ensuite disponible hors ligne."))
{
}

namespace {

const QString kInvalidPdf = QStringLiteral("Le serveur a renvoyé un PDF invalide.");

/// Text form of a JSON value as the signature writes it: "null" when missing.
QString signaturePart(const QJsonValue& v)
{
    // Undefined (key absent) and Null both give "null", so a missing field and an explicit null
    // make the same signature; arrays and objects also fall to "null" through the default branch.
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // Fifteen significant digits print whole amounts without a decimal part: 1500 gives "1500"
        // and 1499.5 gives "1499.5".
        return QString::number(v.toDouble(), 'g', 15);
    case QJsonValue::String:
        return v.toString();
    default:
        return QStringLiteral("null");
    }
}

/// An id as text (numbers without a decimal part); empty when missing.
QString idText(const QJsonValue& v)
{
    // Seventeen digits keep large integer ids exact: 42.0 gives "42". A string id passes
    // unchanged, and any other type gives "" so the prefetch skips the row.
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    if (v.isString())
        return v.toString();
    return {};
}

// QSaveFile writes to a temporary file and replaces `file` only on commit, so a short write or a
// failed commit leaves an earlier copy in place and raises Failure with the device's error text.
void writeFile(const QString& file, const QByteArray& bytes)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw Failure(out.errorString());
}

// ---------------------------------------------------------------- drawing

const QColor kOrange(255, 152, 0);
const QColor kIndigo(63, 81, 181);
const QColor kGrey(97, 97, 97);
const QColor kInk(33, 33, 33);

// Only strings and numbers are shown; blank text, null or other types print "-". For example, "  "
// gives "-" and 3 gives "3".
QString valueOrDash(const QJsonValue& v)
{
    QString s;
    if (v.isString())
        s = v.toString();
    else if (v.isDouble())
        s = QString::number(v.toDouble(), 'g', 15);
    return s.trimmed().isEmpty() ? QStringLiteral("-") : s;
}

// Reads the value by position as YYYY-MM-DD and reorders it to DD/MM/YYYY. Non-strings or strings
// under ten characters give "-". The characters themselves are not checked.
QString dateOrDash(const QJsonValue& v)
{
    const QString s = v.isString() ? v.toString() : QString();
    if (s.size() < 10)
        return QStringLiteral("-");
    return s.mid(8, 2) + QLatin1Char('/') + s.mid(5, 2) + QLatin1Char('/') + s.left(4);
}

// Non-numbers go through their variant text with a decimal comma turned into a point, so "12,5"
// gives 12.5; text that does not parse, or a missing value, gives 0.
double amountOf(const QJsonValue& v)
{
    if (v.isDouble())
        return v.toDouble();
    bool ok = false;
    const double d = v.toVariant().toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? d : 0.0;
}

// Always two decimals and the currency suffix: 12.5 gives "12.50 DH", and a missing value gives
// "0.00 DH".
QString money(const QJsonValue& v)
{
    return QString::number(amountOf(v), 'f', 2) + QStringLiteral(" DH");
}

} // namespace

// ---------------------------------------------------------------- service

PdfService::PdfService(Api& api, std::function<QString()> folder) : m_api(api), m_folder(std::move(folder)) {}

// Calls the folder callback on every use. The result of mkpath is not checked, so a folder that
// cannot be made shows up later as a write Failure.
QString PdfService::fileFor(const QString& name) const
{
    const QString dir = m_folder();
    QDir().mkpath(dir);
    return QDir(dir).filePath(name);
}

// Keys are read in a fixed order, so the same row always gives the same text: total 1500, paid
// null, status "en_cours" and no car field give "…|1500|null|en_cours|null".
QString PdfService::signature(const QJsonObject& row)
{
    QStringList parts;
    for (const char* key : {"effective_end", "total", "paid", "status", "car"})
        parts << signaturePart(row.value(QLatin1String(key)));
    return parts.join(QLatin1Char('|'));
}

QCoro::Task<QString> PdfService::download(QString name, QString endpoint, QString id)
{
    const QString file = fileFor(name);
    // The epoch is read before the request so that a sign-out during the await can be detected
    // once the bytes arrive.
    const quint64 epoch = m_api.session().epoch();
    QByteArray bytes;
    try {
        Api::Query query{{QStringLiteral("id"), id}};
        bytes = co_await m_api.getBytes(endpoint, std::move(query));
    } catch (const OfflineFailure&) {
        if (QFileInfo::exists(file))
            co_return file;
        throw PdfUnavailable();
    } catch (const ApiFailure& failure) {
        // Only 5xx and 401 answers fall back to the kept copy. Other statuses, such as 404,
        // propagate even when a copy exists.
        if ((failure.status() >= 500 || failure.status() == 401) && QFileInfo::exists(file))
            co_return file;
        throw;
    }
    if (!m_api.session().isCurrent(epoch))
        throw SessionEnded(); // the folder was erased meanwhile: nothing goes back into it
    // More than four bytes starting with "%PDF" are required, so an HTML error page or a bare
    // header is not written.
    if (bytes.size() > 4 && bytes.startsWith("%PDF")) {
        writeFile(file, bytes);
        co_return file;
    }
    // A non-PDF answer still returns the kept copy when there is one. Only without it does the
    // caller get a 500 ApiFailure.
    if (QFileInfo::exists(file))
        co_return file;
    throw ApiFailure(500, kInvalidPdf);
}

QCoro::Task<QString> PdfService::contract(QString id)
{
    // The id is both part of the file name and the "id" query parameter, so each document type
    // keeps one file per id.
    return download(QStringLiteral("contrat_") + id + QStringLiteral(".pdf"), QStringLiteral("/agency/contract_pdf.php"), id);
}

QCoro::Task<QString> PdfService::invoice(QString id)
{
    return download(QStringLiteral("facture_") + id + QStringLiteral(".pdf"), QStringLiteral("/agency/invoice_pdf.php"), id);
}

QCoro::Task<QString> PdfService::devis(QString id)
{
    return download(QStringLiteral("devis_") + id + QStringLiteral(".pdf"), QStringLiteral("/agency/devis_pdf.php"), id);
}

QCoro::Task<QString> PdfService::damageReport(QString id)
{
    return download(QStringLiteral("etat_") + id + QStringLiteral(".pdf"), QStringLiteral("/agency/contract_damage_pdf.php"),
                    id);
}

QCoro::Task<QString> PdfService::provisional(QJsonObject row, QString agencyName)
{
    // Rows with no "_ref" all draw into "provisoire_contrat.pdf", each replacing the last.
    const QString ref = row.value(QStringLiteral("_ref")).toString();
    const QString file =
        fileFor(QStringLiteral("provisoire_") + (ref.isEmpty() ? QStringLiteral("contrat") : ref) + QStringLiteral(".pdf"));
    // Drawing is synchronous; a Failure raised while writing the file comes out of this task.
    drawProvisional(row, agencyName, file);
    co_return file;
}

bool PdfService::open(const QString& file) const
{
    // The path is made absolute with native separators before it goes to the platform layer, whose
    // result is returned unchanged.
    return Platform::current().openWithSystem(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()));
}

QCoro::Task<> PdfService::prefetchContracts(QList<QJsonObject> rows, SqlStore& store)
{
    const Session& session = m_api.session();
    if (!session.isSignedIn())
        co_return;
    const quint64 epoch = session.epoch();
    int downloaded = 0;
    try {
        for (const QJsonObject& row : rows) {
            // Only successful downloads count toward the limit. Rows that are skipped do not, so
            // the list can be walked past forty rows.
            if (downloaded >= kPrefetchMax)
                break;
            const QString id = idText(row.value(QStringLiteral("id")));
            if (id.isEmpty())
                continue;
            const QString status = row.value(QStringLiteral("status")).toString();
            if (status == QLatin1String("terminee") || status == QLatin1String("annulee"))
                continue;
            const QString sig = signature(row);
            const QString key = QStringLiteral("pdf.") + id;
            const QString name = QStringLiteral("contrat_") + id + QStringLiteral(".pdf");
            // A deleted file is fetched again even when its stored signature still matches.
            if (store.kvGet(key) == sig && QFileInfo::exists(fileFor(name)))
                continue;
            // Straight from the server, checked as when opening it. A kept copy
            // must never take the new signature: it shows the contract as it
            // was, and would then be skipped until the contract changes again.
            Api::Query query{{QStringLiteral("id"), id}};
            const QByteArray bytes = co_await m_api.getBytes(QStringLiteral("/agency/contract_pdf.php"), std::move(query));
            if (!session.isCurrent(epoch) || bytes.size() <= 4 || !bytes.startsWith("%PDF"))
                co_return; // signed out meanwhile (folder and signatures erased), or not a PDF
            // The file is written before the signature is stored. If writeFile throws, the old
            // signature stays and the row is retried on the next prefetch.
            writeFile(fileFor(name), bytes);
            store.kvSet(key, sig);
            ++downloaded;
        }
    } catch (...) {
        // Silently: the next sync tries again.
    }
}

void PdfService::wipe()
{
    // The result of removeRecursively is ignored; the next `fileFor` creates the folder again.
    QDir(m_folder()).removeRecursively();
}

void PdfService::drawProvisional(const QJsonObject& row, const QString& agencyName, const QString& file)
{
    pdf::writePdf(file, QStringLiteral("Contrat provisoire"), QPageLayout::Portrait, 56.69, [&](QPdfWriter& writer,
                                                                                               QPainter& p) {
        const QRectF page = writer.pageLayout().paintRect(QPageLayout::Point);
        const qreal width = page.width();
        const qreal height = page.height();
        pdf::PageWriter w(p, width);
        // `y` is the top of the next block; each `w.text` call that lays out text returns the
        // height it took, which is added to `y`.
        qreal y = 0;

        // Heading: the agency, then the provisional notice in an orange box.
        const QString agency = agencyName.trimmed().isEmpty() ? QStringLiteral("-") : agencyName;
        y += w.text(agency, 0, y, width, 18, kInk, true);
        y += 6;
        const QString notice = QStringLiteral("CONTRAT DE LOCATION PROVISOIRE - en attente de synchronisation. Le contrat "
                                              "officiel et son numéro seront générés ensuite.");
        const qreal pad = 10, border = 1.5;
        const qreal inner = width - 2 * (pad + border);
        // This height, at the inner width, sizes the box. The notice is then drawn again inside
        // it, offset by the border and padding.
        const qreal noticeHeight = w.text(notice, 0, 0, inner, 11, kInk, true, false, false);
        // The stroke is centred on the rectangle's edge, so insetting by half the border keeps the
        // 1.5-point line inside the paint area. The height is the text plus 10 points of padding
        // above and below, plus the border.
        const QRectF box(border / 2, y + border / 2, width - border, noticeHeight + 2 * pad + border);
        p.setPen(QPen(kOrange, border));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box);
        w.text(notice, border + pad, y + border + pad, inner, 11, kInk, true, false);
        y += box.height() + border;

        auto section = [&](const QString& title) {
            y += 16;
            y += w.text(title, 0, y, width, 13, kIndigo, true, false);
            y += 4;
        };
        // The label column is 150 points wide and the value takes the rest. The first two calls
        // only read each text's ascent. If the label's ascent is 8 and the value's is 11, the
        // baseline is 11: the label is drawn 3 points lower and the value at `y`.
        auto line = [&](const QString& label, const QString& value) {
            y += 4;
            // Label and value share their first baseline (the Arabic font rides higher).
            qreal labelAscent = 0, valueAscent = 0;
            w.text(label, 0, y, 150, 10.5, kGrey, false, false, false, &labelAscent);
            w.text(value, 150, y, width - 150, 10.5, kInk, false, true, false, &valueAscent);
            const qreal baseline = qMax(labelAscent, valueAscent);
            const qreal labelHeight = w.text(label, 0, y + baseline - labelAscent, 150, 10.5, kGrey, false, false);
            const qreal valueHeight = w.text(value, 150, y + baseline - valueAscent, width - 150, 10.5, kInk);
            // Advances by the taller of the two shifted blocks, plus 4 points of spacing.
            y += qMax(labelHeight + baseline - labelAscent, valueHeight + baseline - valueAscent) + 4;
        };

        section(QStringLiteral("Locataire"));
        line(QStringLiteral("Nom"), valueOrDash(row.value(QStringLiteral("customer_name"))));
        line(QStringLiteral("Téléphone"), valueOrDash(row.value(QStringLiteral("customer_phone"))));
        QString cin = valueOrDash(row.value(QStringLiteral("customer_cin")));
        if (cin.startsWith(QLatin1String("TMP-")))
            cin = QStringLiteral("-");
        line(QStringLiteral("CIN / Passeport"), cin);

        section(QStringLiteral("Véhicule"));
        line(QStringLiteral("Voiture"), valueOrDash(row.value(QStringLiteral("car"))));
        line(QStringLiteral("Immatriculation"), valueOrDash(row.value(QStringLiteral("registration_number"))));

        section(QStringLiteral("Période"));
        auto when = [&](const char* date, const char* time) {
            const QString t = row.value(QLatin1String(time)).toString();
            // Gives the date as DD/MM/YYYY, two spaces, then the time text or "-".
            return dateOrDash(row.value(QLatin1String(date))) + QStringLiteral("  ") + (t.isEmpty() ? QStringLiteral("-") : t);
        };
        line(QStringLiteral("Départ"), when("start_date", "start_time"));
        line(QStringLiteral("Retour"), when("end_date", "end_time"));
        const QString days = valueOrDash(row.value(QStringLiteral("days")));
        // "jour" is used only for "1" and "0"; every other value, including "-", gets "jours",
        // which gives "- jours".
        line(QStringLiteral("Durée"), days + (days == QLatin1String("1") || days == QLatin1String("0")
                                                  ? QStringLiteral(" jour") : QStringLiteral(" jours")));

        section(QStringLiteral("Montants"));
        line(QStringLiteral("Prix par jour"), money(row.value(QStringLiteral("price_per_day"))));
        line(QStringLiteral("Total (estimation)"), money(row.value(QStringLiteral("total"))));
        line(QStringLiteral("Payé"), money(row.value(QStringLiteral("paid"))));
        line(QStringLiteral("Reste"), money(row.value(QStringLiteral("rest"))));
        line(QStringLiteral("Caution"), money(row.value(QStringLiteral("deposit"))));

        // Signatures at the bottom, 70 points of blank space under them.
        const qreal half = width / 2;
        const qreal signHeight = w.text(QStringLiteral("Signature du locataire"), 0, 0, half, 10.5, kInk, true, false, false);
        // The signatures sit 70 points plus their label height above the bottom, but never less
        // than 16 points below the last line.
        const qreal signY = qMax(y + 16, height - 70 - signHeight);
        w.text(QStringLiteral("Signature du locataire"), 0, signY, half, 10.5, kInk, true, false);
        const QString agencySign = QStringLiteral("Signature de l'agence");
        QFontMetricsF metrics(w.font(10.5, true), &writer);
        // The agency label is right-aligned by giving it a box exactly its own width, plus one
        // point, at the right edge. The metrics use the writer as device so the widths match the
        // PDF.
        const qreal signWidth = metrics.horizontalAdvance(agencySign) + 1;
        w.text(agencySign, width - signWidth, signY, signWidth, 10.5, kInk, true, false);
        // The customer's box: the signature taken on the screen, or empty for a pen.
        const QRectF signBox(0, signY + signHeight + 4, 180, 60);
        // The painter's state is saved and restored around the grey pen and empty brush, so it is
        // the same after the box as before it.
        p.save();
        p.setPen(QPen(QColor(158, 158, 158), 0.6));
        p.setBrush(Qt::NoBrush);
        p.drawRect(signBox);
        // An empty or unreadable path gives a null image, and the box stays empty.
        const QImage signature(row.value(QStringLiteral("_signature_file")).toString(), "PNG");
        if (!signature.isNull()) {
            // Fitted within 4 points of each side, keeping the aspect ratio, then centred. A 600 ×
            // 200 image in the 172 × 52 space becomes 156 × 52.
            const QSizeF fitted = QSizeF(signature.size()).scaled(signBox.size() - QSizeF(8, 8), Qt::KeepAspectRatio);
            p.drawImage(QRectF(signBox.center().x() - fitted.width() / 2, signBox.center().y() - fitted.height() / 2,
                               fitted.width(), fitted.height()),
                        signature);
        }
        p.restore();
    });
}

} // namespace quillmar
