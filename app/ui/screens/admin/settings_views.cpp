/*
 * Builds the two settings tabs of the admin page: the agency details with their damage price
 * table, and the reminder and alert settings. Each tab fills itself with a CachedObjectView whose
 * builder turns the loaded object's "data" member into a page, a heading with buttons beside it
 * over a card of lines. The buttons start coroutines that show a form dialog. When the dialog
 * closes with values and the tab still exists, they queue one PATCH through queueSettings, which
 * reloads the view on success. The channel test is the one call here that goes straight to the
 * server instead of the queue.
 */
#include "ui/screens/admin/settings_views.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "app_scope.h"
#include "core/api.h"
#include "core/handover.h"
#include "core/repo.h"
#include "core/session.h"
#include "core/sync.h"
#include "core/values.h"
#include "i18n.h"
#include "services.h"
#include "theme.h"
#include "ui/form_dialog.h"
#include "ui/launch.h"
#include "ui/widgets/card.h"
#include "ui/widgets/object_view.h"
#include "ui/widgets/text.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace {

// Each path serves both the view's read and the queued PATCH of the same tab.
const QString kSettingsPath = u"/agency/settings.php"_s;
const QString kNotifyPath = u"/agency/notification_settings.php"_s;

QJsonObject dataOf(const LoadedObject& loaded)
{
    // A missing or non-object "data" member gives an empty object, and every field then reads as
    // empty text.
    return loaded.data.value(u"data"_s).toObject();
}

void offlineLikeTheLists(CachedObjectView* view)
{
    view->setOfflineState(u"cloud-off"_s, u"Pas encore de copie hors ligne"_s,
                          u"Connectez-vous à Internet une première fois pour enregistrer ces données."_s);
}

/// The leading or trailing edge, whatever the text's own direction: a Latin
/// name or code in an Arabic page keeps to the page's sides.
Qt::Alignment edge(bool leading)
{
    // AlignAbsolute keeps left and right literal, so the choice below decides the side: a
    // right-to-left page puts the leading edge right, a left-to-right page puts it left, and
    // trailing goes the other way.
    const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    return Qt::AlignAbsolute | Qt::AlignVCenter | ((rtl == leading) ? Qt::AlignRight : Qt::AlignLeft);
}

/// A title in large bold type.
Text* heading(const QString& text, bool verbatim, QWidget* parent)
{
    // A verbatim title, such as the agency's name, goes through setVerbatim; any other title goes
    // to the constructor.
    auto* t = new Text(verbatim ? QString() : text, parent);
    if (verbatim)
        t->setVerbatim(text);
    t->setPixelSize(22, QFont::Bold);
    t->setAlignment(edge(true));
    t->setObjectName(u"heading"_s);
    return t;
}

/// A bordered card of lines, each the label on the leading side and the value in bold on the trailing one.
QWidget* linesCard(const QList<QPair<QString, QString>>& lines, QWidget* parent, bool labelsOnly = false)
{
    auto* card = new Card(parent);
    card->setObjectName(u"linesCard"_s);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 14, 20, 14);
    column->setSpacing(8);
    for (const auto& [label, value] : lines) {
        auto* row = new QHBoxLayout;
        // With labelsOnly the label goes through setVerbatim in the main text colour and no value
        // is added; otherwise the label goes to the constructor in the secondary colour, with a
        // bold value after it.
        auto* left = new Text(labelsOnly ? QString() : label, card);
        if (labelsOnly)
            left->setVerbatim(label);
        left->setColor(labelsOnly ? AppTheme::text : AppTheme::secondaryText);
        left->setAlignment(edge(true));
        row->addWidget(left, 1);
        if (!labelsOnly) {
            auto* right = new Text(QString(), card);
            // An empty value shows as "—" rather than a blank.
            right->setVerbatim(bidi(value.isEmpty() ? u"—"_s : value));
            right->setPixelSize(14.5, QFont::Bold);
            right->setAlignment(edge(false));
            right->setObjectName(u"value"_s);
            row->addWidget(right);
        }
        column->addLayout(row);
    }
    return card;
}

/// A page of a heading (with the header's buttons beside it) over a card.
struct CardPage {
    QWidget* page;
    QHBoxLayout* header;
};

