// A car's photos, papers and running costs.
#include "crypto.h"
#include "db.h"
#include "records.h"
#include "server.h"
#include "uploads.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace quillmar::server {

namespace {

// File extensions accepted for photos. checkUpload compares them against the lowercased suffix.
const QStringList kPhotoKinds{u"jpg"_s, u"jpeg"_s, u"png"_s, u"webp"_s};
// Document uploads accept the photo formats and also PDF.
const QStringList kDocumentFiles{u"pdf"_s, u"jpg"_s, u"jpeg"_s, u"png"_s, u"webp"_s};
// The document_type values; field::choice refuses any other value.
const QStringList kDocumentTypes{u"carte_grise"_s, u"assurance"_s, u"visite_technique"_s,
                                 u"vignette"_s,    u"autorisation_circulation"_s, u"autre"_s};
// The cost_type values; addCost passes "maintenance" as its fallback.
const QStringList kCostTypes{u"maintenance"_s, u"lavage"_s, u"carburant"_s, u"autre"_s};

/// The car named by the query's "car_id" (404 when it is not the agency's).
qint64 carOf(const Call& c)
{
    const qint64 id = c.queryId(u"car_id"_s);
    // Called only for its check: the row it returns is discarded, and an unknown or foreign car
    // ends the request.
    records::carRaw(c.db, c.agencyId, id);
    return id;
}

/// The rows with "stored_name" replaced by the file's address on this server.
QJsonArray withUrls(const Call& c, const QJsonArray& rows)
{
    QJsonArray out;
    for (const QJsonValue v : rows) {
        QJsonObject o = v.toObject();
        // take() removes stored_name and returns it, so clients see only the url. For example,
        // agency 3 with stored name "ab12.jpg" gives baseUrl + "/uploads/3/ab12.jpg".
        o.insert(u"url"_s, c.baseUrl + u"/uploads/%1/%2"_s.arg(c.agencyId).arg(o.take(u"stored_name"_s).toString()));
        out.append(o);
    }
    return out;
}

// Checks the car first, then lists its photos in insertion order, each with its address.
Reply listPhotos(Call& c)
{
    const qint64 car = carOf(c);
    return jsonReply({{u"data"_s, withUrls(c, c.db.rows(u"SELECT id, car_id, original_name, stored_name, created_at "
                                                          "FROM car_photos WHERE car_id = ?1 ORDER BY id"_s,
                                                        {car}))}});
}

// Validates every part in a first pass before writing any file, so one bad part refuses the whole
// request with nothing stored. Each part must be named "photos[]". The answer gives the last new
// id as "id" and all new ids as "photos"; the list is never empty because an empty upload was
// refused above.
Reply addPhotos(Call& c)
{
    const qint64 car = carOf(c);
    if (c.files.empty())
        fail(422, u"no_files"_s, u"Ajoutez au moins une photo."_s);
    for (const UploadedFile& f : c.files) {
        if (f.field != QLatin1String("photos[]"))
            invalid(f.field, u"Partie de fichier inattendue : « %1 »."_s.arg(f.field.left(40)));
        checkUpload(f, kPhotoKinds, u"Format de photo non accepté : JPG, PNG ou WEBP."_s);
    }
    QJsonArray ids;
    // Each file is written by storeUpload before its row is inserted, so a failed write throws
    // before that file gets a row.
    for (const UploadedFile& f : c.files)
        ids.append(c.db.insert(u"INSERT INTO car_photos(agency_id, car_id, original_name, stored_name, created_at) "
                                 "VALUES (?1, ?2, ?3, ?4, ?5)"_s,
                               {c.agencyId, car, f.fileName, storeUpload(c, f), nowIso()}));
    return jsonReply({{u"id"_s, ids.last()}, {u"car_id"_s, car}, {u"photos"_s, ids}, {u"message"_s, u"Photos ajoutées."_s}},
                     201);
}

// Soft-deleted documents (deleted = 1) are left out of the list.
Reply listDocuments(Call& c)
{
    const qint64 car = carOf(c);
    return jsonReply({{u"data"_s, withUrls(c, c.db.rows(u"SELECT id, car_id, document_type, document_name, expiry_date, "
                                                          "notes, stored_name, created_at FROM car_documents "
                                                          "WHERE car_id = ?1 AND deleted = 0 ORDER BY id"_s,
                                                        {car}))}});
}

// Reads and validates the form fields first, then requires exactly one file part named "document".
// A missing expiry date is stored as NULL, and the original file name becomes document_name.
Reply addDocument(Call& c)
{
    const qint64 car = carOf(c);
    const QString type = field::choice(c.arg(u"document_type"_s), u"document_type"_s, kDocumentTypes);
    const auto expiry = field::date(c.arg(u"expiry_date"_s), u"expiry_date"_s);
    const auto notes = field::text(c.arg(u"notes"_s), u"notes"_s, 1000, field::Lines::Many);
    if (c.files.size() != 1 || c.files.front().field != QLatin1String("document"))
        fail(422, u"no_files"_s, u"Joignez un seul fichier, sous le nom « document »."_s);
    const UploadedFile& f = c.files.front();
    checkUpload(f, kDocumentFiles, u"Format de document non accepté : PDF, JPG, PNG ou WEBP."_s);
    const qint64 id = c.db.insert(
        u"INSERT INTO car_documents(agency_id, car_id, document_type, document_name, stored_name, expiry_date, notes, "
          "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"_s,
        {c.agencyId, car, type, f.fileName, storeUpload(c, f),
         expiry ? Param(expiry->toString(Qt::ISODate)) : Param(nullptr), notes, nowIso()});
    return jsonReply({{u"id"_s, id}, {u"car_id"_s, car}, {u"message"_s, u"Document ajouté."_s}}, 201);
}

// Only sets the deleted flag; the file and the row stay. The deleted = 0 condition in the check
// makes a second delete of the same id answer 404.
Reply deleteDocument(Call& c)
{
    const qint64 id = c.queryId();
    if (!c.db.integer(u"SELECT id FROM car_documents WHERE id = ?1 AND agency_id = ?2 AND deleted = 0"_s, {id, c.agencyId}))
        notFound(u"Document introuvable."_s);
    c.db.run(u"UPDATE car_documents SET deleted = 1 WHERE id = ?1"_s, {id});
    return jsonReply({{u"id"_s, id}, {u"message"_s, u"Document supprimé."_s}});
}

// Amounts are stored as whole hundredths in amount_c and divided by 100.0 only for display. The
// total is summed as an integer in SQL before being passed to dh. For example, rows of 1250 and
// 4999 show as 12.5 and 49.99, and the total sums 6249.
Reply listCosts(Call& c)
{
    const qint64 car = carOf(c);
    const QJsonArray rows = c.db.rows(u"SELECT id, car_id, cost_type, amount_c / 100.0 AS amount, cost_date, description, "
                                        "created_at FROM car_costs WHERE car_id = ?1 ORDER BY cost_date DESC, id DESC"_s,
                                      {car});
    // COALESCE already turns an empty sum into 0; value_or(0) also covers a missing result.
    const qint64 total = c.db.integer(u"SELECT COALESCE(SUM(amount_c), 0) FROM car_costs WHERE car_id = ?1"_s, {car}).value_or(0);
    return jsonReply({{u"data"_s, rows}, {u"summary"_s, QJsonObject{{u"count"_s, rows.size()}, {u"total"_s, dh(total)}}}});
}

Reply addCost(Call& c)
{
    const qint64 car = carOf(c);
    // A cost without cost_type is recorded as "maintenance".
    const QString type = field::choice(c.arg(u"cost_type"_s), u"cost_type"_s, kCostTypes, u"maintenance"_s);
    const qint64 amount = field::requiredMoney(c.arg(u"amount"_s), u"amount"_s);
    const auto date = field::date(c.arg(u"cost_date"_s), u"cost_date"_s);
    const auto description = field::text(c.arg(u"description"_s), u"description"_s, 1000, field::Lines::Many);
    const qint64 id = c.db.insert(u"INSERT INTO car_costs(agency_id, car_id, cost_type, amount_c, cost_date, description, "
                                    "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"_s,
                                  {c.agencyId, car, type, amount, date ? date->toString(Qt::ISODate) : todayText(),
                                   description, nowIso()});
    return jsonReply({{u"id"_s, id}, {u"car_id"_s, car}, {u"message"_s, u"Coût enregistré."_s}}, 201);
}

} // namespace

