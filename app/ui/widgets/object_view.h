#pragma once

#include <QJsonObject>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "core/repo.h"
#include "quillmar_export.h"

class QStackedLayout;

namespace quillmar {

class Pill;
class Services;

/// One record read through the cached reader and shown by a caller's
/// function: the dashboard, the report views, the settings tabs, the rule
/// lists, the read-only lists of a dialog.
///
/// States: a centred spinner while the first read of a source runs; the
/// content built by `build` from the answer (server or cached copy: the
/// `Loaded` says which); offline with nothing cached, an empty state
/// "Pas encore de copie hors ligne" (replaceable with `setOfflineState`); any
/// other failure, "Chargement impossible" with the failure's text.
///
/// The read starts when the view is first shown inside the application root.
/// It runs again on every rise of `Services::revision` (unless
/// `setFollowsRevision(false)`) and on `reload`, the shown state staying until
/// the new answer arrives, marked by a "Mise à jour…" pill in the view's top
/// corner; a refresh that cannot reach the server leaves the content shown,
/// and one that fails otherwise leaves it too with a "Chargement impossible"
/// pill (its tooltip the failure's text); a server's refusal (a 4xx answer)
/// is shown as a failure, never hidden by what was shown. A new
/// source (`setPath`, `setRead`) shows the kept copy of a path at once (built
/// from a `Loaded` marked `fromCache`), else the spinner. Only the answer of
/// the latest read is ever shown.
class QUILLMAR_EXPORT CachedObjectView : public QWidget {
    Q_OBJECT
public:
    using Read = std::function<QCoro::Task<LoadedObject>()>;
    /// Builds the content from an answer; the view owns what it returns.
    using Build = std::function<QWidget*(const LoadedObject& loaded, QWidget* parent)>;
    enum class State { idle, loading, content, offline, failed };

    /// Reads `Repo::object(path)` of `services`; starts when first shown.
    CachedObjectView(Services& services, const QString& path, Build build, QWidget* parent = nullptr);
    /// Reads with `read` (any call that answers a `LoadedObject`).
    CachedObjectView(Services& services, Read read, Build build, QWidget* parent = nullptr);
    ~CachedObjectView() override;

    /// Another record (a view or a month chosen): the previous content goes,
    /// the spinner shows and the new read starts (once the view has started).
    void setPath(const QString& path);
    void setRead(Read read);
    /// Reads the same source again, keeping what is shown until it answers.
    void reload();

    void setFollowsRevision(bool follows);
    /// What the offline state shows (French); an empty `message` shows the
    /// failure's own text.
    void setOfflineState(const QString& iconName, const QString& title, const QString& message);

    State state() const { return m_state; }
    /// The content built from the last answer shown; nullptr before.
    QWidget* content() const { return m_content; }
    /// The answer the content was built from.
    const std::optional<LoadedObject>& loaded() const { return m_loaded; }

signals:
    /// The view shows another state (or new content).
    void stateChanged(quillmar::CachedObjectView::State state);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void start(bool keepShown);
    void showContent(LoadedObject loaded);
    void showFailure(const QString& iconName, const QString& title, const QString& message, State state);
    void setState(State state);
    /// Shows the pills over the content as `m_reading` and `m_readFailure` say.
    void placePills();

    Services* m_services = nullptr;
    Read m_read;
    QString m_path;
    Build m_build;
    bool m_started = false;
    bool m_followsRevision = true;
    int m_generation = 0;
    State m_state = State::idle;
    QString m_offlineIcon;
    QString m_offlineTitle;
    QString m_offlineMessage;

    QStackedLayout* m_stack = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_failure = nullptr;
    QWidget* m_content = nullptr;
    std::optional<LoadedObject> m_loaded;
    bool m_reading = false;
    /// The failure of the last refresh over the content kept ("" when none).
    QString m_readFailure;
    Pill* m_updating = nullptr;
    Pill* m_failed = nullptr;
};

} // namespace quillmar