CardPage cardPage(QWidget* parent, const QString& title, bool verbatim)
{
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(heading(title, verbatim, page), 1);
    column->addLayout(header);
    return {page, header};
}

/// Puts the card under the header and ends the page.
QWidget* finish(const CardPage& p, QWidget* card)
{
    // Relies on the page's layout being the column set by cardPage; a page built elsewhere gives a
    // null cast.
    auto* column = qobject_cast<QVBoxLayout*>(p.page->layout());
    column->addWidget(card);
    // The stretch after the card keeps the heading and the card at the top of a tall tab.
    column->addStretch(1);
    return p.page;
}

/// `view` filling `owner`, with the offline state of the lists.
CachedObjectView* fill(QWidget* owner, CachedObjectView* view)
{
    // The owner receives its only layout here, holding the view with no margins; the offline state
    // is set before the view is added.
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    offlineLikeTheLists(view);
    layout->addWidget(view);
    return view;
}

/// Queues one PATCH of the settings and reads them again.
bool queueSettings(QWidget* context, CachedObjectView* view, QString kind, QString path, OpLabel label, QJsonObject body)
{
    Operation op;
    op.kind = std::move(kind);
    op.method = u"PATCH"_s;
    op.path = std::move(path);
    op.label = std::move(label);
    op.body = std::move(body);
    // Reloads only when queueOp accepted the operation; a refusal returns false and leaves the
    // view as it was.
    const bool queued = queueOp(context, std::move(op));
    if (queued)
        view->reload();
    return queued;
}

QList<QPair<QString, QString>> onOff()
{
    // notifySettingsBody turns "1" and "0" back into true and false for the _enabled keys.
    return {{u"1"_s, u"Activé"_s}, {u"0"_s, u"Désactivé"_s}};
}

} // namespace

// ---------------------------------------------------------------- agency details

const QList<QPair<QString, QString>>& agencyDetailFields()
{
    // This order is both the card's line order and the form's field order; keys ending in "_fee"
    // become number fields in the form.
    static const QList<QPair<QString, QString>> fields = {
        {u"name"_s, u"Nom de l'agence"_s},
        {u"phone"_s, u"Téléphone"_s},
        {u"whatsapp"_s, u"WhatsApp"_s},
        {u"email"_s, u"E-mail"_s},
        {u"address"_s, u"Adresse"_s},
        {u"city"_s, u"Ville"_s},
        {u"postal_code"_s, u"Code postal"_s},
        {u"ice_number"_s, u"ICE"_s},
        {u"rc_number"_s, u"RC"_s},
        {u"if_number"_s, u"IF"_s},
        {u"patente"_s, u"Patente"_s},
        {u"cnss_number"_s, u"CNSS"_s},
        {u"bank_name"_s, u"Banque"_s},
        {u"rib"_s, u"RIB"_s},
        {u"airport_delivery_fee"_s, u"Livraison aéroport (DH)"_s},
        {u"baby_seat_fee"_s, u"Siège bébé (DH)"_s},
    };
    return fields;
}

SettingsView::SettingsView(Services& services, QWidget* parent) : QWidget(parent)
{
    setObjectName(u"settingsView"_s);
    m_view = fill(this, new CachedObjectView(
                            services, kSettingsPath,
                            [this](const LoadedObject& loaded, QWidget* parent) -> QWidget* {
                                // The builder runs on each load; data is copied into the button
                                // closures, so a form opens on the values shown.
                                const QJsonObject data = dataOf(loaded);
                                const CardPage p = cardPage(parent, textOf(data, "name"), true);
                                auto* edit = new Button(u"Modifier"_s, u"pencil"_s, p.page);
                                edit->setObjectName(u"editSettingsButton"_s);
                                // The buttons belong to the built page and reach the tab only
                                // through this guard.
                                QPointer<SettingsView> self(this);
                                connect(edit, &QPushButton::clicked, p.page, [self, data] {
                                    if (self)
                                        launch(self, self->edit(data));
                                });
                                p.header->addWidget(edit);
                                auto* prices = new Button(u"Tarif des dégâts"_s, u"pencil"_s, p.page);
                                prices->setObjectName(u"damagePricesButton"_s);
                                prices->setSecondary(true);
                                connect(prices, &QPushButton::clicked, p.page, [self, data] {
                                    if (self)
                                        launch(self, self->editDamagePrices(data));
                                });
                                p.header->addWidget(prices);
                                QList<QPair<QString, QString>> lines;
                                // Each line pairs the label with the data's text; a missing key
                                // shows as "—" in the card.
                                for (const auto& [key, label] : agencyDetailFields())
                                    lines.append({label, textOf(data, key)});
                                return finish(p, linesCard(lines, p.page));
                            },
                            this));
}

