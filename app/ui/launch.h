#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <utility>

#include <QCoro/QCoroTask>

#include "quillmar_export.h"

class QWidget;

namespace quillmar {

/// The text a failure is shown with (French, translated at display): a
/// `Failure`'s own message, a store error introduced as one, anything else as an
/// unexpected error.
QUILLMAR_EXPORT QString failureText(const std::exception_ptr& error);

/// Shows the failure as a red notice on `context`'s window; nothing when the
/// context is gone.
QUILLMAR_EXPORT void reportFailure(QWidget* context, const std::exception_ptr& error);

/// Runs work started from a click, a timer or a menu to its end. A failure it
/// raises, of any kind, is shown with `reportFailure` on `context` if the
/// context still exists then. Never raises; returns at the task's first wait.
QUILLMAR_EXPORT void launch(QWidget* context, QCoro::Task<> task);

namespace detail {
template <typename T>
QCoro::Task<> dropResult(QCoro::Task<T> task)
{
    co_await std::move(task);
}
} // namespace detail

/// `launch` for a task with a result, which nobody reads.
template <typename T>
void launch(QWidget* context, QCoro::Task<T> task)
{
    launch(context, detail::dropResult(std::move(task)));
}

/// Runs the body of a slot; a failure it raises is shown on `context` instead
/// of travelling into the event loop.
template <typename Body>
void guarded(QWidget* context, Body&& body)
{
    try {
        std::forward<Body>(body)();
    } catch (...) {
        reportFailure(context, std::current_exception());
    }
}

/// The application object of the program and of its tests. An exception that
/// escapes an event handler (a slot, a paint, a timer) is caught here and shown
/// as a red notice on the receiver's window, instead of ending the program.
/// Every dialog is fitted to the screen it opens on as it is shown (`fitToArea`).
class QUILLMAR_EXPORT Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace quillmar
