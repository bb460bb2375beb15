/*
 * Produces the server's PDF documents with Qt: rental contract, damage report, invoice and quote.
 * PdfWriter records each drawing call as a closure on the current page, measured in points on A4,
 * and plays them all onto a QPdfWriter only in finish(). Text picks the bundled Latin or Arabic
 * family string by string. The document functions lay out from top to bottom with a running y.
 * Document bundles the shared letterhead, section, row and amount layout used by the invoice and
 * the quote. Fonts are registered on first use of families(), which needs an existing
 * QGuiApplication.
 */
#include "pdf.h"

#include <QBuffer>
#include <QDate>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgRenderer>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <QJsonValue>
#include <QStringList>

namespace quillmar::server {

namespace {

// The order matters: families() takes the family names from entries 0 and 2 and only registers the
// bold files.
const char* const kFontFiles[] = {":/fonts/Inter_400Regular.ttf", ":/fonts/Inter_700Bold.ttf",
                                  ":/fonts/Cairo_400Regular.ttf", ":/fonts/Cairo_700Bold.ttf"};

struct Families {
    QString latin;  ///< the document font
    QString arabic; ///< texts with Arabic letters, and glyphs the document font lacks
};

// Returns an empty name when the resource cannot be added.
QString familyOf(const char* file)
{
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    return families.isEmpty() ? QString() : families.first();
}

const Families& families()
{
    // Initialised once, on the first call.
    static const Families f = [] {
        Families out;
        out.latin = familyOf(kFontFiles[0]);
        // Registered so that bold text can use it; its family name is not kept.
        familyOf(kFontFiles[1]);
        out.arabic = familyOf(kFontFiles[2]);
        familyOf(kFontFiles[3]);
        return out;
    }();
    return f;
}

bool hasArabic(const QString& s)
{
    // Only the basic Arabic block, U+0600 to U+06FF, counts.
    for (const QChar ch : s)
        if (ch.unicode() >= 0x0600 && ch.unicode() <= 0x06FF)
            return true;
    return false;
}

QFont fontFor(const QString& s, double size, bool bold)
{
    const Families& f = families();
    QFont font;
    // A string with any Arabic letter gets the Arabic family alone. Other text uses the Latin
    // family first, with Arabic as fallback for missing glyphs.
    if (hasArabic(s)) {
        font.setFamilies({f.arabic});
    } else {
        font.setFamilies({f.latin, f.arabic});
        // Latin needs no shaping; every character then stays extractable.
        font.setStyleStrategy(QFont::PreferNoShaping);
    }
    font.setPointSizeF(size);
    font.setBold(bold);
    return font;
}

QColor colourOf(int rgb)
{
    // Unpacks an 0xRRGGBB integer.
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

} // namespace

void registerPdfFonts()
{
    // Loads the fonts at startup instead of during the first document.
    families();
}

/// One drawing step, played on the page when the document is written.
struct PdfWriter::Step {
    std::function<void(QPainter&)> draw;
};

// Starts with one page, so every drawing call can append to m_pages.back().
PdfWriter::PdfWriter()
{
    newPage();
}

PdfWriter::~PdfWriter() = default;

void PdfWriter::newPage()
{
    m_pages.emplace_back();
}

void PdfWriter::text(double x, double y, const QString& s, double size, bool bold, int rgb)
{
    // The closure captures its arguments by value, because it runs later, inside finish().
    m_pages.back().push_back(Step{[=](QPainter& p) {
        const bool rtl = hasArabic(s);
        // Laid out on the painter's device, so the metrics match the PDF resolution.
        QTextLayout layout(s, fontFor(s, size, bold), p.device());
        QTextOption option;
        option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            layout.endLayout();
            return;
        }
        // One unwrapped line as wide as the page; because of AlignAbsolute, right-to-left text
        // still starts at x.
        line.setLineWidth(kWidth);
        line.setPosition(QPointF(0, 0));
        layout.endLayout();
        // Aligned to the left of the page whatever the run's direction: the text starts at x.
        p.setPen(colourOf(rgb));
        // y is the baseline; subtracting the ascent converts it to the top edge the layout draws
        // from.
        layout.draw(&p, QPointF(x, y - line.ascent()));
    }});
}

// Static measurement that callers use to right-align or centre text before drawing. A thread_local
// image keeps threads from sharing one device.
double PdfWriter::width(const QString& s, double size, bool bold)
{
    // Measured at the document's 72 dots per inch (one unit = one point), not the screen's.
    thread_local const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return QFontMetricsF(fontFor(s, size, bold), &device).horizontalAdvance(s);
}

void PdfWriter::line(double x1, double y1, double x2, double y2, double lineWidth, int rgb)
{
    m_pages.back().push_back(Step{[=](QPainter& p) {
        p.setPen(QPen(colourOf(rgb), lineWidth));
        p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    }});
}

void PdfWriter::rect(double x, double y, double w, double h, double lineWidth, int strokeRgb, int fillRgb)
{
    m_pages.back().push_back(Step{[=](QPainter& p) {
        p.setPen(QPen(colourOf(strokeRgb), lineWidth));
        // A negative fillRgb leaves the rectangle unfilled.
        p.setBrush(fillRgb >= 0 ? QBrush(colourOf(fillRgb)) : QBrush(Qt::NoBrush));
        p.drawRect(QRectF(x, y, w, h));
    }});
}

void PdfWriter::circle(double cx, double cy, double r, double lineWidth, int strokeRgb, int fillRgb)
{
    m_pages.back().push_back(Step{[=](QPainter& p) {
        p.setPen(QPen(colourOf(strokeRgb), lineWidth));
        // Unlike rect, the circle is always filled.
        p.setBrush(QBrush(colourOf(fillRgb)));
        p.drawEllipse(QPointF(cx, cy), r, r);
    }});
}

void PdfWriter::image(double x, double y, double w, double h, const QImage& picture)
{
    // A null image, such as empty or unreadable PNG data, draws nothing; a missing signature
    // relies on this.
    if (picture.isNull())
        return;
    m_pages.back().push_back(Step{[=](QPainter& p) {
        // Scaled to fit while keeping the aspect ratio, then centred: a 200 × 100 picture in a 172
        // × 52 box becomes 104 × 52, offset 34 points to the right.
        const QSizeF size = QSizeF(picture.size()).scaled(w, h, Qt::KeepAspectRatio);
        p.drawImage(QRectF(x + (w - size.width()) / 2, y + (h - size.height()) / 2, size.width(), size.height()),
                    picture);
    }});
}

void PdfWriter::svg(double x, double y, double w, double h, const QString& resource)
{
    m_pages.back().push_back(Step{[=](QPainter& p) {
        // The SVG resource is loaded again each time the step is played.
        QSvgRenderer renderer(resource);
        renderer.render(&p, QRectF(x, y, w, h));
    }});
}

QByteArray PdfWriter::finish(const QString& title)
{
    // Makes sure the fonts are loaded even if registerPdfFonts never ran.
    families();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    {
        // Scoped so that the painter and the writer are finished and destroyed before out is
        // returned.
        QPdfWriter writer(&buffer);
        writer.setResolution(72); // one device unit = one point
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Quillmar agency server"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                         QPageLayout::Point));
        QPainter p;
        // Thrown if painting on the PDF device cannot start.
        if (!p.begin(&writer))
            throw std::runtime_error("cannot write a PDF");
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        for (size_t i = 0; i < m_pages.size(); ++i) {
            // The writer already starts on a page, so a new page is opened only between pages.
            if (i > 0)
                writer.newPage();
            for (const Step& step : m_pages[i]) {
                // save and restore stop a step's pen and brush from leaking into the next step.
                p.save();
                step.draw(p);
                p.restore();
            }
        }
        p.end();
    }
    return out;
}

namespace {

constexpr int kSignatureGrey = 0x9E9E9E;

/// The customer's signature box: the label above, the PNG inside when given.
void signatureBox(PdfWriter& pdf, double x, double y, const QString& label, const QByteArray& png)
{
    pdf.text(x, y, label, 10, true);
    // A 180 × 60 box 6 points below the label's baseline; the image is inset 4 points inside it.
    pdf.rect(x, y + 6, 180, 60, 0.6, kSignatureGrey);
    pdf.image(x + 4, y + 10, 172, 52, QImage::fromData(png, "PNG"));
}

} // namespace

QByteArray contractPdf(const QJsonObject& agency, const QJsonObject& c, const QByteArray& signature)
{
    // Numbers print with up to 12 significant digits, so 12000 shows without decimals; empty or
    // missing values become "-".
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
        // Reads only the first ten characters, so "YYYY-MM-DD HH:MM" also works; anything
        // unparsable becomes "-".
        const QDate d = QDate::fromString(iso.left(10), Qt::ISODate);
        return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("-");
    };
    constexpr int indigo = 0x3F51B5, grey = 0x616161, light = 0xE8EAF6;
    // 56.69 points is 20 mm, used as both side margins.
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
    // Right-aligned by measuring the text and starting it that far left of the right margin.
    if (!book.isEmpty())
        pdf.text(right - 10 - PdfWriter::width(QStringLiteral("Carnet : ") + book, 10), y + 21,
                 QStringLiteral("Carnet : ") + book, 10, false, grey);
    y += 50;

