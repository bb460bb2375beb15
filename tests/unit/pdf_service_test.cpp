// PDF documents: the download rule with its offline copy, the prefetch of
// contract PDFs, and the provisional contract drawn locally.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>

#include "api_fixture.h"
#include "core/pdf_service.h"

using namespace quillmar;
using namespace quillmar::test;

namespace {

QString S(const char* s)
{
    return QString::fromUtf8(s);
}

const QString kContractPdf = S("/api/v1/agency/contract_pdf.php");

QByteArray pdfBytes(const QByteArray& tag)
{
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

struct PdfEnv : ::testing::Test {
    ApiEnv env;
    QTemporaryDir pdfDir;
    QString folder = pdfDir.path() + S("/pdfs");
    PdfService service{env.api, [this] { return folder; }};

    void SetUp() override { env.signedIn(); }

    QString contractFile(const QString& id) { return await(service.contract(id)); }
};

} // namespace

TEST_F(PdfEnv, TheServerIsAskedEveryTimeAndTheCopyAnswersOffline)
{
    env.server.queue(kContractPdf, pdf("v1"));
    env.server.queue(kContractPdf, pdf("v2"));
    const QString file = contractFile(S("12"));
    EXPECT_EQ(QFileInfo(file).fileName(), S("contrat_12.pdf"));
    EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(folder).absoluteFilePath());
    EXPECT_EQ(read(file), pdfBytes("v1"));
    EXPECT_EQ(contractFile(S("12")), file);
    EXPECT_EQ(read(file), pdfBytes("v2"));
    EXPECT_EQ(env.server.count(kContractPdf), 2);
    EXPECT_EQ(env.server.requestsTo(kContractPdf).first().queryItems(), (QList<std::pair<QString, QString>>{{S("id"), S("12")}}));

    env.server.close();
    EXPECT_EQ(contractFile(S("12")), file);
    EXPECT_EQ(read(file), pdfBytes("v2"));
    const auto never = failureOf<PdfUnavailable>(service.invoice(S("5")));
    ASSERT_TRUE(never);
    EXPECT_EQ(never->message(), S("Ce PDF n'a pas encore été téléchargé. Ouvrez-le une première fois avec Internet : il "
                                  "restera ensuite disponible hors ligne."));
}

TEST_F(PdfEnv, InvalidAnswersAndServerErrorsFallBackToTheCopyButRefusalsDoNot)
{
    const QString path = S("/api/v1/agency/devis_pdf.php");
    env.server.queue(path, ScriptedReply::raw(200, "<html>erreur</html>", "text/html"));
    const auto invalid = failureOf<ApiFailure>(service.devis(S("3")));
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->status(), 500);
    EXPECT_EQ(invalid->message(), S("Le serveur a renvoyé un PDF invalide."));
    EXPECT_FALSE(QFileInfo::exists(service.fileFor(S("devis_3.pdf"))));

    env.server.queue(path, pdf("kept"));
    const QString file = await(service.devis(S("3")));
    EXPECT_EQ(QFileInfo(file).fileName(), S("devis_3.pdf"));
    for (const ScriptedReply& reply :
         {ScriptedReply::raw(200, "<html>erreur</html>", "text/html"),
          ScriptedReply::json(503, {{S("error"), S("down")}, {S("message"), S("Maintenance")}})}) {
        env.server.queue(path, reply);
        EXPECT_EQ(await(service.devis(S("3"))), file);
        EXPECT_EQ(read(file), pdfBytes("kept"));
    }
    env.server.queue(path, ScriptedReply::json(404, {{S("error"), S("not_found")}, {S("message"), S("Devis introuvable.")}}));
    const auto refused = failureOf<ApiFailure>(service.devis(S("3")));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status(), 404);
    EXPECT_EQ(refused->message(), S("Devis introuvable."));

    env.server.queue(S("/api/v1/agency/contract_damage_pdf.php"), pdf("etat"));
    EXPECT_EQ(QFileInfo(await(service.damageReport(S("8")))).fileName(), S("etat_8.pdf"));

    // An expired sign-in (401, refresh refused) opens the kept copy; without one it is raised.
    env.server.on(S("/api/v1/auth/refresh.php"), ScriptedReply::json(401, {{S("error"), S("invalid_refresh_token")}}));
    env.server.queue(path, ScriptedReply::json(401, {{S("error"), S("unauthorized")}}));
    EXPECT_EQ(await(service.devis(S("3"))), file);
    EXPECT_EQ(read(file), pdfBytes("kept"));
    env.server.queue(S("/api/v1/agency/invoice_pdf.php"), ScriptedReply::json(401, {{S("error"), S("unauthorized")}}));
    const auto expired = failureOf<ApiFailure>(service.invoice(S("4")));
    ASSERT_TRUE(expired);
    EXPECT_EQ(expired->status(), 401);
}

