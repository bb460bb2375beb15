/*
 * Holds the shared pieces of the photo dialogs (file picking, headings, dialog frames, tile
 * painting, combo boxes) and the widgets built on them. PhotoSlotsPicker mirrors a PhotoSelection
 * as a grid of PhotoTile buttons: one per angle, one per extra, and an add tile while the extras
 * are not full. Each change to the selection is followed by rebuild, which recreates all the
 * tiles, and by the changed signal. Picks run as coroutines guarded by m_picking, and each file
 * passes through PhotoStore::prepare before it enters the selection. PhotoViewer shows one picture
 * on a canvas that zooms and pans.
 */
#include "ui/widgets/photo_slots.h"

#include <QComboBox>
#include <QGridLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/failure.h"
#include "core/photo_store.h"
#include "i18n.h"
#include "theme.h"
#include "ui/file_picker.h"
#include "ui/form_dialog.h"
#include "ui/launch.h"
#include "ui/login_screen.h"
#include "ui/widgets/icons.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace {

QList<FileFilter> imageFilters()
{
    return {FileFilter{u"Images"_s, {u"jpg"_s, u"jpeg"_s, u"png"_s, u"webp"_s}}};
}

const QString kMore = u"more"_s;

QString extraName(qsizetype n)
{
    return u"extra:"_s + QString::number(n);
}

} // namespace

QCoro::Task<std::optional<QString>> pickPhoto(QWidget* context)
{
    // Passing false asks for a single file. A cancelled dialog gives an empty list, which becomes
    // nullopt.
    auto picking = pickFiles(context, u"Choisir une photo"_s, imageFilters(), false);
    const QStringList paths = co_await std::move(picking);
    if (paths.isEmpty())
        co_return std::nullopt;
    co_return paths.first();
}

QCoro::Task<QStringList> pickPhotos(QWidget* context)
{
    auto picking = pickFiles(context, u"Ajouter des photos"_s, imageFilters(), true);
    co_return co_await std::move(picking);
}

QLabel* groupHeading(const QString& fr, QWidget* parent)
{
    // Translated first and then upper-cased, so the catalogue is looked up with the French text as
    // written.
    auto* label = new QLabel(quillmar::tr(fr).toUpper(), parent);
    label->setProperty("role", u"heading"_s);
    label->setStyleSheet(AppTheme::sheet(u"color: @secondaryText; font-size: 12px; letter-spacing: 0.5px;"_s));
    return label;
}

QString partsLine(const QStringList& parts)
{
    QStringList shown;
    for (const QString& part : parts)
        shown << bidi(part);
    const QString line = shown.join(u" · "_s);
    // Each part goes through bidi on its own before the parts are joined. In Arabic the line opens
    // with a right-to-left mark (U+200F), so its base direction is right to left.
    return bidiForDisplay(isAr() ? QChar(0x200F) + line : line);
}

// Sets up a modal white dialog with a title 1.45 times the default font size and a plain-text
// subtitle. It returns the outer column, which the caller fills below them.
QVBoxLayout* dialogFrame(QDialog* dialog, const QString& name, const QString& frTitle, const QString& subtitle)
{
    dialog->setObjectName(name);
    dialog->setModal(true);
    dialog->setWindowTitle(quillmar::tr(frTitle));
    QPalette white = dialog->palette();
    white.setColor(QPalette::Window, Qt::white);
    dialog->setPalette(white);
    dialog->setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(26, 24, 26, 20);
    outer->setSpacing(8);
    auto* title = new QLabel(quillmar::tr(frTitle), dialog);
    title->setProperty("role", u"heading"_s);
    QFont tf = title->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.45);
    tf.setBold(true);
    title->setFont(tf);
    outer->addWidget(title);
    auto* sub = new QLabel(subtitle, dialog);
    sub->setObjectName(name + u"Subtitle"_s);
    sub->setTextFormat(Qt::PlainText);
    sub->setWordWrap(true);
    sub->setStyleSheet(AppTheme::sheet(u"color: @secondaryText;"_s));
    outer->addWidget(sub);
    return outer;
}

