#include "ui/screens/sync_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_scope.h"
#include "core/session.h"
#include "core/store.h"
#include "core/sync.h"
#include "i18n.h"
#include "services.h"
#include "theme.h"
#include "ui/form_dialog.h"
#include "ui/launch.h"
#include "ui/shell.h"
#include "ui/widgets/card.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/pill.h"
#include "ui/widgets/text.h"

namespace quillmar {

namespace {
const QColor kGreen(0x04, 0x78, 0x57);
const QColor kAmber(0x92, 0x60, 0x0A);
const QColor kRed(0xB4, 0x23, 0x23);
const QColor kGrey(0x47, 0x55, 0x69);

/// A cloud with a tick: everything has been sent.
QPixmap cloudDone(const QColor& color, int size, qreal dpr)
{
    QPixmap out(QSize(size, size) * dpr);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawPixmap(QRect(0, 0, size, size), iconPixmap(QStringLiteral("cloud"), color, size, dpr));
    const int tick = size / 2;
    const QRect badge(size - tick, size - tick, tick, tick);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(badge);
    p.drawPixmap(badge.adjusted(1, 1, -1, -1), iconPixmap(QStringLiteral("circle-check"), color, tick - 2, dpr));
    return out;
}

void clear(QLayout* layout)
{
    // Deleted later: the line whose button was clicked may still be running it.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }
}
} // namespace

SyncScreen::SyncScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("syncScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* host = new QWidget(scroll);
    host->setObjectName(QStringLiteral("quillmarPage"));
    scroll->setWidget(host);
    auto* centre = new QHBoxLayout(host);
    centre->setContentsMargins(24, 24, 24, 24);
    auto* column = new QWidget(host);
    column->setMaximumWidth(820);
    centre->addStretch();
    centre->addWidget(column, 1);
    centre->addStretch();
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);

    // Status panel
    auto* status = new Card(column);
    auto* statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(22, 20, 22, 20);
    statusRow->setSpacing(16);
    m_statusIcon = new QLabel(status);
    m_statusIcon->setObjectName(QStringLiteral("statusIcon"));
    m_statusIcon->setFixedSize(56, 56);
    m_statusIcon->setAlignment(Qt::AlignCenter);
    statusRow->addWidget(m_statusIcon);
    auto* texts = new QVBoxLayout;
    m_title = new Text(QString(), status);
    m_title->setObjectName(QStringLiteral("syncTitle"));
    m_title->setPixelSize(18, QFont::Bold);
    texts->addWidget(m_title);
    m_line = new Text(QString(), status);
    m_line->setObjectName(QStringLiteral("syncLine"));
    m_line->setColor(kGrey);
    m_line->setWordWrap(true);
    texts->addWidget(m_line);
    statusRow->addLayout(texts, 1);
    m_flush = new Button(QStringLiteral("Synchroniser"), QStringLiteral("refresh-cw"), status);
    m_flush->setObjectName(QStringLiteral("flushButton"));
    connect(m_flush, &QPushButton::clicked, this, &SyncScreen::flushNow);
    m_spin.setInterval(40);
    connect(&m_spin, &QTimer::timeout, this, &SyncScreen::turnSpinner);
    statusRow->addWidget(m_flush);
    col->addWidget(status);

    // Operations panel
    m_operations = new Card(column);
    m_operations->setObjectName(QStringLiteral("operations"));
    m_rows = new QVBoxLayout(m_operations);
    m_rows->setContentsMargins(0, 6, 0, 6);
    m_rows->setSpacing(0);
    col->addWidget(m_operations);
    col->addStretch();
}

void SyncScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_services)
        return;
    m_services = AppScope::find(this);
    if (!m_services)
        return;
    connect(&m_services->syncService(), &SyncService::changed, this, &SyncScreen::refresh);
    connect(&m_services->syncService(), &SyncService::sendingChanged, this, &SyncScreen::refresh);
    connect(&m_services->session(), &Session::changed, this, &SyncScreen::refresh);
    refresh();
}

void SyncScreen::flushNow()
{
    if (!m_services)
        return;
    launch(this, m_services->syncService().flush());
    refresh();
}

void SyncScreen::turnSpinner()
{
    // A small spinner in place of the button's icon while a pass runs.
    m_angle = (m_angle + 30) % 360;
    const qreal dpr = devicePixelRatioF();
    const int size = 16;
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 200), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(2, 2, size - 4, size - 4), -m_angle * 16, 270 * 16);
    p.end();
    QIcon spinner;
    spinner.addPixmap(pixmap, QIcon::Normal);
    spinner.addPixmap(pixmap, QIcon::Disabled);
    m_flush->setIcon(spinner);
}

