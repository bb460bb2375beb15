/*
 * Builds and runs the main frame of a signed-in user: a sidebar of NavTile buttons, a top bar of
 * pills, two Banner strips and the current page, stacked in one column. The Shell constructor
 * builds only the widgets. The first show looks up the services, wires the session, sync and
 * update notifications to refreshFrame and builds the first page. The window's first drawn frame
 * then triggers start, which starts the sync and update services and the first refresh. Pages are
 * built anew on each selectPage, from the pages() table or a process-wide override, and the chosen
 * index is kept process-wide so a new shell opens on it. The refresh routine runs from a
 * 900-second timer, the refresh button, F5 and a successful reconnect.
 */
#include "ui/shell.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QShortcut>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWindow>

#include "app_scope.h"
#include "core/repo.h"
#include "core/session.h"
#include "core/sync.h"
#include "i18n.h"
#include "services.h"
#include "theme.h"
#include "ui/form_dialog.h"
#include "ui/first_frame.h"
#include "ui/launch.h"
#include "ui/reconnect_dialog.h"
#include "ui/update_dialog.h"
#include "ui/widgets/brand_logo.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/lang_toggle.h"
#include "ui/widgets/page_tab.h"
#include "ui/widgets/pill.h"
#include "ui/widgets/text.h"

namespace quillmar {

namespace {

const QColor kSidebar = AppTheme::sidebar;
const QColor kSidebarHover = AppTheme::sidebarHover;
const QColor kSidebarText = AppTheme::sidebarText;

// A function-local static, so every Shell in the process shares the same overrides, keyed by page
// index; the map is created on first use.
QMap<int, PageFactory>& pageOverrides()
{
    static QMap<int, PageFactory> factories;
    return factories;
}

// Process-wide, starting at 0; it outlives any one Shell, so a shell built later opens on the page
// the last one showed.
int& processPageValue()
{
    static int page = 0;
    return page;
}

} // namespace

// ---------------------------------------------------------------- NavTile

NavTile::NavTile(int index, const PageEntry& page, QWidget* parent) : QAbstractButton(parent), m_nav(page)
{
    // A page tab to assistive technology, selected with its page; its press action opens it.
    registerPageTab("quillmar::NavTile");
    // The name depends only on the position in pages(), e.g. "nav_3" for the fourth entry.
    setObjectName(QStringLiteral("nav_%1").arg(index));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(quillmar::tr(page.label));
    setCheckable(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setAttribute(Qt::WA_Hover);
    // The animation moves m_hover between 0 and 1 over 120 ms, and each step repaints, so the
    // hover fill fades in and out.
    m_anim = new QVariantAnimation(this);
    m_anim->setDuration(120);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_hover = v.toReal();
        update();
    });
}

