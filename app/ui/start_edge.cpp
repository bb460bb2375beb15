#include "ui/start_edge.h"

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QVariant>

namespace quillmar {

namespace {

constexpr const char* kStartEdge = "quillmarStartEdge";

} // namespace

void keepAtStartEdge(QLineEdit* edit)
{
    if (!edit || qobject_cast<QAbstractSpinBox*>(edit->parentWidget()))
        return;
    const Qt::Alignment current = edit->alignment();
    const Qt::Alignment horizontal = current & (Qt::AlignHorizontal_Mask | Qt::AlignAbsolute);
    // Only the default left alignment, or the one set here before, is ours to change.
    if (!edit->property(kStartEdge).toBool() && horizontal != Qt::AlignLeft)
        return;
    const Qt::Alignment start = Qt::AlignAbsolute | (edit->isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft);
    if (horizontal != start)
        edit->setAlignment((current & Qt::AlignVertical_Mask) | start);
    edit->setProperty(kStartEdge, true);
}

} // namespace quillmar
