/*
 * Draws the driver designation letter as an A4 PDF, in French or Arabic. drawDesignationLetter
 * writes through a QSaveFile, so the target file is replaced only once the whole document is
 * written. It paints at 72 dpi, so every coordinate is in points. Text goes through the private
 * Writer, which keeps a vertical cursor, lays each paragraph or label/value pair out with
 * QTextLayout and mirrors horizontal positions in the Arabic letter. isolated keeps Latin values
 * in order inside right-to-left lines, letterFamilies registers the bundled fonts once, and
 * letterFileName derives the file name from the fine's id.
 */
#include "ui/screens/fines/fine_letter.h"

#include <QDate>
#include <QFontDatabase>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextLayout>

#include "core/failure.h"
#include "core/values.h"
#include "i18n.h"
#include "ui/screens/fines/fine_actions.h"
#include "ui/screens/fines/fine_rows.h"

using namespace Qt::StringLiterals;

namespace quillmar::fines {

namespace {

const QColor kInk(33, 33, 33);
const QColor kGrey(97, 97, 97);
const QColor kIndigo(63, 81, 181);

QString familyOf(const QString& resource)
{
    // Registers an embedded font file. A failed load (negative id), or a file with no family,
    // gives an empty name.
    const int id = QFontDatabase::addApplicationFont(resource);
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    return families.isEmpty() ? QString() : families.first();
}

/// The letter's fonts: Inter for French, Cairo for Arabic (and the Latin inside it).
QStringList letterFamilies(bool arabic)
{
    // Each static is initialised only once, on the first call, so the fonts are registered once
    // per process. The bold file is registered too, but only the regular file's family name is
    // kept.
    static const QString latin = [] {
        familyOf(u":/fonts/Inter_700Bold.ttf"_s);
        return familyOf(u":/fonts/Inter_400Regular.ttf"_s);
    }();
    static const QString cairo = [] {
        familyOf(u":/fonts/Cairo_700Bold.ttf"_s);
        return familyOf(u":/fonts/Cairo_400Regular.ttf"_s);
    }();
    // The letter's own script comes first; the other family follows in the list for characters the
    // first lacks.
    return arabic ? QStringList{cairo, latin} : QStringList{latin, cairo};
}

/// In the Arabic letter, a text without Arabic letters (a plate, a reference, a
/// date, a Latin name or address) isolated left to right, so that it keeps its
/// order inside right-to-left lines; a left-to-right mark opens the isolate, or
/// the layout moves a leading neutral ("214, …") to its far side.
QString isolated(const QString& text, bool arabic)
{
    // French letters and empty texts pass through unchanged.
    if (!arabic || text.isEmpty())
        return text;
    // Any character in the Arabic block, U+0600 to U+06FF, leaves the text to the right-to-left
    // flow.
    for (QChar c : text)
        if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF)
            return text;
    // U+2066 opens a left-to-right isolate, U+200E is the left-to-right mark, and U+2069 closes
    // the isolate.
    return QChar(0x2066) + (QChar(0x200E) + text) + QChar(0x2069);
}

/// Writes paragraphs down the page from its leading edge, in points.
class Writer {
public:
    Writer(QPainter& painter, qreal width, bool arabic) : m_p(painter), m_width(width), m_arabic(arabic) {}

    // The cursor: points down from the top of the paint rectangle to where the next paragraph
    // starts. Callers add their own gaps to it.
    qreal y = 0;

