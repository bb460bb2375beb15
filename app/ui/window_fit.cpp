#include "ui/window_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <limits>

namespace quillmar {

namespace {

/// Room left free between a dialog and the edges of the area.
constexpr int kDialogGap = 8;

} // namespace

QRect availableArea(const QWidget* window)
{
    QScreen* screen = nullptr;
    if (window) {
        const QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : window;
        // The screen that holds most of the window; none holds any of it (dragged
        // off the edge): the nearest one.
        const QRect frame = owner->frameGeometry();
        qint64 best = -1;
        for (QScreen* candidate : QGuiApplication::screens()) {
            const QRect shared = candidate->geometry().intersected(frame);
            const qint64 covered = shared.isEmpty() ? 0 : qint64(shared.width()) * shared.height();
            if (covered > best) {
                best = covered;
                screen = candidate;
            }
        }
        if (best == 0) {
            screen = owner->screen();
            int nearest = std::numeric_limits<int>::max();
            for (QScreen* candidate : QGuiApplication::screens()) {
                const QRect g = candidate->geometry();
                const QPoint c = frame.center();
                const int dx = qMax(0, qMax(g.left() - c.x(), c.x() - g.right()));
                const int dy = qMax(0, qMax(g.top() - c.y(), c.y() - g.bottom()));
                if (dx + dy < nearest) {
                    nearest = dx + dy;
                    screen = candidate;
                }
            }
        }
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QMargins frameMargins(const QWidget* window)
{
    if (!window || (window->windowFlags() & Qt::FramelessWindowHint))
        return {};
    const QWindow* handle = window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

void placeMainWindow(QWidget* window, const QRect& area, QSize preferred, QSize minimum)
{
    if (area.isEmpty()) {
        window->setMinimumSize(minimum);
        window->resize(preferred);
        return;
    }
    const QMargins frame = frameMargins(window);
    const QRect client = area.marginsRemoved(frame);
    window->setMinimumSize(minimum.boundedTo(client.size()));
    if (preferred.width() <= client.width() && preferred.height() <= client.height()) {
        window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
        window->resize(preferred);
        window->move(area.center() - QPoint(preferred.width() / 2, preferred.height() / 2)
                     - QPoint((frame.left() - frame.right()) / 2, (frame.top() - frame.bottom()) / 2));
        return;
    }
    // Restored from maximised, the window still fits the area.
    window->setGeometry(client);
    window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void fitToArea(QWidget* dialog, const QRect& area)
{
    if (area.isEmpty())
        return;
    const QMargins frame = frameMargins(dialog);
    QRect room = area.marginsRemoved(frame);
    if (room.width() > 2 * kDialogGap && room.height() > 2 * kDialogGap)
        room.adjust(kDialogGap, kDialogGap, -kDialogGap, -kDialogGap);
    // Shorter only: a taller minimum gives way and the body scrolls instead.
    // The width stays (every dialog is narrower than the smallest screen the
    // program runs on, and a dialog's photo grid lays itself out again without
    // end when narrowed below the width it was built for).
    if (dialog->minimumHeight() > room.height())
        dialog->setMinimumHeight(room.height());
    if (dialog->height() > room.height())
        dialog->resize(dialog->width(), room.height());
    const QSize shown = dialog->size();

    // Centred over the parent's window, else over the area.
    QPoint centre = area.center();
    if (const QWidget* parent = dialog->parentWidget(); dialog->isWindow() && parent && parent->window()->isVisible())
        centre = parent->window()->frameGeometry().center();
    QPoint at = centre - QPoint(shown.width() / 2, shown.height() / 2);
    at.setX(qBound(room.left(), at.x(), qMax(room.left(), room.right() + 1 - shown.width())));
    at.setY(qBound(room.top(), at.y(), qMax(room.top(), room.bottom() + 1 - shown.height())));
    // `move` places the frame's corner; `at` is where the client area goes.
    dialog->move(at - QPoint(frame.left(), frame.top()));
}

} // namespace quillmar