TEST_F(PdfEnv, ARedirectCarryingAPdfLeavesNoFile)
{
    const QString moved = S("/api/v1/moved.php");
    env.server.on(moved, pdf("elsewhere"));
    const QList<QJsonObject> rows{{{S("id"), 21}, {S("status"), S("active")}, {S("total"), 500}}};
    for (const int status : {301, 302, 303, 307}) {
        SCOPED_TRACE(status);
        env.server.queue(kContractPdf, ScriptedReply::redirect(status, env.server.url(moved), pdfBytes("redirect"), "application/pdf"));
        const auto f = failureOf<ApiFailure>(service.contract(S("21")));
        ASSERT_TRUE(f);
        EXPECT_EQ(f->status(), status);

        env.server.queue(kContractPdf, ScriptedReply::redirect(status, env.server.url(moved), pdfBytes("redirect"), "application/pdf"));
        awaitVoid(service.prefetchContracts(rows, *env.store));
        EXPECT_FALSE(QFileInfo::exists(service.fileFor(S("contrat_21.pdf"))));
        EXPECT_FALSE(env.kv(S("pdf.21")));
    }
    EXPECT_EQ(env.server.count(moved), 0);
}

TEST_F(PdfEnv, PrefetchTakesTheFirstFortyOpenContractsAndOnlyWhatChanged)
{
    env.server.on(kContractPdf, [](const ReceivedRequest& r) { return pdf(r.queryItems().value(0).second.toUtf8()); });
    QList<QJsonObject> rows;
    for (int i = 1; i <= 100; ++i)
        rows.append({{S("id"), i}, {S("status"), i % 10 == 0 ? S("terminee") : i % 10 == 5 ? S("annulee") : S("active")},
                     {S("paid"), 100}, {S("total"), 500}, {S("car"), S("Dacia")}});
    rows.insert(3, QJsonObject{{S("status"), S("active")}}); // no id: skipped
    awaitVoid(service.prefetchContracts(rows, *env.store));
    const auto asked = env.server.requestsTo(kContractPdf);
    ASSERT_EQ(asked.size(), PdfService::kPrefetchMax);
    QStringList ids;
    for (const auto& r : asked)
        ids << r.queryItems().value(0).second;
    EXPECT_EQ(ids.first(), S("1"));
    EXPECT_EQ(ids.last(), S("49"));
    EXPECT_FALSE(ids.contains(S("5")) || ids.contains(S("10")));
    EXPECT_EQ(env.kv(S("pdf.1")), S("null|500|100|active|Dacia"));

    // Nothing changed: no download; a changed payment or a lost file: downloaded again.
    env.server.clearLog();
    rows = rows.mid(0, 10);
    rows[0].insert(S("paid"), 200);
    QFile::remove(service.fileFor(S("contrat_2.pdf")));
    awaitVoid(service.prefetchContracts(rows, *env.store));
    ids.clear();
    for (const auto& r : env.server.requestsTo(kContractPdf))
        ids << r.queryItems().value(0).second;
    EXPECT_EQ(ids, (QStringList{S("1"), S("2")}));

    // A server error, a refusal or an answer that is not a PDF ends the run
    // silently: the kept copy (the contract as it was) keeps its old signature,
    // so that the next run downloads the new one.
    for (const ScriptedReply& failure :
         {ScriptedReply::json(503, {{S("message"), S("x")}}), ScriptedReply::json(404, {{S("message"), S("x")}}),
          ScriptedReply::raw(200, "<html>erreur</html>", "text/html")}) {
        env.server.clearLog();
        rows[0].insert(S("paid"), 300);
        rows[1].insert(S("paid"), 300);
        env.server.queue(kContractPdf, failure);
        awaitVoid(service.prefetchContracts(rows, *env.store));
        EXPECT_EQ(env.server.count(kContractPdf), 1);
        EXPECT_EQ(env.kv(S("pdf.1")), S("null|500|200|active|Dacia"));
        EXPECT_EQ(env.kv(S("pdf.2")), S("null|500|100|active|Dacia"));
        EXPECT_TRUE(read(service.fileFor(S("contrat_1.pdf"))).startsWith("%PDF"));
    }
    env.server.clearLog();
    awaitVoid(service.prefetchContracts(rows, *env.store));
    EXPECT_EQ(env.server.count(kContractPdf), 2);
    EXPECT_EQ(env.kv(S("pdf.1")), S("null|500|300|active|Dacia"));

    service.wipe();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

namespace {

QJsonObject pendingRow(const QString& name, const QString& cin, const QString& ref)
{
    QJsonObject row{{S("contract_number"), S("BROUILLON")}, {S("customer_name"), name},
                    {S("customer_phone"), S("+212 6 12 34 56 78")}, {S("customer_cin"), cin},
                    {S("car"), S("Dacia Logan")}, {S("registration_number"), S("12345-A-6")},
                    {S("start_date"), S("2024-05-10")}, {S("start_time"), S("09:30")}, {S("end_date"), S("2024-05-13")},
                    {S("end_time"), S("18:00")}, {S("days"), 3}, {S("price_per_day"), 250}, {S("total"), 750},
                    {S("paid"), 300}, {S("rest"), 450}, {S("deposit"), 2000}, {S("_pending"), true}};
    if (!ref.isEmpty())
        row.insert(S("_ref"), ref);
    return row;
}

/// The page as text (pdftotext, layout kept).
QString pdfText(const QString& file)
{
    const ProcessResult r = runProcess(S("pdftotext"), {S("-layout"), file, S("-")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out);
}

} // namespace

TEST_F(PdfEnv, TheProvisionalContractCarriesTheAmountsAndShapesArabic)
{
    const QString fr = await(service.provisional(pendingRow(S("Karim Alaoui"), S("TMP-1a2b"), S("abc")), S("Atlas Cars")));
    EXPECT_EQ(QFileInfo(fr).fileName(), S("provisoire_abc.pdf"));
    ASSERT_TRUE(read(fr).startsWith("%PDF"));
    const QString text = pdfText(fr);
    for (const char* expected :
         {"Atlas Cars", "CONTRAT DE LOCATION PROVISOIRE", "Karim Alaoui", "+212 6 12 34 56 78", "Dacia Logan",
          "12345-A-6", "3 jour(s)", "250.00 DH", "750.00 DH", "300.00 DH", "450.00 DH", "2000.00 DH",
          "Signature du locataire", "Signature de l'agence"})
        EXPECT_TRUE(text.contains(S(expected))) << expected;
    EXPECT_TRUE(text.contains(QRegularExpression(S("CIN / Passeport\\s+-\\s*\\n")))) << text.toStdString();
    EXPECT_FALSE(text.contains(S("TMP-")));
    EXPECT_TRUE(text.contains(QRegularExpression(S("10/05/2024\\s+09:30")))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(S("13/05/2024\\s+18:00")))) << text.toStdString();

    const QString arabicName = S("كريم العلوي");
    const QString ar = await(service.provisional(pendingRow(arabicName, S("AB123"), QString()), S("وكالة الأطلس")));
    EXPECT_EQ(QFileInfo(ar).fileName(), S("provisoire_contrat.pdf"));
    const QString arText = pdfText(ar);
    EXPECT_TRUE(arText.contains(S("AB123")));
    EXPECT_TRUE(arText.contains(S("750.00 DH")));
    // The Arabic words come out whole (joined glyphs map back to their letters).
    QString letters = arText.normalized(QString::NormalizationForm_KC);
    letters.remove(QLatin1Char(' '));
    EXPECT_TRUE(letters.contains(S("كريمالعلوي"))) << arText.toStdString();
    EXPECT_TRUE(letters.contains(S("وكالةالأطلس"))) << arText.toStdString();

    // Nothing known: the heading and the values are dashes, a short date too, the amounts 0.
    const QJsonObject bare{{S("_ref"), S("vide")}, {S("start_date"), S("2024-5-1")}};
    const QString bareText = pdfText(await(service.provisional(bare, QString())));
    EXPECT_TRUE(bareText.trimmed().startsWith(S("-\n"))) << bareText.toStdString();
    EXPECT_TRUE(bareText.contains(QRegularExpression(S("Départ\\s+-\\s+-\\s*\\n")))) << bareText.toStdString();
    EXPECT_TRUE(bareText.contains(QRegularExpression(S("Nom\\s+-\\s*\\n")))) << bareText.toStdString();
    EXPECT_EQ(bareText.count(S("0.00 DH")), 5);

    // Fonts embedded; the page is A4.
    const ProcessResult fonts = runProcess(S("pdffonts"), {ar});
    EXPECT_TRUE(fonts.out.contains("Inter")) << fonts.out.toStdString();
    EXPECT_TRUE(fonts.out.contains("Cairo")) << fonts.out.toStdString();
    for (const QByteArray& line : fonts.out.split('\n').mid(2)) { // every font embedded
        if (!line.trimmed().isEmpty()) {
            EXPECT_EQ(line.simplified().split(' ').value(4), "yes") << line.toStdString();
        }
    }
    const ProcessResult info = runProcess(S("pdfinfo"), {ar});
    EXPECT_TRUE(info.out.contains("595 x 842 pts (A4)")) << info.out.toStdString();

    // Keep pictures of both pages for a look (QUILLMAR_PDF_PNG_DIR).
    const QString pngDir = qEnvironmentVariable("QUILLMAR_PDF_PNG_DIR");
    if (!pngDir.isEmpty()) {
        QDir().mkpath(pngDir);
        runProcess(S("pdftoppm"), {S("-png"), S("-r"), S("80"), S("-singlefile"), fr, pngDir + S("/provisoire-fr")});
        runProcess(S("pdftoppm"), {S("-png"), S("-r"), S("80"), S("-singlefile"), ar, pngDir + S("/provisoire-ar")});
    }
}
