// Stand-in server, end to end: expenses, invoices, quotes and their PDFs.
#include "server_fixture.h"
#include "vat_cases.h"

using namespace Qt::StringLiterals;

namespace quillmar::server_tests {

namespace {

// Fixed two decimals, so 12.5 becomes "12.50" and can be compared with the case strings.
QString money(double v)
{
    return QString::number(v, 'f', 2);
}

} // namespace

// VAT is computed as the shared cases expect: taken out of an amount that includes tax for
// expenses, and added to quantity times unit price for sales invoices; a VAT given by the client
// is kept.
TEST_F(ServerTest, VatFollowsTheSharedMoneyRules)
{
    // Each expense amount is tax-included; the server must extract the VAT the case gives.
    for (const auto& c : test::kIncludedVatCases) {
        const HttpAnswer e = send("POST", u"/agency/expenses.php"_s,
                                  {{u"category"_s, u"carburant"_s}, {u"amount"_s, QString::fromUtf8(c.ttc)}}, newKey());
        ASSERT_EQ(e.status, 201) << c.ttc << e.body.toStdString();
        EXPECT_EQ(money(e.json.value(u"tva_amount"_s).toDouble()), QString::fromUtf8(c.vat)) << c.ttc;
    }
    // Each invoice has one line; the server must derive the pre-tax and tax-included totals from
    // quantity and unit price.
    for (const auto& c : test::kAddedVatCases) {
        const QJsonObject item{{u"designation"_s, u"Location"_s},
                               {u"quantite"_s, QString::fromUtf8(c.quantity)},
                               {u"prix_unitaire"_s, QString::fromUtf8(c.unitPrice)}};
        const HttpAnswer f = send("POST", u"/agency/factures_out.php"_s,
                                  {{u"client_name"_s, u"Atlas Tours"_s}, {u"items"_s, QJsonArray{item}}}, newKey());
        ASSERT_EQ(f.status, 201) << c.quantity << f.body.toStdString();
        EXPECT_EQ(money(f.json.value(u"montant_ht"_s).toDouble()), QString::fromUtf8(c.ht))
            << c.quantity << " × " << c.unitPrice;
        EXPECT_EQ(money(f.json.value(u"montant_ttc"_s).toDouble()), QString::fromUtf8(c.ttc))
            << c.quantity << " × " << c.unitPrice;
    }
    // A VAT given on the receipt is kept as given.
    const HttpAnswer given =
        send("POST", u"/agency/expenses.php"_s,
             {{u"category"_s, u"reparation"_s}, {u"amount"_s, 500}, {u"tva_amount"_s, u"12,5"_s}}, newKey());
    // "12,5" with a decimal comma is stored as 12.5 and not recomputed from the amount.
    ASSERT_EQ(given.status, 201);
    EXPECT_EQ(given.json.value(u"tva_amount"_s).toDouble(), 12.5);
}

// Creating an expense or a supplier invoice books a cash-out movement of the same amount, and
// deleting it removes that movement again.
TEST_F(ServerTest, ExpensesAndSupplierInvoicesBookTheirCashOutAndTakeItBackWhenDeleted)
{
    const QJsonObject car = availableCar();
    // One kind of write, its body, and the amount that should be booked.
    struct Case {
        const char* path;
        QJsonObject body;
        double amount;
    };
    const Case cases[] = {
        {"/agency/expenses.php",
         {{u"category"_s, u"lavage"_s},
          {u"amount"_s, u"1250.50"_s},
          {u"expense_date"_s, u"2026-03-04"_s},
          {u"description"_s, u"Lavage complet"_s},
          {u"car_id"_s, car.value(u"id"_s).toInteger()}},
         1250.5},
        {"/agency/factures_in.php",
         {{u"fournisseur_name"_s, u"Garage Al Amal"_s},
          {u"date_facture"_s, u"2026-03-05"_s},
          {u"categorie"_s, u"entretien"_s},
          {u"montant"_s, 840},
          {u"description"_s, u"Plaquettes"_s}},
         840},
    };
    for (const Case& c : cases) {
        const QString path = QString::fromUtf8(c.path);
        // Total cash out before the write, compared after it and again after the delete.
        const double before = cashSummary().value(u"total_sortie"_s).toDouble();
        const HttpAnswer created = send("POST", path, c.body, newKey());
        ASSERT_EQ(created.status, 201) << c.path << created.body.toStdString();
        const qint64 id = created.json.value(u"id"_s).toInteger();
        // Reads the booked movement directly through the control, using the id the create answer
        // returns.
        const QJsonObject m =
            server().record(u"cash_movements"_s, created.json.value(u"cash_movement_id"_s).toInteger());
        EXPECT_EQ(m.value(u"type"_s).toString(), u"sortie"_s) << c.path;
        EXPECT_EQ(m.value(u"categorie"_s).toString(), u"depense"_s) << c.path;
        EXPECT_EQ(m.value(u"mode_paiement"_s).toString(), u"especes"_s) << c.path;
        // The movement holds the amount in cents: 1250.5 × 100 = 125050, and 840 gives 84000.
        EXPECT_EQ(m.value(u"montant_c"_s).toInteger(), qint64(c.amount * 100)) << c.path;
        // The summary's total cash out grows by exactly the amount.
        EXPECT_DOUBLE_EQ(cashSummary().value(u"total_sortie"_s).toDouble(), before + c.amount) << c.path;

        const QJsonArray rows = get(path + u"?per_page=500"_s).json.value(u"data"_s).toArray();
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const QJsonValue& v) {
            return v.toObject().value(u"id"_s).toInteger() == id;
        });
        ASSERT_NE(row, rows.end()) << c.path;
        // Expenses name the field "amount"; supplier invoices name it "montant".
        EXPECT_DOUBLE_EQ(row->toObject().value(path.contains(u"expenses"_s) ? u"amount"_s : u"montant"_s).toDouble(),
                         c.amount);

