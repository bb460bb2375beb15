#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

#include <QCoro/QCoroTask>

#include "failure.h"
#include "outbox.h"
#include "quillmar_export.h"

namespace quillmar {

/// An image that cannot be decoded (or a file that cannot be read).
class QUILLMAR_EXPORT PhotoUnreadable : public Failure {
public:
    PhotoUnreadable() : Failure(QStringLiteral("Image illisible. Choisissez un fichier JPG, PNG ou WEBP.")) {}
};

/// Deletes the file when it exists; file-system errors are ignored.
QUILLMAR_EXPORT void deleteQuietly(const QString& path);

/// The program's photo folder: shrunken JPEG copies of the pictures the user
/// picks (vehicle photos, identity documents), kept until an upload that owns
/// them has succeeded, and erased at sign-out.
class QUILLMAR_EXPORT PhotoStore {
public:
    /// Longest side of a vehicle photo, and of an identity-document scan.
    static constexpr int kPhotoSide = 1600;
    static constexpr int kScanSide = 2200;
    static constexpr int kJpegQuality = 84;

    /// `folder` gives the photo folder (created when first needed).
    explicit PhotoStore(std::function<QString()> folder);

    QString folder() const { return m_folder(); }

    /// A new JPEG in the photo folder made from the image at `path`: turned
    /// upright by its EXIF orientation, its longest side brought down to
    /// `maxSide` (never enlarged), quality 84. Reading, decoding, scaling,
    /// encoding and writing run on a worker thread. Raises `PhotoUnreadable`
    /// when the file cannot be read or decoded, `Failure` when the copy cannot
    /// be written.
    QCoro::Task<QString> prepare(QString path, int maxSide = kPhotoSide);

    /// Deletes the photo folder with everything in it; errors are ignored.
    void wipe();

    /// The work of `prepare` on bytes, on the calling thread: the JPEG, or
    /// none when the bytes are not an image.
    static std::optional<QByteArray> shrink(const QByteArray& bytes, int maxSide);
    /// The size an image of `width` × `height` is brought to for `maxSide`.
    static std::pair<int, int> targetSize(int width, int height, int maxSide);

private:
    std::function<QString()> m_folder;
};

/// The vehicle angles, in display order: (key, French label).
QUILLMAR_EXPORT const QList<std::pair<QString, QString>>& photoAngles();
/// The French label of an angle key; the key itself when unknown ("" → "Autre").
QUILLMAR_EXPORT QString angleLabel(const QString& key);

/// The photos of one inspection: the named angles, in the order they were first
/// filled, and up to six further photos. Owns its files until they are handed
/// to a queued operation (`handOver`); `discard` deletes them.
class QUILLMAR_EXPORT PhotoSelection {
public:
    static constexpr int kMaxExtras = 6;

    bool isEmpty() const { return m_slots.isEmpty() && m_extras.isEmpty(); }
    /// The angle's file, "" when the slot is empty.
    QString slot(const QString& angle) const;
    /// Puts `file` in the slot, deleting the file it replaces (the slot keeps its place).
    void setSlot(const QString& angle, const QString& file);
    /// Empties the slot and deletes its file.
    void removeSlot(const QString& angle);
    const QList<std::pair<QString, QString>>& filledSlots() const { return m_slots; }

    const QStringList& extras() const { return m_extras; }
    bool extrasFull() const { return m_extras.size() >= kMaxExtras; }
    /// Appends a further photo; false (nothing kept) once six are held.
    bool addExtra(const QString& file);
    /// Removes the further photo at `index` and deletes its file.
    void removeExtra(int index);

    /// The upload parts: "slot_photos[KEY]" per filled slot, in slot order,
    /// then "photos[]#n" per extra.
    FileParts toFiles() const;
    /// Every file, deleted quietly; the selection is then empty.
    void discard();
    /// Forgets the files without deleting them: a queued operation owns them now.
    void handOver();

private:
    QList<std::pair<QString, QString>> m_slots;
    QStringList m_extras;
};

} // namespace quillmar
