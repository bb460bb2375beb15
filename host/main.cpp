// quillmar_desktop: creates the application and the one top-level window,
// passes the command line on as UTF-8 and runs the event loop. Everything shown
// inside the window comes from the application library.
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <QWindow>
#include <cstdio>

#include "core/platform/font_configuration.h"
#include "core/platform/platform.h"
#include "core/platform/startup_heap.h"
#include "main.h"
#include "ui/launch.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

/// The host window: applies the title-bar theme once created and again when the
/// desktop's colour scheme changes.
class HostWindow final : public QWidget {
public:
    HostWindow()
    {
        setWindowTitle(QStringLiteral("quillmar_desktop"));
        // Logical pixels: Qt scales them by the monitor's DPI.
        setGeometry(10, 10, 1280, 720);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        applyTheme();
    }

    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::ThemeChange || event->type() == QEvent::ApplicationPaletteChange)
            applyTheme();
        QWidget::changeEvent(event);
    }

#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray& type, void* message, qintptr* result) override
    {
        auto* msg = static_cast<MSG*>(message);
        if (msg->message == WM_DWMCOLORIZATIONCOLORCHANGED || msg->message == WM_SETTINGCHANGE)
            applyTheme();
        return QWidget::nativeEvent(type, message, result);
    }
#endif

private:
    void applyTheme()
    {
        if (QWindow* handle = windowHandle())
            quillmar::Platform::current().applyTitleBarTheme(handle);
    }
};

} // namespace

int main(int argc, char** argv)
{
#ifdef Q_OS_WIN
    // Started from a console: write there. Otherwise no console window.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
#endif
    // Both done on threads of their own while the application and its window
    // are set up.
    quillmar::prepareStartupHeap();
    quillmar::startReadingFontConfiguration();
    quillmar::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmar Desktop"));
    QApplication::setApplicationVersion(QStringLiteral("0.5.10"));
#ifdef Q_OS_WIN
    // The program's icon resource (101, quillmar_desktop.rc), as Explorer shows it.
    if (auto* icon = static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101), IMAGE_ICON, 256, 256, LR_DEFAULTCOLOR))) {
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(QImage::fromHICON(icon))));
        DestroyIcon(icon);
    }
#endif
    // Elsewhere the window's icon is drawn from the logo once the first frame is.

    // Read the desktop's scheme before the program applies its own palette.
    quillmar::Platform::current();

    // Qt has already decoded the command line (UTF-16 on Windows) into QStrings.
    QStringList arguments = QApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();

    HostWindow window;
    if (!QGuiApplication::primaryScreen()) {
        std::fputs("Failed to create view controller.\n", stderr);
        return 1;
    }
    const int early = quillmar::main(&window, arguments);
    if (early >= 0)
        return early;
    return app.exec();
}
