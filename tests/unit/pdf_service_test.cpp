// PDF documents: the download rule with its offline copy, the prefetch of
// contract PDFs, and the provisional contract drawn locally.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QJsonArray>

#include "api_fixture.h"
#include "core/pdf_service.h"

using namespace Qt::StringLiterals;

using namespace quillmar;
using namespace quillmar::test;

namespace {

// Path of the contract PDF endpoint, used both to script replies and to count or inspect the
// requests the service made.
const QString kContractPdf = u"/api/v1/agency/contract_pdf.php"_s;

QByteArray pdfBytes(const QByteArray& tag)
{
    // Starts with the %PDF signature that later checks look for; the tag makes each reply's bytes
    // distinct, so a test can tell which download a file holds.
    return "%PDF-1.4\n% " + tag + "\n%%EOF\n";
}

ScriptedReply pdf(const QByteArray& tag)
{
    return ScriptedReply::raw(200, pdfBytes(tag), "application/pdf");
}

QByteArray read(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets the fake server and API from ApiEnv, plus a temporary directory whose pdfs
// subfolder is handed to PdfService through a callback. Members are built in declaration order, so
// folder is set after pdfDir, and service after both.
struct PdfEnv : ::testing::Test {
    ApiEnv env;
    QTemporaryDir pdfDir;
    QString folder = pdfDir.path() + u"/pdfs"_s;
    PdfService service{env.api, [this] { return folder; }};

    void SetUp() override { env.signedIn(); }

    // Waits for the contract download and returns the path of the local file it produced.
    QString contractFile(const QString& id) { return await(service.contract(id)); }
};

} // namespace

TEST_F(PdfEnv, TheServerIsAskedEveryTimeAndTheCopyAnswersOffline)
{
    env.server.queue(kContractPdf, pdf("v1"));
    // Two replies with different tags: the second call downloads again into the same file, so a
    // kept copy is not reused while the server answers.
    env.server.queue(kContractPdf, pdf("v2"));
    const QString file = contractFile(u"12"_s);
    EXPECT_EQ(QFileInfo(file).fileName(), u"contrat_12.pdf"_s);
    EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(folder).absoluteFilePath());
    EXPECT_EQ(read(file), pdfBytes("v1"));
    EXPECT_EQ(contractFile(u"12"_s), file);
    EXPECT_EQ(read(file), pdfBytes("v2"));
    EXPECT_EQ(env.server.count(kContractPdf), 2);
    // The contract id travels as the only query item of the request.
    EXPECT_EQ(env.server.requestsTo(kContractPdf).first().queryItems(), (QList<std::pair<QString, QString>>{{u"id"_s, u"12"_s}}));

    // With the server closed, the contract resolves to the copy from the last download, while an
    // invoice never fetched fails with PdfUnavailable and its offline message.
    env.server.close();
    EXPECT_EQ(contractFile(u"12"_s), file);
    EXPECT_EQ(read(file), pdfBytes("v2"));
    const auto never = failureOf<PdfUnavailable>(service.invoice(u"5"_s));
    ASSERT_TRUE(never);
    EXPECT_EQ(never->message(), u"Ce PDF n'a pas encore été téléchargé. Ouvrez-le une première fois avec Internet : il "
                                  "restera ensuite disponible hors ligne."_s);
}

