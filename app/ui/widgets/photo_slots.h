#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

#include <QCoro/QCoroTask>

#include "quillmar_export.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace quillmar {

class PhotoSelection;
class PhotoStore;
class Spinner;

/// Asks for one picture file ("Images": jpg, jpeg, png, webp); none when cancelled.
QUILLMAR_EXPORT QCoro::Task<std::optional<QString>> pickPhoto(QWidget* context);
/// Asks for several picture files, in the picker's order (possibly none).
QUILLMAR_EXPORT QCoro::Task<QStringList> pickPhotos(QWidget* context);

/// An upper-cased group heading of the photo and contract dialogs.
QUILLMAR_EXPORT QLabel* groupHeading(const QString& fr, QWidget* parent);
/// The parts joined by " · ", each kept in its own order (plates, numbers and
/// Latin names inside Arabic lines); in Arabic the line reads right to left
/// from its first part. Ready for a Qt text widget.
QUILLMAR_EXPORT QString partsLine(const QStringList& parts);

/// Sets up a white modal dialog of the photo and contract screens: its object
/// name, window title, the title in large type and the subtitle (shown as
/// given, plain text); answers the dialog's column to fill.
QUILLMAR_EXPORT QVBoxLayout* dialogFrame(QDialog* dialog, const QString& name, const QString& frTitle,
                                         const QString& subtitle);
/// A scrolling area added to `outer` (taking the free height); answers the
/// column its content goes into.
QUILLMAR_EXPORT QVBoxLayout* scrollingColumn(QVBoxLayout* outer, QWidget* parent);
/// Paints a tile: `picture` cropped to fill it (or `emptyIcon` centred when it
/// is null and the name is not empty), a rounded border, strong when `strong`.
QUILLMAR_EXPORT void paintTile(QWidget* tile, const QPixmap& picture, const QString& emptyIcon, bool strong);

/// A choice among (value, French label) options, read in `sense` when given;
/// its `currentData()` is the chosen value.
QUILLMAR_EXPORT QComboBox* choiceCombo(const QList<QPair<QString, QString>>& options, QWidget* parent,
                                       const char* sense = nullptr);

/// One 132 × 96 tile of the photo slots picker: a picture cropped to fill (or
/// an icon when empty), a thin border, a progress indicator while it is being
/// filled, and a small "Retirer" button once it holds a photo.
class QUILLMAR_EXPORT PhotoTile : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kWidth = 132;
    static constexpr int kHeight = 96;

    PhotoTile(const QString& iconName, QWidget* parent);
    /// The picture shown; a null pixmap shows the icon.
    void setPicture(const QPixmap& picture);
    bool hasPicture() const { return !m_picture.isNull(); }
    void setBusy(bool busy);
    bool isBusy() const;
    /// The "Retirer" button (shown only with a picture and a remove action).
    QToolButton* removeButton() const { return m_remove; }

    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_icon;
    QPixmap m_picture;
    QToolButton* m_remove;
    Spinner* m_spinner;
};

/// The grid of tiles that fills a `PhotoSelection`: one tile per angle, one
/// per further photo, and "Autres photos" while fewer than six are held. One
/// pick at a time; an unreadable file ends its pick with a red notice and
/// keeps the photos prepared before it. A file prepared after the picker is
/// gone (its dialog closed) is deleted.
class QUILLMAR_EXPORT PhotoSlotsPicker : public QWidget {
    Q_OBJECT
public:
    PhotoSlotsPicker(PhotoSelection& selection, PhotoStore& store, QWidget* parent);

    /// The tile of an angle key, of the n-th further photo ("extra:N"), or
    /// "more" for the add tile (none when absent).
    PhotoTile* tile(const QString& name) const;
    bool isPicking() const { return m_picking; }

    /// What a click on the tile of an angle / on "Autres photos" does.
    void pickSlot(const QString& angle);
    void pickExtras();
    /// Shows the selection again after it was changed from outside.
    void showSelection() { rebuild(); }

signals:
    /// The selection changed (a photo added, replaced or removed).
    void changed();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> runSlotPick(QString angle);
    /// Prepares one picked file while its tile shows progress: the new file, or
    /// none when it failed (told to the user) or the picker is gone (deleted).
    QCoro::Task<std::optional<QString>> prepareInto(QPointer<PhotoSlotsPicker> self, PhotoStore& store, QString path,
                                                    QString tileName);
    QCoro::Task<> runExtrasPick();
    void rebuild();
    void relayout();
    QPixmap thumbnail(const QString& file);
    QWidget* tileBox(PhotoTile* tile, const QString& label);

    PhotoSelection& m_selection;
    PhotoStore& m_store;
    QGridLayout* m_grid;
    QList<QWidget*> m_boxes;
    QHash<QString, PhotoTile*> m_tiles;
    QHash<QString, QPixmap> m_thumbnails;
    bool m_picking = false;
    int m_columns = 0;
};

/// A picture shown full size in a window of its own: the wheel or +/- zoom,
/// dragging or the arrows pan, 0 fits it again.
class QUILLMAR_EXPORT PhotoViewer : public QDialog {
    Q_OBJECT
public:
    PhotoViewer(const QPixmap& picture, const QString& title, QWidget* parent);
    qreal zoom() const;
    void zoomBy(qreal factor);
    void fit();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    class Canvas;
    Canvas* m_canvas;
};

} // namespace quillmar