        const HttpAnswer deleted = send("DELETE", path + u"?id=%1"_s.arg(id), {}, newKey());
        EXPECT_EQ(deleted.status, 200) << c.path;
        // After the delete the total is back to its earlier value.
        EXPECT_DOUBLE_EQ(cashSummary().value(u"total_sortie"_s).toDouble(), before) << c.path;
        // A second delete finds nothing.
        EXPECT_EQ(send("DELETE", path + u"?id=%1"_s.arg(id), {}, newKey()).status, 404) << c.path;
    }
    // The expense's car is described for the list.
    const HttpAnswer withCar =
        send("POST", u"/agency/expenses.php"_s,
             {{u"category"_s, u"peage"_s}, {u"amount"_s, 35}, {u"car_id"_s, car.value(u"id"_s).toInteger()}}, newKey());
    ASSERT_EQ(withCar.status, 201);
    // The test takes the first row of the filtered list as the expense just created.
    const QJsonObject first =
        get(u"/agency/expenses.php?category=peage&per_page=500"_s).json.value(u"data"_s).toArray().first().toObject();
    // The row's car_info text includes the car's registration number.
    EXPECT_TRUE(first.value(u"car_info"_s).toString().contains(car.value(u"registration_number"_s).toString()));
}

// Each finance write refuses its bad input with 422 and names the field; unknown filter values in
// a list query give 400.
TEST_F(ServerTest, FinanceWritesRefuseBadInputNamingTheField)
{
    // A valid invoice line; withItem replaces one of its keys to make a bad one.
    const QJsonObject item{{u"designation"_s, u"Location"_s}, {u"quantite"_s, 1}, {u"prix_unitaire"_s, 100}};
    const auto withItem = [&](const char* key, const QJsonValue& v) {
        QJsonObject i = item;
        i.insert(QString::fromUtf8(key), v);
        return QJsonObject{{u"client_name"_s, u"Atlas"_s}, {u"items"_s, QJsonArray{i}}};
    };
    const QJsonObject quote{{u"client_name"_s, u"Sara"_s}, {u"description"_s, u"Clio"_s}, {u"montant"_s, 900}};
    // Copies the valid quote and overwrites or adds the given keys.
    const auto quoteWith = [&](const QJsonObject& changes) {
        QJsonObject q = quote;
        for (auto it = changes.begin(); it != changes.end(); ++it)
            q.insert(it.key(), it.value());
        return q;
    };
    struct Case {
        const char* path;
        QJsonObject body;
        const char* field;
    };
    // Cases: unknown category, zero amount, VAT above the amount, a non-boolean deductible flag,
    // zero quantity, three-decimal unit price, no lines, a February 30, an unknown supplier
    // category, a quote with days but neither a price per day nor a total, and a validity date
    // before the quote date.
    const Case cases[] = {
        {"/agency/expenses.php", {{u"category"_s, u"voyage"_s}, {u"amount"_s, 10}}, "category"},
        {"/agency/expenses.php", {{u"category"_s, u"autre"_s}, {u"amount"_s, 0}}, "amount"},
        {"/agency/expenses.php",
         {{u"category"_s, u"autre"_s}, {u"amount"_s, 100}, {u"tva_amount"_s, 120}},
         "tva_amount"},
        {"/agency/expenses.php",
         {{u"category"_s, u"autre"_s}, {u"amount"_s, 100}, {u"tva_deductible"_s, u"oui"_s}},
         "tva_deductible"},
        {"/agency/factures_out.php", withItem("quantite", 0), "quantite"},
        {"/agency/factures_out.php", withItem("prix_unitaire", u"1.999"_s), "prix_unitaire"},
        {"/agency/factures_out.php", {{u"client_name"_s, u"Atlas"_s}, {u"items"_s, QJsonArray{}}}, "items"},
        {"/agency/factures_in.php",
         {{u"fournisseur_name"_s, u"X"_s},
          {u"date_facture"_s, u"2026-02-30"_s},
          {u"categorie"_s, u"autre"_s},
          {u"montant"_s, 10},
          {u"description"_s, u"d"_s}},
         "date_facture"},
        {"/agency/factures_in.php",
         {{u"fournisseur_name"_s, u"X"_s},
          {u"date_facture"_s, u"2026-02-03"_s},
          {u"categorie"_s, u"essence"_s},
          {u"montant"_s, 10},
          {u"description"_s, u"d"_s}},
         "categorie"},
        {"/agency/devis.php", quoteWith({{u"montant"_s, QJsonValue()}, {u"days"_s, 4}}), "montant"},
        {"/agency/devis.php", quoteWith({{u"date_devis"_s, u"2026-05-10"_s}, {u"date_validite"_s, u"2026-05-09"_s}}),
         "date_validite"},
    };
    // Every case has to name its own field, not only fail.
    for (const Case& c : cases) {
        const HttpAnswer a = send("POST", QString::fromUtf8(c.path), c.body, newKey());
        EXPECT_EQ(a.status, 422) << c.path << " " << c.field << " " << a.body.toStdString();
        EXPECT_EQ(a.json.value(u"field"_s).toString(), QString::fromUtf8(c.field)) << c.path;
    }
    // An unknown category or status in a list filter is refused with 400 rather than giving an
    // empty list.
    EXPECT_EQ(get(u"/agency/expenses.php?category=voyage"_s).status, 400);
    EXPECT_EQ(get(u"/agency/devis.php?status=ouvert"_s).status, 400);
}

