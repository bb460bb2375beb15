#pragma once

#include <QWidget>

#include "quillmar_export.h"

namespace quillmar {

/// A white card with a light border and rounded corners; the base of `Kpi`
/// and `Panel`.
class QUILLMAR_EXPORT Card : public QWidget {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr);

    static inline const QColor border{0xE3, 0xE7, 0xEF};
    static constexpr qreal radius = 16;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quillmar
