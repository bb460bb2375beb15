#pragma once

#include <QObject>
#include <QString>

#include "quillmar_export.h"

namespace quillmar {

class SqlStore;

/// Process-wide language state: "fr" (the default) or "ar". `changed()` fires
/// after the language has been switched and the application's translators,
/// layout direction and theme follow it.
class QUILLMAR_EXPORT AppLang : public QObject {
    Q_OBJECT
public:
    static AppLang& instance();

    /// Current language code.
    static QString current();
    /// Reads "device.lang" from `store` (remembered for `set`); "fr" or "ar"
    /// becomes the current language, anything else leaves French.
    static void load(SqlStore& store);
    /// Makes `code` current, stores it under "device.lang" and notifies.
    /// Unknown codes are ignored.
    static void set(const QString& code);

signals:
    void changed(const QString& code);

private:
    AppLang() = default;
    void apply(const QString& code);

    QString m_code = QStringLiteral("fr");
    SqlStore* m_store = nullptr;
};

/// True while the interface is in Arabic.
QUILLMAR_EXPORT bool isAr();
/// The text shown for the French `fr` in the current language (exact look-up;
/// a text without an entry stays French).
QUILLMAR_EXPORT QString tr(const QString& fr);

} // namespace quillmar