QCoro::Task<bool> SettingsView::edit(QJsonObject current)
{
    QPointer<SettingsView> self(this);
    QList<Field> fields;
    for (const auto& [key, label] : agencyDetailFields()) {
        Field f;
        f.key = key;
        f.label = label;
        // Only airport_delivery_fee and baby_seat_fee end in "_fee" and get a number field.
        f.type = key.endsWith(QLatin1String("_fee")) ? FieldType::number : FieldType::text;
        f.initial = textOf(current, key);
        fields.append(f);
    }
    // The general conditions are edited with the details but not shown in the card.
    Field conditions = formField("general_conditions", "Conditions générales (page 2 du contrat)", FieldType::multiline,
                                 false, textOf(current, "general_conditions"), true);
    fields.append(conditions);
    auto form = showFormDialog(this, std::move(fields), u"Paramètres de l'agence"_s);
    const auto values = co_await std::move(form);
    // A cancelled dialog gives no values, and a tab destroyed while the dialog was open also stops
    // here, before m_view is touched.
    if (!values || !self)
        co_return false;
    // Only fields whose value differs from the loaded data go out; an unchanged form queues
    // nothing and answers false.
    QJsonObject body = changedFields(*values, current);
    if (body.isEmpty())
        co_return false;
    co_return queueSettings(self, self->m_view, u"settings.update"_s, kSettingsPath, u"Paramètres de l'agence"_s,
                            std::move(body));
}

QCoro::Task<bool> SettingsView::editDamagePrices(QJsonObject current)
{
    QPointer<SettingsView> self(this);
    const DamagePrices prices = DamagePrices::fromSettings(current);
    QList<Field> fields;
    // Every kind and size pair gets a required number field keyed "kind/size", started from the
    // current price.
    for (const auto& [kind, kindLabel] : damageKinds())
        for (const auto& [size, sizeLabel] : damageSizes()) {
            Field f;
            f.key = kind + QLatin1Char('/') + size;
            f.label = kindLabel + u" — "_s + sizeLabel + u" (DH)"_s;
            f.type = FieldType::number;
            f.required = true;
            f.initial = plainAmount(prices.price(kind, size));
            fields.append(f);
        }
    auto form = showFormDialog(this, std::move(fields), u"Tarif des dégâts"_s);
    const auto values = co_await std::move(form);
    if (!values || !self)
        co_return false;
    // Starting from the loaded table keeps any price the form lacks, and the whole table goes out
    // as damage_prices, not just the changed entries.
    DamagePrices edited = prices;
    // The key is split back at '/': "a/b" gives kind "a" and size "b", so a kind or size name
    // containing '/' would not come back whole.
    for (const auto& [key, value] : *values)
        edited.setPrice(key.section(QLatin1Char('/'), 0, 0), key.section(QLatin1Char('/'), 1, 1), numberOf(value));
    co_return queueSettings(self, self->m_view, u"settings.update"_s, kSettingsPath, u"Tarif des dégâts"_s,
                            QJsonObject{{u"damage_prices"_s, edited.toJson()}});
}

// ---------------------------------------------------------------- reminders

const QStringList& notifySecretKeys()
{
    // The keys treated as secrets: they are dropped from the read and sent only when typed.
    static const QStringList keys{u"whatsapp_api_key"_s, u"telegram_bot_token"_s};
    return keys;
}

