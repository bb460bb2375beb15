#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "quillmar_export.h"

namespace quillmar {

/// `base` at `px` logical pixels (fractions allowed) and, when given, `weight`.
QUILLMAR_EXPORT QFont fontPx(const QFont& base, qreal px, int weight = -1);
/// `text` laid out in `width` with at most `maxLines` lines, the last one cut
/// with "…" when the text does not fit; the lines come back joined by "\n".
QUILLMAR_EXPORT QString elideLines(const QString& text, const QFont& font, int width, int maxLines);

/// The program's own text element. Screens give it French; it shows `tr` of
/// that text and translates again when the language changes. Rich text
/// (`setRich`) is shown as given, untranslated. Optionally cut to a number of
/// lines with "…", or shrunk to fit its width on one line.
class QUILLMAR_EXPORT Text : public QLabel {
    Q_OBJECT
public:
    explicit Text(const QString& fr = QString(), QWidget* parent = nullptr);

    /// The French source of the text shown (empty for other texts).
    const QString& fr() const { return m_fr; }
    void setFr(const QString& fr);
    /// Shows `text` as it is, untranslated (values, names, amounts).
    void setVerbatim(const QString& text);
    /// Shows `html` as it is.
    void setRich(const QString& html);

    /// Size in logical pixels and weight (QFont::Weight values).
    void setPixelSize(qreal px, int weight = -1);
    /// Text colour of this element alone.
    void setColor(const QColor& color);
    /// At most `lines` lines (0: no limit), the last cut with "…".
    void setMaxLines(int lines);
    /// One line that keeps its whole text, drawn smaller when it is too wide.
    void setShrinkToFit(bool shrink);

    /// The font the text is drawn with at the current width (smaller than
    /// `font()` when shrunk to fit).
    QFont displayFont() const;
    /// The text as drawn at the current width (translated, possibly cut).
    QString displayText() const;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool customPaint() const;
    void retranslate();

    enum class Mode { french, verbatim, rich };

    QString m_fr;
    Mode m_mode = Mode::french;
    int m_maxLines = 0;
    bool m_shrink = false;
};

/// A push button whose French text is translated like `Text`'s, with an
/// optional embedded icon. The accessible name is the visible text.
class QUILLMAR_EXPORT Button : public QPushButton {
    Q_OBJECT
public:
    explicit Button(const QString& fr, QWidget* parent = nullptr);
    Button(const QString& fr, const QString& iconName, QWidget* parent = nullptr);

    const QString& fr() const { return m_fr; }
    void setFr(const QString& fr);
    /// "secondary": white with an indigo text.
    void setSecondary(bool secondary);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QString m_fr;
    QString m_icon;
};

/// An icon-only button: its translated tooltip is also its accessible name.
class QUILLMAR_EXPORT IconButton : public QToolButton {
    Q_OBJECT
public:
    IconButton(const QString& iconName, const QString& frTooltip, QWidget* parent = nullptr);

    const QString& fr() const { return m_fr; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QString m_fr;
};

} // namespace quillmar