TEST_F(PdfEnv, InvalidAnswersAndServerErrorsFallBackToTheCopyButRefusalsDoNot)
{
    const QString path = u"/api/v1/agency/devis_pdf.php"_s;
    // An HTML body with status 200 is not taken as a PDF: it is reported as a 500 failure and no
    // devis_3.pdf is written.
    env.server.queue(path, ScriptedReply::raw(200, "<html>erreur</html>", "text/html"));
    const auto invalid = failureOf<ApiFailure>(service.devis(u"3"_s));
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->status(), 500);
    EXPECT_EQ(invalid->message(), u"Le serveur a renvoyé un PDF invalide."_s);
    EXPECT_FALSE(QFileInfo::exists(service.fileFor(u"devis_3.pdf"_s)));

    env.server.queue(path, pdf("kept"));
    const QString file = await(service.devis(u"3"_s));
    EXPECT_EQ(QFileInfo(file).fileName(), u"devis_3.pdf"_s);
    // Once a copy exists, both an invalid body and a 503 fall back to it, and its kept bytes stay
    // unchanged.
    for (const ScriptedReply& reply :
         {ScriptedReply::raw(200, "<html>erreur</html>", "text/html"),
          ScriptedReply::json(503, {{u"error"_s, u"down"_s}, {u"message"_s, u"Maintenance"_s}})}) {
        env.server.queue(path, reply);
        EXPECT_EQ(await(service.devis(u"3"_s)), file);
        EXPECT_EQ(read(file), pdfBytes("kept"));
    }
    // A 404 counts as a refusal: it is raised with the server's message even though a copy of
    // devis 3 exists.
    env.server.queue(path, ScriptedReply::json(404, {{u"error"_s, u"not_found"_s}, {u"message"_s, u"Devis introuvable."_s}}));
    const auto refused = failureOf<ApiFailure>(service.devis(u"3"_s));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status(), 404);
    EXPECT_EQ(refused->message(), u"Devis introuvable."_s);

    env.server.queue(u"/api/v1/agency/contract_damage_pdf.php"_s, pdf("etat"));
    EXPECT_EQ(QFileInfo(await(service.damageReport(u"8"_s))).fileName(), u"etat_8.pdf"_s);

    // An expired sign-in (401, refresh refused) opens the kept copy; without one it is raised.
    env.server.on(u"/api/v1/auth/refresh.php"_s, ScriptedReply::json(401, {{u"error"_s, u"invalid_refresh_token"_s}}));
    env.server.queue(path, ScriptedReply::json(401, {{u"error"_s, u"unauthorized"_s}}));
    EXPECT_EQ(await(service.devis(u"3"_s)), file);
    EXPECT_EQ(read(file), pdfBytes("kept"));
    env.server.queue(u"/api/v1/agency/invoice_pdf.php"_s, ScriptedReply::json(401, {{u"error"_s, u"unauthorized"_s}}));
    const auto expired = failureOf<ApiFailure>(service.invoice(u"4"_s));
    ASSERT_TRUE(expired);
    EXPECT_EQ(expired->status(), 401);
}

TEST_F(PdfEnv, ARedirectCarryingAPdfLeavesNoFile)
{
    const QString moved = u"/api/v1/moved.php"_s;
    env.server.on(moved, pdf("elsewhere"));
    const QList<QJsonObject> rows{{{u"id"_s, 21}, {u"status"_s, u"active"_s}, {u"total"_s, 500}}};
    // Each redirect status is tried twice. A direct download fails with that status, and a
    // prefetch must leave neither a file nor a pdf.21 entry in the store.
    for (const int status : {301, 302, 303, 307}) {
        SCOPED_TRACE(status);
        env.server.queue(kContractPdf, ScriptedReply::redirect(status, env.server.url(moved), pdfBytes("redirect"), "application/pdf"));
        const auto f = failureOf<ApiFailure>(service.contract(u"21"_s));
        ASSERT_TRUE(f);
        EXPECT_EQ(f->status(), status);

        env.server.queue(kContractPdf, ScriptedReply::redirect(status, env.server.url(moved), pdfBytes("redirect"), "application/pdf"));
        awaitVoid(service.prefetchContracts(rows, *env.store));
        EXPECT_FALSE(QFileInfo::exists(service.fileFor(u"contrat_21.pdf"_s)));
        EXPECT_FALSE(env.kv(u"pdf.21"_s));
    }
    // The redirect target is never requested, so neither path follows the redirect.
    EXPECT_EQ(env.server.count(moved), 0);
}

