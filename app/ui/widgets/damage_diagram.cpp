/*
 * Edits a list of damage marks on car drawings. Each mark stores its position as fractions 0–1 of
 * its view's drawing. `DamageDiagram` owns the editable marks (`m_marks`) and the read-only known
 * ones (`m_known`), one `DamageViewArea` per entry of `damageViews`, and `DamagePin` buttons
 * rebuilt from both lists after every structural change. Clicks and keys in an area call
 * `addMark`; dragging or arrowing a pin calls `moveMark`, and Delete calls `removeMark`. The
 * editor row writes the selected mark's kind, size, photo and note through `editSelected`, with
 * `m_filling` blocking the writes caused by filling the editor from code. Each change to the
 * editable marks emits `changed`.
 */
#include "ui/widgets/damage_diagram.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>

#include "i18n.h"
#include "theme.h"
#include "ui/widgets/photo_slots.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace {

// Reserved at the top of each area by `drawingRect` and `sizeHint`.
constexpr int kCaption = 18; ///< the view's name above its drawing

QColor ownColour(bool atReturn)
{
    // Known marks are always muted; a form's own marks are red at return and in the primary colour
    // otherwise.
    return atReturn ? AppTheme::danger : AppTheme::primary;
}

/// A coloured dot and its legend.
QString legendItem(const QColor& colour, const QString& fr)
{
    // The translated legend is HTML-escaped because the label is rich text.
    return u"<span style=\"color:%1\">&#9679;</span> %2"_s.arg(colour.name(), quillmar::tr(fr).toHtmlEscaped());
}

} // namespace

// ---------------------------------------------------------------- view

DamageViewArea::DamageViewArea(DamageDiagram& diagram, const QString& view, QWidget* parent)
    : QWidget(parent),
      m_diagram(diagram),
      m_view(view),
      m_drawing(new QSvgRenderer(u":/assets/car/%1.svg"_s.arg(view), this))
{
    // The view key makes each area's object name unique.
    setObjectName(u"damageView_"_s + view);
    // Areas take focus, so Enter or Space can add a mark without a mouse.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    setAccessibleName(quillmar::tr(choiceLabel(damageViews(), view)));
    setAccessibleDescription(quillmar::tr(u"Cliquez sur la voiture, ou appuyez sur Entrée, pour marquer un dégât."_s));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

bool DamageViewArea::mirrored() const
{
    return mirroredView(m_view, layoutDirection() == Qt::RightToLeft);
}

QRectF DamageViewArea::drawingRect() const
{
    // The drawing is fitted into the area minus a 4 px margin and the caption band.
    return fitDrawing(m_drawing->defaultSize(), QRectF(rect()).adjusted(4, kCaption, -4, -4));
}

QSize DamageViewArea::sizeHint() const
{
    const QSize drawing = m_drawing->defaultSize();
    // 11/20 of the drawing's own size plus the margins, e.g. 400×200 → 228×132.
    return {drawing.width() * 11 / 20 + 8, drawing.height() * 11 / 20 + kCaption + 4};
}

QSize DamageViewArea::minimumSizeHint() const
{
    return {110, 84};
}

void DamageViewArea::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 2 px focus ring replaces the 1 px divider while the area has focus.
    p.setPen(hasFocus() ? QPen(AppTheme::focusRing, 2) : QPen(AppTheme::divider, 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    p.setPen(AppTheme::mutedText);
    QFont f = font();
    f.setPixelSize(11);
    p.setFont(f);
    // The caption is the view's accessible name; `AlignLeading` puts it at the right edge in
    // right-to-left.
    p.drawText(QRect(8, 2, width() - 16, kCaption), Qt::AlignVCenter | Qt::AlignLeading, accessibleName());
    const QRectF target = drawingRect();
    if (mirrored()) {
        // Mirrored about the drawing's own centre line.
        p.translate(target.center().x() * 2, 0);
        p.scale(-1, 1);
    }
    m_drawing->render(&p, target);
}

void DamageViewArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Only a point that `toViewPoint` accepts within the drawing adds a mark.
    if (const auto at = toViewPoint(event->position(), drawingRect(), mirrored()))
        m_diagram.addMark(m_view, *at);
}

void DamageViewArea::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Insert:
        // The keyboard puts a new mark in the middle of the drawing; the arrows on its focused pin
        // then move it.
        m_diagram.addMark(m_view, QPointF(0.5, 0.5));
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void DamageViewArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Pin positions depend on `drawingRect`, so a new size moves them.
    placePins();
}

