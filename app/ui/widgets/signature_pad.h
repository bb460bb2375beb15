#pragma once

#include <QByteArray>
#include <QImage>
#include <QPainterPath>
#include <QWidget>

#include "quillmar_export.h"

class QLabel;

namespace quillmar {

class Button;

/// The surface the customer signs on, with the mouse, a pen or a finger.
class QUILLMAR_EXPORT SignaturePad : public QWidget {
    Q_OBJECT
public:
    explicit SignaturePad(QWidget* parent);
    bool isEmpty() const { return m_empty; }
    void clear();
    /// The ink as drawn, at the screen's pixel density, on a transparent ground.
    const QImage& ink() const { return m_ink; }

    QSize sizeHint() const override { return {480, 160}; }

signals:
    /// A stroke was finished.
    void drawn();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    bool event(QEvent* event) override;

private:
    void strokeStart(QPointF at);
    void strokeTo(QPointF at, qreal width);
    void strokeEnd();

    QImage m_ink;
    QPointF m_last;
    bool m_drawing = false;
    bool m_empty = true;
};

/// The customer's signature in a dialog: the pad, "Effacer" and "Valider la
/// signature"; once accepted, the PNG to upload (at most 600 × 200 px).
class QUILLMAR_EXPORT SignatureField : public QWidget {
    Q_OBJECT
public:
    explicit SignatureField(QWidget* parent);
    SignaturePad* pad() const { return m_pad; }
    bool isAccepted() const { return !m_png.isEmpty(); }
    /// The accepted signature (empty until accepted, and after "Effacer").
    const QByteArray& png() const { return m_png; }
    void clear();
    /// "Valider la signature": keeps the drawn signature; refuses an empty pad.
    bool accept();

signals:
    void acceptedChanged(bool accepted);

private:
    void showState();

    SignaturePad* m_pad;
    Button* m_clear;
    Button* m_accept;
    QLabel* m_state;
    QByteArray m_png;
};

} // namespace quillmar
