#include "i18n.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "core/store.h"

namespace quillmar {

namespace {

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
    // Qt's own texts (dialog buttons, pickers) in Arabic where Qt ships them.
    auto* qt = new QTranslator(app);
    if (qt->load(QLocale(QLocale::Arabic), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt);
        qtTranslator() = qt;
    } else {
        delete qt;
    }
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
    self.apply(stored && (*stored == QLatin1String("fr") || *stored == QLatin1String("ar")) ? *stored
                                                                                             : QStringLiteral("fr"));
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

void AppLang::apply(const QString& code)
{
    m_code = code;
    installTranslators(code);
    QLocale::setDefault(QLocale(code == QLatin1String("ar") ? QLocale::Arabic : QLocale::French,
                                code == QLatin1String("ar") ? QLocale::Morocco : QLocale::France));
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setLayoutDirection(code == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
}

bool isAr()
{
    return AppLang::current() == QLatin1String("ar");
}

QString tr(const QString& fr)
{
    if (!isAr())
        return fr;
    const QByteArray key = fr.toUtf8();
    return QCoreApplication::translate("quillmar", key.constData());
}

} // namespace quillmar