void SyncScreen::refresh()
{
    if (!m_services)
        return;
    SyncService& sync = m_services->syncService();
    const QList<OutboxItem> items = m_services->store().outboxAll();
    int blocked = 0;
    for (const OutboxItem& it : items)
        blocked += it.status == OutboxStatus::needsResolution;
    const int waiting = int(items.size()) - blocked;
    const bool empty = items.isEmpty();
    const bool busy = sync.busy();

    const QColor iconColor = empty ? kGreen : kAmber;
    m_statusIcon->setStyleSheet(QStringLiteral("background: %1; border-radius: 14px;")
                                    .arg(QColor(iconColor.red(), iconColor.green(), iconColor.blue(), 30).name(QColor::HexArgb)));
    m_statusIcon->setPixmap(empty ? cloudDone(iconColor, 28, devicePixelRatioF())
                                  : iconPixmap(QStringLiteral("cloud-upload"), iconColor, 28, devicePixelRatioF()));
    m_title->setVerbatim(empty ? quillmar::tr(QStringLiteral("Tout est synchronisé"))
                               : trf(QStringLiteral("{0} en attente · {1} à vérifier"), {waiting, blocked}));
    m_statusIcon->setAccessibleName(m_title->text());
    if (busy)
        m_line->setFr(QStringLiteral("Synchronisation en cours…"));
    else if (m_services->session().online())
        m_line->setFr(QStringLiteral("L'envoi se fait automatiquement en arrière-plan, toutes les 30 secondes."));
    else
        m_line->setFr(QStringLiteral("Hors ligne : tout reste enregistré sur cet ordinateur et part au retour de la connexion."));
    m_flush->setEnabled(!busy);
    if (busy && !m_spin.isActive()) {
        m_spin.start();
        turnSpinner();
    } else if (!busy) {
        m_spin.stop();
        m_flush->setIcon(icon(QStringLiteral("refresh-cw"), Qt::white));
    }

    clear(m_rows);
    m_operations->setVisible(!empty);
    for (int i = 0; i < items.size(); ++i) {
        const OutboxItem item = items[i];
        const bool isBlocked = item.status == OutboxStatus::needsResolution;
        if (i > 0) {
            auto* sep = new QFrame(m_operations);
            sep->setFixedHeight(1);
            sep->setStyleSheet(QStringLiteral("background: #E3E7EF;"));
            m_rows->addWidget(sep);
        }
        auto* line = new QWidget(m_operations);
        line->setObjectName(QStringLiteral("op_%1").arg(item.id));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(18, 12, 18, 12);
        row->setSpacing(12);
        auto* ic = new QLabel(line);
        ic->setPixmap(iconPixmap(isBlocked ? QStringLiteral("circle-alert") : QStringLiteral("clock"),
                                 isBlocked ? kRed : kAmber, 20, devicePixelRatioF()));
        row->addWidget(ic);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // Labels and server messages are French: isolated inside Arabic lines.
        auto* label = new Text(QString(), line);
        label->setVerbatim(bidi(quillmar::tr(item.label)));
        label->setMaxLines(2); // aligned to the reading start in either language
        label->setObjectName(QStringLiteral("opLabel"));
        label->setPixelSize(14.5, QFont::Bold);
        texts->addWidget(label);
        auto* detail = new Text(QString(), line);
        detail->setObjectName(QStringLiteral("opDetail"));
        detail->setPixelSize(12.5);
        detail->setWordWrap(true);
        detail->setMaxLines(3);
        detail->setColor(isBlocked ? kRed : kGrey);
        if (isBlocked) {
            detail->setVerbatim(bidi(quillmar::tr(item.error.value_or(QString()))));
        } else if (item.attempts == 0) {
            detail->setFr(QStringLiteral("Enregistré sur ce PC, en attente d'envoi"));
        } else {
            QString text = trf(QStringLiteral("Nouvelle tentative bientôt ({0} essai(s))"), {item.attempts});
            if (item.error && !item.error->isEmpty())
                text += QStringLiteral(" · ") + bidi(quillmar::tr(*item.error));
            detail->setVerbatim(text);
        }
        texts->addWidget(detail);
        row->addLayout(texts, 1);
        if (isBlocked) {
            auto* retry = new Button(QStringLiteral("Réessayer"), line);
            retry->setObjectName(QStringLiteral("retryButton"));
            retry->setSecondary(true);
            retry->setAccessibleDescription(item.label);
            connect(retry, &QPushButton::clicked, this, [this, item] { guarded(this, [&] { m_services->syncService().retry(item); }); });
            row->addWidget(retry);
        } else {
            auto* pill = new Pill(QStringLiteral("En attente"), Tone::warning, QString(), false, line);
            pill->setObjectName(QStringLiteral("waitingPill"));
            row->addWidget(pill);
        }
        // Never on the operation on its way: the server may be applying it.
        if ((isBlocked || item.attempts >= 3) && item.id != sync.sendingId()) {
            auto* del = new Button(QStringLiteral("Supprimer"), line);
            del->setObjectName(QStringLiteral("discardButton"));
            del->setFlat(true);
            del->setAccessibleDescription(item.label);
            del->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; } "
                                              "QPushButton:hover { background: #FDE8E8; }")
                                   .arg(AppTheme::error.name()));
            connect(del, &QPushButton::clicked, this, [this, item, isBlocked] {
                launch(this, [](QPointer<SyncScreen> self, Services* services, OutboxItem it, bool blockedItem) -> QCoro::Task<> {
                    const bool yes = co_await confirm(
                        self, QStringLiteral("Supprimer cette opération ?"),
                        blockedItem ? QStringLiteral("Elle ne sera jamais envoyée au serveur.")
                                    : QStringLiteral("Le serveur répond par une erreur. Vérifiez sur le site qu'elle n'a "
                                                     "pas déjà été enregistrée avant de la ressaisir."),
                        QStringLiteral("Supprimer"), true);
                    if (yes && self)
                        services->syncService().discard(it);
                }(QPointer<SyncScreen>(this), m_services, item, isBlocked));
            });
            row->addWidget(del);
        }
        m_rows->addWidget(line);
    }
}

namespace {
// The page registers itself with the shell.
const bool kRegistered = [] {
    Shell::registerPage(15, [](QWidget* parent) { return new SyncScreen(parent); });
    return true;
}();
} // namespace

} // namespace quillmar
