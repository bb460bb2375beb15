// The exports of the reports and of the cash register: the CSV the contracts
// export writes, with amounts a spreadsheet sums; the locally drawn PDF in the
// reader's language; the month's folder; offline, the cached copy and its date.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "core/export/csv.h"
#include "core/export/export_document.h"
#include "i18n.h"
#include "ui/export/exports.h"
#include "ui/screens/cash/cash_register_screen.h"
#include "ui/screens/list/data_list.h"
#include "ui/screens/reports/report_export.h"
#include "ui/screens/reports/reports_screen.h"
#include "ui/widgets/object_view.h"
#include "ui/widgets/text.h"
#include "app_env.h"
#include "recording_platform.h"

using namespace Qt::StringLiterals;

using namespace quillmar;
using namespace quillmar::test;

namespace {

// Request paths the scripted server answers. The journal path serves purchases, sales and VAT
// alike; serveMonth tells them apart by the "type=" prefix of the query.
const QString kSummary = u"/api/v1/agency/reports.php"_s;
const QString kJournal = u"/api/v1/agency/comptabilite_journal.php"_s;
const QString kCash = u"/api/v1/agency/caisse.php"_s;
const QString kSettings = u"/api/v1/agency/settings.php"_s;

// Month summary. The reservations revenue of 51300 is what the month-folder test looks for in the
// summary PDF, written there with a space grouping the thousands as "51 300 DH".
const char* kSummaryJson = R"json({"caisse": {"total_entree": 48250.5, "total_sortie": 12760.25, "solde": 35490.25,
 "by_categorie": [{"categorie": "Paiement client", "type": "(entrée)", "total": 46150.5}]},
 "reservations": {"count": 23, "revenue": 51300}})json";

// A label a spreadsheet would run as a formula, and one that only looks like a number.
const char* kPurchasesJson = R"json({"type": "achats", "period_label": "01/06/2025 – 30/06/2025", "lines": [
 {"date": "2025-06-05", "numero_piece": "FF-12", "compte": "6133", "libelle": "=HYPERLINK(\"http://x\")",
  "montant_ht": 700.46, "tva": 140.09, "tva_deductible": 140.09, "montant_ttc": 840.55, "source": {"id": 12}},
 {"date": "2025-06-14", "numero_piece": "DEP-47", "compte": "6134", "libelle": "-Assurance \"flotte\"",
  "montant_ht": 3683.54, "tva": 736.71, "tva_deductible": 0, "montant_ttc": 4420.25}],
 "totals": {"ht": 4384, "tva": 876.8, "tva_deductible": 140.09, "ttc": 5260.8}})json";

// Sales journal with a single line, answered when the query starts with "type=ventes".
const char* kSalesJson = R"json({"type": "ventes", "lines": [
 {"date": "2025-06-01", "numero_piece": "CT-2025-00052", "compte": "7124", "libelle": "Paiement au retour",
  "montant_ht": 1925, "tva": 385, "montant_ttc": 2310, "mode_paiement": "virement"}],
 "totals": {"ht": 1925, "tva": 385, "ttc": 2310}})json";

// VAT answer. The balance is sales VAT minus deductible purchase VAT, 385 − 140.09 = 244.91.
// Because it is positive, the CSV shows it under "TVA à payer".
const char* kVatJson = R"json({"sales": {"ttc": 2310, "ht": 1925, "tva": 385},
 "purchases": {"ttc": 5260.8, "ht": 4384, "tva": 876.8, "tva_non_deductible": 736.71, "tva_deductible": 140.09},
 "balance": 244.91})json";

// Serves the JSON text byte for byte instead of re-serializing it, so the key order written in the
// fixture reaches the client unchanged.
ScriptedReply text(const char* json)
{
    return ScriptedReply::raw(200, QByteArray(json), "application/json; charset=utf-8");
}

