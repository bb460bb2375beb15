#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>

#include <QCoro/QCoroTask>

#include "quillmar_export.h"
#include "ui/pages.h"
#include "ui/widgets/pill.h"
#include "ui/widgets/tone.h"

class QLabel;
class QPushButton;
class QVBoxLayout;
class QVariantAnimation;


namespace quillmar {

class Services;
class Text;
class IconButton;

/// A navigation tile of the sidebar.
class QUILLMAR_EXPORT NavTile : public QAbstractButton {
    Q_OBJECT
public:
    NavTile(int index, const PageEntry& page, QWidget* parent = nullptr);
    void setSelected(bool selected);
    void setBadge(int count);
    void setCompact(bool compact);
    int badge() const { return m_badge; }
    bool compact() const { return m_compact; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    PageEntry m_nav;
    bool m_keyboardFocus = false;
    bool m_selected = false;
    int m_badge = 0;
    bool m_compact = false;
    qreal m_hover = 0; ///< 0 → 1, animated
    QVariantAnimation* m_anim;
};

/// A pill that acts as a button: pointer, click, Enter and Space run `clicked`.
class QUILLMAR_EXPORT ClickablePill : public Pill {
    Q_OBJECT
public:
    ClickablePill(const QString& text, Tone tone, const QString& iconName, QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

/// A full-width strip: red for danger, amber otherwise; optional button.
class QUILLMAR_EXPORT Banner : public QWidget {
    Q_OBJECT
public:
    Banner(Tone tone, const QString& iconName, const QString& text, const QString& buttonText = QString(),
           QWidget* parent = nullptr);
    QPushButton* button() const { return m_button; }

private:
    QPushButton* m_button = nullptr;
};

/// The main window frame of a signed-in user: sidebar, top bar, banners and
/// the current page. Starts the sync and update services once shown, refreshes every 900 s,
/// and raises `Services::revision` after every flush pass that sent something.
class QUILLMAR_EXPORT Shell : public QWidget {
    Q_OBJECT
public:
    explicit Shell(QWidget* parent = nullptr);
    ~Shell() override;

    /// Makes page `index` with `factory` instead of its entry in `pages()`, in
    /// every shell of the process (tests); an empty factory restores the table's.
    static void overridePage(int index, PageFactory factory);
    /// The page index a new shell opens on (process-wide, starts at 0).
    static int processPage();
    static void setProcessPage(int index);

    int page() const { return m_page; }
    /// Shows page `index`, built anew.
    void selectPage(int index);
    QWidget* currentPage() const { return m_current; }

    /// The refresh routine: flush, then (online and signed in) raise the
    /// revision and prefetch the main lists.
    QCoro::Task<> sync();
    /// Refresh every 900 s (tests shorten it).
    void setRefreshInterval(std::chrono::milliseconds interval);

    /// The sign-out flow: confirmation (its text depends on the outbox), then
    /// the wipe and the session's sign-out.
    static QCoro::Task<> confirmSignOut(QWidget* context, Services& services);
    /// The sign-out warning for `queued` operations.
    static QString signOutText(int queued);
    /// True while the sidebar uses its compact spacing (window below 800 px high).
    bool compact() const { return m_compact; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyCompact();
    /// Gives the keyboard focus to the page's first control (on the next turn
    /// of the event loop, once the page has laid itself out).
    void focusPage();
    void start();
    void refreshFrame();
    void onSync();
    /// Opens the update dialog by itself once per new version, never over
    /// another modal dialog (it tries again shortly) nor during a download.
    void onUpdate();
    void runSync();

    Services* m_services = nullptr;
    int m_page = 0;
    bool m_started = false;
    QPointer<QWindow> m_frameWindow; ///< watched until the first frame is drawn
    bool m_compact = false;
    int m_seenGeneration = 0;
    QTimer m_refresh;

    // Sidebar
    QWidget* m_sidebar = nullptr;
    QVBoxLayout* m_navLayout = nullptr;
    QVBoxLayout* m_tilesLayout = nullptr;
    Text* m_agency = nullptr;
    QList<NavTile*> m_tiles;
    QLabel* m_avatar = nullptr;
    Text* m_user = nullptr;
    // Top bar
    Text* m_title = nullptr;
    ClickablePill* m_update = nullptr;
    QString m_autoOpenedVersion; ///< the version the update dialog last opened for by itself
    ClickablePill* m_pending = nullptr;
    Pill* m_connection = nullptr;
    // Banners and page
    Banner* m_expired = nullptr;
    Banner* m_offline = nullptr;
    QVBoxLayout* m_column = nullptr;
    QPointer<QWidget> m_current;
};

} // namespace quillmar