QJsonObject notifySettingsBody(const QList<QPair<QString, QString>>& values)
{
    // Trace: ("whatsapp_enabled","1") gives true, ("browser_enabled","0") gives false,
    // ("whatsapp_api_key","") gives nothing, so the stored key stays, and
    // ("papers_reminder_days","3") gives the text "3".
    QJsonObject body;
    for (const auto& [key, value] : values) {
        if (notifySecretKeys().contains(key)) {
            if (!value.isEmpty())
                body.insert(key, value);
        } else if (key.endsWith(QLatin1String("_enabled"))) {
            body.insert(key, value == QLatin1String("1"));
        } else {
            body.insert(key, value);
        }
    }
    return body;
}

namespace {

/// A number or phone inside an Arabic line, kept left to right as one piece
/// (an embedding: the labels lay an isolate's spaced digits out right to left).
QString ltrRun(const QString& text)
{
    // Only an Arabic interface changes the text, and empty text stays empty so that no lone marks
    // are added.
    if (AppLang::current() != QLatin1String("ar") || text.isEmpty())
        return text;
    // The first character opens a left-to-right embedding and the second closes it.
    return QChar(0x202A) + text + QChar(0x202C);
}

} // namespace

QStringList notifySummaryLines(const QJsonObject& s)
{
    // A setting counts as on only when it is the JSON value true; a number 1 or a string reads as
    // off.
    const auto on = [&](const char* key) { return s.value(QLatin1String(key)) == QJsonValue(true); };
    const auto reminder = [&](const QString& label, const char* enabled, const char* days) {
        // An enabled reminder reads like "Rappel vidange : activé · 7 jours avant" and a disabled
        // one like "Rappel vidange : désactivé", each part passed through tr.
        return tr(label) + u" : "_s
            + (on(enabled) ? tr(u"activé"_s) + u" · "_s + bidi(textOf(s, days)) + QLatin1Char(' ') + tr(u"jours avant"_s)
                           : tr(u"désactivé"_s));
    };
    return {
        reminder(u"Rappel papiers"_s, "papers_reminder_enabled", "papers_reminder_days"),
        reminder(u"Rappel vidange"_s, "vidange_reminder_enabled", "vidange_reminder_days"),
        reminder(u"Rappel réservations"_s, "reservation_reminder_enabled", "reservation_reminder_days"),
        // The channel names are isolated so that an Arabic line stays right to left.
        bidi(u"WhatsApp"_s) + u" : "_s
            + (on("whatsapp_enabled") ? tr(u"activé"_s) + u" ("_s + ltrRun(textOf(s, "whatsapp_phone")) + u")"_s
                                      : tr(u"désactivé"_s)),
        bidi(u"Telegram"_s) + u" : "_s + (on("telegram_enabled") ? tr(u"activé"_s) : tr(u"désactivé"_s)),
    };
}

NotifySettingsView::NotifySettingsView(Services& services, QWidget* parent) : QWidget(parent), m_services(services)
{
    setObjectName(u"notifySettingsView"_s);
    // The secrets are dropped before the answer is kept or shown.
    CachedObjectView::Read read = [&services] { return services.repo().object(kNotifyPath, notifySecretKeys()); };
    m_view = fill(this, new CachedObjectView(
                            services, std::move(read),
                            [this](const LoadedObject& loaded, QWidget* parent) -> QWidget* {
                                const QJsonObject data = dataOf(loaded);
                                const CardPage p = cardPage(parent, u"Alertes et rappels"_s, false);
                                QPointer<NotifySettingsView> self(this);
                                // There is one test button per channel, each named after it; the
                                // channel text is what test sends to the server.
                                for (const auto& [channel, label] : {std::pair{u"whatsapp"_s, u"Tester WhatsApp"_s},
                                                                     std::pair{u"telegram"_s, u"Tester Telegram"_s}}) {
                                    auto* test = new Button(label, p.page);
                                    test->setSecondary(true);
                                    test->setObjectName(channel + u"TestButton"_s);
                                    connect(test, &QPushButton::clicked, p.page, [self, channel] {
                                        if (self)
                                            launch(self, self->test(channel));
                                    });
                                    p.header->addWidget(test);
                                }
                                auto* edit = new Button(u"Modifier"_s, u"pencil"_s, p.page);
                                edit->setObjectName(u"editNotifyButton"_s);
                                connect(edit, &QPushButton::clicked, p.page, [self, data] {
                                    if (self)
                                        launch(self, self->edit(data));
                                });
                                p.header->addWidget(edit);
                                QList<QPair<QString, QString>> lines;
                                for (const QString& line : notifySummaryLines(data))
                                    lines.append({line, QString()});
                                // labelsOnly, since each summary line already carries its value.
                                return finish(p, linesCard(lines, p.page, true));
                            },
                            this));
}