    /// Lays `text` out in a box of `width` at `x` from the leading edge; draws
    /// it at `top` unless `draw` is false; answers its height.
    qreal block(const QString& text, qreal x, qreal top, qreal width, qreal size, const QColor& color, bool bold,
                bool draw = true)
    {
        QFont font;
        font.setFamilies(letterFamilies(m_arabic));
        font.setPointSizeF(size);
        font.setBold(bold);
        // Latin text skips shaping; the Arabic letter keeps it so that its letters join.
        if (!m_arabic)
            font.setStyleStrategy(QFont::PreferNoShaping);
        QTextLayout layout(isolated(text, m_arabic), font, m_p.device());
        // The alignment is absolute, so right means right whatever the text direction.
        QTextOption option;
        option.setTextDirection(m_arabic ? Qt::RightToLeft : Qt::LeftToRight);
        option.setAlignment((m_arabic ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
        // Long words such as references or email addresses break anywhere rather than run past the
        // box.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        qreal height = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, height));
            height += line.height() * 1.08;
        }
        layout.endLayout();
        if (draw) {
            m_p.setPen(color);
            // In Arabic, x counts from the right edge. On A4 with 56.69-point side margins the
            // width is 481.9. The field value box (x 150, width 331.9) then lands at left 0, and
            // the label box (x 0, width 150) at 331.9, so the label sits on the right.
            const qreal left = m_arabic ? m_width - x - width : x;
            layout.draw(&m_p, QPointF(left, top));
        }
        return height;
    }

    void paragraph(const QString& text, qreal size = 10.5, bool bold = false, const QColor& color = kInk)
    {
        y += block(text, 0, y, m_width, size, color, bold);
    }

    /// A label and its value side by side, on one line or more.
    void field(const QString& label, const QString& value)
    {
        constexpr qreal labelWidth = 150;
        const qreal h1 = block(label, 0, y, labelWidth, 10, kGrey, false);
        const qreal h2 =
            block(value.isEmpty() ? u"-"_s : value, labelWidth, y, m_width - labelWidth, 10.5, kInk, false);
        // The cursor advances by the taller of label and value, plus 3 points; an empty value is
        // shown as "-".
        y += std::max(h1, h2) + 3;
    }

    void heading(const QString& text)
    {
        // 10 points above the heading, the rule 1 point under its text, and 6 points below the
        // rule.
        y += 10;
        paragraph(text, 12, true, kIndigo);
        m_p.setPen(QPen(kIndigo, 0.8));
        m_p.drawLine(QPointF(0, y + 1), QPointF(m_width, y + 1));
        y += 6;
    }

    qreal width() const { return m_width; }

private:
    QPainter& m_p;
    qreal m_width;
    bool m_arabic;
};

QString dayText(const QString& date)
{
    // "2026-03-12", or a longer datetime, becomes "12/03/2026"; a shorter text is returned
    // unchanged.
    return date.size() >= 10 ? date.mid(8, 2) + u'/' + date.mid(5, 2) + u'/' + date.left(4) : date;
}

} // namespace

QString letterFileName(const QJsonObject& fine, bool arabic)
{
    QString id = textOf(fine, "id");
    // Example: "local:7f3" becomes "local_7f3". Any other character that is not a letter, digit, _
    // or - becomes _, so the Arabic letter's file is "designation_local_7f3_ar.pdf".
    id.replace(u"local:"_s, u"local_"_s);
    for (QChar& c : id)
        if (!c.isLetterOrNumber() && c != u'_' && c != u'-')
            c = u'_';
    return u"designation_%1_%2.pdf"_s.arg(id, arabic ? u"ar"_s : u"fr"_s);
}

void drawDesignationLetter(const LetterData& data, bool arabic, const QString& file)
{
    // t gives the Arabic text of a French one for the Arabic letter. tf also isolates each value
    // before filling the template, so plates and dates keep their order.
    const auto t = [arabic](const QString& fr) { return arabic ? arabicOf(fr) : fr; };
    const auto tf = [&t, arabic](const QString& tmpl, QStringList values) {
        for (QString& value : values)
            value = isolated(value, arabic);
        return fillFr(t(tmpl), values).text;
    };
    const QJsonObject& agency = data.agency;
    const QJsonObject& fine = data.fine;
    const QJsonObject& customer = data.customer;
    const QJsonObject& contract = data.contract;

    QSaveFile out(file);
    // A failure to open, to begin painting or to commit is thrown as Failure; QSaveFile discards
    // its uncommitted temporary file.
    if (!out.open(QIODevice::WriteOnly))
        throw Failure(out.errorString());
    {
        // The writer and the painter live in this inner scope, so the PDF is finished before
        // commit replaces the target file.
        QPdfWriter writer(&out);
        // At 72 dots per inch one device unit is one point, the unit of every coordinate below.
        writer.setResolution(72);
        writer.setCreator(u"Quillmar Desktop"_s);
        writer.setTitle(t(u"Lettre de désignation du conducteur"_s));
        // 56.69 points is 20 mm on each side; the top and bottom margins are 50 points.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(56.69, 50, 56.69, 50), QPageLayout::Point));
        QPainter p;
        if (!p.begin(&writer))
            throw Failure(u"PDF"_s);
        p.setRenderHint(QPainter::TextAntialiasing);
        // The paint rectangle's width is the page width minus the side margins: 481.9 points on
        // A4.
        const qreal width = writer.pageLayout().paintRect(QPageLayout::Point).width();
        Writer w(p, width, arabic);

        // The agency, as its details say.
        w.paragraph(textOf(agency, "name"), 16, true);
        // simplified() removes the double spaces that missing parts would leave; an empty result
        // skips the line.
        const QString address =
            QStringList{textOf(agency, "address"), textOf(agency, "postal_code"), textOf(agency, "city")}
                .join(u' ')
                .simplified();
        if (!address.isEmpty())
            w.paragraph(address, 10, false, kGrey);
        // Phone and email share one grey line, each only when present; the ICE and RC numbers
        // below are handled the same way.
        QStringList contact;
        if (!textOf(agency, "phone").isEmpty())
            contact << tf(u"Tél. {0}"_s, {textOf(agency, "phone")});
        if (!textOf(agency, "email").isEmpty())
            contact << textOf(agency, "email");
        if (!contact.isEmpty())
            w.paragraph(contact.join(u" · "_s), 10, false, kGrey);
        QStringList ids;
        if (!textOf(agency, "ice_number").isEmpty())
            ids << tf(u"ICE {0}"_s, {textOf(agency, "ice_number")});
        if (!textOf(agency, "rc_number").isEmpty())
            ids << tf(u"RC {0}"_s, {textOf(agency, "rc_number")});
        if (!ids.isEmpty())
            w.paragraph(ids.join(u" · "_s), 10, false, kGrey);

        w.y += 18;
        w.paragraph(t(u"À l'autorité ayant émis l'avis de contravention"_s), 10.5, true);
        const QString city = textOf(agency, "city");
        const QString today = QDate::currentDate().toString(u"dd/MM/yyyy"_s);
        // Without a city the date stands alone, as in "Le 12/03/2026".
        w.paragraph(city.isEmpty() ? tf(u"Le {0}"_s, {today}) : tf(u"{0}, le {1}"_s, {city, today}), 10.5);

        w.y += 16;
        w.paragraph(t(u"Lettre de désignation du conducteur"_s), 15, true, kIndigo);
        w.y += 4;
        w.paragraph(tf(u"Objet : avis de contravention n° {0}"_s, {textOf(fine, "reference")}), 10.5, true);
        w.y += 10;
        w.paragraph(t(u"Madame, Monsieur,"_s));
        w.y += 4;
        w.paragraph(tf(u"Nous avons reçu l'avis de contravention ci-dessous concernant le véhicule immatriculé {0}, "
                       "propriété de notre agence de location."_s,
                       {textOf(fine, "plate")}));

        w.heading(t(u"Infraction"_s));
        w.field(t(u"Référence de l'avis"_s), textOf(fine, "reference"));
        // An occurred_at of "2026-03-12 11:20" shows as "12/03/2026 11:20".
        w.field(t(u"Date et heure"_s),
                dayText(textOf(fine, "occurred_at")) + u' ' + textOf(fine, "occurred_at").mid(11, 5));
        w.field(t(u"Lieu"_s), textOf(fine, "place"));
        w.field(t(u"Nature"_s), t(kindLabel(textOf(fine, "kind"))));
        // The amount has two decimals with a point, unlike frenchAmount, and is followed by the
        // currency in the letter's language.
        w.field(t(u"Montant"_s),
                QString::number(numberOf(fine.value(u"amount"_s)), 'f', 2) + u' ' + (arabic ? u"درهم"_s : u"DH"_s));

        w.y += 6;
        w.paragraph(t(u"À cette date et à cette heure, le véhicule était loué et conduit par la personne suivante, que "
                      "nous désignons comme conducteur :"_s));

        w.heading(t(u"Conducteur désigné"_s));
        // First and last name; when both are empty, the contract's customer name is used instead.
        const QString name = (textOf(customer, "first_name") + u' ' + textOf(customer, "last_name")).simplified();
        w.field(t(u"Nom et prénom"_s), name.isEmpty() ? textOf(contract, "customer_name") : name);
        const QString cin = textOf(customer, "cin");
        // The CIN when there is one, else the passport number, with a label to match.
        w.field(cin.isEmpty() ? t(u"Passeport"_s) : t(u"CIN"_s),
                cin.isEmpty() ? textOf(customer, "passport_number") : cin);
        w.field(t(u"Permis de conduire n°"_s), textOf(customer, "license_number"));
        w.field(t(u"Délivré le"_s), dayText(textOf(customer, "license_date")));
        // The city once, when the address already ends with it.
        QString home = textOf(customer, "address").simplified();
        const QString customerCity = textOf(customer, "city").simplified();
        // An address "12 rue X Casablanca" with the city "casablanca" stays as it is; otherwise
        // the city is appended to the address.
        if (!customerCity.isEmpty() && !home.endsWith(customerCity, Qt::CaseInsensitive))
            home = QStringList{home, customerCity}.join(u' ').simplified();
        w.field(t(u"Adresse"_s), home);
        // The contract's end is its return date when set, else its planned end date.
        w.field(t(u"Contrat de location"_s),
                tf(u"{0}, du {1} au {2}"_s,
                   {textOf(contract, "contract_number"), dayText(textOf(contract, "start_date")),
                    dayText(textOf(contract, "return_date").isEmpty() ? textOf(contract, "end_date")
                                                                      : textOf(contract, "return_date"))}));

        w.y += 8;
        w.paragraph(t(u"Une copie du contrat de location, signé par le conducteur, est tenue à votre disposition."_s));
        w.y += 6;
        w.paragraph(t(u"Veuillez agréer, Madame, Monsieur, nos salutations distinguées."_s));
        w.y += 28;
        w.paragraph(t(u"Pour l'agence, le gérant"_s), 10.5, true);
        w.paragraph(textOf(agency, "name"), 10.5);
        // Ends painting before the writer goes out of scope.
        p.end();
    }
    if (!out.commit())
        throw Failure(out.errorString());
}

} // namespace quillmar::fines