    // section and row only advance y and never start a new page, so the contract must fit on one
    // page.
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
    // A CIN starting with "TMP-" is shown as "-".
    row(QStringLiteral("CIN / Passeport"), cin.startsWith(QLatin1String("TMP-")) ? QStringLiteral("-") : cin);

    section(QStringLiteral("Véhicule"));
    row(QStringLiteral("Voiture"), txt("car"));
    row(QStringLiteral("Immatriculation"), txt("registration_number"));
    row(QStringLiteral("Kilométrage départ"), txt("km_depart"));

    section(QStringLiteral("Période"));
    row(QStringLiteral("Départ"), frDate(txt("start_date")) + QStringLiteral("  ") + txt("start_time"));
    const QString end = c.value(QStringLiteral("effective_end")).toString();
    // Characters 11 to 15 of the date-time text are HH:MM; a shorter value gives an empty time.
    row(QStringLiteral("Retour prévu"), frDate(end) + QStringLiteral("  ") + end.mid(11, 5));
    row(QStringLiteral("Durée"), txt("days") + QStringLiteral(" jour(s)"));
    // The actual return appears only for a contract with status "terminee".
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
        // Shortened to 90 characters, because rows do not wrap.
        row(QString(), notes.left(90));
    }

    // The signature area sits at a fixed place, 90 points above the bottom margin, whatever the
    // content above.
    const double sigY = PdfWriter::kHeight - 56.69 - 90;
    signatureBox(pdf, left, sigY, QStringLiteral("Signature du locataire"), signature);
    const QString agencySig = QStringLiteral("Signature de l'agence");
    pdf.text(right - PdfWriter::width(agencySig, 10, true), sigY, agencySig, 10, true);
    // The agency signs on a bare line that ends at the right margin, level with the bottom of the
    // customer's box.
    pdf.line(right - 180, sigY + 60, right, sigY + 60, 0.5, grey);
    return pdf.finish(QStringLiteral("Contrat %1").arg(txt("contract_number")));
}