// Adds a resizable, transparent scroll area that takes the outer column's spare height, and
// returns the column inside it; only vertical scrolling is offered.
QVBoxLayout* scrollingColumn(QVBoxLayout* outer, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(u"dialogScroll"_s);
    scroll->setStyleSheet(u"QScrollArea#dialogScroll, QWidget#dialogContent { background: transparent; }"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setObjectName(u"dialogContent"_s);
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 10, 8);
    column->setSpacing(8);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    return column;
}

void paintTile(QWidget* tile, const QPixmap& picture, const QString& emptyIcon, bool strong)
{
    QPainter p(tile);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(tile->rect()).adjusted(1, 1, -1, -1), 10, 10);
    p.fillPath(clip, AppTheme::headerFill);
    const int w = tile->width();
    const int h = tile->height();
    if (!picture.isNull()) {
        p.save();
        p.setClipPath(clip);
        // The picture covers the tile and is cropped by the rounded clip. For example, 400 by 300
        // in a 100 by 100 tile scales to 133 by 100 and is drawn from x = -16, so its middle
        // shows.
        const QSize fill = picture.size().scaled(tile->size(), Qt::KeepAspectRatioByExpanding);
        p.drawPixmap(QRect(QPoint((w - fill.width()) / 2, (h - fill.height()) / 2), fill), picture);
        p.restore();
    } else if (!emptyIcon.isEmpty()) {
        const int side = 28;
        p.drawPixmap((w - side) / 2, (h - side) / 2, iconPixmap(emptyIcon, AppTheme::faintText, side, tile->devicePixelRatioF()));
    }
    p.setPen(QPen(strong ? AppTheme::primary : AppTheme::outline, strong ? 2 : 1));
    p.drawPath(clip);
}

QComboBox* choiceCombo(const QList<QPair<QString, QString>>& options, QWidget* parent, const char* sense)
{
    auto* combo = new QComboBox(parent);
    // Each item shows its translated label and keeps the untranslated value as its data; a
    // non-null sense selects the contextual translation.
    for (const auto& [value, label] : options)
        combo->addItem(sense ? trAs(label, sense) : quillmar::tr(label), value);
    return combo;
}

// ---------------------------------------------------------------- tile

PhotoTile::PhotoTile(const QString& iconName, QWidget* parent) : QAbstractButton(parent), m_icon(iconName)
{
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    m_remove = new QToolButton(this);
    m_remove->setObjectName(u"removePhoto"_s);
    m_remove->setText(quillmar::tr(u"Retirer"_s));
    m_remove->setAccessibleName(quillmar::tr(u"Retirer"_s));
    m_remove->setCursor(Qt::PointingHandCursor);
    m_remove->setStyleSheet(AppTheme::sheet(
        u"QToolButton { background: @sidebar; color: white; border: none; border-radius: 6px; "
        "padding: 2px 6px; font-size: 11px; } QToolButton:focus { background: @primary; }"_s));
    // The remove button appears only once a picture is set, and the spinner only while the tile is
    // busy.
    m_remove->hide();
    m_spinner = new Spinner(this, AppTheme::primary);
    m_spinner->hide();
}

void PhotoTile::setPicture(const QPixmap& picture)
{
    m_picture = picture;
    m_remove->setVisible(!picture.isNull());
    update();
}

void PhotoTile::setBusy(bool busy)
{
    m_spinner->setVisible(busy);
    update();
}

bool PhotoTile::isBusy() const
{
    return m_spinner->isVisible();
}

