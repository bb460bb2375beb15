#include "ui/widgets/drawing_ahead.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace quillmar {

QThreadPool& drawingAhead()
{
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

} // namespace quillmar
