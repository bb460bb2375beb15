#pragma once

#include <QList>
#include <QWidget>
#include <functional>
#include <utility>

#include "quillmar_export.h"

class QScrollArea;
class QVBoxLayout;

namespace quillmar {

/// A vertically scrolling page under `parent`: answers the scroll area and
/// the column of the page inside it (`margin` around, `spacing` between).
QUILLMAR_EXPORT std::pair<QScrollArea*, QVBoxLayout*> scrollingColumn(QWidget* parent, int margin, int spacing);

/// Child widgets placed by the box itself at every width (mirrored right to
/// left), whose height follows its width. Subclasses say where they go.
class QUILLMAR_EXPORT ArrangedBox : public QWidget {
    Q_OBJECT
public:
    /// The box takes ownership of `item`.
    void addItem(QWidget* item);
    const QList<QWidget*>& items() const { return m_items; }
    /// Places the items again (after one was shown, hidden or resized).
    void relayout();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSizeHint() const override;

protected:
    explicit ArrangedBox(int spacing, QWidget* parent);
    /// Places the items at `width` (only measures unless `move`); answers the height they take.
    virtual int place(int width, bool move) const = 0;
    /// `r` inside the box at `width`, mirrored when the layout runs right to left.
    QRect visual(const QRect& r, int width) const;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

    int m_spacing;
    QList<QWidget*> m_items;
};

/// Tiles of equal width in rows: the number of columns comes from the width
/// the grid has, each tile is (W − (columns − 1) × spacing) / columns wide,
/// with `spacing` between tiles and between rows. Tiles go in reading order;
/// a row is as tall as its tallest tile.
class QUILLMAR_EXPORT TileGrid : public ArrangedBox {
    Q_OBJECT
public:
    using Columns = std::function<int(int width)>;

    explicit TileGrid(Columns columns, int spacing = 16, QWidget* parent = nullptr);

    void addTile(QWidget* tile) { addItem(tile); }
    const QList<QWidget*>& tiles() const { return items(); }
    /// Columns at the grid's current width.
    int columns() const;
    QSize sizeHint() const override;

protected:
    int place(int width, bool move) const override;

private:
    int columnsAt(int width) const;

    Columns m_columns;
};

/// Widgets side by side at their natural width, going to a new line when the
/// next one does not fit.
class QUILLMAR_EXPORT FlowRow : public ArrangedBox {
    Q_OBJECT
public:
    explicit FlowRow(int spacing = 12, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    int place(int width, bool move) const override;
};

} // namespace quillmar
