#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <optional>

#include "quillmar_export.h"

class QPainter;

namespace quillmar {

/// One line of a list cell, ready to draw: translated, isolated, styled.
struct CellLine {
    QString text;
    QFont font;
    QColor color;
};

/// A list cell of one or two lines (`plain`, `strong`). Cheap to make and to
/// paint, so that item delegates can build one per visible cell.
struct QUILLMAR_EXPORT Cell {
    CellLine main;
    std::optional<CellLine> sub;

    QSize sizeHint() const;
    /// Draws the lines in `rect`, vertically centred, each on one line cut with
    /// "…", aligned to the start of `direction`.
    void paint(QPainter* painter, const QRect& rect, Qt::LayoutDirection direction) const;
};

/// A one-line cell: `bidi(tr(text))` at 15 px.
QUILLMAR_EXPORT Cell plain(const QString& text);
/// `bidi(tr(text))` in bold (700) at 15.5 px and, when `sub` is not empty,
/// under it `bidi(tr(sub))` at 13 px in grey #475569.
QUILLMAR_EXPORT Cell strong(const QString& text, const QString& sub = QString());

/// A `Cell` as a widget, for use outside item views.
class QUILLMAR_EXPORT CellView : public QWidget {
    Q_OBJECT
public:
    explicit CellView(Cell cell, QWidget* parent = nullptr);

    const Cell& cell() const { return m_cell; }
    void setCell(Cell cell);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Cell m_cell;
};

} // namespace quillmar
