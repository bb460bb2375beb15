/*
 * Shows one record, read asynchronously, in a stacked layout whose pages are a spinner, a failure
 * page holding an empty state, and the content that the caller's build function makes from the
 * answer. start launches each read as a coroutine stamped with a generation number, so only the
 * latest answer is applied. The answer goes to showContent or showFailure, or it leaves the
 * content in place and only changes the pills. The two pills float over the content outside the
 * layout, and placePills positions them after each change. Reading waits for the first show and
 * then for the program's first frame.
 */
#include "ui/widgets/object_view.h"

#include <QApplication>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "core/failure.h"
#include "i18n.h"
#include "services.h"
#include "theme.h"
#include "ui/first_frame.h"
#include "ui/launch.h"
#include "ui/login_screen.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/pill.h"

namespace quillmar {

namespace {

/// The child of `root` that `focused` stands for in `replacement`: the one of
/// the same object name, else the first that takes focus with Tab.
QWidget* focusHeir(QWidget* focused, QWidget* replacement)
{
    // The same object name is tried first, so a rebuilt widget with the same role gets the focus
    // back; otherwise the first enabled child that takes Tab focus is used.
    if (!focused->objectName().isEmpty())
        if (auto* same = replacement->findChild<QWidget*>(focused->objectName()))
            return same;
    for (QWidget* w : replacement->findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled())
            return w;
    return nullptr;
}

} // namespace

// Delegates with an empty Read, so start reads the path through the repository; only a path source
// looks up a kept copy.
CachedObjectView::CachedObjectView(Services& services, const QString& path, Build build, QWidget* parent)
    : CachedObjectView(services, Read(), std::move(build), parent)
{
    m_path = path;
}

CachedObjectView::CachedObjectView(Services& services, Read read, Build build, QWidget* parent)
    : QWidget(parent), m_services(&services), m_read(std::move(read)), m_build(std::move(build)),
      m_offlineIcon(QStringLiteral("cloud-off")), m_offlineTitle(QStringLiteral("Pas encore de copie hors ligne")),
      m_offlineMessage(QStringLiteral("Connectez-vous à Internet une première fois pour enregistrer ces données."))
{
    setObjectName(QStringLiteral("objectView"));
    m_stack = new QStackedLayout(this);

    // The stack's pages are added in this order: spinner, failure, then each content widget as it
    // is built.
    m_spinner = new QWidget(this);
    auto* column = new QVBoxLayout(m_spinner);
    column->addStretch();
    auto* spinner = new Spinner(m_spinner, AppTheme::primary);
    spinner->setFixedSize(36, 36);
    spinner->setObjectName(QStringLiteral("loadingSpinner"));
    spinner->setAccessibleName(quillmar::tr(QStringLiteral("Lecture en cours…")));
    column->addWidget(spinner, 0, Qt::AlignCenter);
    column->addStretch();
    m_stack->addWidget(m_spinner);

    m_failure = new QWidget(this);
    new QVBoxLayout(m_failure);
    m_failure->layout()->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_failure);
    m_stack->setCurrentWidget(m_spinner);

    // Over the content, in its top trailing corner.
    m_updating = new Pill(QStringLiteral("Mise à jour…"), Tone::info, QStringLiteral("refresh-cw"), false, this);
    // Both pills are children kept outside the stacked layout and stay hidden until placePills
    // positions one of them.
    m_updating->setObjectName(QStringLiteral("updating"));
    m_updating->hide();
    m_failed = new Pill(QStringLiteral("Chargement impossible"), Tone::danger, QStringLiteral("circle-alert"), false,
                        this);
    m_failed->setObjectName(QStringLiteral("readFailed"));
    m_failed->hide();
}

CachedObjectView::~CachedObjectView() = default;

void CachedObjectView::setFollowsRevision(bool follows)
{
    m_followsRevision = follows;
}

void CachedObjectView::setOfflineState(const QString& iconName, const QString& title, const QString& message)
{
    m_offlineIcon = iconName;
    m_offlineTitle = title;
    m_offlineMessage = message;
}

void CachedObjectView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show starts the view. The revision link is made here, so a view that is never
    // shown never reloads.
    if (m_started)
        return;
    m_started = true;
    connect(m_services, &Services::revisionChanged, this, [this] {
        if (m_followsRevision)
            reload();
    });
    // Its kept copy is a read of the store: after the program's first frame.
    FirstFrame::after(this, [this] { start(false); });
}

void CachedObjectView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placePills();
}

void CachedObjectView::placePills()
{
    // A refresh failure only has meaning over content; on any other page it is dropped.
    const bool overContent = m_state == State::content && m_content;
    m_readFailure = overContent ? m_readFailure : QString();
    Pill* shown = nullptr;
    if (overContent && m_reading)
        shown = m_updating;
    else if (!m_readFailure.isEmpty())
        shown = m_failed;
    for (Pill* pill : {m_updating, m_failed}) {
        if (pill != shown)
            pill->hide();
    }
    if (!shown)
        return;
    m_failed->setToolTip(m_readFailure);
    m_failed->setAccessibleDescription(m_readFailure);
    const QSize size = shown->sizeHint();
    const int margin = 8;
    // Placed in the top trailing corner, 8 px in: a 600 px wide view with a 120 px pill puts it at
    // x = 472, or at x = 8 when right to left.
    const int x = isRightToLeft() ? margin : width() - size.width() - margin;
    shown->setGeometry(x, margin, size.width(), size.height());
    shown->show();
    shown->raise();
}

