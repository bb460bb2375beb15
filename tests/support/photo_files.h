#pragma once

// Picture files for the photo tests, the screenshots and the benchmark:
// images of a given size drawn in two halves, optionally marked sideways
// with an EXIF orientation.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSize>
#include <QString>

namespace quillmar::test {

/// An EXIF block (APP1) holding only an orientation (1–8), big-endian TIFF.
inline QByteArray exifOrientation(quint16 orientation)
{
    QByteArray tiff("MM\x00\x2A\x00\x00\x00\x08", 8);                        // header, first IFD at 8
    tiff += QByteArray("\x00\x01", 2);                                        // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8);                // Orientation, SHORT, 1 value
    tiff += char(orientation >> 8);
    tiff += char(orientation & 0xFF);
    tiff += QByteArray("\x00\x00\x00\x00\x00\x00", 6);                        // padding, no next IFD
    const QByteArray payload = QByteArray("Exif\x00\x00", 6) + tiff;
    const int length = int(payload.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    return segment + payload;
}

/// An image whose left half is red and right half blue.
inline QImage halves(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter p(&image);
    p.fillRect(0, 0, width / 2, height, Qt::red);
    return image;
}

/// Encodes `image` as `format` ("jpeg", "png", "webp"); a JPEG gets the EXIF
/// orientation when it is not 0.
inline QByteArray encoded(const QImage& image, const char* format = "jpeg", quint16 orientation = 0, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    if (orientation != 0)
        bytes.insert(2, exifOrientation(orientation)); // right after the start marker
    return bytes;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

/// Writes a two-halves picture of `width` × `height` to `path`.
inline QString writePhoto(const QString& path, int width, int height, const char* format = "jpeg",
                          quint16 orientation = 0)
{
    return writeFile(path, encoded(halves(width, height), format, orientation)) ? path : QString();
}

/// The size and format of an image file as decoded (no EXIF turn).
inline QSize storedSize(const QString& path, QByteArray* format = nullptr)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    if (format)
        *format = reader.format();
    return reader.size();
}

} // namespace quillmar::test
