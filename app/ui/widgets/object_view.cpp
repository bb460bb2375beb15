#include "ui/widgets/object_view.h"

#include <QApplication>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "core/failure.h"
#include "i18n.h"
#include "services.h"
#include "theme.h"
#include "ui/launch.h"
#include "ui/login_screen.h"
#include "ui/widgets/empty_state.h"

namespace quillmar {

namespace {

/// The child of `root` that `focused` stands for in `replacement`: the one of
/// the same object name, else the first that takes focus with Tab.
QWidget* focusHeir(QWidget* focused, QWidget* replacement)
{
    if (!focused->objectName().isEmpty())
        if (auto* same = replacement->findChild<QWidget*>(focused->objectName()))
            return same;
    for (QWidget* w : replacement->findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled())
            return w;
    return nullptr;
}

} // namespace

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
    if (m_started)
        return;
    m_started = true;
    connect(m_services, &Services::revisionChanged, this, [this] {
        if (m_followsRevision)
            reload();
    });
    start(false);
}

void CachedObjectView::setPath(const QString& path)
{
    m_path = path;
    m_read = {};
    if (m_started)
        start(false);
}

void CachedObjectView::setRead(Read read)
{
    m_read = std::move(read);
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
    const int generation = ++m_generation;
    if (!keepShown || m_state == State::idle) {
        // A record read before shows at once from its kept copy; the answer
        // replaces it. Without one, the spinner until the answer.
        std::optional<LoadedObject> kept;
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
    // Failures are shown in the view; nothing escapes.
    [](QPointer<CachedObjectView> self, int gen, Read read) -> QCoro::Task<> {
        std::optional<LoadedObject> loaded;
        bool offline = false;
        QString failure;
        try {
            auto task = read();
            loaded.emplace(co_await std::move(task));
        } catch (const OfflineFailure& f) {
            offline = true;
            failure = f.message();
        } catch (...) {
            failure = failureText(std::current_exception());
        }
        if (!self || gen != self->m_generation)
            co_return; // left, or a newer read was started
        guarded(self, [&] {
            if (loaded) {
                self->showContent(std::move(*loaded));
                return;
            }
            if (offline && self->m_loaded)
                return; // out of reach: what is shown stays (a copy says it is one)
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
    QWidget* focused = QApplication::focusWidget();
    const bool hadFocus = focused && m_content && m_content->isAncestorOf(focused);
    QWidget* previous = m_content;
    m_loaded = std::move(loaded);
    m_content = m_build ? m_build(*m_loaded, this) : new QWidget(this);
    if (!m_content)
        m_content = new QWidget(this);
    m_stack->addWidget(m_content);
    m_stack->setCurrentWidget(m_content);
    if (hadFocus)
        if (QWidget* heir = focusHeir(focused, m_content))
            heir->setFocus(Qt::OtherFocusReason);
    if (previous)
        previous->deleteLater();
    setState(State::content);
}

void CachedObjectView::showFailure(const QString& iconName, const QString& title, const QString& message, State state)
{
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
}

void CachedObjectView::setState(State state)
{
    m_state = state;
    emit stateChanged(state);
}

} // namespace quillmar