void NavTile::setSelected(bool selected)
{
    // A click toggles a checkable button's checked state by itself, so the checked state is set on
    // every call, before the early return, to keep it equal to the selection; only the repaint is
    // skipped when the selection did not change.
    setChecked(selected);
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void NavTile::setBadge(int count)
{
    if (m_badge == count)
        return;
    m_badge = count;
    // The count becomes the accessible description only when a badge is drawn (count above 0);
    // zero or a negative count clears it.
    setAccessibleDescription(count > 0 ? QString::number(count) : QString());
    update();
}

void NavTile::setCompact(bool compact)
{
    if (m_compact == compact)
        return;
    m_compact = compact;
    // sizeHint depends on m_compact, so the layout must ask for it again.
    updateGeometry();
    update();
}

QSize NavTile::sizeHint() const
{
    // A 20-pixel line of icon and label with the entry's vertical padding
    // (above and below together): 14, or 8 when compact. The height does not
    // follow the font, so that the sixteen entries fit in either language.
    const int pad = m_compact ? 8 : 14;
    // E.g. 200×34 normally and 200×28 when compact; the width is only a preference, since the
    // sidebar's width is fixed.
    return QSize(200, 20 + pad);
}

QSize NavTile::minimumSizeHint() const
{
    // Never taller than a compact entry, so that the window can always be made
    // low enough for the compact spacing to apply.
    return QSize(120, 20 + 8);
}

void NavTile::enterEvent(QEnterEvent* event)
{
    // Starting from the current m_hover, not from 0, lets a tile left halfway through its fade-out
    // brighten again without a jump.
    m_anim->stop();
    m_anim->setStartValue(m_hover);
    m_anim->setEndValue(1.0);
    m_anim->start();
    QAbstractButton::enterEvent(event);
}

void NavTile::leaveEvent(QEvent* event)
{
    m_anim->stop();
    m_anim->setStartValue(m_hover);
    m_anim->setEndValue(0.0);
    m_anim->start();
    QAbstractButton::leaveEvent(event);
}

void NavTile::focusInEvent(QFocusEvent* event)
{
    // The ring shows the keyboard's place only.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
                      || event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void NavTile::keyPressEvent(QKeyEvent* event)
{
    // Any key press counts as keyboard use, so the ring appears even if the focus first came by
    // mouse.
    m_keyboardFocus = true;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click(); // as Space does
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void NavTile::changeEvent(QEvent* event)
{
    // The painted label is translated on every paint; the accessible name is set once, so it must
    // be set again when the language changes.
    if (event->type() == QEvent::LanguageChange)
        setAccessibleName(quillmar::tr(m_nav.label));
    QAbstractButton::changeEvent(event);
}

void NavTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The background rounds off a rectangle inset 8 px on each side, e.g. 8 to 224 in a 232-px
    // tile.
    const QRectF r = QRectF(rect()).adjusted(8, 0, -8, 0);
    if (m_selected) {
        p.setBrush(AppTheme::primary);
    } else {
        QColor hover = kSidebarHover;
        // The hover fill's opacity follows the animation; at 0 (and not selected) no rectangle is
        // drawn at all.
        hover.setAlphaF(m_hover);
        p.setBrush(hover);
    }
    p.setPen(Qt::NoPen);
    if (m_selected || m_hover > 0)
        p.drawRoundedRect(r, 10, 10);
    // The ring sits 1 px inside the background rectangle and is drawn only while the keyboard is
    // the reason for the focus.
    if (hasFocus() && m_keyboardFocus) {
        p.setPen(QPen(AppTheme::focusRing, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 10, 10);
    }

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QColor fg = m_selected ? Qt::white : kSidebarText;
    const int iconSize = 18;
    const int lead = 14;
    // The icon is centred vertically and sits 14 px inside the rounded rectangle, on the left, or
    // on the right when right-to-left; e.g. with r from 8 to 224, x is 22 left-to-right and 224 −
    // 14 − 18 = 192 right-to-left.
    const QRect iconRect(rtl ? int(r.right()) - lead - iconSize : int(r.left()) + lead, height() / 2 - iconSize / 2,
                         iconSize, iconSize);
    p.drawPixmap(iconRect, iconPixmap(m_nav.icon, fg, iconSize, devicePixelRatioF()));

    QFont f = font();
    f.setWeight(m_selected ? QFont::Bold : QFont::Medium);
    p.setFont(f);
    p.setPen(fg);
    int badgeWidth = 0;
    QString badgeText;
    if (m_badge > 0) {
        badgeText = QString::number(m_badge);
        // The badge is at least 22 px wide, otherwise the number's width plus 12 px of padding, so
        // one or two digits give a circle and longer counts a capsule.
        badgeWidth = qMax(22, p.fontMetrics().horizontalAdvance(badgeText) + 12);
    }
    // Left inset 8 + 14 + 18 + 10 = 50 clears the icon; the right inset is 8 + 14 plus the badge
    // and a 6-px gap, e.g. 50 with a 22-px badge, or 22 with no badge.
    QRect textRect = rect().adjusted(8 + lead + iconSize + 10, 0, -8 - lead - badgeWidth - (badgeWidth ? 6 : 0), 0);
    // Mirrors the rectangle around the tile's centre: in a 232-px tile with no badge, 50..209
    // becomes 22..181, so the icon's side again has the wide inset.
    if (rtl)
        textRect = QRect(width() - textRect.right() - 1, textRect.top(), textRect.width(), textRect.height());
    // The label is cut with an ellipsis to the space left once the icon and badge are placed.
    const QString label = p.fontMetrics().elidedText(quillmar::tr(m_nav.label), Qt::ElideRight, textRect.width());
    p.drawText(textRect, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), label);

    if (m_badge > 0) {
        // The 22-px badge is centred vertically at the end opposite the icon, 14 px inside the
        // rounded rectangle.
        const QRect badge(rtl ? int(r.left()) + lead : int(r.right()) - lead - badgeWidth, height() / 2 - 11, badgeWidth, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::badge);
        p.drawRoundedRect(badge, 11, 11);
        p.setPen(Qt::white);
        QFont bf = f;
        bf.setWeight(QFont::Bold);
        bf.setPixelSize(12);
        p.setFont(bf);
        p.drawText(badge, Qt::AlignCenter, badgeText);
    }
}

// ---------------------------------------------------------------- ClickablePill

ClickablePill::ClickablePill(const QString& text, Tone tone, const QString& iconName, QWidget* parent)
    : Pill(text, tone, iconName, false, parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void ClickablePill::paintEvent(QPaintEvent* event)
{
    // The pill paints itself first; the focus outline is drawn on top whatever the focus reason,
    // unlike NavTile's ring.
    Pill::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppTheme::primary, 1.5));
    p.setBrush(Qt::NoBrush);
    // An inset of half the 1.5-px pen keeps the stroke inside the capsule, and a radius of half
    // the height rounds its ends fully.
    const QRectF r = QRectF(parts().capsule).adjusted(0.75, 0.75, -0.75, -0.75);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

void ClickablePill::mouseReleaseEvent(QMouseEvent* event)
{
    // A click counts only when the left button is released over the pill, so dragging off the pill
    // before releasing cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
        return;
    }
    Pill::mouseReleaseEvent(event);
}

void ClickablePill::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Return, Enter and Space act on key press; every other key goes to Pill.
        emit clicked();
        return;
    default:
        Pill::keyPressEvent(event);
    }
}

