#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QStringList>
#include <QVariantList>

#include "core/outbox.h"
#include "quillmar_export.h"

namespace quillmar {

class SqlStore;

/// Process-wide language state: "fr" (the default) or "ar". `changed()` fires
/// after the language has been switched and the application's translators,
/// layout direction, locale and theme follow it.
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
    /// Forgets the remembered store (it is about to be destroyed). Tests only.
    static void forgetStore();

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
/// a text without an entry stays French). In French the table is not consulted.
/// Inside a QObject subclass write `quillmar::tr`: QObject::tr hides it.
QUILLMAR_EXPORT QString tr(const QString& fr);
/// `tr(fr)` for a French word that means two things: `sense` names the one
/// meant (the table's disambiguation), e.g. "Carte" as a payment method.
QUILLMAR_EXPORT QString trAs(const QString& fr, const char* sense);
/// The sense of the payment-method labels ("Carte" is a card there).
inline constexpr const char* kPaymentMethodSense = "moyen de paiement";
/// The Arabic entry of the French `fr` whatever the current language (`fr`
/// itself when the table has none): for texts shown before the language is
/// known, in both languages.
QUILLMAR_EXPORT QString arabicOf(const QString& fr);
/// The label of a queued operation: the French template `tmpl` and its values,
/// stored as they are and translated when shown (`outboxLabel`).
QUILLMAR_EXPORT OpLabel fillFr(QString tmpl, const QStringList& values);
/// A queued operation's label in the current language: its template
/// translated, each argument (translated when it is a text of the interface)
/// in its place; an item queued without template shows its stored label,
/// translated when it has an entry.
QUILLMAR_EXPORT QString outboxLabel(const OutboxItem& item);
/// A count with its noun in the current language, through the numerus forms
/// of the table: `one` and `many` are the French singular and plural with
/// "%n" for the number ("%n contrat", "%n contrats"); French takes `one` for
/// 0 and 1; Arabic has its six forms under the key `many`.
QUILLMAR_EXPORT QString trn(const QString& one, const QString& many, qint64 n);
/// `n` and a list's count noun (French plural: "contrats", "voitures"…),
/// singular or plural as the language wants: "1 contrat", "عقدان".
QUILLMAR_EXPORT QString countOf(qint64 n, const QString& pluralNoun);
/// `tr(tmpl)`, then every "{i}" replaced, for i = 0, 1, … in order, by the text
/// form of `values[i]` (a text as it is, a number in its usual form).
QUILLMAR_EXPORT QString trf(const QString& tmpl, const QVariantList& values);
/// In Arabic, a non-empty text without Arabic letters (U+0600–U+06FF) comes back
/// wrapped in a left-to-right isolate (U+2066 … U+2069), so that plates, phone
/// numbers, Latin names and amounts keep their order inside right-to-left
/// lines. Otherwise the text is returned unchanged.
QUILLMAR_EXPORT QString bidi(const QString& text);
/// `text` ready to hand to a Qt text widget or painter: a left-to-right mark
/// follows every left-to-right isolate (U+2066), because the toolkit otherwise
/// moves a leading neutral of the isolate ("+212…", "-1 250,75") to its far
/// side in right-to-left lines. The display elements apply it themselves.
QUILLMAR_EXPORT QString bidiForDisplay(const QString& text);
/// The currency unit: "DH" in French, "درهم" in Arabic.
QUILLMAR_EXPORT QString moneyUnit();
/// Two decimals with a point, ".00" dropped: 1500 → "1500", 1500.5 → "1500.50",
/// 19.999 → "20".
QUILLMAR_EXPORT QString plainAmount(double number);
/// Money with thousands groups and the unit: "1 234,50 DH"; in Arabic the
/// number is isolated left-to-right before "درهم".
QUILLMAR_EXPORT QString dh(double number);
/// Every date shown is day/month/year; values sent stay ISO (YYYY-MM-DD).
/// Money with its sign attached at the number's start, "+" for a positive
/// amount: "+1 500 DH", "-450 DH" (in Arabic the signed number isolated).
QUILLMAR_EXPORT QString signedDh(double number);
/// An ISO date or date-time as day/month/year, taken by position
/// ("2025-03-07T10:00:00" → "07/03/2025"); "—" for a null or shorter text.
QUILLMAR_EXPORT QString frDate(const QString& text);
/// A rental's dates as French dates from first to last: "10/05/2024 → 12/05/2024";
/// in Arabic the arrow points to the left, the way the line reads.
QUILLMAR_EXPORT QString periodText(const QString& start, const QString& end);
/// A number as shown: decimal comma, groups of three digits separated by a
/// narrow no-break space, the sign "-" attached at the start; `decimals` fixed
/// (trailing zeros dropped when `trim`), in Arabic isolated left to right.
QUILLMAR_EXPORT QString number(double value, int decimals = 0, bool trim = true);
/// The number of a text value (`number`), or the text unchanged when it is not a number.
QUILLMAR_EXPORT QString numberText(const QString& text, int decimals = 2);
/// A percentage: "20 %" (narrow no-break space) in French, "20%" in Arabic.
QUILLMAR_EXPORT QString percent(double value, int decimals = 0);
/// Units after a number, in the current language: kilometres ("km", "كم"),
/// kilometres per hour ("km/h", "كم/س"), minutes ("min", "د"), hours ("h", "س").
enum class Unit { km, kmh, min, h };
QUILLMAR_EXPORT QString withUnit(double value, Unit unit, int decimals = 0);
/// A value read as text with its unit: a number as `withUnit` (up to one
/// decimal), "—" for an empty text, any other text as it is.
QUILLMAR_EXPORT QString unitText(const QString& value, Unit unit);
/// How long ago, from a number of seconds: "il y a 21 h", "منذ 21 س";
/// under 90 s "À l'instant"; days as "il y a 3 j".
QUILLMAR_EXPORT QString agoText(double seconds);
/// From `from` to `to`, each isolated, the arrow pointing the way one reads:
/// "01/06/2025 → 05/06/2025", in Arabic "… ← …" with the start on the right.
QUILLMAR_EXPORT QString rangeText(const QString& from, const QString& to);
/// A date typed or shown as day/month/year ("12/06/2025", "1/6/2025") as the
/// ISO value sent ("2025-06-12"); an ISO date comes back as it is; "" when
/// the text is no date.
QUILLMAR_EXPORT QString isoFromShown(const QString& text);
/// The name of month 1–12 ("Janvier" … "Décembre"), translated; "" for any other number.
QUILLMAR_EXPORT QString monthName(int month);
/// The label of a fuel, gearbox or payment-method code (any case), translated;
/// an unknown code comes back as given, an empty one as "".
QUILLMAR_EXPORT QString enumLabel(const QString& code);
/// A colour from "#RRGGBB", "RRGGBB" or "AARRGGBB" text (every "#" removed;
/// six digits are opaque). JSON values and numbers are read through their
/// text; anything that is not hexadecimal gives indigo #4F46E5.
QUILLMAR_EXPORT QColor hexColor(const QVariant& value);

} // namespace quillmar
