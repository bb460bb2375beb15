#include "main.h"

#include <QApplication>
#include <QBackingStore>
#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <memory>

#include "core/device.h"
#include "core/failure.h"
#include "core/platform/platform.h"
#include "core/platform/startup_heap.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/single_instance.h"
#include "core/store.h"
#include "i18n.h"
#include "services.h"
#include "theme.h"
#include "ui/first_frame.h"
#include "ui/pages.h"
#include "ui/root.h"
#include "ui/widgets/brand_logo.h"
#include "ui/widgets/icons.h"
#include "ui/window_fit.h"

namespace quillmar {

namespace {

void setContent(QWidget* window, QWidget* content)
{
    auto* layout = qobject_cast<QVBoxLayout*>(window->layout());
    if (!layout) {
        layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    layout->addWidget(content);
    content->show();
}

/// With QUILLMAR_FIRST_FRAME_PROBE set: one line on the standard output with
/// the resident memory (now and at its peak, in kB), for the start-up
/// benchmark, which times the line's arrival.
void reportFirstFrame()
{
    if (!qEnvironmentVariableIsSet("QUILLMAR_FIRST_FRAME_PROBE"))
        return;
    qint64 rss = -1, peak = -1;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            const qint64 kb = line.mid(6).trimmed().split(' ').value(0).toLongLong();
            if (line.startsWith("VmRSS:"))
                rss = kb;
            else if (line.startsWith("VmHWM:"))
                peak = kb;
        }
    }
    std::printf("first-frame rss-kb=%lld peak-kb=%lld\n", rss, peak);
    std::fflush(stdout);
}

/// Once the window's content is complete: draw it, then save it (--screenshot)
/// and/or quit.
void afterFirstFrame(QWidget* window, const Settings& settings)
{
    if (settings.screenshot.isEmpty() && !settings.quitAfterFirstFrame)
        return;
    const QString file = settings.screenshot;
    QPointer<QWidget> guard(window);
    auto drawn = std::make_shared<bool>(false);
    FirstFrame::whenDrawn(window->windowHandle(), [drawn] { *drawn = true; });
    QTimer::singleShot(0, window, [guard, file, drawn] {
        if (!guard)
            return;
        int code = 0;
        // Drawn with its content already when the platform's exposure or update
        // came first; otherwise drawn now: the platform's own update would come
        // after the exit.
        if (!*drawn)
            guard->repaint();
        reportFirstFrame();
        if (!file.isEmpty()) {
            if (!guard->grab().save(file, "PNG")) {
                std::fprintf(stderr, "Cannot write %s\n", qPrintable(file));
                code = 1;
            }
        }
        QCoreApplication::exit(code);
    });
}

/// The window's icon, drawn from the logo by the SVG icon engine (a plugin
/// loaded on first use). On Windows it is the program's own, set at its start.
void setLogoWindowIcon()
{
#ifndef Q_OS_WIN
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/images/logo-mark.svg")));
#endif
}

/// The window's image (what it is drawn into), the start-up's largest
/// allocation: made now at the window's size, and its pages faulted in while
/// the store opens, rather than one by one as the first frame is drawn.
void prepareWindowImage(QWidget* window)
{
    QBackingStore* store = window->backingStore();
    if (!store)
        return;
    const QSize pixels = window->size() * window->devicePixelRatioF();
    prepareHeap(std::size_t(pixels.width()) * std::size_t(pixels.height()) * 4);
    store->resize(window->size());
    if (QPaintDevice* device = store->paintDevice(); device && device->devType() == QInternal::Image) {
        const auto* image = static_cast<const QImage*>(device);
        faultInAhead(image->constBits(), std::size_t(image->sizeInBytes()));
    }
}

void applyTheme()
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        AppTheme::apply(*app);
}

/// Another start on the data folder asked for the window: back from the task
/// bar if minimised (a maximised window stays maximised), on top, active.
void bringForward(QWidget* window, const QByteArray& grant)
{
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    Platform::current().takeForeground(window->windowHandle(), grant);
}

/// The folder is taken by a program that does not answer. The language is
/// stored in the database, which stays closed: the message is in both.
void showNoAnswer()
{
    const QString fr =
        QStringLiteral("Quillmar Desktop est déjà ouvert sur ce dossier de données, mais ne répond pas. "
                       "Fermez l'autre fenêtre Quillmar Desktop ou redémarrez l'ordinateur, puis réessayez.");
    std::fputs("Quillmar Desktop is already running on this data folder but does not answer.\n", stderr);
    applyTheme();
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Quillmar Desktop"),
                    fr + QStringLiteral("\n\n") + arabicOf(fr));
    box.setObjectName(QStringLiteral("alreadyOpenMessage"));
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

/// The machine's identity, and the store's page key being derived from it.
struct EarlyStore {
    DeviceInfo device;
    SqlStore::PageKeyFuture pageKey;
};

/// The machine's identity and the encrypted store, or why the store could not be opened.
struct OpenedStore {
    DeviceInfo device;
    std::unique_ptr<SqlStore> store;
    QString failure;
};