// ---------------------------------------------------------------- Banner

Banner::Banner(Tone tone, const QString& iconName, const QString& text, const QString& buttonText, QWidget* parent)
    : QWidget(parent)
{
    const bool danger = tone == Tone::danger;
    const QColor bg = danger ? AppTheme::dangerFill : AppTheme::warningFill;
    const QColor fg = danger ? AppTheme::danger : AppTheme::warning;
    setAttribute(Qt::WA_StyledBackground);
    // In a Qt style sheet "--" stands for "::" in a class selector, so this matches
    // quillmar::Banner; WA_StyledBackground makes a plain QWidget paint that background.
    setStyleSheet(QStringLiteral("quillmar--Banner { background: %1; }").arg(bg.name()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 10, 24, 10);
    row->setSpacing(10);
    auto* iconLabel = new QLabel(this);
    iconLabel->setPixmap(iconPixmap(iconName, fg, 20, devicePixelRatioF()));
    row->addWidget(iconLabel);
    auto* label = new Text(text, this);
    label->setObjectName(QStringLiteral("bannerText"));
    label->setColor(fg);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    // Without button text m_button stays null, so button() returns nullptr for such a banner, as
    // for the offline banner.
    if (!buttonText.isEmpty()) {
        m_button = new Button(buttonText, this);
        m_button->setObjectName(QStringLiteral("bannerButton"));
        row->addWidget(m_button);
    }
}

// ---------------------------------------------------------------- Shell

void Shell::overridePage(int index, PageFactory factory)
{
    // Passing an empty factory removes the override, so the pages() entry applies again.
    if (factory)
        pageOverrides()[index] = std::move(factory);
    else
        pageOverrides().remove(index);
}

int Shell::processPage()
{
    return processPageValue();
}

void Shell::setProcessPage(int index)
{
    // The index is clamped to the table, e.g. 99 with 16 entries gives 15, and −1 gives 0.
    processPageValue() = qBound(0, index, int(pages().size()) - 1);
}

QString Shell::signOutText(int queued)
{
    // trn picks the singular or plural text by `queued` and puts the count in %n.
    if (queued > 0)
        return trn(QStringLiteral("ATTENTION : %n opération n'a pas encore été envoyée au serveur. Si vous vous "
                                  "déconnectez maintenant, elle sera perdue. Connectez-vous à Internet et attendez "
                                  "la synchronisation."),
                   QStringLiteral("ATTENTION : %n opérations n'ont pas encore été envoyées au serveur. Si vous vous "
                                  "déconnectez maintenant, elles seront perdues. Connectez-vous à Internet et attendez "
                                  "la synchronisation."),
                   queued);
    return quillmar::tr(QStringLiteral("Les données de l'agence enregistrées sur cet ordinateur seront effacées. Vous "
                                       "pourrez vous reconnecter avec Internet."));
}

Shell::Shell(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("shell"));
    // The page is only recorded here; it is built on the first show, once the services are known.
    m_page = processPage();
    // The timer runs from construction; until the shell is visible and has its services, sync
    // returns at once.
    m_refresh.setInterval(std::chrono::seconds(900));
    connect(&m_refresh, &QTimer::timeout, this, &Shell::runSync);
    m_refresh.start();

    auto* split = new QHBoxLayout(this);
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);

    // Sidebar
    m_sidebar = new QWidget(this);
    m_sidebar->setObjectName(QStringLiteral("sidebar"));
    m_sidebar->setFixedWidth(248);
    m_sidebar->setAttribute(Qt::WA_StyledBackground);
    m_sidebar->setStyleSheet(QStringLiteral("QWidget#sidebar { background: %1; }").arg(kSidebar.name()));
    m_navLayout = new QVBoxLayout(m_sidebar);
    m_navLayout->setContentsMargins(8, 16, 8, 12);
    m_navLayout->setSpacing(8);
    auto* brand = new QVBoxLayout;
    brand->setContentsMargins(8, 0, 8, 0);
    brand->setSpacing(8);
    auto* logoCard = new QLabel(m_sidebar);
    logoCard->setObjectName(QStringLiteral("logo"));
    logoCard->setAlignment(Qt::AlignCenter);
    logoCard->setFixedHeight(48);
    logoCard->setStyleSheet(QStringLiteral("background: white; border-radius: 12px;"));
    logoCard->setPixmap(brandLogo(kSidebarLogoSize));
    logoCard->setAccessibleName(QStringLiteral("Quillmar"));
    brand->addWidget(logoCard);
    m_agency = new Text(QString(), m_sidebar);
    m_agency->setObjectName(QStringLiteral("agencyName"));
    m_agency->setColor(Qt::white);
    m_agency->setPixelSize(14, QFont::DemiBold);
    m_agency->setMaxLines(1);
    brand->addWidget(m_agency);
    m_navLayout->addLayout(brand);
    m_tilesLayout = new QVBoxLayout;
    m_tilesLayout->setSpacing(4);
    m_navLayout->addLayout(m_tilesLayout);
    const auto& entries = pages();
    for (int i = 0; i < entries.size(); ++i) {
        auto* tile = new NavTile(i, entries[i], m_sidebar);
        // Each tile captures its own index, so a click selects exactly that entry.
        connect(tile, &QAbstractButton::clicked, this, [this, i] { selectPage(i); });
        m_tiles.append(tile);
        // Each footer entry adds a stretch before itself, pushing it below the business entries.
        if (entries[i].section == NavSection::footer) {
            // "Synchronisation" sits at the bottom, apart from the business entries.
            m_navLayout->addStretch(1);
            m_navLayout->addWidget(tile);
        } else {
            m_tilesLayout->addWidget(tile);
        }
    }
    auto* line = new QFrame(m_sidebar);
    line->setFixedHeight(1);
    line->setStyleSheet(AppTheme::sheet(QStringLiteral("background: @sidebarHover;")));
    m_navLayout->addWidget(line);
    auto* userRow = new QHBoxLayout;
    userRow->setContentsMargins(8, 0, 4, 0);
    m_avatar = new QLabel(m_sidebar);
    m_avatar->setObjectName(QStringLiteral("avatar"));
    m_avatar->setFixedSize(36, 36);
    m_avatar->setAlignment(Qt::AlignCenter);
    m_avatar->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 18px; font-weight: 700;")
                                .arg(AppTheme::primary.name()));
    userRow->addWidget(m_avatar);
    auto* who = new QVBoxLayout;
    who->setSpacing(0);
    m_user = new Text(QString(), m_sidebar);
    m_user->setObjectName(QStringLiteral("userName"));
    m_user->setColor(Qt::white);
    m_user->setMaxLines(1);
    who->addWidget(m_user);
    auto* role = new Text(QStringLiteral("Administrateur"), m_sidebar);
    role->setColor(kSidebarText);
    role->setPixelSize(12);
    who->addWidget(role);
    userRow->addLayout(who, 1);
    auto* signOut = new IconButton(QStringLiteral("log-out"), QStringLiteral("Se déconnecter"), m_sidebar);
    signOut->setObjectName(QStringLiteral("signOutButton"));
    signOut->setIcon(icon(QStringLiteral("log-out"), kSidebarText));
    connect(signOut, &QToolButton::clicked, this, [this] {
        // Before the first show there are no services, so the button does nothing.
        if (!m_services)
            return;
        launch(this, confirmSignOut(this, *m_services));
    });
    userRow->addWidget(signOut);
    m_navLayout->addLayout(userRow);
    split->addWidget(m_sidebar);

    // Column: top bar, banners, page.
    auto* columnHost = new QWidget(this);
    columnHost->setObjectName(QStringLiteral("quillmarPage"));
    columnHost->setAttribute(Qt::WA_StyledBackground);
    m_column = new QVBoxLayout(columnHost);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    auto* topBar = new QWidget(columnHost);
    topBar->setObjectName(QStringLiteral("topBar"));
    topBar->setAttribute(Qt::WA_StyledBackground);
    topBar->setStyleSheet(AppTheme::sheet(QStringLiteral("QWidget#topBar { background: white; border-bottom: 1px solid @divider; }")));
    auto* bar = new QHBoxLayout(topBar);
    bar->setContentsMargins(24, 12, 24, 12);
    bar->setSpacing(10);
    m_title = new Text(QString(), topBar);
    m_title->setObjectName(QStringLiteral("pageTitle"));
    m_title->setProperty("role", QStringLiteral("heading"));
    m_title->setPixelSize(22, QFont::Bold);
    bar->addWidget(m_title, 1);
    m_update = new ClickablePill(QString(), Tone::info, QStringLiteral("refresh-cw"), topBar);
    m_update->setObjectName(QStringLiteral("updatePill"));
    m_update->hide();
    connect(m_update, &ClickablePill::clicked, this, [this] { launch(this, showUpdateDialog(this)); });
    bar->addWidget(m_update);
    m_pending = new ClickablePill(QString(), Tone::warning, QStringLiteral("cloud-upload"), topBar);
    m_pending->setObjectName(QStringLiteral("pendingPill"));
    // The pending pill leads to the sync page.
    connect(m_pending, &ClickablePill::clicked, this, [this] { selectPage(pageIndex(PageId::sync)); });
    bar->addWidget(m_pending);
    m_connection = new Pill(QStringLiteral("En ligne"), Tone::success, QString(), true, topBar);
    m_connection->setObjectName(QStringLiteral("connectionPill"));
    bar->addWidget(m_connection);
    auto* lang = new LangToggle(topBar);
    lang->setObjectName(QStringLiteral("langToggle"));
    bar->addWidget(lang);
    auto* refresh = new IconButton(QStringLiteral("refresh-cw"), QStringLiteral("Actualiser"), topBar);
    refresh->setObjectName(QStringLiteral("refreshAll"));
    connect(refresh, &QToolButton::clicked, this, &Shell::runSync);
    bar->addWidget(refresh);
    m_column->addWidget(topBar);

    m_expired = new Banner(Tone::danger, QStringLiteral("key-round"),
                           QStringLiteral("Session expirée : reconnectez-vous pour envoyer vos opérations. Rien n'est effacé."),
                           QStringLiteral("Se reconnecter"), columnHost);
    m_expired->setObjectName(QStringLiteral("expiredBanner"));
    m_expired->hide();
    connect(m_expired->button(), &QPushButton::clicked, this, [this] {
        // The QPointer is a coroutine parameter, so it lives in the coroutine frame across the
        // await; the lambda has no captures that could dangle.
        launch(this, [](QPointer<Shell> self) -> QCoro::Task<> {
            const bool ok = co_await showReconnectDialog(self);
            // The refresh runs only if the reconnect succeeded and the shell still exists.
            if (ok && self)
                co_await self->sync();
        }(QPointer<Shell>(this)));
    });
    m_column->addWidget(m_expired);
    m_offline = new Banner(Tone::warning, QStringLiteral("cloud-off"),
                           QStringLiteral("Hors ligne : vous voyez la dernière copie de vos données. Tout se met à jour "
                                          "au retour de la connexion."),
                           QString(), columnHost);
    m_offline->setObjectName(QStringLiteral("offlineBanner"));
    m_offline->hide();
    m_column->addWidget(m_offline);
    split->addWidget(columnHost, 1);

    // F5 runs the refresh routine (a list with the focus reads itself again instead).
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // WindowShortcut makes F5 work wherever the focus is in this window.
    f5->setContext(Qt::WindowShortcut);
    connect(f5, &QShortcut::activated, this, &Shell::runSync);
}