namespace {

struct DrawnMark {
    QJsonObject mark;
    bool atReturn = false; ///< first seen at a return: new damage
};

/// Every distinct mark of the reports in order of first sighting: a report
/// repeats the marks already known and adds its own.
std::vector<DrawnMark> distinctMarks(const QJsonArray& reports)
{
    std::vector<DrawnMark> out;
    for (const QJsonValue r : reports) {
        // Marks first seen in a "retour" report count as damage found at the return.
        const bool atReturn = r.toObject().value(QStringLiteral("type")).toString() == QLatin1String("retour");
        for (const QJsonValue v : r.toObject().value(QStringLiteral("damages")).toArray()) {
            const QJsonObject m = v.toObject();
            // Two marks are the same when view, kind and size are equal and x and y differ by less
            // than 1e-4.
            const auto same = [&](const DrawnMark& d) {
                for (const char* key : {"view", "kind", "size"})
                    if (d.mark.value(QLatin1String(key)) != m.value(QLatin1String(key)))
                        return false;
                return std::abs(d.mark.value(QStringLiteral("x")).toDouble() - m.value(QStringLiteral("x")).toDouble())
                           < 1e-4
                       && std::abs(d.mark.value(QStringLiteral("y")).toDouble()
                                   - m.value(QStringLiteral("y")).toDouble())
                              < 1e-4;
            };
            // The first sighting wins: a mark recorded at departure and repeated at return keeps
            // atReturn false. This assumes the reports come in chronological order.
            if (std::none_of(out.begin(), out.end(), same))
                out.push_back({m, atReturn});
        }
    }
    return out;
}

QString damageLabel(const QString& key)
{
    static const QHash<QString, QString> labels{{QStringLiteral("dessus"), QStringLiteral("Dessus")},
                                                {QStringLiteral("gauche"), QStringLiteral("Côté gauche")},
                                                {QStringLiteral("droit"), QStringLiteral("Côté droit")},
                                                {QStringLiteral("avant"), QStringLiteral("Avant")},
                                                {QStringLiteral("arriere"), QStringLiteral("Arrière")},
                                                {QStringLiteral("rayure"), QStringLiteral("Rayure")},
                                                {QStringLiteral("bosse"), QStringLiteral("Bosse")},
                                                {QStringLiteral("bris"), QStringLiteral("Bris")},
                                                {QStringLiteral("manquant"), QStringLiteral("Manquant")},
                                                {QStringLiteral("autre"), QStringLiteral("Autre")},
                                                {QStringLiteral("petit"), QStringLiteral("Petit")},
                                                {QStringLiteral("moyen"), QStringLiteral("Moyen")},
                                                {QStringLiteral("grand"), QStringLiteral("Grand")}};
    // Unknown keys come back unchanged.
    return labels.value(key, key);
}

/// The five views of the car with the numbered marks; returns the height used.
double damageDiagram(PdfWriter& pdf, double left, double top, const std::vector<DrawnMark>& marks)
{
    struct Place {
        const char* view;
        QRectF box;
    };
    // Fixed boxes in points, relative to left and top. The top and side views share the first two
    // rows, and the front and rear views sit beside the right-hand side view.
    const Place places[] = {
        {"dessus", QRectF(left, top, 230, 103.5)},
        {"gauche", QRectF(left + 250, top, 230, 92)},
        {"droit", QRectF(left, top + 118, 230, 92)},
        {"avant", QRectF(left + 250, top + 112, 110, 82.5)},
        {"arriere", QRectF(left + 370, top + 112, 110, 82.5)},
    };
    for (const Place& place : places) {
        pdf.svg(place.box.x(), place.box.y(), place.box.width(), place.box.height(),
                QStringLiteral(":/car/%1.svg").arg(QLatin1String(place.view)));
        pdf.text(place.box.x(), place.box.bottom() + 9, damageLabel(QLatin1String(place.view)), 7, false, 0x616161);
    }
    for (size_t i = 0; i < marks.size(); ++i) {
        const QJsonObject& m = marks[i].mark;
        for (const Place& place : places) {
            if (m.value(QStringLiteral("view")).toString() != QLatin1String(place.view))
                continue;
            // x and y are fractions of the view's box: x = 0.5 on "dessus" lands 115 points right
            // of left.
            const double cx = place.box.x() + m.value(QStringLiteral("x")).toDouble() * place.box.width();
            const double cy = place.box.y() + m.value(QStringLiteral("y")).toDouble() * place.box.height();
            // The fill colour tells new damage found at return from damage already present at
            // departure.
            pdf.circle(cx, cy, 6.5, 1, 0xFFFFFF, marks[i].atReturn ? 0xD32F2F : 0x616161);
            const QString n = QString::number(i + 1);
            // The number is centred on the dot, and i + 1 matches the "Dégât n" rows listed below.
            pdf.text(cx - PdfWriter::width(n, 7, true) / 2, cy + 2.5, n, 7, true, 0xFFFFFF);
        }
    }
    // The height is fixed whatever the marks. The lowest boxes end at top + 210 with labels 9
    // points below; 242 leaves a gap before the list.
    return 242;
}

} // namespace