void DamageViewArea::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A new direction can change `mirrored()`, which flips where each pin stands.
    if (event->type() == QEvent::LayoutDirectionChange)
        placePins();
}

// Converts each pin's stored fraction to widget coordinates and centres the pin on that point by
// subtracting half of `kSize`.
void DamageViewArea::placePins()
{
    const QRectF target = drawingRect();
    for (DamagePin* pin : m_diagram.pinsOn(this)) {
        const DamageMark& m = m_diagram.mark(pin->index(), pin->isKnown());
        const QPointF at = toWidgetPoint(QPointF(m.x, m.y), target, mirrored());
        pin->move(qRound(at.x()) - DamagePin::kSize / 2, qRound(at.y()) - DamagePin::kSize / 2);
    }
}

// ---------------------------------------------------------------- pin

DamagePin::DamagePin(DamageDiagram& diagram, DamageViewArea& area, int index, bool known, QWidget* parent)
    : QAbstractButton(parent), m_diagram(diagram), m_area(area), m_index(index), m_known(known)
{
    setFixedSize(kSize, kSize);
    setFocusPolicy(Qt::StrongFocus);
    // Known pins cannot be dragged, hence no hand cursor.
    setCursor(known ? Qt::ArrowCursor : Qt::OpenHandCursor);
    setAccessibleName(diagram.markName(index, known));
    if (!known) {
        setAccessibleDescription(quillmar::tr(
            u"Flèches : déplacer. Suppr : retirer. Entrée : modifier la nature, la taille et la remarque."_s));
        // Only a form's own pins select their mark on click; known pins stay inert.
        connect(this, &QAbstractButton::clicked, this, [this] { m_diagram.select(m_index); });
    }
}

void DamagePin::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // `m_selected` indexes only the own marks, so a known pin with the same index must not look
    // selected.
    const bool selected = !m_known && m_diagram.selected() == m_index;
    const QColor fill = m_known ? AppTheme::mutedText : ownColour(m_diagram.returnMode());
    if (hasFocus() || selected) {
        p.setPen(Qt::NoPen);
        // Focus draws a ring and selection a lighter halo; the filled dot drawn next covers the
        // middle.
        p.setBrush(hasFocus() ? AppTheme::focusRing : fill.lighter(170));
        p.drawEllipse(rect());
    }
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(fill);
    p.drawEllipse(QRectF(rect()).adjusted(3, 3, -3, -3));
    QFont f = font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    // Numbers are 1-based, matching `markName`.
    p.drawText(rect(), Qt::AlignCenter, QString::number(m_index + 1));
}

void DamagePin::mousePressEvent(QMouseEvent* event)
{
    m_dragged = false;
    // The grab offset inside the pin is kept so the pin does not jump under the cursor while
    // dragged.
    m_pressAt = event->position().toPoint();
    QAbstractButton::mousePressEvent(event);
}

void DamagePin::mouseMoveEvent(QMouseEvent* event)
{
    if (m_known || !(event->buttons() & Qt::LeftButton))
        return QAbstractButton::mouseMoveEvent(event);
    // A 4 px Manhattan threshold separates a click from a drag.
    if (!m_dragged && (event->position().toPoint() - m_pressAt).manhattanLength() < 4)
        return;
    m_dragged = true;
    // The pin's centre under the cursor (cursor minus grab offset plus half the pin), in area
    // coordinates.
    const QPointF inArea = mapTo(&m_area, event->position().toPoint() - m_pressAt + QPoint(kSize / 2, kSize / 2));
    const QRectF target = m_area.drawingRect();
    // Clamped just inside the drawing, short of its right and bottom edges, so a drag beyond it
    // pins the mark to the border instead of being lost.
    const QPointF clamped(std::clamp(inArea.x(), target.left(), target.right() - 0.001),
                          std::clamp(inArea.y(), target.top(), target.bottom() - 0.001));
    if (const auto at = toViewPoint(clamped, target, m_area.mirrored()))
        m_diagram.moveMark(m_index, *at);
}

