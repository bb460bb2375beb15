/*
 * Paints a white rounded rectangle with a 1 px border; the half-pixel inset keeps the stroke
 * inside the widget.
 */
#include "ui/widgets/card.h"

#include <QPainter>

namespace quillmar {

Card::Card(QWidget* parent) : QWidget(parent) {}

void Card::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace quillmar
