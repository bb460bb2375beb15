#include "ui/widgets/icons.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QMutex>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <QThread>
#include <QThreadPool>

#include "ui/widgets/drawing_ahead.h"

namespace quillmar {

namespace {

QString iconPath(const QString& name)
{
    return QStringLiteral(":/icons/") + name + QStringLiteral(".svg");
}

/// The drawings read so far, by icon name (null for a missing one); kept for
/// the life of the process. Filled from the UI thread and from `prepareIcons`.
struct Drawings {
    QMutex mutex;
    QHash<QString, QSvgRenderer*> byName;
};

Drawings& drawings()
{
    static auto* all = new Drawings; // never destroyed: a reading may still run at exit
    return *all;
}

QSvgRenderer* read(const QString& name)
{
    if (!QFile::exists(iconPath(name)))
        return nullptr;
    auto* r = new QSvgRenderer(iconPath(name));
    if (!r->isValid()) {
        delete r;
        return nullptr;
    }
    return r;
}

/// The renderer of `name`, read now on this thread unless read already (by
/// either thread); one read here and kept is handed to `home`, the thread
/// that draws it.
QSvgRenderer* kept(const QString& name, QThread* home)
{
    Drawings& all = drawings();
    {
        const QMutexLocker lock(&all.mutex);
        if (const auto it = all.byName.constFind(name); it != all.byName.cend())
            return *it;
    }
    QSvgRenderer* r = read(name);
    const QMutexLocker lock(&all.mutex);
    if (const auto it = all.byName.constFind(name); it != all.byName.cend()) {
        delete r; // read meanwhile by the other thread
        return *it;
    }
    if (r && r->thread() != home)
        r->moveToThread(home);
    all.byName.insert(name, r);
    return r;
}

/// One renderer per icon name, read on first use (or ahead, by `prepareIcons`).
QSvgRenderer* renderer(const QString& name)
{
    return kept(name, QThread::currentThread());
}

/// Icons that point a way along the line (back, forward, out): drawn mirrored
/// right to left, so that they point the way one reads.
bool mirrored(const QString& name)
{
    static const QStringList directional{
        QStringLiteral("chevron-left"), QStringLiteral("chevron-right"), QStringLiteral("chevrons-left"),
        QStringLiteral("chevrons-right"), QStringLiteral("arrow-left"), QStringLiteral("arrow-right"),
        QStringLiteral("log-out"), QStringLiteral("log-in"), QStringLiteral("undo-2"), QStringLiteral("redo-2")};
    return QGuiApplication::layoutDirection() == Qt::RightToLeft && directional.contains(name);
}

QPixmap render(const QString& name, const QColor& color, const QSize& pixels)
{
    const bool mirror = mirrored(name);
    const QString key = QStringLiteral("qm-icon:%1:%2:%3x%4%5")
                            .arg(name, color.name(QColor::HexArgb))
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(mirror ? QStringLiteral(":mirrored") : QString());
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    QSvgRenderer* r = renderer(name);
    if (!r || pixels.isEmpty())
        return {};
    pm = QPixmap(pixels);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        r->render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
        // The icons are drawn with one stroke colour: repaint it in `color`.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(pm.rect(), color);
    }
    if (mirror)
        pm = QPixmap::fromImage(pm.toImage().mirrored(true, false));
    QPixmapCache::insert(key, pm);
    return pm;
}

class TintedSvgEngine : public QIconEngine {
public:
    TintedSvgEngine(QString name, QColor color) : m_name(std::move(name)), m_color(std::move(color)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size() * dpr, mode, state, dpr));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    /// `size` in device pixels, as QIcon asks for it.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        QColor c = m_color;
        if (mode == QIcon::Disabled)
            c.setAlphaF(c.alphaF() * 0.4);
        QPixmap pm = render(m_name, c, size);
        pm.setDevicePixelRatio(scale);
        return pm;
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new TintedSvgEngine(m_name, m_color); }
    QString key() const override { return QStringLiteral("quillmar-tinted-svg"); }
    QString iconName() override { return m_name; }
    bool isNull() override { return renderer(m_name) == nullptr; }

private:
    QString m_name;
    QColor m_color;
};

} // namespace

void prepareIcons(const QStringList& names)
{
    QThread* const ui = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : QThread::currentThread();
    drawingAhead().start([names, ui] {
        for (const QString& name : names)
            kept(name, ui);
    });
}

bool hasIcon(const QString& name)
{
    return !name.isEmpty() && renderer(name) != nullptr;
}

QIcon icon(const QString& name, const QColor& color)
{
    // Only whether the drawing is there: it is read when first drawn (an icon
    // made for a part not yet shown costs nothing).
    if (name.isEmpty() || !QFile::exists(iconPath(name)))
        return {};
    return QIcon(new TintedSvgEngine(name, color));
}

QPixmap iconPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio)
{
    QPixmap pm = render(name, color, QSize(size, size) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    return pm;
}

} // namespace quillmar
