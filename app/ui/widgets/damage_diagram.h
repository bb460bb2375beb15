#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "core/handover.h"
#include "quillmar_export.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QSvgRenderer;
class QToolButton;

namespace quillmar {

class DamageDiagram;

/// One view of the car (our drawing, `assets/car/VIEW.svg`), mirrored in a
/// right-to-left page where the car has a direction. A click, or Enter /
/// Space / Insert from the keyboard (the mark then starts at the centre),
/// marks a damage there.
class QUILLMAR_EXPORT DamageViewArea : public QWidget {
    Q_OBJECT
public:
    DamageViewArea(DamageDiagram& diagram, const QString& view, QWidget* parent);
    const QString& view() const { return m_view; }
    bool mirrored() const;
    /// Where the drawing sits in the widget.
    QRectF drawingRect() const;
    /// Places the pins of the marks on this view again.
    void placePins();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    DamageDiagram& m_diagram;
    QString m_view;
    QSvgRenderer* m_drawing;
};

/// A mark on a view: a numbered dot, grey for known damage, in the accent or
/// danger colour for the inspection's own. An own mark is selected by a click,
/// dragged or moved with the arrow keys, removed with Delete; each is named for
/// assistive technologies ("Dégât 2 : Bosse, Moyen — Côté gauche").
class QUILLMAR_EXPORT DamagePin : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSize = 22;
    DamagePin(DamageDiagram& diagram, DamageViewArea& area, int index, bool known, QWidget* parent);
    int index() const { return m_index; }
    bool isKnown() const { return m_known; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    DamageDiagram& m_diagram;
    DamageViewArea& m_area;
    int m_index;
    bool m_known;
    bool m_dragged = false;
    QPoint m_pressAt;
};

/// The damage diagram of an inspection: the five views of the car, the marks
/// already known (grey, fixed: the car's last return at departure, the
/// departure's marks at return) and the inspection's own, and under them the
/// editor of the selected mark (kind, size, photo, note, "Retirer").
class QUILLMAR_EXPORT DamageDiagram : public QWidget {
    Q_OBJECT
public:
    explicit DamageDiagram(QWidget* parent);

    /// The grey marks and the legend of each colour ("Dégâts existants" /
    /// "Nouveaux dégâts" at departure, "Au départ" / "Nouveaux au retour" at return).
    void setKnownMarks(QList<DamageMark> marks);
    const QList<DamageMark>& knownMarks() const { return m_known; }
    /// Return: the own marks in the danger colour and the return's legend.
    void setReturnMode(bool atReturn);
    bool returnMode() const { return m_atReturn; }
    /// The photos a mark may point to (angle key, French label).
    void setPhotoChoices(const Choices& photos);

    const QList<DamageMark>& marks() const { return m_marks; }
    void setMarks(QList<DamageMark> marks);
    /// Adds a mark on `view` at a view point with the editor's kind and size,
    /// selects it and gives its pin the focus; answers its index.
    int addMark(const QString& view, QPointF at);
    void moveMark(int index, QPointF at);
    void removeMark(int index);
    void select(int index);
    int selected() const { return m_selected; }

    DamageViewArea* area(const QString& view) const;
    /// The pin of an own mark, or of a known one.
    DamagePin* pin(int index, bool known = false) const;
    /// The pins shown on one view.
    QList<DamagePin*> pinsOn(const DamageViewArea* area) const;
    /// The accessible name of a mark.
    QString markName(int index, bool known) const;
    const DamageMark& mark(int index, bool known) const { return known ? m_known.at(index) : m_marks.at(index); }

    QComboBox* kindChoice() const { return m_kind; }
    QComboBox* sizeChoice() const { return m_size; }
    QLineEdit* noteField() const { return m_note; }
    QComboBox* photoChoice() const { return m_photo; }

signals:
    void changed();

private:
    void rebuildPins();
    void showEditor();
    void editSelected();
    void retranslateLegend();

    QList<DamageMark> m_known;
    QList<DamageMark> m_marks;
    int m_selected = -1;
    bool m_atReturn = false;
    bool m_filling = false;
    QList<DamageViewArea*> m_areas;
    QList<DamagePin*> m_pins;
    QLabel* m_legend = nullptr;
    QLabel* m_editorTitle = nullptr;
    QComboBox* m_kind = nullptr;
    QComboBox* m_size = nullptr;
    QComboBox* m_photo = nullptr;
    QLineEdit* m_note = nullptr;
    QToolButton* m_remove = nullptr;
    QWidget* m_editor = nullptr;
};

} // namespace quillmar
