// quillmar_screenshots OUTDIR [--lang fr|ar] [--size WxH] [PAGE…]
//
// Renders every registered page (screenshots.h), in French then in Arabic, to
// OUTDIR/<page>-<lang>.png, over real services on a throw-away encrypted store.
// With --size, every page is drawn in a window of that size (a screen's free
// area: 1366x768, 1280x720…) into OUTDIR/<page>-<lang>-<W>x<H>.png.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>
#include <cstdio>

#include "core/device.h"
#include "ui/launch.h"
#include "core/session.h"
#include "core/store.h"
#include "i18n.h"
#include "screenshots.h"
#include "services.h"
#include "theme.h"
#include "ui/login_screen.h"
#include "ui/root.h"
#include "ui/shell.h"

using namespace quillmar;

namespace quillmar::shots {

namespace {
QList<Page>& registry()
{
    static QList<Page> list;
    return list;
}
} // namespace

bool add(Page page)
{
    registry().append(std::move(page));
    return true;
}

const QList<Page>& pages()
{
    return registry();
}

} // namespace quillmar::shots

namespace {

void pump(int ms)
{
    QDeadlineTimer deadline(ms);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    } while (!deadline.hasExpired());
}

/// Opens a store the way start-up does, on the event loop.
std::unique_ptr<SqlStore> openStore(const QString& key, const QString& dir, QString* error)
{
    std::unique_ptr<SqlStore> store;
    bool done = false;
    [](QString k, QString d, std::unique_ptr<SqlStore>& out, QString* err, bool& finished) -> QCoro::Task<> {
        try {
            out = co_await SqlStore::open(k, d);
        } catch (const std::exception& e) {
            *err = QString::fromUtf8(e.what());
        }
        finished = true;
    }(key, dir, store, error, done);
    QDeadlineTimer deadline(20000);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return store;
}

bool render(const shots::Page& page, Services& services, const QString& file, const QSize& size)
{
    QWidget window;
    window.setObjectName(QStringLiteral("quillmarWindow"));
    window.setAttribute(Qt::WA_StyledBackground);
    window.setWindowTitle(QStringLiteral("Quillmar Desktop"));
    window.resize(size.isValid() ? size : page.size);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);

    if (page.prepare)
        page.prepare(services);
    QWidget* shown = nullptr;
    if (page.standalone) {
        shown = page.make(&window);
        layout->addWidget(shown);
    } else {
        if (page.make) {
            const auto make = page.make;
            QuillmarApp::setHomeFactory([make](bool, QWidget* parent) { return make(parent); });
        } else {
            // The program's own homes, as start-up sets them.
            QuillmarApp::setHomeFactory([](bool signedIn, QWidget* parent) -> QWidget* {
                if (signedIn)
                    return new Shell(parent);
                return makeLoginScreen(parent);
            });
        }
        auto* root = new QuillmarApp(services, &window);
        layout->addWidget(root);
        shown = root->home();
    }
    window.show();
    pump(50);
    if (page.ready) {
        QDeadlineTimer deadline(10000);
        QPointer<QWidget> guard(shown);
        while (guard && !page.ready(guard) && !deadline.hasExpired())
            pump(20);
    }
    pump(50);
    const bool ok = window.grab().save(file, "PNG");
    QuillmarApp::setHomeFactory({});
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    quillmar::Application app(argc, argv);

    QStringList args = app.arguments().mid(1);
    QStringList langs{QStringLiteral("fr"), QStringLiteral("ar")};
    const qsizetype langAt = args.indexOf(QStringLiteral("--lang"));
    if (langAt >= 0 && langAt + 1 < args.size()) {
        langs = {args.at(langAt + 1)};
        args.remove(langAt, 2);
    }
    QSize size;
    const qsizetype sizeAt = args.indexOf(QStringLiteral("--size"));
    if (sizeAt >= 0 && sizeAt + 1 < args.size()) {
        const QStringList wh = args.at(sizeAt + 1).split(QLatin1Char('x'));
        if (wh.size() == 2)
            size = QSize(wh[0].toInt(), wh[1].toInt());
        args.remove(sizeAt, 2);
    }
    if (args.isEmpty() || args.first().startsWith(QLatin1Char('-'))) {
        std::fputs("usage: quillmar_screenshots OUTDIR [--lang fr|ar] [--size WxH] [PAGE...]\n", stderr);
        return 2;
    }
    const QString outDir = QDir(args.takeFirst()).absolutePath();
    const QStringList only = args;
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "Cannot create %s\n", qPrintable(outDir));
        return 1;
    }

    AppTheme::apply(app);
    QTemporaryDir data;
    const DeviceInfo device =
        DeviceInfo::make(QStringLiteral("quillmar-screenshots"), QStringLiteral("screenshots"), QStringLiteral("offscreen"));
    QString error;
    auto store = openStore(device.storageKey(), data.path(), &error);
    if (!store) {
        std::fprintf(stderr, "Cannot open the local store: %s\n", qPrintable(error));
        return 1;
    }
    AppLang::load(*store);
    SqlStore& storeRef = *store;
    auto session = std::make_unique<Session>(storeRef, device);
    // The agency server is a loopback port that nothing listens on: pages show
    // what they show offline, and nothing waits on the network.
    Settings settings;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        settings.server = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    }
    Services services(std::move(store), std::move(session), settings);

    int failures = 0;
    for (const QString& lang : langs) {
        AppLang::set(lang);
        for (const shots::Page& page : shots::pages()) {
            if (!only.isEmpty() && !only.contains(page.name))
                continue;
            const QString suffix =
                size.isValid() ? QStringLiteral("-%1x%2").arg(size.width()).arg(size.height()) : QString();
            const QString file =
                outDir + QLatin1Char('/') + page.name + QLatin1Char('-') + lang + suffix + QStringLiteral(".png");
            if (render(page, services, file, size)) {
                std::printf("%s\n", qPrintable(file));
            } else {
                std::fprintf(stderr, "Cannot write %s\n", qPrintable(file));
                ++failures;
            }
        }
    }
    AppLang::forgetStore();
    return failures == 0 ? 0 : 1;
}