/// Checks an uploaded file's type (by its extension) and that it has content.
void checkUpload(const UploadedFile& f, const QStringList& kinds, const QString& refusal)
{
    // Only the lowercased extension is checked, so "PHOTO.JPG" passes; the bytes themselves are
    // not inspected here. Empty content is refused separately with empty_file.
    if (!kinds.contains(QFileInfo(f.fileName).suffix().toLower()))
        fail(422, u"invalid_file_type"_s, refusal);
    if (f.content.isEmpty())
        fail(422, u"empty_file"_s, u"Le fichier « %1 » est vide."_s.arg(f.fileName));
}

/// Writes the file under a random name in the agency's folder; answers that name.
QString storeUpload(const Call& c, const UploadedFile& f)
{
    // Files live in one folder per agency under filesDir. mkpath creates any missing parent
    // folders and succeeds when the folder already exists.
    const QString dir = c.server.filesDir() + QLatin1Char('/') + QString::number(c.agencyId);
    QDir().mkpath(dir);
    // Twelve random bytes give a 24-character hex name, followed by the lowercased extension. The
    // original name is kept only in the database row.
    const QString stored = QString::fromLatin1(crypto::randomBytes(12).toHex()) + QLatin1Char('.')
        + QFileInfo(f.fileName).suffix().toLower();
    QFile out(dir + QLatin1Char('/') + stored);
    // A failed open or a short write throws, so the caller never inserts a row for a file that was
    // not fully written.
    if (!out.open(QIODevice::WriteOnly) || out.write(f.content) != f.content.size())
        throw std::runtime_error("cannot store an uploaded file");
    return stored;
}