Shell::~Shell() = default;

void Shell::setRefreshInterval(std::chrono::milliseconds interval)
{
    m_refresh.start(interval);
}

void Shell::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show does the setup; later shows (after a hide) only pass the event on.
    if (m_started)
        return;
    m_started = true;
    // The services are looked up here rather than in the constructor, since AppScope::find works
    // from the widget's place in the tree.
    m_services = AppScope::find(this);
    if (!m_services)
        return;
    Session& session = m_services->session();
    SyncService& syncService = m_services->syncService();
    connect(&session, &Session::changed, this, &Shell::refreshFrame);
    connect(&syncService, &SyncService::changed, this, &Shell::refreshFrame);
    connect(&m_services->updateService(), &UpdateService::changed, this, &Shell::refreshFrame);
    // The first page is built now that the services exist; focusPage then moves the keyboard into
    // it on the next event-loop turn.
    selectPage(m_page);
    focusPage();
    refreshFrame();
    // After the first frame (the window's next drawing): listeners, the sync
    // service, the first refresh.
    if (QWindow* handle = window()->windowHandle()) {
        m_frameWindow = handle;
        handle->installEventFilter(this);
        handle->requestUpdate();
    } else {
        QTimer::singleShot(0, this, &Shell::start);
    }
}

bool Shell::eventFilter(QObject* watched, QEvent* event)
{
    // Either event type is taken as the first frame; removing the filter at once makes start run
    // only once.
    if (watched == m_frameWindow && (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Expose)) {
        // The frame is drawn while this event is handled; start right after it.
        m_frameWindow->removeEventFilter(this);
        m_frameWindow = nullptr;
        // Queued, so start runs after this event's drawing has finished.
        QTimer::singleShot(0, this, &Shell::start);
    }
    return QWidget::eventFilter(watched, event);
}