// A quote's total comes from its price per day times days or from a given total, its validity
// defaults to a later date, its status moves only to accepted values, and deletion also removes
// its PDF.
TEST_F(ServerTest, AQuoteIsPricedFollowsItsStatusAndIsDeleted)
{
    struct Case {
        QJsonObject prices;
        double total;
    };
    // 300 × 4 = 1200; a total alone is kept as is; with both, the given 1000 is used instead of
    // 1200.
    const Case cases[] = {
        {{{u"price_per_day"_s, 300}, {u"days"_s, 4}}, 1200},
        {{{u"montant"_s, 900}}, 900},
        {{{u"price_per_day"_s, 300}, {u"days"_s, 4}, {u"montant"_s, 1000}}, 1000}, // a given total wins
    };
    // Holds the id of the last quote created, which the checks below use.
    qint64 id = 0;
    for (const Case& c : cases) {
        QJsonObject body{{u"client_name"_s, u"Sara Tazi"_s},
                         {u"description"_s, u"Clio 4 jours"_s},
                         {u"date_devis"_s, u"2026-05-10"_s}};
        for (auto it = c.prices.begin(); it != c.prices.end(); ++it)
            body.insert(it.key(), it.value());
        const HttpAnswer a = send("POST", u"/agency/devis.php"_s, body, newKey());
        ASSERT_EQ(a.status, 201) << a.body.toStdString();
        EXPECT_DOUBLE_EQ(a.json.value(u"montant"_s).toDouble(), c.total);
        EXPECT_TRUE(a.json.value(u"numero"_s).toString().startsWith(u"DV-2026-"_s));
        id = a.json.value(u"id"_s).toInteger();
    }
    // Finds the quote in the full list; an empty object means it is not there.
    const auto quote = [&] {
        const QJsonArray rows = get(u"/agency/devis.php?per_page=500"_s).json.value(u"data"_s).toArray();
        for (const QJsonValue v : rows)
            if (v.toObject().value(u"id"_s).toInteger() == id)
                return v.toObject();
        return QJsonObject{};
    };
    // From 2026-05-10, adding 15 days gives 2026-05-25.
    EXPECT_EQ(quote().value(u"date_validite"_s).toString(), u"2026-05-25"_s); // 15 calendar days later
    // A new quote starts as "en_attente".
    EXPECT_EQ(quote().value(u"status"_s).toString(), u"en_attente"_s);

    EXPECT_EQ(send("PATCH", u"/agency/devis.php?id=%1"_s.arg(id), {{u"status"_s, u"accepte"_s}}, newKey()).status, 200);
    EXPECT_EQ(quote().value(u"status"_s).toString(), u"accepte"_s);
    // "signe" is not an accepted status, so 422.
    EXPECT_EQ(send("PATCH", u"/agency/devis.php?id=%1"_s.arg(id), {{u"status"_s, u"signe"_s}}, newKey()).status, 422);

    EXPECT_EQ(send("DELETE", u"/agency/devis.php?id=%1"_s.arg(id), {}, newKey()).status, 200);
    EXPECT_TRUE(quote().isEmpty());
    // The PDF of a deleted quote answers 404.
    EXPECT_EQ(get(u"/agency/devis_pdf.php?id=%1"_s.arg(id)).status, 404);
}

