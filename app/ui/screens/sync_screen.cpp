/*
 * Shows the state of the outbox: a status card with an icon, counts, an explanation line and a
 * "Synchroniser" button, then a card with one OperationLine per queued item. refresh is the single
 * entry point; it runs on every SyncService change or sendingChanged, on each Session change and
 * when the screen is shown, and reads the snapshot, blocked count, busy flag and sending id from
 * SyncService. showOperations reconciles the lines, kept by item id in m_lines, with the snapshot:
 * it drops lines whose id is gone, creates or moves lines to match the snapshot order and updates
 * each one in place. Line buttons call back into retry and askDiscard, and the tab order is
 * rebuilt only when a line or button was added, removed or moved.
 */
#include "ui/screens/sync_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>
#include <functional>

#include "app_scope.h"
#include "core/session.h"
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
// Theme colours for the empty state, waiting items, blocked items and secondary text.
const QColor kGreen = AppTheme::success;
const QColor kAmber = AppTheme::warning;
const QColor kRed = AppTheme::danger;
const QColor kGrey = AppTheme::secondaryText;

/// A cloud with a tick: everything has been sent.
QPixmap cloudDone(const QColor& color, int size, qreal dpr)
{
    // Sized in device pixels and tagged with `dpr`, so it draws at `size` logical pixels on any
    // display.
    QPixmap out(QSize(size, size) * dpr);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawPixmap(QRect(0, 0, size, size), iconPixmap(QStringLiteral("cloud"), color, size, dpr));
    // The badge takes the bottom-right quarter; for size 28 it is a 14-pixel square at (14, 14).
    const int tick = size / 2;
    const QRect badge(size - tick, size - tick, tick, tick);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // A white disc under the tick keeps the cloud outline from showing through it; the tick is
    // inset by 1 pixel each side, so 12 pixels for size 28.
    p.drawEllipse(badge);
    p.drawPixmap(badge.adjusted(1, 1, -1, -1), iconPixmap(QStringLiteral("circle-check"), color, tick - 2, dpr));
    return out;
}

/// Takes a widget out of its line: hidden at once, deleted later, since the
/// button whose click led here may still be running it.
template <typename W>
void drop(W*& widget)
{
    // A null pointer is ignored, so dropping an absent button is a no-op.
    if (!widget)
        return;
    widget->hide();
    // Clearing the name keeps the widget from being found by its object name while it waits for
    // deletion.
    widget->setObjectName(QString());
    widget->deleteLater();
    // The pointer is taken by reference so the caller's member becomes null, which offer reads as
    // "button absent".
    widget = nullptr;
}

/// Asks before deleting; the warning depends on why deletion is offered.
QCoro::Task<> confirmDiscard(QPointer<SyncScreen> self, Services* services, OutboxItem item)
{
    // A blocked item will never be sent, so its warning differs from that of an item still failing
    // on the server.
    const bool blocked = item.status == OutboxStatus::needsResolution;
    const bool yes =
        co_await confirm(self, QStringLiteral("Supprimer cette opération ?"),
                         blocked ? QStringLiteral("Elle ne sera jamais envoyée au serveur.")
                                 : QStringLiteral("Le serveur répond par une erreur. Vérifiez sur le site "
                                                  "qu'elle n'a pas déjà été enregistrée avant de la ressaisir."),
                         QStringLiteral("Supprimer"), true);
    // The screen may have been destroyed while the dialog was open, so the discard only runs if it
    // still exists.
    if (yes && self)
        services->syncService().discard(item);
}
} // namespace

/// The line of one queued operation: icon, label, state, and what can be done
/// about it. `setItem` updates it in place; its buttons exist only while they
/// are offered.
class OperationLine : public QWidget {
public:
    using Action = std::function<void(const OutboxItem&)>;