TEST_F(PdfEnv, PrefetchTakesTheFirstFortyOpenContractsAndOnlyWhatChanged)
{
    // Each reply is tagged with the request's first query value, the contract id, so every file
    // holds its own id.
    env.server.on(kContractPdf, [](const ReceivedRequest& r) { return pdf(r.queryItems().value(0).second.toUtf8()); });
    QList<QJsonObject> rows;
    // Ids ending in 0 are terminee and ids ending in 5 are annulee; the other 80 rows are active.
    for (int i = 1; i <= 100; ++i)
        rows.append({{u"id"_s, i}, {u"status"_s, i % 10 == 0 ? u"terminee"_s : i % 10 == 5 ? u"annulee"_s : u"active"_s},
                     {u"paid"_s, 100}, {u"total"_s, 500}, {u"car"_s, u"Dacia"_s}});
    // A row without an id is inserted at index 3 and must be passed over without a request.
    rows.insert(3, QJsonObject{{u"status"_s, u"active"_s}}); // no id: skipped
    awaitVoid(service.prefetchContracts(rows, *env.store));
    const auto asked = env.server.requestsTo(kContractPdf);
    // Each ten ids hold eight active ones, such as 1-4 and 6-9, so the first forty active
    // contracts run from id 1 to id 49.
    ASSERT_EQ(asked.size(), PdfService::kPrefetchMax);
    QStringList ids;
    for (const auto& r : asked)
        ids << r.queryItems().value(0).second;
    EXPECT_EQ(ids.first(), u"1"_s);
    EXPECT_EQ(ids.last(), u"49"_s);
    EXPECT_FALSE(ids.contains(u"5"_s) || ids.contains(u"10"_s));
    // The stored signature joins fields with |; here its first part prints as null, followed by
    // total 500, paid 100, status and car.
    EXPECT_EQ(env.kv(u"pdf.1"_s), u"null|500|100|active|Dacia"_s);

    // Nothing changed: no download; a changed payment or a lost file: downloaded again.
    env.server.clearLog();
    // Only the first ten rows remain. Id 1 changes its paid amount and contract 2 loses its file,
    // so exactly ids 1 and 2 are fetched again. The others keep matching signatures and files.
    rows = rows.mid(0, 10);
    rows[0].insert(u"paid"_s, 200);
    QFile::remove(service.fileFor(u"contrat_2.pdf"_s));
    awaitVoid(service.prefetchContracts(rows, *env.store));
    ids.clear();
    for (const auto& r : env.server.requestsTo(kContractPdf))
        ids << r.queryItems().value(0).second;
    EXPECT_EQ(ids, (QStringList{u"1"_s, u"2"_s}));

    // A server error, a refusal or an answer that is not a PDF ends the run
    // silently: the kept copy (the contract as it was) keeps its old signature,
    // so that the next run downloads the new one.
    for (const ScriptedReply& failure :
         {ScriptedReply::json(503, {{u"message"_s, u"x"_s}}), ScriptedReply::json(404, {{u"message"_s, u"x"_s}}),
          ScriptedReply::raw(200, "<html>erreur</html>", "text/html")}) {
        // Ids 1 and 2 both change paid to 300, but the one queued failure answers id 1 and no
        // second request follows. pdf.1 keeps paid 200 and pdf.2 keeps paid 100, and contract 1's
        // old file is still a PDF.
        env.server.clearLog();
        rows[0].insert(u"paid"_s, 300);
        rows[1].insert(u"paid"_s, 300);
        env.server.queue(kContractPdf, failure);
        awaitVoid(service.prefetchContracts(rows, *env.store));
        EXPECT_EQ(env.server.count(kContractPdf), 1);
        EXPECT_EQ(env.kv(u"pdf.1"_s), u"null|500|200|active|Dacia"_s);
        EXPECT_EQ(env.kv(u"pdf.2"_s), u"null|500|100|active|Dacia"_s);
        EXPECT_TRUE(read(service.fileFor(u"contrat_1.pdf"_s)).startsWith("%PDF"));
    }
    // With the server answering again, both changed contracts are downloaded and pdf.1 records
    // paid 300.
    env.server.clearLog();
    awaitVoid(service.prefetchContracts(rows, *env.store));
    EXPECT_EQ(env.server.count(kContractPdf), 2);
    EXPECT_EQ(env.kv(u"pdf.1"_s), u"null|500|300|active|Dacia"_s);

    // wipe removes the whole pdfs folder, not only its files.
    service.wipe();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

namespace {

// Builds a locally created contract row with fixed customer, car, dates and amounts; _pending is
// set, and _ref is added only when ref is non-empty.
QJsonObject pendingRow(const QString& name, const QString& cin, const QString& ref)
{
    QJsonObject row{{u"contract_number"_s, u"BROUILLON"_s}, {u"customer_name"_s, name},
                    {u"customer_phone"_s, u"+212 6 12 34 56 78"_s}, {u"customer_cin"_s, cin},
                    {u"car"_s, u"Dacia Logan"_s}, {u"registration_number"_s, u"12345-A-6"_s},
                    {u"start_date"_s, u"2024-05-10"_s}, {u"start_time"_s, u"09:30"_s}, {u"end_date"_s, u"2024-05-13"_s},
                    {u"end_time"_s, u"18:00"_s}, {u"days"_s, 3}, {u"price_per_day"_s, 250}, {u"total"_s, 750},
                    {u"paid"_s, 300}, {u"rest"_s, 450}, {u"deposit"_s, 2000}, {u"_pending"_s, true}};
    if (!ref.isEmpty())
        row.insert(u"_ref"_s, ref);
    return row;
}

/// The page as text (pdftotext, layout kept).
QString pdfText(const QString& file)
{
    // Needs the pdftotext tool; the - argument sends the extracted text to standard output.
    const ProcessResult r = runProcess(u"pdftotext"_s, {u"-layout"_s, file, u"-"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out);
}

} // namespace

TEST_F(PdfEnv, TheProvisionalContractCarriesTheAmountsAndShapesArabic)
{
    // The ref abc gives the file name provisoire_abc.pdf.
    const QString fr = await(service.provisional(pendingRow(u"Karim Alaoui"_s, u"TMP-1a2b"_s, u"abc"_s), u"Atlas Cars"_s));
    EXPECT_EQ(QFileInfo(fr).fileName(), u"provisoire_abc.pdf"_s);
    ASSERT_TRUE(read(fr).startsWith("%PDF"));
    const QString text = pdfText(fr);
    for (const char* expected : {"Atlas Cars", "CONTRAT DE LOCATION PROVISOIRE", "Karim Alaoui", "+212 6 12 34 56 78",
                                 "Dacia Logan", "12345-A-6", "3 jours", "250.00 DH", "750.00 DH", "300.00 DH",
                                 "450.00 DH", "2000.00 DH", "Signature du locataire", "Signature de l'agence"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    // The CIN here starts with TMP-, and the CIN line shows a dash instead of it.
    EXPECT_TRUE(text.contains(QRegularExpression(u"CIN / Passeport\\s+-\\s*\\n"_s))) << text.toStdString();
    EXPECT_FALSE(text.contains(u"TMP-"_s));
    // Dates given as year-month-day are printed as day/month/year beside their time.
    EXPECT_TRUE(text.contains(QRegularExpression(u"10/05/2024\\s+09:30"_s))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(u"13/05/2024\\s+18:00"_s))) << text.toStdString();

    const QString arabicName = u"كريم العلوي"_s;
    const QString ar = await(service.provisional(pendingRow(arabicName, u"AB123"_s, QString()), u"وكالة الأطلس"_s));
    // Without _ref the file name falls back to provisoire_contrat.pdf.
    EXPECT_EQ(QFileInfo(ar).fileName(), u"provisoire_contrat.pdf"_s);
    const QString arText = pdfText(ar);
    EXPECT_TRUE(arText.contains(u"AB123"_s));
    EXPECT_TRUE(arText.contains(u"750.00 DH"_s));
    // The Arabic words come out whole (joined glyphs map back to their letters).
    QString letters = arText.normalized(QString::NormalizationForm_KC);
    letters.remove(QLatin1Char(' '));
    EXPECT_TRUE(letters.contains(u"كريمالعلوي"_s)) << arText.toStdString();
    EXPECT_TRUE(letters.contains(u"وكالةالأطلس"_s)) << arText.toStdString();

    // Nothing known: the heading and the values are dashes, a short date too, the amounts 0.
    const QJsonObject bare{{u"_ref"_s, u"vide"_s}, {u"start_date"_s, u"2024-5-1"_s}};
    // Only a ref and a short date, with no agency name: the heading, both Départ values and the
    // name come out as dashes.
    const QString bareText = pdfText(await(service.provisional(bare, QString())));
    EXPECT_TRUE(bareText.trimmed().startsWith(u"-\n"_s)) << bareText.toStdString();
    EXPECT_TRUE(bareText.contains(QRegularExpression(u"Départ\\s+-\\s+-\\s*\\n"_s))) << bareText.toStdString();
    EXPECT_TRUE(bareText.contains(QRegularExpression(u"Nom\\s+-\\s*\\n"_s))) << bareText.toStdString();
    // Five amounts print as 0.00 DH, as many as the full row shows: daily price, total, paid, rest
    // and deposit.
    EXPECT_EQ(bareText.count(u"0.00 DH"_s), 5);

    // Fonts embedded; the page is A4.
    const ProcessResult fonts = runProcess(u"pdffonts"_s, {ar});
    EXPECT_TRUE(fonts.out.contains("Inter")) << fonts.out.toStdString();
    EXPECT_TRUE(fonts.out.contains("Cairo")) << fonts.out.toStdString();
    // The first two lines of pdffonts output are headers; the fifth word of each font line is read
    // as its embedded flag.
    for (const QByteArray& line : fonts.out.split('\n').mid(2)) { // every font embedded
        if (!line.trimmed().isEmpty()) {
            EXPECT_EQ(line.simplified().split(' ').value(4), "yes") << line.toStdString();
        }
    }
    const ProcessResult info = runProcess(u"pdfinfo"_s, {ar});
    // 595 by 842 points is the A4 page size.
    EXPECT_TRUE(info.out.contains("595 x 842 pts (A4)")) << info.out.toStdString();

    // Keep pictures of both pages for a look (QUILLMAR_PDF_PNG_DIR).
    const QString pngDir = qEnvironmentVariable("QUILLMAR_PDF_PNG_DIR");
    if (!pngDir.isEmpty()) {
        QDir().mkpath(pngDir);
        runProcess(u"pdftoppm"_s, {u"-png"_s, u"-r"_s, u"80"_s, u"-singlefile"_s, fr, pngDir + u"/provisoire-fr"_s});
        runProcess(u"pdftoppm"_s, {u"-png"_s, u"-r"_s, u"80"_s, u"-singlefile"_s, ar, pngDir + u"/provisoire-ar"_s});
    }
}

TEST_F(PdfEnv, TheProvisionalContractDrawsTheSignatureTakenOnTheScreenOrAnEmptyBox)
{
    QTemporaryDir signatures;
    // A diagonal line on white gives a signature image that is not blank.
    QImage drawn(600, 200, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    QPainter(&drawn).drawLine(10, 190, 590, 10);
    const QString png = signatures.filePath(u"signature.png"_s);
    ASSERT_TRUE(drawn.save(png, "PNG"));
    QJsonObject row = pendingRow(u"Karim Alaoui"_s, u"AB123"_s, u"signed"_s);
    row.insert(u"_signature_file"_s, png);
    const QByteArray signedPdf = read(await(service.provisional(row, u"Atlas Cars"_s)));
    // An image object in the PDF shows that the signature file was drawn into it.
    EXPECT_TRUE(signedPdf.contains("/Subtype /Image"));

    // An empty path and a path to a file that does not exist both give a PDF with no image, while
    // the signature label is still printed.
    for (const QString& missing : {QString(), signatures.filePath(u"gone.png"_s)}) {
        row.insert(u"_ref"_s, u"unsigned"_s);
        row.insert(u"_signature_file"_s, missing);
        const QString file = await(service.provisional(row, u"Atlas Cars"_s));
        EXPECT_FALSE(read(file).contains("/Subtype /Image"));
        EXPECT_TRUE(pdfText(file).contains(u"Signature du locataire"_s));
    }
}
