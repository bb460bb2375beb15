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
    if (!g_held)
        return;
    g_held = false;
    // Right after the frame being drawn now, in the order given.
    QTimer::singleShot(0, [] {
        const QList<Held> work = std::exchange(queue(), {});
        for (const Held& h : work)
            if (h.context)
                h.work();
    });
}

/// Releases at the window's first drawing.
class Watch : public QObject {
public:
    explicit Watch(QWindow* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Expose) {
            watched->removeEventFilter(this);
            release();
            deleteLater();
        }
        return false;
    }
};

} // namespace

void hold(QWindow* window)
{
    g_held = true;
    if (window)
        new Watch(window);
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