    // Builds a separator, then a row of icon, label, detail and an end area holding the waiting
    // pill; the retry and discard buttons are created later by setItem.
    OperationLine(Action retry, Action discard, QWidget* parent)
        : QWidget(parent), m_retryAction(std::move(retry)), m_discardAction(std::move(discard))
    {
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        m_separator = new QFrame(this);
        // A 1-pixel divider that setItem hides on the first line of the list.
        m_separator->setFixedHeight(1);
        m_separator->setStyleSheet(AppTheme::sheet(QStringLiteral("background: @divider;")));
        outer->addWidget(m_separator);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(18, 12, 18, 12);
        row->setSpacing(12);
        outer->addLayout(row);
        m_icon = new QLabel(this);
        row->addWidget(m_icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // Labels and server messages are French: isolated inside Arabic lines.
        m_label = new Text(QString(), this);
        m_label->setMaxLines(2); // aligned to the reading start in either language
        m_label->setObjectName(QStringLiteral("opLabel"));
        m_label->setPixelSize(14.5, QFont::Bold);
        texts->addWidget(m_label);
        m_detail = new Text(QString(), this);
        m_detail->setObjectName(QStringLiteral("opDetail"));
        m_detail->setPixelSize(12.5);
        m_detail->setWordWrap(true);
        m_detail->setMaxLines(3);
        texts->addWidget(m_detail);
        row->addLayout(texts, 1);
        // At the end: the pill or "Réessayer", then "Supprimer".
        m_end = new QHBoxLayout;
        m_end->setSpacing(12);
        // The pill always exists and is only hidden while the item is blocked.
        m_pill = new Pill(QStringLiteral("En attente"), Tone::warning, QString(), false, this);
        m_pill->setObjectName(QStringLiteral("waitingPill"));
        m_end->addWidget(m_pill);
        row->addLayout(m_end);
    }

    /// Shows `item`; `first` hides the separator above it, `onItsWay` (the item
    /// being sent) withholds "Supprimer". True when a button came or went.
    bool setItem(const OutboxItem& item, bool first, bool onItsWay)
    {
        // `fresh` skips every text and icon update when none of label, status, attempts or error
        // changed since the last call.
        const bool blocked = item.status == OutboxStatus::needsResolution;
        const bool fresh = !m_shown || item.label != m_item.label || item.status != m_item.status
                           || item.attempts != m_item.attempts || item.error != m_item.error;
        const bool wasBlocked = m_shown && m_item.status == OutboxStatus::needsResolution;
        // The icon and detail colour are repainted only on first show or when the item enters or
        // leaves the blocked state.
        const bool colourChanges = !m_shown || blocked != wasBlocked;
        // The name is set once from the id, e.g. "op_7", and kept across later updates.
        if (!m_shown)
            setObjectName(QStringLiteral("op_%1").arg(item.id));
        // Stored before any button is made, since newButton and the click handlers read the line's
        // current item.
        m_item = item;
        m_shown = true;
        m_separator->setVisible(!first);
        bool controlsChanged = false;
        if (fresh) {
            if (colourChanges) {
                m_icon->setPixmap(iconPixmap(blocked ? QStringLiteral("circle-alert") : QStringLiteral("clock"),
                                             blocked ? kRed : kAmber, 20, devicePixelRatioF()));
                m_detail->setColor(blocked ? kRed : kGrey);
            }
            m_label->setVerbatim(bidi(outboxLabel(item)));
            // Blocked items show the server's error; unsent items show that they are saved
            // locally; retried items show the attempt count, e.g. 2 gives "Nouvelle tentative
            // bientôt (2 essais)", plus the error if there is one.
            if (blocked) {
                m_detail->setVerbatim(bidi(quillmar::tr(item.error.value_or(QString()))));
            } else if (item.attempts == 0) {
                m_detail->setFr(QStringLiteral("Enregistré sur ce PC, en attente d'envoi"));
            } else {
                QString text = trn(QStringLiteral("Nouvelle tentative bientôt (%n essai)"),
                                   QStringLiteral("Nouvelle tentative bientôt (%n essais)"), item.attempts);
                if (item.error && !item.error->isEmpty())
                    text += QStringLiteral(" · ") + bidi(quillmar::tr(*item.error));
                m_detail->setVerbatim(text);
            }
            m_pill->setVisible(!blocked);
            // "Réessayer" exists only while the item is blocked.
            controlsChanged |= offer(m_retry, blocked, &OperationLine::makeRetry);
            // Existing buttons get the new label as their accessible description.
            for (QWidget* control : controls())
                control->setAccessibleDescription(outboxLabel(item));
        }
        // Never on the operation on its way: the server may be applying it.
        controlsChanged |= offer(m_discard, (blocked || item.attempts >= 3) && !onItsWay, &OperationLine::makeDiscard);
        return controlsChanged;
    }

    /// The buttons of the line, in reading order.
    QList<QWidget*> controls() const
    {
        // Retry comes before discard, matching the layout, where retry sits after the pill and
        // discard at the end.
        QList<QWidget*> out;
        if (m_retry)
            out.append(m_retry);
        if (m_discard)
            out.append(m_discard);
        return out;
    }

private:
    /// Makes `button` exist exactly while it is `offered`; true when it came or went.
    bool offer(Button*& button, bool offered, Button* (OperationLine::*make)())
    {
        // Nothing to do when presence already matches the wish; otherwise the button is created or
        // dropped and the change reported.
        if (offered == (button != nullptr))
            return false;
        if (offered)
            button = (this->*make)();
        else
            drop(button);
        return true;
    }

    /// A button of this line that runs `action` on the line's current item.
    Button* newButton(const QString& fr, const QString& name, const Action& action)
    {
        auto* button = new Button(fr, this);
        button->setObjectName(name);
        button->setAccessibleDescription(outboxLabel(m_item));
        // `action` refers to one of this line's Action members, which live as long as the button,
        // a child of the line.
        connect(button, &QPushButton::clicked, this, [this, &action] {
            const OutboxItem item = m_item; // the action may update this line
            action(item);
        });
        return button;
    }

    Button* makeRetry()
    {
        Button* retry = newButton(QStringLiteral("Réessayer"), QStringLiteral("retryButton"), m_retryAction);
        retry->setSecondary(true);
        // Placed right after the pill, which is hidden whenever retry is shown.
        m_end->insertWidget(m_end->indexOf(m_pill) + 1, retry);
        return retry;
    }

    Button* makeDiscard()
    {
        Button* discard = newButton(QStringLiteral("Supprimer"), QStringLiteral("discardButton"), m_discardAction);
        discard->setFlat(true);
        // The error colour is inserted into a theme sheet; hover fills the button with the danger
        // fill.
        discard->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { background: transparent; color: %1; } "
                                              "QPushButton:hover { background: @dangerFill; }")
                                   .arg(AppTheme::error.name())));
        m_end->addWidget(discard);
        return discard;
    }

    Action m_retryAction;
    Action m_discardAction;
    OutboxItem m_item;
    bool m_shown = false;
    QFrame* m_separator = nullptr;
    QLabel* m_icon = nullptr;
    Text* m_label = nullptr;
    Text* m_detail = nullptr;
    QHBoxLayout* m_end = nullptr;
    Pill* m_pill = nullptr;
    Button* m_retry = nullptr;
    Button* m_discard = nullptr;
};

