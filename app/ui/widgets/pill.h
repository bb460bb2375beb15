#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

#include "quillmar_export.h"
#include "ui/widgets/tone.h"

class QPainter;

namespace quillmar {

/// A fully rounded capsule on a tone's background: optional dot, optional
/// icon, then the text (semi-bold, one line, cut with "…"), all in the tone's
/// foreground colour. As narrow as its content. The painting is shared with
/// item delegates through the static functions.
class QUILLMAR_EXPORT Pill : public QWidget {
    Q_OBJECT
public:
    /// Where the parts of a pill go inside a rectangle.
    struct Geometry {
        QRect capsule;
        QRect dot;  ///< empty without a dot
        QRect icon; ///< empty without an icon
        QRect text;
        QString shownText; ///< cut with "…" when it does not fit
    };

    /// `text` is French (translated when shown); `iconName` an embedded icon.
    Pill(const QString& text, Tone tone, const QString& iconName = QString(), bool dot = false,
         QWidget* parent = nullptr);

    const QString& fr() const { return m_fr; }
    Tone tone() const { return m_tone; }
    void setFr(const QString& text);
    void setTone(Tone tone);
    /// The text as shown: `bidi(tr(text))`.
    QString shownText() const;
    /// The parts at the widget's current size.
    Geometry parts() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static QFont pillFont();
    static QSize sizeFor(const QString& shown, const QFont& font, bool hasIcon, bool dot);
    /// The capsule starts at the leading edge of `rect` (the right one in
    /// right-to-left) and is centred vertically.
    static Geometry layout(const QRect& rect, const QString& shown, const QFont& font, bool hasIcon, bool dot,
                           Qt::LayoutDirection direction);
    static void paint(QPainter* painter, const QRect& rect, const QString& shown, Tone tone,
                      const QString& iconName, bool dot, const QFont& font, Qt::LayoutDirection direction);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    QString m_fr;
    Tone m_tone;
    QString m_icon;
    bool m_dot;
};

} // namespace quillmar