void CachedObjectView::setPath(const QString& path)
{
    m_path = path;
    // Clearing the Read makes start read by path again and allows the kept-copy lookup.
    m_read = {};
    if (m_started)
        start(false);
}

void CachedObjectView::setRead(Read read)
{
    m_read = std::move(read);
    // With a Read set, start skips the kept copy and shows the spinner until the answer.
    m_path.clear();
    if (m_started)
        start(false);
}

void CachedObjectView::reload()
{
    if (m_started)
        start(true);
}

void CachedObjectView::start(bool keepShown)
{
    Read read = m_read;
    if (!read) {
        Repo* repo = &m_services->repo();
        read = [repo, path = m_path] { return repo->object(path); };
    }
    // Each start outdates any read in flight: that read's answer carries an older generation and
    // is dropped.
    const int generation = ++m_generation;
    m_reading = true;
    m_readFailure.clear();
    if (!keepShown || m_state == State::idle) {
        // A record read before shows at once from its kept copy; the answer
        // replaces it. Without one, the spinner until the answer.
        std::optional<LoadedObject> kept;
        // Kept copies exist only for path sources; a custom Read always waits for its answer.
        if (!m_read) {
            try {
                kept = m_services->repo().keptObject(m_path);
            } catch (const Failure&) {
                // An unreadable copy: the read decides.
            }
        }
        if (kept) {
            showContent(std::move(*kept));
        } else {
            if (m_content) {
                m_content->deleteLater();
                m_content = nullptr;
            }
            m_loaded.reset();
            m_stack->setCurrentWidget(m_spinner);
            setState(State::loading);
        }
    }
    placePills();
    // Failures are shown in the view; nothing escapes.
    [](QPointer<CachedObjectView> self, int gen, Read read) -> QCoro::Task<> {
        std::optional<LoadedObject> loaded;
        bool offline = false;
        bool refused = false;
        QString failure;
        try {
            auto task = read();
            loaded.emplace(co_await std::move(task));
        } catch (const OfflineFailure& f) {
            offline = true;
            failure = f.message();
        } catch (const ApiFailure& f) {
            // 4xx answers count as the server's refusal, except 408 and 429, which are treated
            // like a server that did not answer. So 404 is refused, while 408 and 500 are not.
            refused = f.status() >= 400 && f.status() < 500 && f.status() != 408 && f.status() != 429;
            failure = f.message();
        } catch (...) {
            failure = failureText(std::current_exception());
        }
        if (!self || gen != self->m_generation)
            co_return; // left, or a newer read was started
        // m_loaded is set exactly when content is shown, so the branches below test it to decide
        // whether there is content to keep.
        guarded(self, [&] {
            self->m_reading = false;
            if (loaded) {
                self->showContent(std::move(*loaded));
                return;
            }
            if (offline && self->m_loaded) {
                self->placePills();
                return; // out of reach: what is shown stays (a copy says it is one)
            }
            if (!offline && !refused && self->m_loaded) {
                // The server did not answer as it should: what is shown stays, and says so.
                self->m_readFailure = failure;
                self->placePills();
                return;
            }
            // With nothing to keep, or on a refusal, the failure page replaces whatever was shown.
            // An empty offline message falls back to the failure's own text.
            if (offline)
                self->showFailure(self->m_offlineIcon, self->m_offlineTitle,
                                  self->m_offlineMessage.isEmpty() ? failure : self->m_offlineMessage, State::offline);
            else
                self->showFailure(QStringLiteral("circle-alert"), QStringLiteral("Chargement impossible"), failure,
                                  State::failed);
        });
    }(QPointer<CachedObjectView>(this), generation, std::move(read));
}

void CachedObjectView::showContent(LoadedObject loaded)
{
    // Focus is noted before the content is replaced, so it can move to the matching child of the
    // new content.
    QWidget* focused = QApplication::focusWidget();
    const bool hadFocus = focused && m_content && m_content->isAncestorOf(focused);
    QWidget* previous = m_content;
    m_loaded = std::move(loaded);
    // Parented to the view, which owns it. A missing build, or one that returns nullptr, gets an
    // empty widget, so m_content is never null after this.
    m_content = m_build ? m_build(*m_loaded, this) : new QWidget(this);
    if (!m_content)
        m_content = new QWidget(this);
    m_stack->addWidget(m_content);
    m_stack->setCurrentWidget(m_content);
    if (hadFocus)
        if (QWidget* heir = focusHeir(focused, m_content))
            heir->setFocus(Qt::OtherFocusReason);
    // The old content goes only after the new one is current and has taken any focus it held.
    if (previous)
        previous->deleteLater();
    setState(State::content);
    placePills();
}

void CachedObjectView::showFailure(const QString& iconName, const QString& title, const QString& message, State state)
{
    // Empties the failure page of its previous empty state, deleting both the widget and the
    // layout item.
    while (QLayoutItem* item = m_failure->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto* empty = new EmptyState(iconName, title, message, m_failure);
    empty->setObjectName(QStringLiteral("failureState"));
    m_failure->layout()->addWidget(empty);
    if (m_content) {
        m_content->deleteLater();
        m_content = nullptr;
    }
    m_loaded.reset();
    m_stack->setCurrentWidget(m_failure);
    setState(state);
    placePills();
}

void CachedObjectView::setState(State state)
{
    m_state = state;
    // Emitted on every call, even when the state is unchanged, so new content also signals.
    emit stateChanged(state);
}

} // namespace quillmar