QCoro::Task<EarlyStore> beginStore(QString dataDir)
{
    EarlyStore out;
    // 3. Machine identity (never fails), then the derivation of the store's
    // page key from it, which only reads the database's salt.
    out.device = co_await DeviceInfo::load();
    out.pageKey = SqlStore::derivePageKey(out.device.storageKey(), dataDir);
    co_return out;
}

QCoro::Task<OpenedStore> openStore(QCoro::Task<EarlyStore> early, QString dataDir)
{
    const EarlyStore begun = co_await early;
    OpenedStore out;
    out.device = begun.device;
    // 4. The encrypted store, opened on a worker once the folder is ours.
    try {
        out.store = co_await SqlStore::open(out.device.storageKey(), std::move(dataDir), begun.pageKey);
    } catch (const Failure& f) {
        out.failure = f.message();
    } catch (const std::exception& e) {
        out.failure = QString::fromUtf8(e.what());
    }
    co_return out;
}

QCoro::Task<> start(QPointer<QWidget> window, Settings settings, QCoro::Task<OpenedStore> opening)
{
    // 3–4. The store was set opening before the window was themed and shown;
    // any failure ends the start-up on the fatal screen.
    OpenedStore opened = co_await opening;
    if (!window)
        co_return;
    const DeviceInfo device = opened.device;
    std::unique_ptr<SqlStore> store = std::move(opened.store);
    if (!store) {
        setLogoWindowIcon();
        setContent(window, new FatalScreen(opened.failure, window));
        afterFirstFrame(window, settings);
        co_return;
    }

    // 5. Language, before anything is drawn.
    AppLang::load(*store);
    applyTheme();

    // 6–7. Session and services, kept for the life of the process. The pages'
    // reads of the store wait for the first frame.
    FirstFrame::hold(window->windowHandle());
    SqlStore& storeRef = *store;
    auto session = std::make_unique<Session>(storeRef, device);
    auto* services = new Services(std::move(store), std::move(session), settings, QCoreApplication::instance());

    // 8. The root: the shell while signed in, the sign-in screen otherwise.
    setContent(window, new QuillmarApp(*services, window));
    afterFirstFrame(window, settings);
    // What the first frame did not need, once it is drawn: the fonts of the
    // other language (the Arabic fallback in French, the Latin families in
    // Arabic) and the window's icon.
    QTimer::singleShot(0, window, [] {
        AppTheme::loadFonts();
        setLogoWindowIcon();
    });
}

} // namespace

int main(QWidget* window, const QStringList& arguments)
{
    QString error, help;
    const auto settings = Settings::parse(arguments, &error, &help);
    if (!settings) {
        if (!help.isEmpty()) {
            std::fputs(qPrintable(help), stdout);
            return 0;
        }
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }

    // 3 begins at once: the store's key derivation takes the longest and reads nothing but the salt.
    QCoro::Task<EarlyStore> early = beginStore(settings->dataDir);

    // 1. One program per data folder: a second start brings the running
    // window forward and ends here, before the store is opened.
    SingleInstance::Claim claim = SingleInstance::claim(settings->dataDir);
    if (claim.outcome == SingleInstance::Outcome::Raised) {
        std::fputs("Quillmar Desktop is already running on this data folder: its window was brought to the front.\n",
                   stderr);
        return kExitAlreadyRunning;
    }
    if (claim.outcome == SingleInstance::Outcome::NoAnswer) {
        showNoAnswer();
        return kExitNotAnswering;
    }
    if (claim.guard) {
        // Held as long as the window lives, which is as long as the program runs.
        SingleInstance* guard = claim.guard.release();
        guard->setParent(window);
        QObject::connect(guard, &SingleInstance::raiseRequested, window,
                         [window](const QByteArray& grant) { bringForward(window, grant); });
    }

    // Starting for good: the shell's logo and navigation icons are drawn and
    // read on a worker of their own meanwhile, for the first frame.
    prepareBrandLogo(kSidebarLogoSize);
    QStringList icons;
    for (const PageEntry& page : pages())
        icons << page.icon;
    prepareIcons(icons);

    // 4 begins here, on a worker, while this thread themes and shows the window.
    QCoro::Task<OpenedStore> opening = openStore(std::move(early), settings->dataDir);

    // 2. The window: 1366 × 820 logical pixels centred, at least 1100 × 700,
    // on the screen it opens on; where that is smaller, the whole free area.
    applyTheme();
    window->setWindowTitle(QStringLiteral("Quillmar Desktop"));
    window->winId(); // the native window, so that its frame is known
    placeMainWindow(window, availableArea(window), QSize(1366, 820), QSize(1100, 700));
    prepareWindowImage(window);
    window->setObjectName(QStringLiteral("quillmarWindow"));
    window->setAttribute(Qt::WA_StyledBackground);
    window->show();
    window->activateWindow();
    window->setFocus();

    // Fire and forget: `start` catches what it expects; anything else is a bug
    // and must not vanish silently.
    [](QPointer<QWidget> w, Settings s, QCoro::Task<OpenedStore> o) -> QCoro::Task<> {
        try {
            co_await start(w, std::move(s), std::move(o));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "start-up failed: %s\n", e.what());
            QCoreApplication::exit(1);
        }
    }(QPointer<QWidget>(window), *settings, std::move(opening));
    return -1;
}

} // namespace quillmar