QCoro::Task<bool> NotifySettingsView::edit(QJsonObject current)
{
    QPointer<NotifySettingsView> self(this);
    const auto toggle = [&](const char* key, const char* label) {
        // A toggle starts at "1" only when the stored value is JSON true.
        return choiceField(key, label, onOff(), false,
                           current.value(QLatin1String(key)) == QJsonValue(true) ? u"1"_s : u"0"_s);
    };
    const auto value = [&](const char* key, const char* label, FieldType type, const QString& fallback,
                           bool wide = false) {
        const QString now = textOf(current, key);
        // Stored text wins; an empty or missing value starts from the fallback, such as 3 days for
        // papers and 7 for vidange.
        return formField(key, label, type, false, now.isEmpty() ? fallback : now, wide);
    };
    // The secrets start empty whatever is stored: they are sent only when typed.
    const auto secret = [](const char* key, const char* label, bool wide) {
        Field f = formField(key, label, FieldType::text, false, QString(), wide);
        f.masked = true;
        return f;
    };
    QList<Field> fields{
        toggle("papers_reminder_enabled", "Rappel papiers (assurance, visite...)"),
        value("papers_reminder_days", "Jours avant (papiers)", FieldType::number, u"3"_s),
        toggle("vidange_reminder_enabled", "Rappel vidange"),
        value("vidange_reminder_days", "Jours avant (vidange)", FieldType::number, u"7"_s),
        toggle("reservation_reminder_enabled", "Rappel réservations"),
        value("reservation_reminder_days", "Jours avant (réservations)", FieldType::number, u"1"_s),
        toggle("whatsapp_enabled", "WhatsApp"),
        value("whatsapp_phone", "N° WhatsApp", FieldType::phone, QString()),
        secret("whatsapp_api_key", "Clé API WhatsApp", false),
        toggle("telegram_enabled", "Telegram"),
        value("telegram_chat_id", "Telegram : chat ID", FieldType::text, QString()),
        secret("telegram_bot_token", "Telegram : jeton du bot", true),
        toggle("browser_enabled", "Notifications dans l'application"),
    };
    // The day counts are the only number fields here; setting decimals to 0 keeps them whole.
    for (Field& f : fields)
        if (f.type == FieldType::number)
            f.decimals = 0;
    auto form = showFormDialog(this, std::move(fields), u"Alertes et rappels"_s);
    const auto values = co_await std::move(form);
    if (!values || !self)
        co_return false;
    // Unlike the details form, every field goes out except secrets left empty.
    co_return queueSettings(self, self->m_view, u"notify.settings"_s, kNotifyPath, u"Alertes et rappels"_s,
                            notifySettingsBody(*values));
}

QCoro::Task<> NotifySettingsView::test(QString channel)
{
    QPointer<NotifySettingsView> self(this);
    Services& services = m_services;
    // When offline, the test stops at once with a message, and nothing is flushed or sent.
    if (!services.session().online()) {
        snack(this, u"Cette action demande une connexion Internet."_s, false);
        co_return;
    }
    // Saved settings first: a test must not run on settings still waiting in the queue.
    co_await services.syncService().flush();
    // The flush may outlive the tab; nothing after it runs once the tab is gone.
    if (!self)
        co_return;
    for (const OutboxItem& item : services.syncService().snapshot())
        if (item.kind == QLatin1String("notify.settings") && item.status == OutboxStatus::pending) {
            snack(self, u"Les réglages modifiés ne sont pas encore envoyés : réessayez après la synchronisation."_s, false);
            co_return;
        }
    QString path = kNotifyPath + u"?action=test"_s;
    std::optional<QJsonObject> body = QJsonObject{{u"channel"_s, channel}};
    // The request goes straight through the api, not the queue; the snack follows once send
    // completes, if the tab still exists.
    co_await services.api().send(u"POST"_s, std::move(path), std::move(body));
    if (self)
        snack(self, u"Message de test envoyé."_s);
}

} // namespace quillmar
