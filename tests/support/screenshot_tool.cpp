// quillmar_screenshots OUTDIR [--lang fr|ar] [--size WxH] [--check-french] [PAGE…]
//
// Renders every registered page (screenshots.h), in French then in Arabic, to
// OUTDIR/<page>-<lang>.png, over real services on a throw-away encrypted store.
// With --size, every page is drawn in a window of that size (a screen's free
// area: 1366x768, 1280x720…) into OUTDIR/<page>-<lang>-<W>x<H>.png.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
// --check-french: in Arabic, every visible text of each page (and of the
// windows it opened) that is a French text of the translation table with
// another Arabic text is reported on the standard error; the exit status is
// then 3. Stand-alone pages (shown before the language is known) are not
// Arabic pages and are not checked.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTextDocumentFragment>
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

/// `text` without direction marks, in lines, each trimmed.
QStringList shownLines(QString text)
{
    if (Qt::mightBeRichText(text))
        text = QTextDocumentFragment::fromHtml(text).toPlainText();
    static const QString marks = QStringLiteral("\u2066\u2067\u2068\u2069\u200E\u200F\u202A\u202B\u202C");
    text.removeIf([](QChar c) { return marks.contains(c); });
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    if (lines.size() > 1)
        lines << text.trimmed();
    return lines;
}

/// True when `text` is French of the table that Arabic shows otherwise.
bool isUntranslatedFrench(const QString& text)
{
    const QString ar = arabicOf(text);
    return !ar.isEmpty() && ar != text;
}

/// The visible texts of `root` and its visible children that are French of
/// the table, each as "text  [Class objectName]".
QStringList frenchLeft(QWidget* root)
{
    QStringList found;
    const auto check = [&found](QWidget* w, const QString& text) {
        for (const QString& line : shownLines(text)) {
            if (isUntranslatedFrench(line))
                found << QStringLiteral("%1  [%2 %3]")
                             .arg(line, QString::fromLatin1(w->metaObject()->className()), w->objectName());
        }
    };
    QList<QWidget*> widgets{root};
    widgets.append(root->findChildren<QWidget*>());
    for (QWidget* w : widgets) {
        if (!w->isVisibleTo(root) && w != root)
            continue;
        check(w, w->accessibleName());
        if (w->isWindow())
            check(w, w->windowTitle());
        if (auto* label = qobject_cast<QLabel*>(w))
            check(w, label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            check(w, button->text());
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            check(w, edit->text());
            check(w, edit->placeholderText());
        }
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < combo->count(); ++i)
                check(w, combo->itemText(i));
        }
        if (auto* box = qobject_cast<QGroupBox*>(w))
            check(w, box->title());
        if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                check(w, tabs->tabText(i));
        }
        if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
            QAbstractItemModel* model = view->model();
            for (int c = 0; c < model->columnCount(); ++c)
                check(w, model->headerData(c, Qt::Horizontal).toString());
            for (int r = 0; r < qMin(model->rowCount(), 200); ++r) {
                for (int c = 0; c < model->columnCount(); ++c)
                    check(w, model->index(r, c).data().toString());
            }
        }
    }
    found.removeDuplicates();
    return found;
}

bool render(const shots::Page& page, Services& services, const QString& file, const QSize& size,
            QStringList* french = nullptr)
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
    if (french) {
        *french = frenchLeft(&window);
        // Dialogs the page opened as windows of their own.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top != &window && top->isVisible())
                *french += frenchLeft(top);
        }
    }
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
    const bool checkFrench = args.removeAll(QStringLiteral("--check-french")) > 0;
    QSize size;
    const qsizetype sizeAt = args.indexOf(QStringLiteral("--size"));
    if (sizeAt >= 0 && sizeAt + 1 < args.size()) {
        const QStringList wh = args.at(sizeAt + 1).split(QLatin1Char('x'));
        if (wh.size() == 2)
            size = QSize(wh[0].toInt(), wh[1].toInt());
        args.remove(sizeAt, 2);
    }
    if (args.isEmpty() || args.first().startsWith(QLatin1Char('-'))) {
        std::fputs("usage: quillmar_screenshots OUTDIR [--lang fr|ar] [--size WxH] [--check-french] [PAGE...]\n", stderr);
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
    int frenchTexts = 0;
    for (const QString& lang : langs) {
        AppLang::set(lang);
        for (const shots::Page& page : shots::pages()) {
            if (!only.isEmpty() && !only.contains(page.name))
                continue;
            const QString suffix =
                size.isValid() ? QStringLiteral("-%1x%2").arg(size.width()).arg(size.height()) : QString();
            const QString file =
                outDir + QLatin1Char('/') + page.name + QLatin1Char('-') + lang + suffix + QStringLiteral(".png");
            QStringList french;
            // A stand-alone page is shown before any language is known (the
            // fatal screen speaks both): it is not an Arabic page.
            const bool checking = checkFrench && lang == QLatin1String("ar") && !page.standalone;
            if (render(page, services, file, size, checking ? &french : nullptr)) {
                std::printf("%s\n", qPrintable(file));
                for (const QString& text : french)
                    std::fprintf(stderr, "French left on %s: %s\n", qPrintable(page.name), qPrintable(text));
                frenchTexts += int(french.size());
            } else {
                std::fprintf(stderr, "Cannot write %s\n", qPrintable(file));
                ++failures;
            }
        }
    }
    AppLang::forgetStore();
    if (failures > 0)
        return 1;
    return frenchTexts == 0 ? 0 : 3;
}