void Shell::start()
{
    SyncService& syncService = m_services->syncService();
    // The current generation is taken as seen, so onSync raises the revision only for changes made
    // after start.
    m_seenGeneration = syncService.generation();
    connect(&syncService, &SyncService::changed, this, &Shell::onSync);
    FirstFrame::after(this, [this] { refreshFrame(); });
    syncService.start();
    UpdateService& updates = m_services->updateService();
    connect(&updates, &UpdateService::changed, this, &Shell::onUpdate);
    updates.start();
    // The first refresh of the session.
    runSync();
}

void Shell::onUpdate()
{
    if (!isVisible() || !m_services)
        return;
    const UpdateService& updates = m_services->updateService();
    // Nothing opens without an update, while one downloads, or for the version already opened for.
    if (!updates.info() || updates.progress() || updates.info()->version == m_autoOpenedVersion)
        return;
    // A modal dialog is already up: the method checks again every 2 s until none is.
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(std::chrono::seconds(2), this, &Shell::onUpdate);
        return;
    }
    // The version is recorded before the dialog opens, so notifications that arrive while it is
    // open don't open it again.
    m_autoOpenedVersion = updates.info()->version;
    launch(this, showUpdateDialog(this));
}

void Shell::onSync()
{
    if (!isVisible())
        return;
    const int generation = m_services->syncService().generation();
    // Only a change of generation raises the revision; a notification that leaves it unchanged
    // does not reload the pages.
    if (generation != m_seenGeneration) {
        m_seenGeneration = generation;
        m_services->bumpRevision();
    }
}