void PhotoTile::resizeEvent(QResizeEvent*)
{
    m_remove->adjustSize();
    // The remove button sits in the top trailing corner, 4 px in, which puts it on the left when
    // right to left.
    const int x = layoutDirection() == Qt::RightToLeft ? 4 : width() - m_remove->width() - 4;
    m_remove->move(x, 4);
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

void PhotoTile::paintEvent(QPaintEvent*)
{
    // While busy, the empty icon is left out so the spinner is drawn alone. The border is strong
    // when there is a picture or focus.
    paintTile(this, m_picture, isBusy() ? QString() : m_icon, !m_picture.isNull() || hasFocus());
}

// ---------------------------------------------------------------- picker

PhotoSlotsPicker::PhotoSlotsPicker(PhotoSelection& selection, PhotoStore& store, QWidget* parent)
    : QWidget(parent), m_selection(selection), m_store(store)
{
    setObjectName(u"photoSlots"_s);
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(10);
    rebuild();
}

PhotoTile* PhotoSlotsPicker::tile(const QString& name) const
{
    return m_tiles.value(name);
}

QPixmap PhotoSlotsPicker::thumbnail(const QString& file)
{
    // Cached per file path; a file that cannot be read gives a null pixmap, which is cached too.
    if (const auto it = m_thumbnails.constFind(file); it != m_thumbnails.constEnd())
        return *it;
    QImageReader reader(file);
    const QSize size = reader.size();
    // Decoded at about twice the tile size, expanding, so that paintTile can still cover the tile
    // after cropping.
    if (size.isValid()) // decode small: the tile needs no more
        reader.setScaledSize(size.scaled(PhotoTile::kWidth * 2, PhotoTile::kHeight * 2, Qt::KeepAspectRatioByExpanding));
    const QPixmap pixmap = QPixmap::fromImage(reader.read());
    m_thumbnails.insert(file, pixmap);
    return pixmap;
}

QWidget* PhotoSlotsPicker::tileBox(PhotoTile* tile, const QString& label)
{
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    tile->setParent(box);
    tile->setAccessibleName(quillmar::tr(label));
    column->addWidget(tile);
    auto* caption = new QLabel(quillmar::tr(label), box);
    caption->setAlignment(Qt::AlignCenter);
    caption->setStyleSheet(AppTheme::sheet(u"color: @secondaryText; font-size: 12px;"_s));
    column->addWidget(caption);
    return box;
}

void PhotoSlotsPicker::rebuild()
{
    // deleteLater is used because rebuild can run from a click on a remove button that lives
    // inside these boxes.
    for (QWidget* box : std::as_const(m_boxes))
        box->deleteLater();
    m_boxes.clear();
    m_tiles.clear();
    QSet<QString> shown;

    for (const auto& [angle, label] : photoAngles()) {
        auto* t = new PhotoTile(u"camera"_s, this);
        t->setObjectName(u"tile_"_s + angle);
        const QString file = m_selection.slot(angle);
        if (!file.isEmpty()) {
            t->setPicture(thumbnail(file));
            shown.insert(file);
        }
        connect(t, &QAbstractButton::clicked, this, [this, angle] { pickSlot(angle); });
        connect(t->removeButton(), &QToolButton::clicked, this, [this, angle] {
            // Removals are ignored while a pick is running, so the selection cannot change under
            // it.
            if (m_picking)
                return;
            m_selection.removeSlot(angle);
            rebuild();
            emit changed();
        });
        m_tiles.insert(angle, t);
        m_boxes.append(tileBox(t, label));
    }
    const QStringList extras = m_selection.extras();
    for (qsizetype n = 0; n < extras.size(); ++n) {
        auto* t = new PhotoTile(u"image"_s, this);
        t->setObjectName(extraName(n));
        t->setPicture(thumbnail(extras.at(n)));
        shown.insert(extras.at(n));
        t->setFocusPolicy(Qt::NoFocus); // a click on the tile itself does nothing
        // Extras are keyed by the index n captured when the tile is built; the rebuild after each
        // removal captures the shifted indexes again.
        connect(t->removeButton(), &QToolButton::clicked, this, [this, n] {
            if (m_picking)
                return;
            m_selection.removeExtra(int(n));
            rebuild();
            emit changed();
        });
        m_tiles.insert(extraName(n), t);
        m_boxes.append(tileBox(t, u"Autre"_s));
    }
    if (!m_selection.extrasFull()) {
        auto* t = new PhotoTile(u"image-plus"_s, this);
        t->setObjectName(u"tile_more"_s);
        connect(t, &QAbstractButton::clicked, this, &PhotoSlotsPicker::pickExtras);
        m_tiles.insert(kMore, t);
        m_boxes.append(tileBox(t, u"Autres photos"_s));
    }
    // Thumbnails of files no longer held are dropped.
    for (auto it = m_thumbnails.begin(); it != m_thumbnails.end();)
        it = shown.contains(it.key()) ? std::next(it) : m_thumbnails.erase(it);
    // Zero forces relayout to place the new boxes even when the column count is unchanged.
    m_columns = 0;
    relayout();
}

void PhotoSlotsPicker::relayout()
{
    const int step = PhotoTile::kWidth + m_grid->horizontalSpacing();
    // Fits tiles and gaps into the width: n columns need n·kWidth + (n−1)·12 px. A width smaller
    // than one step still gets 1 column.
    const int columns = qMax(1, (qMax(width(), step) + m_grid->horizontalSpacing()) / step);
    // Nothing to do when the column count is unchanged and the grid already holds every box.
    if (columns == m_columns && m_grid->count() == m_boxes.size())
        return;
    m_columns = columns;
    while (m_grid->count() > 0)
        delete m_grid->takeAt(0);
    for (qsizetype i = 0; i < m_boxes.size(); ++i)
        m_grid->addWidget(m_boxes.at(i), int(i / columns), int(i % columns), Qt::AlignLeft | Qt::AlignTop);
    // An empty stretching column after the last one keeps the tiles packed at the leading side.
    m_grid->setColumnStretch(columns, 1);
}

void PhotoSlotsPicker::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void PhotoSlotsPicker::pickSlot(const QString& angle)
{
    if (m_picking)
        return;
    launch(this, runSlotPick(angle));
}

void PhotoSlotsPicker::pickExtras()
{
    if (m_picking || m_selection.extrasFull())
        return;
    launch(this, runExtrasPick());
}

QCoro::Task<std::optional<QString>> PhotoSlotsPicker::prepareInto(QPointer<PhotoSlotsPicker> self, PhotoStore& store,
                                                                   QString path, QString tileName)
{
    // The tile named tileName spins while the store prepares the file; the spinner goes with the
    // tile at the next rebuild.
    if (PhotoTile* t = tile(tileName))
        t->setBusy(true);
    QString file;
    try {
        auto preparing = store.prepare(std::move(path));
        file = co_await std::move(preparing);
    } catch (const Failure& failure) {
        // On failure, clears m_picking and rebuilds so that no tile keeps spinning, then reports
        // the message. A caller that gets nullopt just returns.
        if (self) { // the pick ends here; what it prepared before stays
            m_picking = false;
            rebuild();
            snack(this, failure.message(), false);
        }
        co_return std::nullopt;
    }
    if (!self) { // the dialog closed meanwhile: nobody owns the copy
        deleteQuietly(file);
        co_return std::nullopt;
    }
    co_return file;
}

QCoro::Task<> PhotoSlotsPicker::runSlotPick(QString angle)
{
    QPointer<PhotoSlotsPicker> self(this);
    // The store is taken by reference up front, so prepareInto receives it without going through
    // the widget.
    PhotoStore& store = m_store;
    // m_picking stays set until the pick ends: it is cleared on cancel, in prepareInto on failure,
    // or after the slot is set.
    m_picking = true;
    auto asking = pickPhoto(this);
    const std::optional<QString> path = co_await std::move(asking);
    // A widget that was destroyed while the file dialog was open is not touched again.
    if (!self)
        co_return;
    if (!path) {
        m_picking = false;
        co_return;
    }
    auto preparing = prepareInto(self, store, *path, angle);
    const std::optional<QString> file = co_await std::move(preparing);
    if (!file)
        co_return;
    m_picking = false;
    m_selection.setSlot(angle, *file);
    rebuild();
    emit changed();
}

QCoro::Task<> PhotoSlotsPicker::runExtrasPick()
{
    QPointer<PhotoSlotsPicker> self(this);
    PhotoStore& store = m_store;
    m_picking = true;
    auto asking = pickPhotos(this);
    const QStringList paths = co_await std::move(asking);
    if (!self)
        co_return;
    for (const QString& path : paths) {
        // Stops once the extras are full; the remaining chosen files are ignored.
        if (m_selection.extrasFull())
            break;
        auto preparing = prepareInto(self, store, path, kMore);
        const std::optional<QString> file = co_await std::move(preparing);
        // A failed prepare has already reset m_picking and rebuilt the tiles; extras added before
        // it stay.
        if (!file)
            co_return;
        m_selection.addExtra(*file);
        rebuild();
        emit changed();
    }
    // Rebuilt once more after m_picking clears, which also covers the case where no file was
    // chosen.
    m_picking = false;
    rebuild();
}

// ---------------------------------------------------------------- viewer

class PhotoViewer::Canvas : public QWidget {
public:
    Canvas(const QPixmap& picture, QWidget* parent) : QWidget(parent), m_picture(picture)
    {
        // With mouse tracking off, move events arrive only while a button is held, which is when
        // dragging pans.
        setMouseTracking(false);
        setCursor(Qt::OpenHandCursor);
    }
    qreal zoom = 1;
    QPointF offset; // of the picture's centre from the canvas's centre

    void fit()
    {
        if (m_picture.isNull() || width() <= 0 || height() <= 0)
            return;
        // Fits the whole picture without enlarging it. A 2000 by 1000 picture in a 960 by 720
        // canvas gives min(1, 0.48, 0.72) = 0.48, while a 400 by 300 picture stays at 1.
        zoom = qMin(1.0, qMin(qreal(width()) / m_picture.width(), qreal(height()) / m_picture.height()));
        offset = {};
        update();
    }
    void zoomBy(qreal factor)
    {
        // Bounded to 0.05–8; factors of 1.25 and 0.8 undo each other within those bounds.
        zoom = qBound<qreal>(0.05, zoom * factor, 8);
        update();
    }
    void pan(QPointF by)
    {
        offset += by;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), AppTheme::sidebar);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF shown = QSizeF(m_picture.size()) * zoom;
        // offset moves the picture's centre away from the canvas centre, and the drawn rectangle
        // is the picture size times the zoom.
        const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + offset;
        p.drawPixmap(QRectF(centre - QPointF(shown.width() / 2, shown.height() / 2), shown), m_picture,
                     QRectF(m_picture.rect()));
    }
    void wheelEvent(QWheelEvent* event) override { zoomBy(event->angleDelta().y() > 0 ? 1.25 : 0.8); }
    void mousePressEvent(QMouseEvent* event) override { m_drag = event->position(); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        pan(event->position() - m_drag);
        m_drag = event->position();
    }
    // Fitting happens on show, when the canvas first has its real size.
    void showEvent(QShowEvent*) override { fit(); }