QByteArray damageReportPdf(const QJsonObject& agency, const QJsonObject& c, const QJsonArray& reports,
                           const std::vector<QByteArray>& signatures)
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
        // Unlike contractPdf, rows here start a new page once y passes the bottom limit.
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

    // With no reports, a single line says so, and the damage section is skipped because no marks
    // exist.
    if (reports.isEmpty()) {
        y += 10;
        row(QString(), QStringLiteral("Aucune photo pour le moment."));
    }
    for (qsizetype index = 0; index < reports.size(); ++index) {
        const QJsonObject r = reports.at(index).toObject();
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
        // Captions are listed six per row.
        for (qsizetype i = 0; i < captions.size(); i += 6)
            row(QString(), captions.mid(i, 6).join(QStringLiteral(", ")));
        const qsizetype marks = r.value(QStringLiteral("damages")).toArray().size();
        row(QStringLiteral("Dégâts marqués"), QString::number(marks));
        // Starts a new page when fewer than 80 points remain, so the signature box is not split
        // from its report.
        if (y + 80 > bottom) {
            pdf.newPage();
            y = 70;
        }
        y += 8;
        signatureBox(pdf, left, y, QStringLiteral("Signature du locataire"),
                     size_t(index) < signatures.size() ? signatures[size_t(index)] : QByteArray());
        y += 78;
    }

    // The car's views with every mark, numbered, then the list.
    const std::vector<DrawnMark> marks = distinctMarks(reports);
    if (!marks.empty()) {
        // The section needs about 270 points: its title and rule plus the 242-point diagram.
        if (y + 270 > bottom) {
            pdf.newPage();
            y = 70;
        }
        y += 10;
        pdf.text(left, y, QStringLiteral("Dégâts"), 13, true, indigo);
        y += 5;
        pdf.line(left, y, right, y, 0.6, indigo);
        y += 12;
        y += damageDiagram(pdf, left, y, marks);
        for (size_t i = 0; i < marks.size(); ++i) {
            const QJsonObject& m = marks[i].mark;
            QStringList parts{damageLabel(m.value(QStringLiteral("view")).toString()),
                              damageLabel(m.value(QStringLiteral("kind")).toString()),
                              damageLabel(m.value(QStringLiteral("size")).toString()),
                              marks[i].atReturn ? QStringLiteral("Nouveau au retour") : QStringLiteral("Au départ")};
            if (const QString note = m.value(QStringLiteral("note")).toString(); !note.isEmpty())
                parts << note.left(60);
            row(QStringLiteral("Dégât %1").arg(i + 1), parts.join(QStringLiteral(" · ")));
        }
    }
    return pdf.finish(QStringLiteral("État des lieux %1").arg(txt(c.value(QStringLiteral("contract_number")))));
}

