#include "pdf.h"

#include <QDate>
#include <QJsonValue>
#include <QStringList>

namespace quillmar::server {

namespace {

QByteArray winAnsi(const QString& s)
{
    QByteArray out;
    out.reserve(s.size());
    for (const QChar ch : s) {
        const char16_t u = ch.unicode();
        char b = '?';
        if (u >= 0x20 && u < 0x7F)
            b = char(u);
        else if (u >= 0xA0 && u <= 0xFF)
            b = char(u);
        else if (u == 0x20AC)
            b = char(0x80);
        else if (u == 0x2026)
            b = char(0x85);
        else if (u == 0x2013)
            b = char(0x96);
        else if (u == 0x2014)
            b = char(0x97);
        else if (u == 0x2018)
            b = char(0x91);
        else if (u == 0x2019)
            b = char(0x92);
        else if (u == 0x201C)
            b = char(0x93);
        else if (u == 0x201D)
            b = char(0x94);
        else if (u == 0x2022)
            b = char(0x95);
        else if (u == 0x0152)
            b = char(0x8C);
        else if (u == 0x0153)
            b = char(0x9C);
        if (b == '(' || b == ')' || b == '\\')
            out.append('\\');
        out.append(b);
    }
    return out;
}

QByteArray num(double v)
{
    return QByteArray::number(v, 'f', 2);
}

QByteArray colour(int rgb, const char* op)
{
    return num(((rgb >> 16) & 0xFF) / 255.0) + ' ' + num(((rgb >> 8) & 0xFF) / 255.0) + ' ' + num((rgb & 0xFF) / 255.0)
        + ' ' + op + '\n';
}

} // namespace

PdfWriter::PdfWriter()
{
    newPage();
}

void PdfWriter::newPage()
{
    m_pages.emplace_back();
}

void PdfWriter::text(double x, double y, const QString& s, double size, bool bold, int rgb)
{
    QByteArray& p = m_pages.back();
    p += colour(rgb, "rg");
    p += "BT /" + QByteArray(bold ? "F2 " : "F1 ") + num(size) + " Tf " + num(x) + ' ' + num(kHeight - y) + " Td ("
        + winAnsi(s) + ") Tj ET\n";
}

double PdfWriter::width(const QString& s, double size, bool bold)
{
    double units = 0;
    for (const QChar ch : s) {
        if (ch == QLatin1Char(' ') || ch == QLatin1Char('.') || ch == QLatin1Char(',') || ch == QLatin1Char(':'))
            units += 278;
        else if (ch.isDigit())
            units += 556;
        else if (ch.isUpper())
            units += 680;
        else
            units += bold ? 580 : 520;
    }
    return units * size / 1000.0;
}

void PdfWriter::line(double x1, double y1, double x2, double y2, double lineWidth, int rgb)
{
    QByteArray& p = m_pages.back();
    p += colour(rgb, "RG") + num(lineWidth) + " w " + num(x1) + ' ' + num(kHeight - y1) + " m " + num(x2) + ' '
        + num(kHeight - y2) + " l S\n";
}

void PdfWriter::rect(double x, double y, double w, double h, double lineWidth, int strokeRgb, int fillRgb)
{
    QByteArray& p = m_pages.back();
    if (fillRgb >= 0)
        p += colour(fillRgb, "rg");
    p += colour(strokeRgb, "RG") + num(lineWidth) + " w " + num(x) + ' ' + num(kHeight - y - h) + ' ' + num(w) + ' '
        + num(h) + (fillRgb >= 0 ? " re B\n" : " re S\n");
}

QByteArray PdfWriter::finish(const QString& title)
{
    // Objects: 1 catalog, 2 pages, 3 Helvetica, 4 Helvetica-Bold, 5 info, then page/content pairs.
    std::vector<QByteArray> objects;
    QByteArray kids;
    const int n = int(m_pages.size());
    for (int i = 0; i < n; ++i)
        kids += QByteArray::number(6 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(n) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
    objects.push_back("<< /Title (" + winAnsi(title) + ") /Producer (Quillmar agency server) >>");
    for (int i = 0; i < n; ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + num(kWidth) + ' ' + num(kHeight)
                          + "] /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /Contents "
                          + QByteArray::number(7 + 2 * i) + " 0 R >>");
        const QByteArray& content = m_pages[size_t(i)];
        objects.push_back("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content
                          + "\nendstream");
    }
    QByteArray out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<qsizetype> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += QByteArray::number(qint64(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(qint64(objects.size() + 1)) + "\n0000000000 65535 f \n";
    for (qsizetype off : offsets)
        out += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(qint64(objects.size() + 1))
        + " /Root 1 0 R /Info 5 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QByteArray contractPdf(const QJsonObject& agency, const QJsonObject& c)
{
    const auto txt = [&](const char* key) {
        const QJsonValue v = c.value(QLatin1String(key));
        if (v.isDouble())
            return QString::number(v.toDouble(), 'g', 12);
        const QString s = v.toString();
        return s.isEmpty() ? QStringLiteral("-") : s;
    };
    const auto money = [&](const char* key) {
        return QString::number(c.value(QLatin1String(key)).toDouble(), 'f', 2) + QStringLiteral(" DH");
    };
    const auto frDate = [](const QString& iso) {
        const QDate d = QDate::fromString(iso.left(10), Qt::ISODate);
        return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("-");
    };
    constexpr int indigo = 0x3F51B5, grey = 0x616161, light = 0xE8EAF6;
    constexpr double left = 56.69, right = PdfWriter::kWidth - 56.69;

    PdfWriter pdf;
    double y = 70;
    pdf.text(left, y, agency.value(QStringLiteral("name")).toString(), 18, true, indigo);
    y += 16;
    const QString contact = QStringList{agency.value(QStringLiteral("address")).toString(),
                                        agency.value(QStringLiteral("city")).toString(),
                                        agency.value(QStringLiteral("phone")).toString()}
                                .join(QStringLiteral(" · "));
    pdf.text(left, y, contact, 9, false, grey);
    y += 26;
    pdf.rect(left, y, right - left, 34, 1, indigo, light);
    pdf.text(left + 10, y + 22, QStringLiteral("CONTRAT DE LOCATION N° %1").arg(txt("contract_number")), 14, true, indigo);
    const QString book = c.value(QStringLiteral("book_contract_number")).toString();
    if (!book.isEmpty())
        pdf.text(right - 10 - PdfWriter::width(QStringLiteral("Carnet : ") + book, 10), y + 21,
                 QStringLiteral("Carnet : ") + book, 10, false, grey);
    y += 50;

    const auto section = [&](const QString& title) {
        y += 10;
        pdf.text(left, y, title, 13, true, indigo);
        y += 5;
        pdf.line(left, y, right, y, 0.6, indigo);
        y += 15;
    };
    const auto row = [&](const QString& label, const QString& value) {
        pdf.text(left, y, label, 10, false, grey);
        pdf.text(left + 150, y, value, 10);
        y += 16;
    };

    section(QStringLiteral("Locataire"));
    row(QStringLiteral("Nom"), txt("customer_name"));
    row(QStringLiteral("Téléphone"), txt("customer_phone"));
    const QString cin = txt("customer_cin");
    row(QStringLiteral("CIN / Passeport"), cin.startsWith(QLatin1String("TMP-")) ? QStringLiteral("-") : cin);

    section(QStringLiteral("Véhicule"));
    row(QStringLiteral("Voiture"), txt("car"));
    row(QStringLiteral("Immatriculation"), txt("registration_number"));
    row(QStringLiteral("Kilométrage départ"), txt("km_depart"));

    section(QStringLiteral("Période"));
    row(QStringLiteral("Départ"), frDate(txt("start_date")) + QStringLiteral("  ") + txt("start_time"));
    const QString end = c.value(QStringLiteral("effective_end")).toString();
    row(QStringLiteral("Retour prévu"), frDate(end) + QStringLiteral("  ") + end.mid(11, 5));
    row(QStringLiteral("Durée"), txt("days") + QStringLiteral(" jour(s)"));
    if (c.value(QStringLiteral("status")).toString() == QLatin1String("terminee"))
        row(QStringLiteral("Retour effectif"), frDate(txt("return_date")) + QStringLiteral("  ") + txt("return_time"));

    section(QStringLiteral("Montants"));
    row(QStringLiteral("Prix par jour"), money("price_per_day"));
    row(QStringLiteral("Total"), money("total"));
    row(QStringLiteral("Payé"), money("paid"));
    row(QStringLiteral("Reste"), money("rest"));
    row(QStringLiteral("Caution"), money("deposit_amount"));

    const QString notes = c.value(QStringLiteral("notes")).toString();
    if (!notes.isEmpty()) {
        section(QStringLiteral("Remarques"));
        row(QString(), notes.left(90));
    }

    const double sigY = PdfWriter::kHeight - 56.69 - 90;
    pdf.text(left, sigY, QStringLiteral("Signature du locataire"), 10, true);
    const QString agencySig = QStringLiteral("Signature de l'agence");
    pdf.text(right - PdfWriter::width(agencySig, 10, true), sigY, agencySig, 10, true);
    pdf.line(left, sigY + 60, left + 180, sigY + 60, 0.5, grey);
    pdf.line(right - 180, sigY + 60, right, sigY + 60, 0.5, grey);
    return pdf.finish(QStringLiteral("Contrat %1").arg(txt("contract_number")));
}


QByteArray damageReportPdf(const QJsonObject& agency, const QJsonObject& c, const QJsonArray& reports)
{
    const auto txt = [](const QJsonValue& v) {
        if (v.isDouble())
            return QString::number(v.toDouble(), 'g', 12);
        const QString s = v.toString();
        return s.isEmpty() ? QStringLiteral("-") : s;
    };
    const auto frDate = [](const QString& iso) {
        const QDate d = QDate::fromString(iso.left(10), Qt::ISODate);
        return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("-");
    };
    constexpr int indigo = 0x3F51B5, grey = 0x616161, light = 0xE8EAF6;
    constexpr double left = 56.69, right = PdfWriter::kWidth - 56.69, bottom = PdfWriter::kHeight - 70;

    PdfWriter pdf;
    double y = 70;
    pdf.text(left, y, agency.value(QStringLiteral("name")).toString(), 18, true, indigo);
    y += 26;
    pdf.rect(left, y, right - left, 34, 1, indigo, light);
    pdf.text(left + 10, y + 22,
             QStringLiteral("ÉTAT DES LIEUX - CONTRAT N° %1").arg(txt(c.value(QStringLiteral("contract_number")))), 14, true,
             indigo);
    y += 56;
    const auto row = [&](const QString& label, const QString& value) {
        if (y > bottom) {
            pdf.newPage();
            y = 70;
        }
        pdf.text(left, y, label, 10, false, grey);
        pdf.text(left + 150, y, value, 10);
        y += 16;
    };
    row(QStringLiteral("Locataire"), txt(c.value(QStringLiteral("customer_name"))));
    row(QStringLiteral("Voiture"), txt(c.value(QStringLiteral("car"))));
    row(QStringLiteral("Immatriculation"), txt(c.value(QStringLiteral("registration_number"))));

    if (reports.isEmpty()) {
        y += 10;
        row(QString(), QStringLiteral("Aucune photo pour le moment."));
    }
    for (const QJsonValue v : reports) {
        const QJsonObject r = v.toObject();
        y += 10;
        if (y > bottom) {
            pdf.newPage();
            y = 70;
        }
        const bool back = r.value(QStringLiteral("type")).toString() == QLatin1String("retour");
        pdf.text(left, y, back ? QStringLiteral("Retour (après)") : QStringLiteral("Départ (avant)"), 13, true, indigo);
        y += 5;
        pdf.line(left, y, right, y, 0.6, indigo);
        y += 15;
        row(QStringLiteral("Date"), frDate(r.value(QStringLiteral("created_at")).toString()));
        row(QStringLiteral("Kilométrage"), txt(r.value(QStringLiteral("mileage"))));
        row(QStringLiteral("Carburant"), txt(r.value(QStringLiteral("fuel_level"))));
        const QJsonArray photos = r.value(QStringLiteral("photos")).toArray();
        QStringList captions;
        for (const QJsonValue p : photos)
            captions << txt(p.toObject().value(QStringLiteral("caption")));
        row(QStringLiteral("Photos"), QString::number(photos.size()));
        for (qsizetype i = 0; i < captions.size(); i += 6)
            row(QString(), captions.mid(i, 6).join(QStringLiteral(", ")));
    }
    return pdf.finish(QStringLiteral("État des lieux %1").arg(txt(c.value(QStringLiteral("contract_number")))));
}

} // namespace quillmar::server
