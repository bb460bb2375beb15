#include "ui/widgets/drawing_ahead.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace quillmar {

QThreadPool& drawingAhead()
{
    static QThreadPool* const pool = [] {
        QCoreApplication* app = QCoreApplication::instance();
        auto* p = new QThreadPool(app);
        p->setMaxThreadCount(1);
        // Done before the application takes its parts down.
        if (app)
            QObject::connect(app, &QCoreApplication::aboutToQuit, p, [p] { p->waitForDone(); });
        return p;
    }();
    return *pool;
}

} // namespace quillmar