namespace {

/// A one-page business document: letterhead, title box, labelled lines, a
/// table of amounts.
class Document {
public:
    static constexpr int kIndigo = 0x3F51B5, kGrey = 0x616161, kLight = 0xE8EAF6;
    static constexpr double kLeft = 56.69, kRight = PdfWriter::kWidth - 56.69;

    // Empty contact parts are skipped here, unlike the contract's letterhead, so no empty
    // separators appear.
    Document(const QJsonObject& agency, const QString& title, const QString& number)
    {
        m_pdf.text(kLeft, m_y, agency.value(QStringLiteral("name")).toString(), 18, true, kIndigo);
        m_y += 16;
        QStringList contact;
        for (const char* key : {"address", "city", "phone", "email"}) {
            const QString v = agency.value(QLatin1String(key)).toString();
            if (!v.isEmpty())
                contact << v;
        }
        m_pdf.text(kLeft, m_y, contact.join(QStringLiteral(" · ")), 9, false, kGrey);
        m_y += 26;
        m_pdf.rect(kLeft, m_y, kRight - kLeft, 34, 1, kIndigo, kLight);
        m_pdf.text(kLeft + 10, m_y + 22, title + QStringLiteral(" N° ") + number, 14, true, kIndigo);
        m_y += 50;
    }

    void section(const QString& title)
    {
        m_y += 10;
        m_pdf.text(kLeft, m_y, title, 13, true, kIndigo);
        m_y += 5;
        m_pdf.line(kLeft, m_y, kRight, m_y, 0.6, kIndigo);
        m_y += 15;
    }

    void row(const QString& label, const QString& value)
    {
        m_pdf.text(kLeft, m_y, label, 10, false, kGrey);
        // An empty value prints as "-", because textOf does not substitute it.
        m_pdf.text(kLeft + 150, m_y, value.isEmpty() ? QStringLiteral("-") : value, 10);
        m_y += 16;
    }

    /// A label at the left and an amount at the right edge.
    void amount(const QString& label, double dirhams, bool strong = false)
    {
        const QString value = money(dirhams);
        // Labels start 230 points left of the right margin. A strong line uses size 11, bold and
        // colour 0, which unpacks to black.
        m_pdf.text(kRight - 230, m_y, label, strong ? 11 : 10, strong, strong ? 0 : kGrey);
        // Right-aligned on the margin by measuring the formatted amount.
        m_pdf.text(kRight - PdfWriter::width(value, strong ? 11 : 10, strong), m_y, value, strong ? 11 : 10, strong);
        m_y += strong ? 18 : 16;
    }

    void gap(double points) { m_y += points; }
    PdfWriter& pdf() { return m_pdf; }
    double y() const { return m_y; }