// The content sits in a borderless scroll area, centred between two stretches in a column at most
// 820 pixels wide.
SyncScreen::SyncScreen(Services& services, QWidget* parent) : QWidget(parent), m_services(&services)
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
    // Every 40 ms the spinner turns 30 degrees, so one full turn takes 12 ticks, 480 ms.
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

    // These three connections make refresh the only place the screen's state is rebuilt.
    connect(&services.syncService(), &SyncService::changed, this, &SyncScreen::refresh);
    connect(&services.syncService(), &SyncService::sendingChanged, this, &SyncScreen::refresh);
    connect(&services.session(), &Session::changed, this, &SyncScreen::refresh);
}

SyncScreen::~SyncScreen() = default;

void SyncScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void SyncScreen::flushNow()
{
    // Both entry points tolerate a null services pointer.
    if (!m_services)
        return;
    // The flush runs as a launched task; refresh runs at once instead of waiting for the next
    // signal.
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
    // Qt angles are in sixteenths of a degree; a 270-degree arc starting at minus the angle turns
    // clockwise as the angle grows.
    p.drawArc(QRectF(2, 2, size - 4, size - 4), -m_angle * 16, 270 * 16);
    p.end();
    QIcon spinner;
    // The same pixmap serves the disabled state because the button is disabled while a pass runs,
    // which would otherwise grey the spinner.
    spinner.addPixmap(pixmap, QIcon::Normal);
    spinner.addPixmap(pixmap, QIcon::Disabled);
    m_flush->setIcon(spinner);
}

void SyncScreen::refresh()
{
    if (!m_services)
        return;
    const SyncService& sync = m_services->syncService();
    const QList<OutboxItem> items = sync.snapshot();
    // The blocked count comes from the service, not from the snapshot.
    showStatus(int(items.size()), sync.blocked(), sync.busy());
    showOperations(items, sync.sendingId());
}