void Shell::runSync()
{
    // Network trouble is kept on the outbox items and in the online flag; what
    // reaches `launch` is a local failure (the store's), shown in red.
    launch(this, sync());
}

QCoro::Task<> Shell::sync()
{
    // The shell can be destroyed while the flush is awaited, so this pointer is checked after the
    // await.
    QPointer<Shell> self(this);
    if (!isVisible() || !m_services)
        co_return;
    // The later steps reach the services through this local, not through the shell.
    Services* services = m_services;
    co_await services->syncService().flush();
    if (!self || !self->isVisible())
        co_return;
    Session& session = services->session();
    // The flush always runs; the revision bump and the prefetch need a connection and a signed-in
    // session that doesn't need a new login.
    if (!session.online() || session.needsLogin() || !session.isSignedIn())
        co_return;
    services->bumpRevision();
    // The contracts prefetched here decide which PDFs are fetched and stored next.
    const Rows contracts = co_await services->repo().prefetch();
    co_await services->pdfService().prefetchContracts(contracts, services->store());
}

void Shell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyCompact();
}

void Shell::applyCompact()
{
    // The window's height decides, not the shell's: 799 px is compact, 800 is not.
    m_compact = window()->height() < 800;
    for (NavTile* t : m_tiles)
        t->setCompact(m_compact);
    // Compact mode tightens the gap between business tiles from 4 to 1 px.
    m_tilesLayout->setSpacing(m_compact ? 1 : 4);
}

