#include "ui/launch.h"

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "core/failure.h"
#include "i18n.h"
#include "ui/form_dialog.h"
#include "ui/start_edge.h"
#include "ui/window_fit.h"

namespace quillmar {

QString failureText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const StoreFailure& failure) {
        return trf(QStringLiteral("Erreur de la base locale : {0}"), {bidi(failure.message())});
    } catch (const Failure& failure) {
        return quillmar::tr(failure.message());
    } catch (const std::exception& e) {
        return trf(QStringLiteral("Erreur inattendue : {0}"), {bidi(QString::fromUtf8(e.what()))});
    } catch (...) {
        return trf(QStringLiteral("Erreur inattendue : {0}"), {QStringLiteral("?")});
    }
}

void reportFailure(QWidget* context, const std::exception_ptr& error)
{
    if (context)
        snack(context, failureText(error), false);
}

namespace {

QCoro::Task<> runLaunched(QPointer<QWidget> context, QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        reportFailure(context, std::current_exception());
    }
}

/// Where a failure of an event handler is shown: the receiver's window when it
/// is a widget, else the active window, else the first visible window.
QWidget* noticeHost(QObject* receiver)
{
    if (auto* widget = qobject_cast<QWidget*>(receiver))
        return widget->window();
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            return top;
    return nullptr;
}

} // namespace

void launch(QWidget* context, QCoro::Task<> task)
{
    runLaunched(QPointer<QWidget>(context), std::move(task));
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event)
{
    // Every dialog fits the screen it opens on, before it places itself.
    if (event->type() == QEvent::Show && receiver->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(receiver);
        if (widget->isWindow() && qobject_cast<QDialog*>(widget))
            fitToArea(widget, availableArea(widget));
    }
    // Every line of input starts at the edge the window reads from.
    if ((event->type() == QEvent::Polish || event->type() == QEvent::LayoutDirectionChange) && receiver->isWidgetType())
        if (auto* edit = qobject_cast<QLineEdit*>(receiver))
            keepAtStartEdge(edit);
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // Shown once the handler's own work has unwound, never inside a paint.
        QPointer<QWidget> host(noticeHost(receiver));
        const QString text = failureText(std::current_exception());
        QTimer::singleShot(0, this, [host, text] {
            if (host)
                snack(host, text, false);
        });
        return false;
    }
}

} // namespace quillmar
