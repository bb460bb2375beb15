/*
 * Defers work until a window's next frame. `hold` sets a shared flag and arms two triggers: a
 * one-shot `Watch` on the window and a one-second timer, both calling `release`. While the flag is
 * set, `after` queues work with a guarded context. `release` clears the flag and, on the next
 * event-loop turn, runs the queue in order, skipping entries whose context is gone.
 */
#include "ui/first_frame.h"

#include <QEvent>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace quillmar::FirstFrame {

namespace {

struct Held {
    QPointer<QObject> context;
    std::function<void()> work;
};

bool g_held = false;
QList<Held>& queue()
{
    static QList<Held> q;
    return q;
}

void release()
{
    // The second trigger to fire finds the flag already cleared and returns, so queued work runs
    // only once.
    if (!g_held)
        return;
    g_held = false;
    // Right after the frame being drawn now, in the order given.
    QTimer::singleShot(0, [] {
        // The whole list is taken before running, which leaves an empty queue for a later `hold`.
        const QList<Held> work = std::exchange(queue(), {});
        for (const Held& h : work)
            if (h.context)
                h.work();
    });
}

/// Calls its work at the window's next drawing, once.
class Watch : public QObject {
public:
    Watch(QWindow* window, std::function<void()> drawn) : QObject(window), m_drawn(std::move(drawn))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Expose) {
            watched->removeEventFilter(this);
            deleteLater();
            m_drawn();
        }
        return false;
    }

private:
    std::function<void()> m_drawn;
};

} // namespace

void whenDrawn(QWindow* window, std::function<void()> drawn)
{
    if (window)
        new Watch(window, std::move(drawn));
}

void hold(QWindow* window)
{
    g_held = true;
    whenDrawn(window, release);
    QTimer::singleShot(1000, [] { release(); });
}

bool held()
{
    return g_held;
}

void after(QObject* context, std::function<void()> work)
{
    if (!g_held) {
        work();
        return;
    }
    queue().append({QPointer<QObject>(context), std::move(work)});
}

} // namespace quillmar::FirstFrame