void Shell::selectPage(int index)
{
    index = qBound(0, index, int(pages().size()) - 1);
    m_page = index;
    setProcessPage(index);
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setSelected(i == index);
    m_title->setFr(pages()[index].label);
    // The keyboard stays where it was, unless it was on the page going away.
    QWidget* focus = QApplication::focusWidget();
    // Decided before the old page is deleted: the focus moves to the new page only if nothing had
    // it or it was inside the old page, so a focused tile keeps it.
    const bool focusOnPage = !focus || (m_current && m_current->isAncestorOf(focus));
    if (m_current) {
        m_column->removeWidget(m_current);
        m_current->hide();
        // Deferred deletion keeps the old page alive while a handler of its own, which may have
        // led here, is still running.
        m_current->deleteLater();
    }
    QWidget* host = m_column->parentWidget();
    // An override for this index wins over the table's factory.
    const PageFactory factory = pageOverrides().value(index, pages()[index].make);
    QWidget* page = factory && m_services ? factory(*m_services, host) : nullptr;
    // With no factory, no services, or a factory that returns nullptr, an EmptyState named
    // "pageNotBuilt" takes the page's place.
    if (!page) {
        auto* empty = new EmptyState(pages()[index].icon, pages()[index].label, QString(), host);
        empty->setObjectName(QStringLiteral("pageNotBuilt"));
        page = empty;
    }
    m_current = page;
    m_column->addWidget(page, 1);
    page->show();
    // Before the first show the focus is left alone; showEvent focuses the page itself.
    if (focusOnPage && m_started)
        focusPage();
}