// A contract's invoice carries its number, total, paid amount and customer, and its status follows
// payment: partial or unpaid, then paid once the rest is paid.
TEST_F(ServerTest, RentalInvoicesFollowTheirContracts)
{
    const QJsonObject c = freshOpenContract(1);
    const qint64 id = c.value(u"id"_s).toInteger();
    const QJsonArray rows = get(u"/agency/invoices.php?id=%1"_s.arg(id)).json.value(u"data"_s).toArray();
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject inv = rows.first().toObject();
    // The invoice number is "FA-" followed by the contract number without its first three
    // characters.
    EXPECT_EQ(inv.value(u"invoice_number"_s).toString(), u"FA-"_s + c.value(u"contract_number"_s).toString().mid(3));
    EXPECT_DOUBLE_EQ(inv.value(u"total_amount"_s).toDouble(), c.value(u"total"_s).toDouble());
    EXPECT_DOUBLE_EQ(inv.value(u"paid_amount"_s).toDouble(), c.value(u"paid"_s).toDouble());
    EXPECT_EQ(inv.value(u"customer_name"_s).toString(), c.value(u"customer_name"_s).toString());
    // Any amount already paid makes it "partiel"; nothing paid makes it "impaye".
    EXPECT_EQ(inv.value(u"status"_s).toString(), c.value(u"paid"_s).toDouble() > 0 ? u"partiel"_s : u"impaye"_s);

    // Paid in full, it reads "paye".
    ASSERT_EQ(
        send("POST", u"/agency/payments.php"_s, {{u"contract_id"_s, id}, {u"amount"_s, c.value(u"rest"_s)}}, newKey())
            .status,
        201);
    // After full payment the invoice matches the "paye" filter and no longer matches "partiel".
    EXPECT_EQ(get(u"/agency/invoices.php?status=paye&id=%1"_s.arg(id)).json.value(u"data"_s).toArray().size(), 1);
    EXPECT_EQ(get(u"/agency/invoices.php?status=partiel&id=%1"_s.arg(id)).json.value(u"data"_s).toArray().size(), 0);
}