void SyncScreen::showStatus(int queued, int blocked, bool busy)
{
    const bool empty = queued == 0;
    const qreal ratio = devicePixelRatioF();
    // The icon is rebuilt only when the empty state flips or the device pixel ratio changes, e.g.
    // after moving to another screen.
    if (m_shownEmpty != empty || m_iconRatio != ratio) {
        m_shownEmpty = empty;
        m_iconRatio = ratio;
        const QColor iconColor = empty ? kGreen : kAmber;
        m_statusIcon->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 14px;")
                .arg(QColor(iconColor.red(), iconColor.green(), iconColor.blue(), 30).name(QColor::HexArgb)));
        m_statusIcon->setPixmap(empty ? cloudDone(iconColor, 28, ratio)
                                      : iconPixmap(QStringLiteral("cloud-upload"), iconColor, 28, ratio));
    }
    m_title->setVerbatim(empty ? quillmar::tr(QStringLiteral("Tout est synchronisé"))
                               : trf(QStringLiteral("{0} en attente · {1} à vérifier"), {queued - blocked, blocked}));
    m_statusIcon->setAccessibleName(m_title->text());
    if (busy)
        m_line->setFr(QStringLiteral("Synchronisation en cours…"));
    else if (m_services->session().online())
        m_line->setFr(QStringLiteral("L'envoi se fait automatiquement en arrière-plan, toutes les 30 secondes."));
    else
        m_line->setFr(QStringLiteral("Hors ligne : tout reste enregistré sur cet ordinateur et part au retour de la connexion."));
    m_flush->setEnabled(!busy);
    // The first frame is painted at once rather than 40 ms later; on stop the refresh icon is
    // restored.
    if (busy && !m_spin.isActive()) {
        m_spin.start();
        turnSpinner();
    } else if (!busy && m_spin.isActive()) {
        m_spin.stop();
        m_flush->setIcon(icon(QStringLiteral("refresh-cw"), Qt::white));
    }
    // The operations card is hidden when nothing is queued.
    m_operations->setVisible(!empty);
}

void SyncScreen::showOperations(const QList<OutboxItem>& items, qint64 sendingId)
{
    QSet<qint64> queued;
    queued.reserve(items.size());
    for (const OutboxItem& item : items)
        queued.insert(item.id);
    // Lines of items no longer in the snapshot are removed first, so the remaining lines line up
    // with the snapshot positions below.
    for (auto it = m_lines.begin(); it != m_lines.end();) {
        if (queued.contains(it.key())) {
            ++it;
            continue;
        }
        m_rows->removeWidget(it.value());
        drop(it.value());
        it = m_lines.erase(it);
    }

    bool reordered = false;
    for (int i = 0; i < items.size(); ++i) {
        const OutboxItem& item = items[i];
        // operator[] inserts a null entry for a new id, which the next check fills with a new
        // line.
        OperationLine*& line = m_lines[item.id];
        if (!line) {
            line = new OperationLine([this](const OutboxItem& it) { retry(it); },
                                     [this](const OutboxItem& it) { askDiscard(it); }, m_operations);
            reordered = true;
        }
        // A line found at the wrong position is moved to index i, so after the loop the layout
        // follows snapshot order.
        QLayoutItem* at = m_rows->itemAt(i);
        if (!at || at->widget() != line) {
            m_rows->removeWidget(line);
            m_rows->insertWidget(i, line);
            reordered = true;
        }
        // Only the first line hides its separator, and only the item being sent withholds
        // "Supprimer".
        reordered |= line->setItem(item, i == 0, item.id == sendingId);
    }
    if (reordered)
        chainTabOrder();
}

void SyncScreen::chainTabOrder()
{
    QWidget* previous = m_flush;
    for (int i = 0; i < m_rows->count(); ++i) {
        // The cast relies on m_rows holding only OperationLine widgets; the chain starts at the
        // flush button.
        auto* line = static_cast<OperationLine*>(m_rows->itemAt(i)->widget());
        for (QWidget* control : line->controls()) {
            setTabOrder(previous, control);
            previous = control;
        }
    }
}

void SyncScreen::retry(const OutboxItem& item)
{
    // The item passed is the copy the line took before calling, so the line may change during the
    // retry.
    guarded(this, [&] { m_services->syncService().retry(item); });
}

void SyncScreen::askDiscard(const OutboxItem& item)
{
    // confirmDiscard gets a QPointer so it can tell, after the dialog, whether the screen still
    // exists.
    launch(this, confirmDiscard(QPointer<SyncScreen>(this), m_services, item));
}

} // namespace quillmar