void Shell::focusPage()
{
    // The QPointer guard ends the queued call quietly if the shell is gone, hidden or has no page.
    QTimer::singleShot(0, this, [self = QPointer<Shell>(this)] {
        if (!self || !self->m_current || !self->isVisible())
            return;
        QWidget* page = self->m_current;
        QWidget* focus = QApplication::focusWidget();
        // Focus already inside the page is kept.
        if (focus && page->isAncestorOf(focus))
            return;
        QWidget* w = page;
        // Walks the focus chain from the page to the first visible, enabled, Tab-focusable widget
        // inside it; the walk stops when the chain ends, comes back to the page, or after 10000
        // steps, and the page itself then takes the focus.
        for (int guard = 0; guard < 10000; ++guard) {
            w = w->nextInFocusChain();
            if (!w || w == page)
                break;
            if (page->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                w->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
        page->setFocus(Qt::OtherFocusReason);
    });
}

void Shell::refreshFrame()
{
    if (!m_services)
        return;
    Session& session = m_services->session();
    const SyncService& syncService = m_services->syncService();
    // The queue is read after the first frame (`start`).
    const bool queueRead = !FirstFrame::held();
    const int queued = queueRead ? int(syncService.snapshot().size()) : 0;
    const int blocked = queueRead ? syncService.blocked() : 0;

    const QString agency = session.agencyName();
    // An empty agency name shows the translated "Mon agence"; otherwise the name goes through bidi
    // before it is shown.
    m_agency->setVerbatim(agency.isEmpty() ? quillmar::tr(QStringLiteral("Mon agence")) : bidi(agency));
    const QString user = session.userName();
    m_user->setVerbatim(bidi(user));
    // The avatar shows the name's first character in upper case, e.g. "marie" gives "M", or "?"
    // for an empty name.
    m_avatar->setText(user.isEmpty() ? QStringLiteral("?") : user.left(1).toUpper());
    if (!m_tiles.isEmpty())
        m_tiles[pageIndex(PageId::sync)]->setBadge(queued);

    const std::optional<UpdateInfo>& update = m_services->updateService().info();
    m_update->setVisible(update.has_value());
    if (update)
        m_update->setFr(trf(QStringLiteral("Mise à jour {0}"), {bidi(update->version)}));
    // The pill says "Synchronisation…" while busy, otherwise the count; it turns red when any
    // operation is blocked and hides at 0.
    if (queued > 0) {
        m_pending->setFr(syncService.busy() ? QStringLiteral("Synchronisation…")
                                            : trf(QStringLiteral("{0} en attente d'envoi"), {queued}));
        m_pending->setTone(blocked > 0 ? Tone::danger : Tone::warning);
        m_pending->show();
    } else {
        m_pending->hide();
    }
    const bool online = session.online();
    m_connection->setFr(online ? QStringLiteral("En ligne") : QStringLiteral("Hors ligne"));
    m_connection->setTone(online ? Tone::success : Tone::warning);
    // The expired banner follows needsLogin, and the offline banner follows the online flag.
    m_expired->setVisible(session.needsLogin());
    m_offline->setVisible(!online);
}

QCoro::Task<> Shell::confirmSignOut(QWidget* context, Services& services)
{
    QPointer<QWidget> guard(context);
    // The queue is counted once, before the dialog, so the warning describes the queue as it was
    // when the dialog opened.
    const int queued = int(services.syncService().snapshot().size());
    const bool yes = co_await confirm(context, QStringLiteral("Se déconnecter ?"), signOutText(queued),
                                      QStringLiteral("Se déconnecter"));
    // Signing out requires a "yes" and a context that still exists and is visible after the
    // dialog.
    if (!yes || !guard || !guard->isVisible())
        co_return;
    // The session runs the registered erase steps (PDF folder, then photo
    // folder) before it wipes the store and notifies.
    services.session().signOut();
}

} // namespace quillmar