// Contract, invoice and quote PDFs for an Arabic name embed all their fonts, include Cairo, and
// give back the shaped name when extracted; PDFs built in parallel also come out whole.
TEST_F(ServerTest, DocumentsPrintArabicNamesWithAnEmbeddedFont)
{
    const QString name = u"يوسف الإدريسي"_s;
    // A contract for a new customer with an Arabic name, and a quote for the same.
    const QDate start = QDate::currentDate().addDays(500);
    const HttpAnswer k = send("POST", u"/agency/quick_contract.php"_s,
                              {{u"car_id"_s, availableCar().value(u"id"_s).toInteger()},
                               {u"customer_mode"_s, u"new"_s},
                               {u"new_first_name"_s, u"يوسف"_s},
                               {u"new_last_name"_s, u"الإدريسي"_s},
                               {u"new_phone"_s, u"+212 600 00 00 00"_s},
                               {u"new_cin"_s, u"TMP-ARABIC-1"_s},
                               {u"start_date"_s, start.toString(Qt::ISODate)},
                               {u"end_date"_s, start.addDays(2).toString(Qt::ISODate)},
                               {u"custom_price_per_day"_s, 300}},
                              newKey());
    ASSERT_EQ(k.status, 201) << k.body.toStdString();
    // Adds the new contract's id to the fixture's s_used set.
    s_used.insert(k.json.value(u"id"_s).toInteger());
    const HttpAnswer q = send(
        "POST", u"/agency/devis.php"_s,
        {{u"client_name"_s, name}, {u"description"_s, u"Duster 5 jours"_s}, {u"price_per_day"_s, 400}, {u"days"_s, 5}},
        newKey());
    ASSERT_EQ(q.status, 201);

    // The PDFs are written here and removed when the directory goes out of scope.
    QTemporaryDir dir;
    // If set, each PDF is also rendered to PNG in that folder.
    const QString keep = qEnvironmentVariable("QUILLMAR_PDF_PNG_DIR");
    const struct {
        QString target;
        const char* file;
    } documents[] = {
        {u"/agency/contract_pdf.php?id=%1"_s.arg(k.json.value(u"id"_s).toInteger()), "contract"},
        {u"/agency/invoice_pdf.php?id=%1"_s.arg(k.json.value(u"id"_s).toInteger()), "invoice"},
        {u"/agency/devis_pdf.php?id=%1"_s.arg(q.json.value(u"id"_s).toInteger()), "quote"},
    };
    for (const auto& d : documents) {
        const HttpAnswer pdf = get(d.target);
        ASSERT_EQ(pdf.status, 200) << d.file;
        EXPECT_EQ(pdf.header("Content-Type"), "application/pdf");
        ASSERT_TRUE(pdf.body.startsWith("%PDF")) << d.file;
        const QString file = dir.filePath(QString::fromUtf8(d.file) + u".pdf"_s);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(pdf.body);
        out.close();
        // pdffonts lists each font with its encoding and whether it is embedded.
        const ProcessResult fonts = runProcess(u"pdffonts"_s, {file});
        ASSERT_EQ(fonts.exitCode, 0) << d.file;
        EXPECT_TRUE(fonts.out.contains("Cairo")) << d.file << fonts.out.toStdString();
        // A line with Identity-H followed by spaces and "no" would be a font that is not embedded.
        EXPECT_FALSE(QString::fromUtf8(fonts.out).contains(QRegularExpression(u"Identity-H +no"_s)))
            << "every font is embedded: " << fonts.out.toStdString();
        // "-" makes pdftotext write the text to standard output.
        const ProcessResult text = runProcess(u"pdftotext"_s, {file, u"-"_s});
        ASSERT_EQ(text.exitCode, 0) << d.file;
        const QString extracted = QString::fromUtf8(text.out);
        // Shaped: the first name's letters in their joined forms (initial yeh,
        // final waw), read back in their logical order.
        EXPECT_TRUE(extracted.contains(QChar(0xFEF3)) && extracted.contains(QChar(0xFEEE)))
            << d.file << text.out.toStdString();
        // NFKC folds the joined letter forms back to the base letters, so the name reads as typed.
        EXPECT_TRUE(extracted.normalized(QString::NormalizationForm_KC).contains(u"يوسف"_s)) << d.file;
        // A "?" in the extracted text would mark a character the PDF could not map.
        EXPECT_FALSE(text.out.contains("?")) << d.file;
        // Only when the folder is set: renders at 80 dpi, with the file name prefixed by
        // "server-".
        if (!keep.isEmpty())
            runProcess(u"pdftoppm"_s,
                       {u"-png"_s, u"-r"_s, u"80"_s, file, keep + u"/server-"_s + QString::fromUtf8(d.file)});
    }

    // Documents drawn side by side on the server's threads all come whole.
    std::vector<std::thread> threads;
    // Eight requests over the three documents (index modulo 3); each thread writes only its own
    // slot, and all are joined before the bodies are read.
    std::vector<QByteArray> bodies(8);
    for (size_t i = 0; i < bodies.size(); ++i)
        threads.emplace_back([&, i] { bodies[i] = get(documents[i % 3].target).body; });
    for (std::thread& t : threads)
        t.join();
    for (const QByteArray& body : bodies)
        EXPECT_TRUE(body.startsWith("%PDF") && body.trimmed().endsWith("%%EOF"));
}

} // namespace quillmar::server_tests