private:
    QPixmap m_picture;
    QPointF m_drag;
};

PhotoViewer::PhotoViewer(const QPixmap& picture, const QString& title, QWidget* parent) : QDialog(parent)
{
    setObjectName(u"photoViewer"_s);
    setWindowTitle(quillmar::tr(title));
    setModal(true);
    resize(960, 720);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_canvas = new Canvas(picture, this);
    m_canvas->setAccessibleName(quillmar::tr(title));
    m_canvas->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(m_canvas);
}

qreal PhotoViewer::zoom() const
{
    return m_canvas->zoom;
}

void PhotoViewer::zoomBy(qreal factor)
{
    m_canvas->zoomBy(factor);
}

void PhotoViewer::fit()
{
    m_canvas->fit();
}

void PhotoViewer::keyPressEvent(QKeyEvent* event)
{
    // Arrow keys move the picture 40 px the opposite way, bringing more of that side into view.
    // Other keys go to QDialog, so Escape still closes the viewer.
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomBy(1.25);
        return;
    case Qt::Key_Minus:
        zoomBy(0.8);
        return;
    case Qt::Key_0:
        fit();
        return;
    case Qt::Key_Left:
        m_canvas->pan({40, 0});
        return;
    case Qt::Key_Right:
        m_canvas->pan({-40, 0});
        return;
    case Qt::Key_Up:
        m_canvas->pan({0, 40});
        return;
    case Qt::Key_Down:
        m_canvas->pan({0, -40});
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

} // namespace quillmar
