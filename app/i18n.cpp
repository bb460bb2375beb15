#include "i18n.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QJsonValue>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <algorithm>

#include "core/store.h"
#include "theme.h"

namespace quillmar {

namespace {

const QColor kIndigo(0x4F, 0x46, 0xE5);
constexpr QChar kLri(0x2066);
constexpr QChar kPdi(0x2069);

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
    for (QTranslator** slot : {&appTranslator(), &qtTranslator()}) {
        if (*slot) {
            QCoreApplication::removeTranslator(*slot);
            delete *slot;
            *slot = nullptr;
        }
    }
    if (code != QLatin1String("ar"))
        return;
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

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

} // namespace

AppLang& AppLang::instance()
{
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
    return QCoreApplication::translate("quillmar", key.constData());
}

QString arabicOf(const QString& fr)
{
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
    return shown == fr ? tr(fr) : shown;
}

QString fillFr(QString tmpl, const QStringList& values)
{
    for (qsizetype i = 0; i < values.size(); ++i)
        tmpl.replace(QLatin1Char('{') + QString::number(i) + QLatin1Char('}'), values.at(i));
    return tmpl;
}

QString trf(const QString& tmpl, const QVariantList& values)
{
    QStringList texts;
    texts.reserve(values.size());
    for (const QVariant& v : values)
        texts.append(v.metaType().id() == QMetaType::QJsonValue ? v.toJsonValue().toVariant().toString() : v.toString());
    return fillFr(tr(tmpl), texts);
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
    return tr(QString::fromUtf8(names[month - 1]));
}

QString moneyUnit()
{
    return isAr() ? QStringLiteral("درهم") : QStringLiteral("DH");
}

QString plainAmount(double number)
{
    QString s = QString::number(number, 'f', 2);
    if (s == QLatin1String("-0.00"))
        s = QStringLiteral("0.00");
    if (s.endsWith(QLatin1String(".00")))
        s.chop(3);
    return s;
}

QString dh(double number)
{
    const QString plain = plainAmount(number);
    const qsizetype point = plain.indexOf(QLatin1Char('.'));
    QString integer = point < 0 ? plain : plain.left(point);
    const QString decimals = point < 0 ? QString() : plain.mid(point + 1);

    const bool negative = integer.startsWith(QLatin1Char('-'));
    const QString digits = negative ? integer.mid(1) : integer;
    QString grouped;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += QLatin1Char(' ');
        grouped += digits.at(i);
    }
    QString number_ = (negative ? QStringLiteral("-") : QString()) + grouped;
    if (!decimals.isEmpty())
        number_ += QLatin1Char(',') + decimals;
    if (isAr())
        return kLri + number_ + kPdi + QStringLiteral(" درهم");
    return number_ + QStringLiteral(" DH");
}

QString frDate(const QString& text)
{
    if (text.isNull() || text.size() < 10)
        return QStringLiteral("—");
    return text.mid(8, 2) + QLatin1Char('/') + text.mid(5, 2) + QLatin1Char('/') + text.left(4);
}

QString periodText(const QString& start, const QString& end)
{
    return bidi(frDate(start)) + (isAr() ? QStringLiteral(" ← ") : QStringLiteral(" → ")) + bidi(frDate(end));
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
    if (text.size() == 6)
        text.prepend(QStringLiteral("FF"));
    // A 32-bit colour: at most eight hexadecimal digits, nothing else.
    if (text.isEmpty() || text.size() > 8 || !std::all_of(text.cbegin(), text.cend(), isHexDigit))
        return kIndigo;
    const QRgb argb = text.toUInt(nullptr, 16);
    return QColor::fromRgba(argb);
}

} // namespace quillmar