void DamagePin::mouseReleaseEvent(QMouseEvent* event)
{
    // After a drag the base release is skipped, so no click fires; `setDown(false)` clears the
    // pressed look and the mark is selected instead.
    if (m_dragged) {
        m_dragged = false;
        setDown(false);
        m_diagram.select(m_index);
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void DamagePin::keyPressEvent(QKeyEvent* event)
{
    if (m_known)
        return QAbstractButton::keyPressEvent(event);
    int dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        dx = -1;
        break;
    case Qt::Key_Right:
        dx = 1;
        break;
    case Qt::Key_Up:
        dy = -1;
        break;
    case Qt::Key_Down:
        dy = 1;
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        m_diagram.removeMark(m_index);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_diagram.select(m_index);
        // Enter selects the mark and moves focus to its kind, so the editor can be used from the
        // keyboard.
        if (m_diagram.kindChoice())
            m_diagram.kindChoice()->setFocus(Qt::TabFocusReason);
        return;
    default:
        return QAbstractButton::keyPressEvent(event);
    }
    // The arrows point on the screen: in a mirrored view, right is towards the car's front.
    const DamageMark& m = m_diagram.mark(m_index, false);
    // Steps are fractions of the drawing: 2 % per arrow press, or 0.5 % with Shift; `moveMark`
    // clamps the result to 0–1.
    const double step = (event->modifiers() & Qt::ShiftModifier) ? 0.005 : 0.02;
    m_diagram.moveMark(m_index, nudged(QPointF(m.x, m.y), dx, dy, m_area.mirrored(), step));
}

// ---------------------------------------------------------------- diagram

DamageDiagram::DamageDiagram(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"damageDiagram"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* views = new QGridLayout;
    views->setSpacing(8);
    // One area per view, in the order of `damageViews`; the grid below places the first five.
    for (const auto& [key, label] : damageViews())
        m_areas.append(new DamageViewArea(*this, key, this));
    // Top and left side, then right side, front and back.
    views->addWidget(m_areas.at(0), 0, 0, 1, 2);
    views->addWidget(m_areas.at(1), 0, 2, 1, 2);
    views->addWidget(m_areas.at(2), 1, 0, 1, 2);
    views->addWidget(m_areas.at(3), 1, 2);
    views->addWidget(m_areas.at(4), 1, 3);
    // Equal stretch keeps the four columns the same width.
    for (int c = 0; c < 4; ++c)
        views->setColumnStretch(c, 1);
    column->addLayout(views, 1);

    m_legend = new QLabel(this);
    m_legend->setObjectName(u"damageLegend"_s);
    m_legend->setTextFormat(Qt::RichText);
    m_legend->setStyleSheet(AppTheme::sheet(u"color: @secondaryText; font-size: 12px;"_s));
    column->addWidget(m_legend);

    m_editor = new QWidget(this);
    m_editor->setObjectName(u"damageEditor"_s);
    auto* editor = new QHBoxLayout(m_editor);
    editor->setContentsMargins(0, 0, 0, 0);
    editor->setSpacing(8);
    m_editorTitle = new QLabel(m_editor);
    m_editorTitle->setStyleSheet(AppTheme::sheet(u"font-weight: 600;"_s));
    editor->addWidget(m_editorTitle);
    m_kind = choiceCombo(damageKinds(), m_editor);
    m_kind->setObjectName(u"damageKind"_s);
    m_kind->setAccessibleName(quillmar::tr(u"Nature du dégât"_s));
    m_size = choiceCombo(damageSizes(), m_editor);
    m_size->setObjectName(u"damageSize"_s);
    m_size->setAccessibleName(quillmar::tr(u"Taille du dégât"_s));
    // Starts with only "Sans photo"; `setPhotoChoices` adds the real choices.
    m_photo = choiceCombo({{QString(), u"Sans photo"_s}}, m_editor);
    m_photo->setObjectName(u"damagePhoto"_s);
    m_photo->setAccessibleName(quillmar::tr(u"Photo du dégât"_s));
    m_note = new QLineEdit(m_editor);
    m_note->setObjectName(u"damageNote"_s);
    m_note->setMaxLength(500);
    m_note->setPlaceholderText(quillmar::tr(u"Remarque"_s));
    m_note->setAccessibleName(quillmar::tr(u"Remarque sur le dégât"_s));
    m_remove = new QToolButton(m_editor);
    m_remove->setObjectName(u"removeDamage"_s);
    m_remove->setText(quillmar::tr(u"Retirer"_s));
    m_remove->setAccessibleName(quillmar::tr(u"Retirer le dégât"_s));
    m_remove->setCursor(Qt::PointingHandCursor);
    editor->addWidget(m_kind);
    editor->addWidget(m_size);
    editor->addWidget(m_photo);
    editor->addWidget(m_note, 1);
    editor->addWidget(m_remove);
    column->addWidget(m_editor);

    // Every edit goes through `editSelected`; `textEdited` is used instead of `textChanged`
    // because it does not fire for `setText` in `showEditor`.
    const auto edited = [this] { editSelected(); };
    connect(m_kind, &QComboBox::currentIndexChanged, this, edited);
    connect(m_size, &QComboBox::currentIndexChanged, this, edited);
    connect(m_photo, &QComboBox::currentIndexChanged, this, edited);
    connect(m_note, &QLineEdit::textEdited, this, edited);
    // With no selection `m_selected` is −1, which `removeMark` ignores.
    connect(m_remove, &QToolButton::clicked, this, [this] { removeMark(m_selected); });
    retranslateLegend();
    showEditor();
}

// Known marks are not the form's own, so replacing them rebuilds the pins but emits no `changed`.
void DamageDiagram::setKnownMarks(QList<DamageMark> marks)
{
    m_known = std::move(marks);
    rebuildPins();
}

// Pins are rebuilt because their colours and accessible names depend on the mode.
void DamageDiagram::setReturnMode(bool atReturn)
{
    m_atReturn = atReturn;
    retranslateLegend();
    rebuildPins();
}

void DamageDiagram::setPhotoChoices(const Choices& photos)
{
    // Filling the combo would fire `currentIndexChanged`; `m_filling` keeps that from writing into
    // the selected mark.
    m_filling = true;
    const QString current = m_photo->currentData().toString();
    m_photo->clear();
    m_photo->addItem(quillmar::tr(u"Sans photo"_s), QString());
    for (const auto& [key, label] : photos)
        m_photo->addItem(quillmar::tr(label), key);
    // The choice is kept by its key; if the key is gone, `findData` returns −1 and index 0, "Sans
    // photo", is shown.
    m_photo->setCurrentIndex(std::max(0, m_photo->findData(current)));
    m_filling = false;
}

// Replaces all own marks and clears the selection, since old indexes no longer mean anything.
void DamageDiagram::setMarks(QList<DamageMark> marks)
{
    m_marks = std::move(marks);
    m_selected = -1;
    rebuildPins();
    showEditor();
    emit changed();
}

int DamageDiagram::addMark(const QString& view, QPointF at)
{
    DamageMark m;
    m.view = view;
    m.x = at.x();
    m.y = at.y();
    // A new mark takes the kind and size currently in the editor, which is why those stay enabled
    // without a selection.
    m.kind = m_kind->currentData().toString();
    m.size = m_size->currentData().toString();
    m_marks.append(m);
    m_selected = int(m_marks.size()) - 1;
    rebuildPins();
    showEditor();
    // The new pin gets focus, so the arrows move it at once; the new mark's index is returned.
    if (DamagePin* p = pin(m_selected))
        p->setFocus(Qt::OtherFocusReason);
    emit changed();
    return m_selected;
}

void DamageDiagram::moveMark(int index, QPointF at)
{
    if (index < 0 || index >= m_marks.size())
        return;
    // Positions are kept within 0–1 of the drawing.
    m_marks[index].x = std::clamp(at.x(), 0.0, 1.0);
    m_marks[index].y = std::clamp(at.y(), 0.0, 1.0);
    // Only the affected area's pins move, with no rebuild, so the pin being dragged or arrowed
    // keeps its mouse grab and focus.
    if (DamageViewArea* a = area(m_marks.at(index).view))
        a->placePins();
    emit changed();
}

void DamageDiagram::removeMark(int index)
{
    if (index < 0 || index >= m_marks.size())
        return;
    // The view is copied before `removeAt`, which would leave a reference dangling.
    const QString view = m_marks.at(index).view;
    m_marks.removeAt(index);
    m_selected = -1;
    // Later marks move down one index, so all pins are rebuilt to renumber them; focus then goes
    // to the area so the keyboard stays in the diagram.
    rebuildPins();
    showEditor();
    if (DamageViewArea* a = area(view))
        a->setFocus(Qt::OtherFocusReason);
    emit changed();
}

void DamageDiagram::select(int index)
{
    // An index out of range clears the selection; every pin is repainted because the halo may have
    // moved.
    m_selected = (index >= 0 && index < m_marks.size()) ? index : -1;
    showEditor();
    for (DamagePin* p : m_pins)
        p->update();
}

DamageViewArea* DamageDiagram::area(const QString& view) const
{
    for (DamageViewArea* a : m_areas)
        if (a->view() == view)
            return a;
    // A view with no area yields null, and its marks get no pin.
    return nullptr;
}

DamagePin* DamageDiagram::pin(int index, bool known) const
{
    for (DamagePin* p : m_pins)
        if (p->index() == index && p->isKnown() == known)
            return p;
    return nullptr;
}

QList<DamagePin*> DamageDiagram::pinsOn(const DamageViewArea* area) const
{
    QList<DamagePin*> out;
    // A pin belongs to the area that is its parent widget, as set in `rebuildPins`.
    for (DamagePin* p : m_pins)
        if (p->parentWidget() == area)
            out.append(p);
    return out;
}

QString DamageDiagram::markName(int index, bool known) const
{
    const DamageMark& m = mark(index, known);
    // E.g. own mark 0 → "Dégât 1 : kind, size — view"; known marks use the departure wording at
    // return, and a note is appended after a dash.
    QString name =
        trf(known ? (m_atReturn ? u"Dégât {0} au départ : {1}, {2} — {3}"_s : u"Dégât existant {0} : {1}, {2} — {3}"_s)
                  : u"Dégât {0} : {1}, {2} — {3}"_s,
            {index + 1, quillmar::tr(choiceLabel(damageKinds(), m.kind)),
             quillmar::tr(choiceLabel(damageSizes(), m.size)), quillmar::tr(choiceLabel(damageViews(), m.view))});
    if (!m.note.isEmpty())
        name += u" — "_s + m.note;
    return name;
}

void DamageDiagram::rebuildPins()
{
    // A pin may be the one whose key removed a mark: it goes once its event is over.
    for (DamagePin* p : std::as_const(m_pins)) {
        // Hidden at once, so an old pin is not seen until its deletion runs.
        p->hide();
        p->deleteLater();
    }
    m_pins.clear();
    // Known marks first, so that the own marks lie above them and come after them in the tab order.
    for (int known = 1; known >= 0; --known) {
        const QList<DamageMark>& list = known ? m_known : m_marks;
        for (int i = 0; i < list.size(); ++i)
            if (DamageViewArea* a = area(list.at(i).view)) {
                // The area is the pin's parent, which `pinsOn` and `placePins` rely on.
                auto* p = new DamagePin(*this, *a, i, known != 0, a);
                p->setObjectName(known ? u"knownDamage_%1"_s.arg(i + 1) : u"damage_%1"_s.arg(i + 1));
                p->show();
                m_pins.append(p);
            }
    }
    for (DamageViewArea* a : m_areas)
        a->placePins();
}

void DamageDiagram::showEditor()
{
    const bool any = m_selected >= 0;
    // Setting the editor from code fires the edit signals; `m_filling` makes `editSelected` ignore
    // them.
    m_filling = true;
    if (any) {
        const DamageMark& m = m_marks.at(m_selected);
        m_editorTitle->setText(trf(u"Dégât {0}"_s, {m_selected + 1}));
        // An unknown key falls back to the first entry, as `findData` returns −1.
        m_kind->setCurrentIndex(std::max(0, m_kind->findData(m.kind)));
        m_size->setCurrentIndex(std::max(0, m_size->findData(m.size)));
        m_photo->setCurrentIndex(std::max(0, m_photo->findData(m.photo)));
        m_note->setText(m.note);
    } else {
        m_editorTitle->setText(quillmar::tr(u"Nouveau dégât"_s));
        m_note->clear();
    }
    // Without a selection the kind and size stay choosable: they are those of the next mark.
    m_photo->setEnabled(any);
    m_note->setEnabled(any);
    m_remove->setEnabled(any);
    m_filling = false;
}

void DamageDiagram::editSelected()
{
    // Ignored while the editor is filled from code or when no mark is selected.
    if (m_filling || m_selected < 0)
        return;
    DamageMark& m = m_marks[m_selected];
    m.kind = m_kind->currentData().toString();
    m.size = m_size->currentData().toString();
    m.photo = m_photo->currentData().toString();
    // The note is stored trimmed, so a note of only spaces becomes empty and `markName` adds
    // nothing for it.
    m.note = m_note->text().trimmed();
    if (DamagePin* p = pin(m_selected))
        p->setAccessibleName(markName(m_selected, false));
    emit changed();
}

void DamageDiagram::retranslateLegend()
{
    // The legend's wording and the own-mark colour both follow the return mode.
    m_legend->setText(
        legendItem(AppTheme::mutedText, m_atReturn ? u"Au départ"_s : u"Dégâts existants"_s) + u"&nbsp;&nbsp;&nbsp;"_s
        + legendItem(ownColour(m_atReturn), m_atReturn ? u"Nouveaux au retour"_s : u"Dégâts du départ"_s));
}

} // namespace quillmar