    static QString money(double dirhams) { return QString::number(dirhams, 'f', 2) + QStringLiteral(" DH"); }
    static QString frDate(const QString& iso)
    {
        const QDate d = QDate::fromString(iso.left(10), Qt::ISODate);
        return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("-");
    }

private:
    PdfWriter m_pdf;
    double m_y = 70;
};

// Returns empty text for a missing key; callers rely on that to test whether a field is present.
QString textOf(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? QString::number(v.toDouble(), 'g', 12) : v.toString();
}

} // namespace

QByteArray invoicePdf(const QJsonObject& agency, const QJsonObject& inv)
{
    const QString number = textOf(inv, "invoice_number");
    Document doc(agency, QStringLiteral("FACTURE"), number);
    doc.row(QStringLiteral("Date"), Document::frDate(textOf(inv, "invoice_date")));
    doc.row(QStringLiteral("Contrat"), textOf(inv, "contract_number"));
    doc.section(QStringLiteral("Client"));
    doc.row(QStringLiteral("Nom"), textOf(inv, "customer_name"));
    doc.section(QStringLiteral("Location"));
    doc.row(QStringLiteral("Voiture"), textOf(inv, "car"));
    doc.row(QStringLiteral("Période"), Document::frDate(textOf(inv, "start_date")) + QStringLiteral(" → ")
                                           + Document::frDate(textOf(inv, "end_date")));
    doc.row(QStringLiteral("Durée"), textOf(inv, "days") + QStringLiteral(" jour(s) × ")
                                         + Document::money(inv.value(QStringLiteral("price_per_day")).toDouble()));
    doc.section(QStringLiteral("Montants"));
    doc.amount(QStringLiteral("Total HT"), inv.value(QStringLiteral("total_ht")).toDouble());
    doc.amount(QStringLiteral("TVA 20 %"), inv.value(QStringLiteral("total_tva")).toDouble());
    doc.amount(QStringLiteral("Total TTC"), inv.value(QStringLiteral("total_amount")).toDouble(), true);
    doc.gap(6);
    doc.amount(QStringLiteral("Payé"), inv.value(QStringLiteral("paid_amount")).toDouble());
    // Clamped at zero, so an overpaid invoice shows 0.00 DH instead of a negative rest.
    doc.amount(QStringLiteral("Reste à payer"),
               std::max(0.0, inv.value(QStringLiteral("total_amount")).toDouble()
                                 - inv.value(QStringLiteral("paid_amount")).toDouble()));
    return doc.pdf().finish(QStringLiteral("Facture %1").arg(number));
}

QByteArray devisPdf(const QJsonObject& agency, const QJsonObject& q)
{
    const QString number = textOf(q, "numero");
    Document doc(agency, QStringLiteral("DEVIS"), number);
    doc.row(QStringLiteral("Date"), Document::frDate(textOf(q, "date_devis")));
    doc.row(QStringLiteral("Valable jusqu'au"), Document::frDate(textOf(q, "date_validite")));
    doc.section(QStringLiteral("Client"));
    doc.row(QStringLiteral("Nom"), textOf(q, "client_name"));
    doc.row(QStringLiteral("Téléphone"), textOf(q, "client_phone"));
    // The ICE row appears only when the quote has one.
    if (!textOf(q, "client_ice").isEmpty())
        doc.row(QStringLiteral("ICE"), textOf(q, "client_ice"));
    doc.section(QStringLiteral("Objet"));
    doc.row(QStringLiteral("Description"), textOf(q, "description").left(90));
    // The rate row depends on the key being present, not on its value; a present but non-numeric
    // value prints as 0.00 DH.
    if (q.contains(QStringLiteral("price_per_day")))
        doc.row(QStringLiteral("Tarif"), Document::money(q.value(QStringLiteral("price_per_day")).toDouble())
                                             + QStringLiteral(" × ") + textOf(q, "days") + QStringLiteral(" jour(s)"));
    if (!textOf(q, "notes").isEmpty())
        doc.row(QStringLiteral("Notes"), textOf(q, "notes").left(90));
    doc.section(QStringLiteral("Montants"));
    doc.amount(QStringLiteral("Total HT"), q.value(QStringLiteral("montant_ht")).toDouble());
    doc.amount(QStringLiteral("TVA 20 %"), q.value(QStringLiteral("montant_tva")).toDouble());
    doc.amount(QStringLiteral("Total TTC"), q.value(QStringLiteral("montant")).toDouble(), true);
    return doc.pdf().finish(QStringLiteral("Devis %1").arg(number));
}

} // namespace quillmar::server
