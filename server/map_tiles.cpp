// Plain map tiles drawn by the server itself, so that the map shows without
// the internet: sea and land along Morocco's Atlantic coast, a grid of whole
// degrees, the main cities as dots. 256 × 256 PNG, Web Mercator.
#include "gps.h"

#include <QRegularExpression>
#include <QtMath>

#include <array>
#include <cmath>
#include <map>
#include <mutex>

namespace quillmar::server {

namespace {

// Edge length of a tile in pixels.
constexpr int kSize = 256;

struct Rgb {
    quint8 r, g, b;
};

// Computes the checksum for PNG chunks. The lookup table is built once, on the first call.
quint32 crc32(const QByteArray& data)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char ch : data)
        c = table[(c ^ quint8(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void putBe32(QByteArray& out, quint32 v)
{
    // PNG stores its integers big-endian.
    out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

// The length field counts only the data, while the CRC covers the type and the data.
void chunk(QByteArray& png, const char* type, const QByteArray& data)
{
    putBe32(png, quint32(data.size()));
    const QByteArray typed = QByteArray(type, 4) + data;
    png.append(typed);
    putBe32(png, crc32(typed));
}

/// An RGB image as PNG (no filter; zlib from Qt's own compressor).
QByteArray encodePng(const std::vector<Rgb>& pixels)
{
    QByteArray raw;
    raw.reserve(kSize * (kSize * 3 + 1));
    for (int y = 0; y < kSize; ++y) {
        // Filter type byte 0 (none) starts each scanline, giving 256 × 3 + 1 bytes per row.
        raw.append(char(0));
        raw.append(reinterpret_cast<const char*>(&pixels[size_t(y) * kSize]), kSize * 3);
    }
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    putBe32(header, kSize);
    putBe32(header, kSize);
    // Bit depth 8, colour type 2 (RGB), then compression, filter and interlace methods 0.
    header.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", qCompress(raw, 6).mid(4)); // qCompress prefixes the length
    chunk(png, "IEND", {});
    return png;
}

struct Point {
    double lat, lng;
};
const Point kCities[] = {{31.6295, -7.9811}, {33.5731, -7.5898}, {34.0209, -6.8416}, {34.0181, -5.0078},
                         {35.7595, -5.8340}, {30.4278, -9.5981}, {34.6814, -1.9086}, {31.5085, -9.7595}};

/// A coarse coast: west of this line (or north of the strait) is sea.
bool isSea(double lat, double lng)
{
    // North of 35.95 the test follows the strait; between 21 and 35.95 a slanted line stands for
    // the coast; further south only far-west longitudes are sea.
    if (lat > 35.95)
        return lng < -5.2 || lat > 36.0 + (lng + 5.2) * 0.05;
    if (lat > 21.0 && lat < 35.95)
        return lng < -5.9 + (lat - 35.8) * 0.9;
    return lng < -17.0;
}

QByteArray drawTile(int z, int x, int y)
{
    std::vector<Rgb> px(size_t(kSize) * kSize);
    // Width of the whole world in pixels at zoom z: 256 at z=0, 2048 at z=3.
    const double world = kSize * std::ldexp(1.0, z);
    const auto lngOf = [&](double gx) { return gx / world * 360.0 - 180.0; };
    // Inverse Web Mercator: gy = world/2 gives latitude 0, and gy = 0 gives about 85 degrees
    // north.
    const auto latOf = [&](double gy) { return qRadiansToDegrees(std::atan(std::sinh(M_PI * (1 - 2 * gy / world)))); };
    const double degreesPerPixel = 360.0 / world;
    for (int j = 0; j < kSize; ++j) {
        // The +0.5 samples each pixel at its centre.
        const double lat = latOf(double(y) * kSize + j + 0.5);
        for (int i = 0; i < kSize; ++i) {
            const double lng = lngOf(double(x) * kSize + i + 0.5);
            Rgb c = isSea(lat, lng) ? Rgb{170, 211, 223} : Rgb{242, 239, 233};
            // Whole degrees as thin lines once they lie a few pixels apart.
            if (degreesPerPixel < 0.25) {
                const double fx = lng - std::floor(lng), fy = lat - std::floor(lat);
                // The latitude test scales the threshold by cos(lat), because a pixel spans fewer
                // degrees of latitude than of longitude away from the equator. This keeps the
                // lines about one pixel thick.
                if (fx < degreesPerPixel || fy < degreesPerPixel * std::cos(qDegreesToRadians(lat)))
                    c = Rgb{210, 204, 196};
            }
            px[size_t(j) * kSize + i] = c;
        }
    }
    // Cities: a dot that grows a little with the zoom.
    const int radius = std::clamp(z / 2, 2, 7);
    for (const Point& city : kCities) {
        const double gx = (city.lng + 180.0) / 360.0 * world - double(x) * kSize;
        const double s = std::sin(qDegreesToRadians(city.lat));
        // Forward Mercator, minus this tile's origin. Cities on other tiles produce coordinates
        // outside 0 to 255, and the bounds test below skips them.
        const double gy = (0.5 - std::log((1 + s) / (1 - s)) / (4 * M_PI)) * world - double(y) * kSize;
        for (int j = int(gy) - radius; j <= int(gy) + radius; ++j)
            for (int i = int(gx) - radius; i <= int(gx) + radius; ++i)
                if (i >= 0 && j >= 0 && i < kSize && j < kSize && (i - gx) * (i - gx) + (j - gy) * (j - gy) <= radius * radius)
                    px[size_t(j) * kSize + i] = Rgb{190, 120, 90};
    }
    return encodePng(px);
}

} // namespace

bool isTilePath(const QString& path)
{
    return path.startsWith(QLatin1String("/tiles/"));
}

Reply tileReply(const QString& path)
{
    static const QRegularExpression re(QStringLiteral("^/tiles/(\\d{1,2})/(\\d{1,6})/(\\d{1,6})\\.png$"));
    const auto m = re.match(path);
    const int z = m.hasMatch() ? m.captured(1).toInt() : -1;
    // Zoom 0 to 19 is accepted, with n tiles per side and x, y required below n: zoom 2 allows 0
    // to 3. A path that does not match gives z = -1 and so n = 0.
    const qint64 n = z >= 0 && z <= 19 ? (qint64(1) << z) : 0;
    const qint64 x = m.captured(2).toLongLong(), y = m.captured(3).toLongLong();
    if (n == 0 || x >= n || y >= n)
        notFound(QStringLiteral("Tuile introuvable."));

    static std::mutex mutex;
    // Keyed by zoom and tile. The cache is emptied all at once past 2000 entries to bound its
    // memory.
    static std::map<std::tuple<int, qint64, qint64>, QByteArray> cache;
    QByteArray png;
    {
        std::lock_guard g(mutex);
        if (const auto it = cache.find({z, x, y}); it != cache.end())
            png = it->second;
    }
    // Drawn outside the lock, so other tiles are served meanwhile. Two threads may draw the same
    // tile, and emplace then keeps the first copy.
    if (png.isEmpty()) {
        png = drawTile(z, int(x), int(y));
        std::lock_guard g(mutex);
        if (cache.size() > 2000)
            cache.clear();
        cache.emplace(std::tuple{z, x, y}, png);
    }
    Reply r;
    r.body = png;
    r.contentType = "image/png";
    r.headers["Cache-Control"] = "max-age=86400";
    return r;
}

} // namespace quillmar::server