// Creates the photo, document and cost tables with their per-car indexes, only when missing.
// Amounts are integers in hundredths (amount_c). Only documents carry a deleted flag.
void applyCarSchema(Db& db)
{
    db.exec(QStringLiteral(R"SQL(
CREATE TABLE IF NOT EXISTS car_photos(
  id INTEGER PRIMARY KEY, agency_id INTEGER NOT NULL, car_id INTEGER NOT NULL REFERENCES cars(id),
  original_name TEXT NOT NULL, stored_name TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS car_photos_car ON car_photos(car_id);
CREATE TABLE IF NOT EXISTS car_documents(
  id INTEGER PRIMARY KEY, agency_id INTEGER NOT NULL, car_id INTEGER NOT NULL REFERENCES cars(id),
  document_type TEXT NOT NULL, document_name TEXT NOT NULL, stored_name TEXT NOT NULL, expiry_date TEXT, notes TEXT,
  deleted INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS car_documents_car ON car_documents(car_id);
CREATE TABLE IF NOT EXISTS car_costs(
  id INTEGER PRIMARY KEY, agency_id INTEGER NOT NULL, car_id INTEGER NOT NULL REFERENCES cars(id),
  cost_type TEXT NOT NULL, amount_c INTEGER NOT NULL, cost_date TEXT NOT NULL, description TEXT,
  created_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS car_costs_car ON car_costs(car_id, cost_date);
)SQL"));
}

void seedCarCosts(Db& db, qint64 agencyId, quint64 seed, const QDate& today)
{
    // Folds the 64-bit seed into 32 bits by XOR-ing its two halves, then XORs a fixed constant.
    // The same seed therefore always produces the same costs.
    QRandomGenerator r(quint32(seed ^ (seed >> 32)) ^ 0x0c05u);
    static const char* kWork[] = {"Vidange et filtres", "Pneus avant", "Plaquettes de frein", "Batterie",
                                  "Recharge climatisation", "Courroie de distribution"};
    const QString now = nowIso();
    for (const QJsonValue v : db.rows(u"SELECT id FROM cars WHERE agency_id = ?1 ORDER BY id"_s, {agencyId})) {
        const qint64 car = v.toObject().value(u"id"_s).toInteger();
        // The upper bound of bounded is exclusive, so each car gets 1 to 4 costs.
        const int n = int(r.bounded(1, 5));
        for (int i = 0; i < n; ++i) {
            // kind 0–4 is maintenance (half the draws), 5–7 is lavage and 8–9 is carburant.
            const int kind = int(r.bounded(0, 10));
            const QString type = kind < 5 ? u"maintenance"_s : kind < 8 ? u"lavage"_s : u"carburant"_s;
            // Amounts are drawn in whole units (maintenance 300–4499, lavage 30–119, carburant
            // 200–699) and multiplied by 100 when inserted.
            const qint64 dirhams = type == QLatin1String("maintenance") ? r.bounded(300, 4500)
                : type == QLatin1String("lavage")                       ? r.bounded(30, 120)
                                                                        : r.bounded(200, 700);
            const QString description = type == QLatin1String("maintenance")
                ? QString::fromUtf8(kWork[r.bounded(0, int(std::size(kWork)))])
                : type == QLatin1String("lavage") ? u"Lavage complet"_s : u"Plein avant location"_s;
            // The cost date is 0 to 364 days before today.
            db.run(u"INSERT INTO car_costs(agency_id, car_id, cost_type, amount_c, cost_date, description, created_at) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"_s,
                   {agencyId, car, type, dirhams * 100, today.addDays(-r.bounded(0, 365)).toString(Qt::ISODate),
                    description, now});
        }
    }
}

// Each of the three paths lists on GET and adds on POST; only documents can also be deleted.
void addCarRoutes(Router& r)
{
    r.get(u"/agency/car_photos.php"_s, listPhotos);
    r.post(u"/agency/car_photos.php"_s, addPhotos);
    r.get(u"/agency/car_documents.php"_s, listDocuments);
    r.post(u"/agency/car_documents.php"_s, addDocument);
    r.del(u"/agency/car_documents.php"_s, deleteDocument);
    r.get(u"/agency/car_maintenance.php"_s, listCosts);
    r.post(u"/agency/car_maintenance.php"_s, addCost);
}

} // namespace quillmar::server
