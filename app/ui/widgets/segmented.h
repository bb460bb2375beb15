#pragma once

#include <QAbstractButton>
#include <QList>
#include <QStringList>
#include <QWidget>

#include "quillmar_export.h"

namespace quillmar {

class SelectorSegment;

/// A row of segments of which exactly one is selected: the tabs of the pages
/// that hold several lists or views. Labels are French, translated at display
/// (again when the language changes); the row follows the layout direction.
///
/// Keyboard: Tab reaches the selected segment; Left and Right (mirrored right
/// to left) move between segments, Home and End to the first and last; Space
/// and Enter choose the segment that has the focus. Assistive technology sees
/// a page tab list of page tabs, each with its selected state and a press
/// action that chooses it.
class QUILLMAR_EXPORT SegmentedSelector : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedSelector(const QStringList& labels, int current = 0, QWidget* parent = nullptr);

    int count() const { return int(m_segments.size()); }
    int current() const { return m_current; }
    /// Selects a segment without emitting `changed` (the caller shows it).
    void setCurrent(int index);
    SelectorSegment* segment(int index) const { return m_segments.value(index); }

signals:
    /// The user chose another segment (a click, the keyboard, a press action).
    void changed(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class SelectorSegment;
    void choose(int index);
    /// Moves the keyboard focus from segment `from` by `key` (arrows, Home, End).
    bool moveFocus(int from, int key);

    QList<SelectorSegment*> m_segments;
    int m_current = 0;
};

/// One segment of a `SegmentedSelector`.
class QUILLMAR_EXPORT SelectorSegment : public QAbstractButton {
    Q_OBJECT
public:
    SelectorSegment(int index, const QString& fr, SegmentedSelector* selector);

    int index() const { return m_index; }
    /// The French label.
    const QString& fr() const { return m_fr; }
    bool isSelected() const { return isChecked(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void nextCheckState() override;

private:
    friend class SegmentedSelector;
    void setSelected(bool selected);

    SegmentedSelector* m_selector;
    int m_index;
    QString m_fr;
    bool m_keyboardFocus = false;
};

} // namespace quillmar
