/*
 * Holds the process language, French or Arabic, and turns French source texts, counts, numbers,
 * money, dates, units and colours into what the interface shows. On each switch AppLang writes the
 * choice to the store, reinstalls the translators, then sets locale, layout direction and theme
 * before it emits changed. The free functions read that state through isAr(). Translations look
 * texts up by their French wording in the "quillmar" context, and in Arabic, values are wrapped in
 * left-to-right isolates so that numbers and Latin text keep their order.
 */
#include "i18n.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QGuiApplication>
#include <QHash>
#include <QJsonValue>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <algorithm>
#include <cmath>

#include "core/store.h"
#include "theme.h"

namespace quillmar {

namespace {

const QColor kIndigo(0x4F, 0x46, 0xE5);
// The left-to-right isolate and its pop bracket numbers and Latin text inside Arabic lines.
constexpr QChar kLri(0x2066);
constexpr QChar kPdi(0x2069);
constexpr QChar kNarrowSpace(0x202F);

// These slots hold the translators currently installed, so that the next switch can remove and
// delete them; a slot is null when nothing is installed.
QTranslator*& appTranslator()
{
    static QTranslator* t = nullptr;
    return t;
}

QTranslator*& qtTranslator()
{
    static QTranslator* t = nullptr;
    return t;
}

/// Qt's own Arabic texts: the copy built into the library first, then the one
/// of the Qt installation.
bool loadQtArabic(QTranslator& t)
{
    return t.load(QStringLiteral(":/i18n/qtbase_ar.qm"))
        || t.load(QLocale(QLocale::Arabic), QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

void installTranslators(const QString& code)
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    // The old translators go first, so switching to French leaves none installed and a second
    // switch to Arabic does not stack copies.
    for (QTranslator** slot : {&appTranslator(), &qtTranslator()}) {
        if (*slot) {
            QCoreApplication::removeTranslator(*slot);
            delete *slot;
            *slot = nullptr;
        }
    }
    if (code != QLatin1String("ar"))
        return;
    // The translator is parented to the application; a failed load is deleted at once and its slot
    // stays null, which trn checks.
    auto* mine = new QTranslator(app);
    if (mine->load(QStringLiteral(":/i18n/quillmar_ar.qm"))) {
        QCoreApplication::installTranslator(mine);
        appTranslator() = mine;
    } else {
        delete mine;
    }
    // Qt's own texts (dialog buttons, pickers) in Arabic.
    auto* qt = new QTranslator(app);
    if (loadQtArabic(*qt)) {
        QCoreApplication::installTranslator(qt);
        qtTranslator() = qt;
    } else {
        delete qt;
    }
}

/// `tmpl` with every "{i}" replaced by `values[i]`, in order on the running result.
QString fill(QString tmpl, const QStringList& values)
{
    // Replacement runs on the growing result, so a value that itself contains "{1}" is replaced
    // again by a later value.
    for (qsizetype i = 0; i < values.size(); ++i)
        tmpl.replace(QLatin1Char('{') + QString::number(i) + QLatin1Char('}'), values.at(i));
    return tmpl;
}

/// Groups of three digits from the right, `separator` between them.
QString grouped(const QString& digits, QChar separator)
{
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes before each digit whose count of remaining digits is a multiple of
        // three: "1234567" becomes "1 234 567".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += separator;
        out += digits.at(i);
    }
    return out;
}

/// `value` with `decimals` digits after a comma, grouped with `separator`,
/// "-" attached in front; a negative zero is 0.
QString formatNumber(double value, int decimals, bool trim, QChar separator)
{
    QString s = QString::number(value, 'f', std::max(decimals, 0));
    // Trimming touches decimals only: at two decimals "1500.50" becomes "1500.5" and "1500.00"
    // becomes "1500".
    if (trim && s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    const bool negative = s.startsWith(QLatin1Char('-'));
    if (negative)
        s.remove(0, 1);
    const qsizetype point = s.indexOf(QLatin1Char('.'));
    QString out = grouped(point < 0 ? s : s.left(point), separator);
    if (point >= 0)
        out += QLatin1Char(',') + s.mid(point + 1);
    // Separators and the comma count as zero, so -0.001 at two decimals gives "-0.00", which ends
    // as "0,00" with no sign.
    const bool zero = std::all_of(out.cbegin(), out.cend(), [](QChar c) { return !c.isDigit() || c == u'0'; });
    return negative && !zero ? QLatin1Char('-') + out : out;
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

} // namespace

AppLang& AppLang::instance()
{
    // The object is created on first use and never deleted here, and every static accessor shares
    // it.
    static AppLang* lang = new AppLang;
    return *lang;
}

QString AppLang::current()
{
    return instance().m_code;
}

void AppLang::load(SqlStore& store)
{
    AppLang& self = instance();
    self.m_store = &store;
    const auto stored = store.kvGet(QStringLiteral("device.lang"));
    const QString code =
        stored && (*stored == QLatin1String("fr") || *stored == QLatin1String("ar")) ? *stored : QStringLiteral("fr");
    // This is compared before apply overwrites m_code; apply still runs every time, so the
    // translators are reinstalled even when the code is unchanged.
    const bool changed = code != self.m_code;
    self.apply(code);
    if (changed)
        emit self.changed(code);
}

void AppLang::set(const QString& code)
{
    if (code != QLatin1String("fr") && code != QLatin1String("ar"))
        return;
    AppLang& self = instance();
    // The code is stored before the equality check, so repeating the current code still saves it;
    // nothing is stored until load has remembered a store.
    if (self.m_store)
        self.m_store->kvSet(QStringLiteral("device.lang"), code);
    if (code == self.m_code)
        return;
    self.apply(code);
    emit self.changed(code);
}

void AppLang::forgetStore()
{
    instance().m_store = nullptr;
}

void AppLang::apply(const QString& code)
{
    m_code = code;
    const bool ar = code == QLatin1String("ar");
    installTranslators(code);
    QLocale::setDefault(QLocale(ar ? QLocale::Arabic : QLocale::French, ar ? QLocale::Morocco : QLocale::France));
    // Layout direction needs a GUI application and the theme needs a widgets application, so a
    // core-only process gets only translators and locale.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setLayoutDirection(ar ? Qt::RightToLeft : Qt::LeftToRight);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        AppTheme::apply(*app);
}

bool isAr()
{
    return AppLang::current() == QLatin1String("ar");
}

QString tr(const QString& fr)
{
    if (!isAr() || fr.isEmpty())
        return fr;
    const QByteArray key = fr.toUtf8();
    // The UTF-8 French wording is looked up in the installed translators; when there is no entry,
    // translate returns the key itself, so the French stays.
    return QCoreApplication::translate("quillmar", key.constData());
}

QString arabicOf(const QString& fr)
{
    // This private translator is loaded once and never installed, so it answers in Arabic whatever
    // the current language; if the load fails, table stays null and fr comes back.
    static QTranslator* table = [] {
        auto* t = new QTranslator;
        if (!t->load(QStringLiteral(":/i18n/quillmar_ar.qm"))) {
            delete t;
            return static_cast<QTranslator*>(nullptr);
        }
        return t;
    }();
    const QByteArray key = fr.toUtf8();
    const QString ar = table ? table->translate("quillmar", key.constData()) : QString();
    return ar.isEmpty() ? fr : ar;
}

QString trAs(const QString& fr, const char* sense)
{
    if (!isAr() || fr.isEmpty())
        return fr;
    const QByteArray key = fr.toUtf8();
    const QString shown = QCoreApplication::translate("quillmar", key.constData(), sense);
    // With no entry for this sense, fr comes back unchanged and the plain entry is tried next.
    return shown == fr ? tr(fr) : shown;
}

OpLabel fillFr(QString tmpl, const QStringList& values)
{
    return OpLabel(std::move(tmpl), values);
}

QString outboxLabel(const OutboxItem& item)
{
    if (item.labelTemplate.isEmpty())
        return tr(item.label);
    QStringList shown;
    shown.reserve(item.labelArgs.size());
    for (const QString& arg : item.labelArgs)
        shown.append(bidi(tr(arg)));
    return fill(tr(item.labelTemplate), shown);
}

QString trf(const QString& tmpl, const QVariantList& values)
{
    QStringList texts;
    texts.reserve(values.size());
    for (const QVariant& v : values)
        texts.append(v.metaType().id() == QMetaType::QJsonValue ? v.toJsonValue().toVariant().toString() : v.toString());
    return fill(tr(tmpl), texts);
}

QString trn(const QString& one, const QString& many, qint64 n)
{
    QString shown;
    // Only the application translator is asked, with n, so that it picks the Arabic numerus form.
    if (isAr() && appTranslator()) {
        // The translator's own form for n, "%n" still in it (the application's
        // translate would put the number in without its groups).
        const QByteArray key = many.toUtf8();
        shown = appTranslator()->translate("quillmar", key.constData(), nullptr, int(n));
    }
    if (shown.isEmpty())
        shown = n == 0 || n == 1 || n == -1 ? one : many;
    return shown.replace(QStringLiteral("%n"), formatNumber(double(n), 0, true, kNarrowSpace));
}

QString countOf(qint64 n, const QString& pluralNoun)
{
    // The French singular of each list's count noun; the same word when it does not change.
    static const QHash<QString, QString> singular{
        {QStringLiteral("voitures"), QStringLiteral("voiture")},
        {QStringLiteral("clients"), QStringLiteral("client")},
        {QStringLiteral("contrats"), QStringLiteral("contrat")},
        {QStringLiteral("réservations"), QStringLiteral("réservation")},
        {QStringLiteral("demandes"), QStringLiteral("demande")},
        {QStringLiteral("mouvements"), QStringLiteral("mouvement")},
        {QStringLiteral("dépenses"), QStringLiteral("dépense")},
        {QStringLiteral("factures"), QStringLiteral("facture")},
        {QStringLiteral("éléments"), QStringLiteral("élément")},
        {QStringLiteral("alertes"), QStringLiteral("alerte")},
        {QStringLiteral("commandes"), QStringLiteral("commande")},
        {QStringLiteral("connexions"), QStringLiteral("connexion")},
        {QStringLiteral("actions"), QStringLiteral("action")},
        {QStringLiteral("comptes"), QStringLiteral("compte")},
        {QStringLiteral("employés"), QStringLiteral("employé")},
        {QStringLiteral("saisons"), QStringLiteral("saison")},
        {QStringLiteral("succursales"), QStringLiteral("succursale")},
        {QStringLiteral("articles"), QStringLiteral("article")},
        {QStringLiteral("notifications"), QStringLiteral("notification")},
        {QStringLiteral("trajets"), QStringLiteral("trajet")},
        {QStringLiteral("amendes"), QStringLiteral("amende")},
        {QStringLiteral("rappels"), QStringLiteral("rappel")},
    };
    const QString many = QStringLiteral("%n ") + pluralNoun;
    // A noun missing from the table serves as both singular and plural; the plural wording is the
    // translation key.
    return trn(QStringLiteral("%n ") + singular.value(pluralNoun, pluralNoun), many, n);
}

QString bidi(const QString& text)
{
    if (!isAr() || text.isEmpty())
        return text;
    for (QChar c : text) {
        if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF)
            return text;
    }
    return kLri + text + kPdi;
}

QString bidiForDisplay(const QString& text)
{
    if (!text.contains(kLri))
        return text;
    QString out;
    out.reserve(text.size() + 4);
    for (QChar c : text) {
        out += c;
        if (c == kLri)
            out += QChar(0x200E);
    }
    return out;
}

QString monthName(int month)
{
    static const char* names[] = {"Janvier", "Février", "Mars",      "Avril",   "Mai",      "Juin",
                                  "Juillet", "Août",    "Septembre", "Octobre", "Novembre", "Décembre"};
    if (month < 1 || month > 12)
        return {};
    // The names are UTF-8 literals indexed from 0, so month 1 reads names[0].
    return tr(QString::fromUtf8(names[month - 1]));
}

QString moneyUnit()
{
    return isAr() ? QStringLiteral("درهم") : QStringLiteral("DH");
}

QString plainAmount(double number)
{
    QString s = QString::number(number, 'f', 2);
    // A tiny negative amount that rounds to zero would show "-0.00"; it becomes "0.00" and then
    // "0".
    if (s == QLatin1String("-0.00"))
        s = QStringLiteral("0.00");
    if (s.endsWith(QLatin1String(".00")))
        s.chop(3);
    return s;
}

QString dh(double number)
{
    // Money keeps its own grouping, an ordinary space, and two decimals or none.
    const QString plain = plainAmount(number);
    const QString shown = formatNumber(plain.toDouble(), plain.contains(QLatin1Char('.')) ? 2 : 0, false,
                                       QLatin1Char(' '));
    if (isAr())
        return kLri + shown + kPdi + QStringLiteral(" درهم");
    return shown + QStringLiteral(" DH");
}

QString signedDh(double number)
{
    QString shown = dh(number);
    // The sign test uses the rounded amount, so 0.001 gets no "+"; in Arabic the "+" goes at index
    // 1, just after the opening isolate, so it stays inside it.
    if (plainAmount(number).toDouble() > 0)
        shown.insert(isAr() ? 1 : 0, QLatin1Char('+'));
    return shown;
}

QString number(double value, int decimals, bool trim)
{
    return bidi(formatNumber(value, decimals, trim, kNarrowSpace));
}

QString numberText(const QString& text, int decimals)
{
    bool ok = false;
    // Only a point is read as the decimal separator; a text that does not parse comes back
    // unchanged and is not isolated.
    const double value = text.trimmed().toDouble(&ok);
    return ok ? number(value, decimals) : text;
}

QString percent(double value, int decimals)
{
    const QString shown = formatNumber(value, decimals, true, kNarrowSpace);
    // French puts a narrow space before "%"; Arabic joins the sign to the number and isolates
    // both.
    return isAr() ? bidi(shown + QLatin1Char('%')) : shown + kNarrowSpace + QLatin1Char('%');
}

QString withUnit(double value, Unit unit, int decimals)
{
    // Both tables follow the order of Unit, whose value is used as the index.
    static const char16_t* const fr[] = {u"km", u"km/h", u"min", u"h"};
    static const char16_t* const ar[] = {u"كم", u"كم/س", u"د", u"س"};
    const int i = int(unit);
    const QString shown = formatNumber(value, decimals, true, kNarrowSpace);
    if (isAr())
        return kLri + shown + kPdi + QLatin1Char(' ') + QString::fromUtf16(ar[i]);
    return shown + QChar(0x00A0) + QString::fromUtf16(fr[i]);
}

QString unitText(const QString& value, Unit unit)
{
    if (value.trimmed().isEmpty() || value == QStringLiteral("—"))
        return QStringLiteral("—");
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    // The number keeps one decimal, trimmed, so "12.0" with Unit::km gives "12 km"; a text that is
    // not a number comes back isolated.
    return ok ? withUnit(number, unit, 1) : bidi(value);
}

QString isoFromShown(const QString& text)
{
    const QString t = text.trimmed();
    QDate date = QDate::fromString(t, Qt::ISODate);
    if (!date.isValid()) {
        const QStringList parts = t.split(QLatin1Char('/'));
        // Only day/month/year with a four-digit year is tried, so "1/6/2025" gives 2025-06-01;
        // parts out of range make an invalid date and so "".
        if (parts.size() == 3 && parts.at(2).size() == 4)
            date = QDate(parts.at(2).toInt(), parts.at(1).toInt(), parts.at(0).toInt());
    }
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

QString rangeText(const QString& from, const QString& to)
{
    return bidi(from) + (isAr() ? QStringLiteral(" ← ") : QStringLiteral(" → ")) + bidi(to);
}

QString agoText(double seconds)
{
    // Under an hour the text is in minutes, under a day in hours, each rounded: 90 s gives 2 min,
    // 3599 s gives 60 min and 86399 s gives 24 h.
    if (seconds < 90)
        return tr(QStringLiteral("À l'instant"));
    if (seconds < 86400) {
        const bool minutes = seconds < 3600;
        const double amount = std::round(seconds / (minutes ? 60 : 3600));
        return trf(QStringLiteral("il y a {0}"), {withUnit(amount, minutes ? Unit::min : Unit::h)});
    }
    const qint64 days = qint64(std::llround(seconds / 86400));
    return trn(QStringLiteral("il y a %n jour"), QStringLiteral("il y a %n jours"), days);
}

QString frDate(const QString& text)
{
    if (text.isNull() || text.size() < 10)
        return QStringLiteral("—");
    // Characters are taken by position with no check that they are digits, so any text of ten
    // characters or more is rearranged.
    return text.mid(8, 2) + QLatin1Char('/') + text.mid(5, 2) + QLatin1Char('/') + text.left(4);
}

QString periodText(const QString& start, const QString& end)
{
    return rangeText(frDate(start), frDate(end));
}

QString enumLabel(const QString& code)
{
    if (code.isEmpty())
        return QString();
    static const QHash<QString, QString> labels{
        {QStringLiteral("essence"), QStringLiteral("Essence")},
        {QStringLiteral("diesel"), QStringLiteral("Diesel")},
        {QStringLiteral("hybride"), QStringLiteral("Hybride")},
        {QStringLiteral("electrique"), QStringLiteral("Électrique")},
        {QStringLiteral("manuelle"), QStringLiteral("Manuelle")},
        {QStringLiteral("automatique"), QStringLiteral("Automatique")},
        {QStringLiteral("especes"), QStringLiteral("Espèces")},
        {QStringLiteral("virement"), QStringLiteral("Virement")},
        {QStringLiteral("cheque"), QStringLiteral("Chèque")},
        {QStringLiteral("carte"), QStringLiteral("Carte")},
    };
    // The look-up goes through the lowercased code, but an unknown code comes back in its own
    // case; each known label goes through trAs with the payment-method sense and falls back to its
    // plain entry.
    const auto it = labels.constFind(code.toLower());
    return it == labels.constEnd() ? code : trAs(*it, kPaymentMethodSense);
}

QColor hexColor(const QVariant& value)
{
    QVariant v = value;
    if (v.metaType().id() == QMetaType::QJsonValue)
        v = v.toJsonValue().toVariant();
    QString text = v.isNull() ? QString() : v.toString();
    text.remove(QLatin1Char('#'));
    // Six digits gain an opaque alpha, so "#4F46E5" becomes "FF4F46E5"; other lengths up to eight
    // digits are read as given, with the leading digits as alpha.
    if (text.size() == 6)
        text.prepend(QStringLiteral("FF"));
    // A 32-bit colour: at most eight hexadecimal digits, nothing else.
    if (text.isEmpty() || text.size() > 8 || !std::all_of(text.cbegin(), text.cend(), isHexDigit))
        return kIndigo;
    // Eight hexadecimal digits fit in 32 bits, and the value is read as ARGB.
    const QRgb argb = text.toUInt(nullptr, 16);
    return QColor::fromRgba(argb);
}

} // namespace quillmar