// Parses while keeping key order. If parsing fails it falls back to an empty object, so a
// malformed fixture shows up as failed content assertions rather than an exception.
OrderedJson ordered(const char* json)
{
    return OrderedJson::parseObject(json).value_or(OrderedJson());
}

// One cash-register movement as the server lists it: the amount is a JSON number, everything else
// a string, and the date is yyyy-MM-dd.
QJsonObject movement(const char* type, const char* category, double amount, const char* date, const char* mode,
                     const char* description)
{
    return {{u"type"_s, QString::fromUtf8(type)},
            {u"categorie"_s, QString::fromUtf8(category)},
            {u"montant"_s, amount},
            {u"date_mouvement"_s, QString::fromUtf8(date)},
            {u"mode_paiement"_s, QString::fromUtf8(mode)},
            {u"description"_s, QString::fromUtf8(description)}};
}

QString readText(const QString& path)
{
    QFile file(path);
    // An unreadable or missing file gives an empty string, so the contains checks that follow fail
    // instead of the test stopping.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

/// The PDF's text, as pdftotext reads it.
QString pdfText(const QString& file)
{
    // "-layout" keeps each glyph's horizontal place in the text, which the Arabic test needs to
    // compare column positions within a row. "-" sends the text to standard output.
    const ProcessResult r = runProcess(u"pdftotext"_s, {u"-layout"_s, file, u"-"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out);
}

/// Every font of the PDF embedded (pdffonts' "emb" column).
void expectFontsEmbedded(const QString& file)
{
    const ProcessResult fonts = runProcess(u"pdffonts"_s, {file});
    ASSERT_EQ(fonts.exitCode, 0);
    int count = 0;
    // The first two output lines are the column titles and the dashed rule, hence mid(2).
    for (const QByteArray& line : fonts.out.split('\n').mid(2)) {
        if (line.trimmed().isEmpty())
            continue;
        ++count;
        // name type [encoding words…] emb sub uni object ID: "emb" is the fifth field from the end.
        const QList<QByteArray> fields = line.simplified().split(' ');
        EXPECT_EQ(fields.value(fields.size() - 5), "yes") << line.toStdString();
    }
    // Requiring at least one font line keeps a PDF with no fonts from passing without a single
    // check.
    EXPECT_GT(count, 0) << fonts.out.toStdString();
}

// Signed-in UI fixture. Platform calls go to a RecordingPlatform whose opened list the tests read,
// and every export is written into a temporary folder.
struct ExportTest : UiEnv {
    QTemporaryDir out;
    // Wraps the platform that is current when the fixture is built. The constructor installs it
    // and the destructor resets the current platform to nullptr.
    RecordingPlatform platform{Platform::current()};
    ReportsScreen* screen = nullptr;

    ExportTest()
    {
        signedIn();
        Platform::setCurrent(&platform);
        // Points exports at the temporary folder, so file names checked below resolve inside
        // out.path().
        exports::setFolder(out.path());
    }
    ~ExportTest() override
    {
        // Clears the folder setting before the members are destroyed, so it never names a
        // temporary directory that has already been removed.
        exports::setFolder(QString());
        Platform::setCurrent(nullptr);
    }
    void serveMonth()
    {
        server.on(kSummary, text(kSummaryJson));
        // Any journal query that starts with neither "type=achats" nor "type=ventes", such as
        // type=tva, gets the VAT answer.
        server.on(kJournal, [](const ReceivedRequest& r) {
            if (r.query.startsWith(u"type=achats"_s))
                return text(kPurchasesJson);
            if (r.query.startsWith(u"type=ventes"_s))
                return text(kSalesJson);
            return text(kVatJson);
        });
        server.on(kSettings, ScriptedReply::json({{u"data"_s, QJsonObject{{u"name"_s, u"Atlas Cars"_s},
                                                                          {u"address"_s, u"12 bd Zerktouni"_s},
                                                                          {u"city"_s, u"Casablanca"_s},
                                                                          {u"ice_number"_s, u"001234567000089"_s}}}}));
        // Movements are dated from today: two in the current month and one on the 28th of the
        // previous month, which every month has. The month filter therefore has one row to leave
        // out.
        const QDate today = QDate::currentDate();
        const QByteArray ym = today.toString(u"yyyy-MM"_s).toLatin1();
        const QByteArray before = today.addMonths(-1).toString(u"yyyy-MM"_s).toLatin1();
        server.on(kCash, listReply(QJsonArray{
                             movement("entree", "paiement_client", 2310, ym + "-01", "virement", "Retour CT-52"),
                             movement("sortie", "depense", 600, ym + "-02", "especes", "=cmd|' /C calc'!A0"),
                             movement("sortie", "salaire", 4200, before + "-28", "virement", "Salaire mai"),
                         }));
    }
    void showReports()
    {
        // Keeps the created screen in the fixture so the tests can reach its buttons, and returns
        // it as the root widget.
        showRoot([this](bool, QWidget* parent) -> QWidget* { return screen = new ReportsScreen(*services, parent); });
    }
    // True only once the results view shows loaded content, not a loading or failed state.
    bool showing() const { return screen->results()->state() == CachedObjectView::State::content; }
    QString notice()
    {
        // Notices are labels named "snack". The last one found is taken as the newest; an empty
        // string means no notice was shown.
        const auto labels = root->findChildren<QLabel*>(u"snack"_s);
        return labels.isEmpty() ? QString() : labels.last()->text();
    }
    // Today's month key; every exported file name ends with it.
    QString month() const { return QDate::currentDate().toString(u"yyyy-MM"_s); }
};

} // namespace

TEST(ExportCsv, TheContractsFormatWithAmountsAsNumbers)
{
    // Purchases of June 2025 with an empty note as the last argument, so no offline-copy line is
    // written.
    ExportDocument doc = reportDocument(ReportView::purchases, QDate(2025, 6, 1), ordered(kPurchasesJson),
                                        {u"Atlas Cars"_s, u"12 bd Zerktouni  ·  Casablanca"_s}, QString());
    const QByteArray bytes = exportCsv(doc);
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF")); // UTF-8 with its byte-order mark
    // Skips the three BOM bytes before splitting into lines.
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(u'\n');
    EXPECT_EQ(lines.value(0), u"\"Journal des achats — Juin 2025\""_s);
    EXPECT_EQ(lines.value(1), u"\"Atlas Cars\""_s);
    EXPECT_EQ(lines.value(3), QString());
    EXPECT_EQ(lines.value(4), u"\"Date\";\"N° pièce\";\"Compte\";\"Libellé\";\"Montant HT\";\"TVA\";\"TVA déductible\";"
                              "\"Montant TTC\""_s);
    // The formula stays text; inner quotes doubled; amounts with a decimal comma, no unit, no grouping.
    EXPECT_EQ(lines.value(5), u"\"05/06/2025\";\"FF-12\";\"6133\";\"'=HYPERLINK(\"\"http://x\"\")\";\"700,46\";"
                              "\"140,09\";\"140,09\";\"840,55\""_s);
    EXPECT_EQ(lines.value(6), u"\"14/06/2025\";\"DEP-47\";\"6134\";\"'-Assurance \"\"flotte\"\"\";\"3683,54\";"
                              "\"736,71\";\"0,00\";\"4420,25\""_s);
    EXPECT_EQ(lines.value(8), u"\"Montant HT\";\"4384,00\""_s);
    EXPECT_TRUE(lines.last().isEmpty()); // every line ends with a line feed

    // The cash register: money out negative, so that the column sums to the balance.
    const QList<QJsonObject> rows{movement("entree", "paiement_client", 2310, "2025-06-01", "virement", "Retour"),
                                  movement("sortie", "restitution_caution", 1250.5, "2025-06-02", "cheque", "")};
    // The cash document is built from the rows given, with title "Caisse" and one heading line.
    const QString cash = QString::fromUtf8(exportCsv(cashDocument(rows, u"Caisse"_s, {u"Atlas Cars"_s}, QString())));
    EXPECT_TRUE(cash.contains(u"\"Date\";\"Type\";\"Catégorie\";\"Description\";\"Mode\";\"Montant\"\n"_s));
    EXPECT_TRUE(
        cash.contains(u"\"01/06/2025\";\"Entrée\";\"Paiement client\";\"Retour\";\"Virement\";\"2310,00\"\n"_s));
    EXPECT_TRUE(
        cash.contains(u"\"02/06/2025\";\"Sortie\";\"Restitution de caution\";\"\";\"Chèque\";\"-1250,50\"\n"_s));
    // Balance of the signed column: 2310 − 1250.50 = 1059.50.
    EXPECT_TRUE(cash.contains(u"\"Solde\";\"1059,50\"\n"_s));
    // A tiny negative rounds to "0,00" with no minus sign.
    EXPECT_EQ(csvAmount(-0.001), u"0,00"_s);
}

TEST_F(ExportTest, EachViewInOneClickThenTheCopyOfflineWithItsDate)
{
    serveMonth();
    showReports();
    // Waits for the default summary view, then again after switching, so the export reads loaded
    // purchases rather than a loading state.
    ASSERT_TRUE(waitUntil([&] { return showing(); }));
    screen->setView(ReportView::purchases);
    ASSERT_TRUE(waitUntil([&] { return showing(); }));

    screen->csvButton()->click();
    const QString csv = QDir(out.path()).filePath(u"journal-achats-"_s + month() + u".csv"_s);
    ASSERT_TRUE(waitUntil([&] { return !platform.opened.isEmpty(); }));
    // Separators are normalized before comparing, because the recorded path may use native ones;
    // the notice, by contrast, shows the native form.
    EXPECT_EQ(QDir::fromNativeSeparators(platform.opened.last()), csv);
    EXPECT_EQ(notice(), u"Export enregistré : "_s + QDir::toNativeSeparators(csv));
    const QString online = readText(csv);
    EXPECT_TRUE(online.contains(u"\"700,46\""_s));
    EXPECT_TRUE(online.contains(u"\"ICE : 001234567000089\""_s)) << online.toStdString(); // the agency's details
    // A live export carries no offline-copy note.
    EXPECT_FALSE(online.contains(u"Copie hors ligne"_s));

    // Offline: the cached copy, and its date in the CSV and in the PDF.
    server.close();
    // With the server closed, bumping the revision makes the screen reload. That reload fails, and
    // the cached copy is shown, marked by the copy pill.
    services->bumpRevision();
    ASSERT_TRUE(waitUntil([&] { return screen->copyPill()->isVisible(); }));
    screen->csvButton()->click();
    // The same file name is written again; opened grows to two while the path stays the same.
    ASSERT_TRUE(waitUntil([&] { return platform.opened.size() == 2; }));
    EXPECT_TRUE(readText(csv).contains(u"Copie hors ligne du "_s));
    EXPECT_TRUE(readText(csv).contains(u"\"700,46\""_s));
    screen->pdfButton()->click();
    ASSERT_TRUE(waitUntil([&] { return platform.opened.size() == 3; }));
    const QString pdf = platform.opened.last();
    EXPECT_TRUE(pdf.endsWith(u"journal-achats-"_s + month() + u".pdf"_s));
    const QString page = pdfText(pdf);
    EXPECT_TRUE(page.contains(u"Copie hors ligne du "_s)) << page.toStdString();
    for (const char* expected :
         {"Atlas Cars", "Journal des achats", "N° pièce", "Montant TTC", "840,55 DH", "FF-12", "5 260,80 DH"})
        EXPECT_TRUE(page.contains(QString::fromUtf8(expected))) << expected << "\n" << page.toStdString();
    // \s+ allows for any layout gap between title and value. Integer totals show no decimals ("4
    // 384 DH"), whereas 5260.8 shows "5 260,80 DH".
    EXPECT_TRUE(page.contains(QRegularExpression(u"Montant HT\\s+4 384 DH"_s))) << page.toStdString(); // the totals

    // A file that cannot be written: the user is told, nothing is opened.
    exports::setFolder(out.filePath(u"csv-is-a-file.csv"_s));
    QFile blocker(out.filePath(u"csv-is-a-file.csv"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    screen->csvButton()->click();
    ASSERT_TRUE(waitUntil([&] { return notice().startsWith(u"Export impossible : "_s); }));
    // Nothing new was opened after the failure.
    EXPECT_EQ(platform.opened.size(), 3);
}

TEST_F(ExportTest, TheMonthFolderHoldsEverythingOrNothing)
{
    serveMonth();
    showReports();
    ASSERT_TRUE(waitUntil([&] { return showing(); }));
    screen->monthFolderButton()->click();
    // A longer wait, because the folder needs five reports fetched and each drawn as CSV and PDF.
    ASSERT_TRUE(waitUntil([&] { return !platform.opened.isEmpty(); }, std::chrono::seconds(20)));
    // The folder is named after the agency name from the settings answer, then " - " and the month
    // key.
    const QString folder = QDir(out.path()).filePath(u"Atlas Cars - "_s + month());
    EXPECT_EQ(QDir::fromNativeSeparators(platform.opened.last()), folder);
    EXPECT_EQ(notice(), u"Dossier du mois enregistré : "_s + QDir::toNativeSeparators(folder));
    // Sorted by name so it can be compared with the alphabetical list of ten files.
    QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    const QStringList expected{u"caisse-"_s + month() + u".csv"_s,
                               u"caisse-"_s + month() + u".pdf"_s,
                               u"journal-achats-"_s + month() + u".csv"_s,
                               u"journal-achats-"_s + month() + u".pdf"_s,
                               u"journal-ventes-"_s + month() + u".csv"_s,
                               u"journal-ventes-"_s + month() + u".pdf"_s,
                               u"resume-"_s + month() + u".csv"_s,
                               u"resume-"_s + month() + u".pdf"_s,
                               u"tva-"_s + month() + u".csv"_s,
                               u"tva-"_s + month() + u".pdf"_s};
    EXPECT_EQ(files, expected);
    // The cash register: the month's movements only, a formula kept as text.
    const QString cash = readText(QDir(folder).filePath(u"caisse-"_s + month() + u".csv"_s));
    // Only the current month's movements appear: the entry of day 1 is there and the previous
    // month's salary is not. The formula-like description is prefixed with an apostrophe.
    EXPECT_TRUE(cash.contains(u"\"2310,00\""_s));
    EXPECT_TRUE(cash.contains(u"\"'=cmd|' /C calc'!A0\""_s));
    EXPECT_FALSE(cash.contains(u"Salaire mai"_s));
    EXPECT_TRUE(
        readText(QDir(folder).filePath(u"tva-"_s + month() + u".csv"_s)).contains(u"\"TVA à payer\";\"244,91\""_s));
    EXPECT_TRUE(pdfText(QDir(folder).filePath(u"resume-"_s + month() + u".pdf"_s)).contains(u"51 300 DH"_s));
    // The button is enabled again once the folder is done.
    EXPECT_TRUE(screen->monthFolderButton()->isEnabled());

    // A month whose sales journal cannot be read: the failure names it, nothing is written.
    server.on(kJournal, [](const ReceivedRequest& r) {
        if (r.query.startsWith(u"type=ventes"_s))
            return ScriptedReply::json(403, {{u"message"_s, u"Accès refusé"_s}});
        return text(kPurchasesJson);
    });
    // Uses the previous month so this folder's name differs from the first run's.
    screen->setMonth(QDate::currentDate().addMonths(-1));
    ASSERT_TRUE(waitUntil([&] { return showing(); }));
    screen->monthFolderButton()->click();
    ASSERT_TRUE(waitUntil([&] { return notice().startsWith(u"Export impossible : "_s); }));
    // The notice names the report that failed, followed by the server's message.
    EXPECT_EQ(notice(), u"Export impossible : Journal des ventes : Accès refusé"_s);
    // All or nothing: the failed month leaves no folder behind.
    EXPECT_FALSE(
        QDir(QDir(out.path()).filePath(u"Atlas Cars - "_s + QDate::currentDate().addMonths(-1).toString(u"yyyy-MM"_s)))
            .exists());
    // Only the first, successful folder was ever opened.
    EXPECT_EQ(platform.opened.size(), 1);
}

TEST_F(ExportTest, TheArabicPdfIsJoinedRightToLeftWithItsFontsEmbedded)
{
    // The language is set before the document is built, so titles and labels come out in Arabic.
    AppLang::set(u"ar"_s);
    const QString agency = u"وكالة الأطلس"_s;
    const QString file = out.filePath(u"achats-ar.pdf"_s);
    // copyNote(true, …) adds the offline-copy note with its date, which shows up below as
    // 12/06/2025.
    drawExportPdf(reportDocument(ReportView::purchases, QDate(2025, 6, 1), ordered(kPurchasesJson),
                                 {agency, u"12 bd Zerktouni"_s},
                                 exports::copyNote(true, QDateTime(QDate(2025, 6, 12), QTime(8, 30)))),
                  file);
    const QString page = pdfText(file);
    // NFKC maps shaped Arabic presentation forms back to base letters, and dropping spaces removes
    // gaps between glyph runs. The plain strings can then be matched.
    QString letters = page.normalized(QString::NormalizationForm_KC);
    letters.remove(QLatin1Char(' '));
    EXPECT_TRUE(letters.contains(u"وكالةالأطلس"_s)) << page.toStdString();
    EXPECT_TRUE(letters.contains(u"دفترالمشتريات"_s)) << page.toStdString(); // the title, in Arabic
    EXPECT_TRUE(page.contains(u"FF-12"_s));
    EXPECT_TRUE(page.contains(u"840,55"_s));
    EXPECT_TRUE(page.contains(u"12/06/2025"_s));
    EXPECT_FALSE(page.contains(u"Journal des achats"_s));
    // Right to left: the agency's name ends at the right margin, the table's
    // first column (the date) stands to the right of the last (TTC).
    const QStringList rows = page.split(u'\n');
    for (const QString& row : rows) {
        if (row.contains(u"FF-12"_s)) {
            // Within the FF-12 row, the date's column lies to the right of the TTC amount's
            // column.
            EXPECT_GT(row.indexOf(u"05/06/2025"_s), row.indexOf(u"840,55"_s)) << row.toStdString();
        }
    }
    expectFontsEmbedded(file);
    const ProcessResult fonts = runProcess(u"pdffonts"_s, {file});
    // The embedded fonts must include the family named here.
    EXPECT_TRUE(fonts.out.contains("Cairo")) << fonts.out.toStdString();

    // Optional: when the variable is set, the page is rendered to a PNG at 70 dpi for viewing; the
    // result is not checked.
    const QString pngDir = qEnvironmentVariable("QUILLMAR_PDF_PNG_DIR");
    if (!pngDir.isEmpty()) {
        QDir().mkpath(pngDir);
        runProcess(u"pdftoppm"_s, {u"-png"_s, u"-r"_s, u"70"_s, u"-singlefile"_s, file, pngDir + u"/journal-ar"_s});
    }
}

TEST_F(ExportTest, TheCashRegisterExportsTheMovementsShown)
{
    serveMonth();
    // This summary would give 2310 − 4800. The export instead sums the listed rows, as the balance
    // check at the end shows.
    const QJsonObject summary{{u"total_entree"_s, 2310}, {u"total_sortie"_s, 4800}};
    QJsonObject body{
        {u"data"_s, QJsonArray{movement("entree", "paiement_client", 2310, "2025-06-01", "virement", "Retour"),
                               movement("sortie", "salaire", 4200, "2025-05-28", "virement", "Salaire mai")}},
        {u"summary"_s, summary}};
    server.on(kCash, ScriptedReply::json(body));
    // A pending outbox entry of +250, which must not show up in the export.
    addItem(u"Caisse +250 DH"_s, u"/agency/caisse.php"_s, OutboxStatus::pending, 0, std::nullopt,
            {{u"type"_s, u"entree"_s}, {u"categorie"_s, u"autre"_s}, {u"montant"_s, 250}}, u"caisse.create"_s);
    CashRegisterScreen* cash = nullptr;
    showRoot(
        [&cash, this](bool, QWidget* parent) -> QWidget* { return cash = new CashRegisterScreen(*services, parent); });
    ASSERT_TRUE(waitUntil([&] { return cash->list()->hasResult(); }));
    auto* button = cash->findChild<QPushButton*>(u"exportButton"_s);
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_TRUE(waitUntil([&] { return !platform.opened.isEmpty(); }));
    const QString path = QDir::fromNativeSeparators(platform.opened.last());
    // The name runs from the earliest to the latest movement date, 2025-05-28 to 2025-06-01, even
    // though the server lists the newer one first.
    EXPECT_EQ(QFileInfo(path).fileName(), u"caisse-2025-05-28-2025-06-01.csv"_s);
    const QString csv = readText(path);
    QFile raw(path);
    // The raw bytes are read to check that the BOM comes directly before the title line.
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_TRUE(raw.readAll().startsWith("\xEF\xBB\xBF\"Caisse du 28/05/2025 au 01/06/2025\"\n\"Atlas Cars\"\n"))
        << csv.toStdString();
    EXPECT_TRUE(csv.contains(u"\"28/05/2025\";\"Sortie\";\"Salaire\";\"Salaire mai\";\"Virement\";\"-4200,00\"\n"_s));
    EXPECT_FALSE(csv.contains(u"250,00"_s)); // the queued movement is not the server's yet
    // 2310 − 4200 = −1890, computed from the rows shown.
    EXPECT_TRUE(csv.contains(u"\"Solde\";\"-1890,00\"\n"_s));
}

// LibreOffice opens each CSV (French conventions, as the ";" separator
// implies) with every amount a number and no formula cell. LibreOffice is too
// heavy for every run: scripts/check-csv-libreoffice installs it and runs this
// test with QUILLMAR_LIBREOFFICE=1; otherwise it is skipped.
TEST_F(ExportTest, LibreOfficeReadsAmountsAsNumbersAndNoFormula)
{
    // Skipped unless the variable is set.
    if (!qEnvironmentVariableIsSet("QUILLMAR_LIBREOFFICE"))
        GTEST_SKIP() << "run by scripts/check-csv-libreoffice (QUILLMAR_LIBREOFFICE=1)";
    // Looks up soffice on PATH.
    const QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
    ASSERT_FALSE(soffice.isEmpty()) << "soffice not found";
    const QDate june(2025, 6, 1);
    // The second heading line looks like a formula, so headings are tested as text too.
    const QStringList heading{u"Atlas Cars"_s, u"=1+1"_s};
    QList<std::pair<QString, ExportDocument>> documents{
        {u"resume"_s, reportDocument(ReportView::summary, june, ordered(kSummaryJson), heading, QString())},
        {u"achats"_s, reportDocument(ReportView::purchases, june, ordered(kPurchasesJson), heading, QString())},
        {u"ventes"_s, reportDocument(ReportView::sales, june, ordered(kSalesJson), heading, QString())},
        {u"tva"_s, reportDocument(ReportView::vat, june, ordered(kVatJson), heading, QString())},
        {u"caisse"_s,
         cashDocument({movement("entree", "paiement_client", 2310.5, "2025-06-01", "virement", "@SUM(A1:A2)"),
                       movement("sortie", "depense", 1250, "2025-06-02", "especes", "+cmd")},
                      u"Caisse"_s, heading, QString())},
    };
    // One run of LibreOffice for every file: field separator ";" (59), text
    // delimiter '"' (34), UTF-8 (76), from line 1, French (1036).
    QStringList arguments{u"-env:UserInstallation=file://"_s + out.filePath(u"lo-profile"_s),
                          u"--headless"_s,
                          u"--infilter=CSV:59,34,76,1,,1036"_s,
                          u"--convert-to"_s,
                          u"fods"_s,
                          u"--outdir"_s,
                          out.path()};
    // Each CSV is written, then added as an input, so a single soffice process converts all five.
    for (const auto& [name, document] : documents) {
        arguments.append(out.filePath(name + u".csv"_s));
        exports::write(document, exports::Format::csv, arguments.last());
    }
    // Up to 600 seconds for the whole conversion.
    const ProcessResult r = runProcess(soffice, arguments, QString(), {}, std::chrono::seconds(600));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    for (const auto& [name, document] : documents) {
        SCOPED_TRACE(name.toStdString());
        // Each output keeps its input's base name with the .fods extension, in the output
        // directory.
        QFile fods(out.filePath(name + u".fods"_s));
        ASSERT_TRUE(fods.open(QIODevice::ReadOnly)) << r.out.toStdString();

        // The amounts the document writes, in order, against the cells LibreOffice made.
        QStringList amounts;
        // Amounts are end-aligned cells that have a written form, gathered in the order the CSV
        // writes them: lines, then table rows, then totals.
        auto collect = [&amounts](const ExportCell& cell) {
            if (cell.align == ExportAlign::end && !cell.written.isEmpty())
                amounts.append(cell.written);
        };
        for (const ExportLine& line : document.lines)
            collect(line.value);
        if (document.table)
            for (const auto& row : document.table->rows)
                for (const ExportCell& cell : row)
                    collect(cell);
        for (const ExportLine& line : document.totals)
            collect(line.value);
        // Guards against passing with nothing to compare.
        ASSERT_FALSE(amounts.isEmpty());

        QStringList numbers; // the floats, written back with a decimal comma
        int formulas = 0, strings = 0;
        QXmlStreamReader xml(&fods);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"table-cell"_s)
                continue;
            const auto attributes = xml.attributes();
            if (attributes.hasAttribute(u"table:formula"_s))
                ++formulas;
            const auto type = attributes.value(u"office:value-type"_s);
            // A repeated cell stands for several columns, so its value is counted that many times;
            // a missing count reads as 0 and is raised to 1.
            const int repeated = qMax(1, attributes.value(u"table:number-columns-repeated"_s).toInt());
            if (type == u"float"_s)
                for (int i = 0; i < repeated; ++i)
                    numbers.append(csvAmount(attributes.value(u"office:value"_s).toDouble()));
            else if (type == u"string"_s)
                ++strings;
        }
        // No cell became a formula, neither the "=1+1" heading nor the "@", "+" and "-"
        // descriptions. At least one text cell exists.
        EXPECT_EQ(formulas, 0);
        EXPECT_GT(strings, 0);
        // Every amount is a number, in order (other cells, such as account
        // numbers, may be numbers too).
        int next = 0;
        // Subsequence match: next advances only when a number equals the next expected amount, so
        // other numeric cells such as account numbers are passed over. "700,46" becomes 700.46 and
        // back "700,46".
        for (const QString& number : numbers)
            if (next < amounts.size() && csvAmount(QString(amounts[next]).replace(u',', u'.').toDouble()) == number)
                ++next;
        EXPECT_EQ(next, amounts.size()) << "numbers: " << numbers.join(u' ').toStdString()
                                        << "\namounts: " << amounts.join(u' ').toStdString();
    }
}
