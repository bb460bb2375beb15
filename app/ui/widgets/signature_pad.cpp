/*
 * Turns mouse, pen and touch input into ink for a customer signature and wraps it in a field that
 * keeps the accepted result. Every input path ends in `strokeStart`, `strokeTo` and `strokeEnd`,
 * which share `m_drawing` and `m_last` and paint segments into `m_ink`, an off-screen transparent
 * image that `paintEvent` lays over a white frame with a dashed signing line. Ending a stroke
 * emits `drawn`. `SignatureField` listens to that signal and sets its label and buttons from two
 * facts: whether the pad holds ink and whether `m_png` holds an accepted signature.
 */
#include "ui/widgets/signature_pad.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QVBoxLayout>

#include "core/handover.h"
#include "i18n.h"
#include "theme.h"
#include "ui/widgets/text.h"

using namespace Qt::StringLiterals;

namespace quillmar {

// ---------------------------------------------------------------- pad

SignaturePad::SignaturePad(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"signaturePad"_s);
    // Without this attribute the touch events handled in `event` are never delivered to the
    // widget.
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_StaticContents);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The maximum size bounds the ink image to 600 × 200 logical pixels, the limit the field's PNG
    // relies on.
    setMinimumSize(300, 110);
    setMaximumSize(600, 200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(quillmar::tr(u"Signature du client"_s));
    setAccessibleDescription(quillmar::tr(u"Le client signe ici avec la souris, un stylet ou le doigt."_s));
}

void SignaturePad::clear()
{
    // The image keeps its size, so later strokes still have a surface; ending `m_drawing` stops a
    // move that arrives after clearing from joining the old `m_last`.
    m_ink.fill(Qt::transparent);
    m_empty = true;
    m_drawing = false;
    update();
}

void SignaturePad::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const qreal dpr = devicePixelRatioF();
    // The image is in device pixels: at 480 × 160 and a ratio of 2 it is 960 × 320, yet it is
    // painted in logical coordinates.
    QImage grown(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    grown.setDevicePixelRatio(dpr);
    grown.fill(Qt::transparent);
    if (!m_ink.isNull())
        QPainter(&grown).drawImage(QPoint(0, 0), m_ink);
    m_ink = grown;
}

void SignaturePad::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(hasFocus() ? AppTheme::focusRing : AppTheme::outline, hasFocus() ? 2 : 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    // The line to sign on.
    p.setPen(QPen(AppTheme::divider, 1, Qt::DashLine));
    // The signing line sits 30 px above the bottom, 16 px in from each side; the placeholder's
    // rectangle stops 34 px above the bottom so it stays above the line.
    p.drawLine(QPointF(16, height() - 30), QPointF(width() - 16, height() - 30));
    if (m_empty) {
        p.setPen(AppTheme::faintText);
        p.drawText(rect().adjusted(0, 0, 0, -34), Qt::AlignCenter, quillmar::tr(u"Signez ici"_s));
    }
    // Ink is drawn last so strokes lie over the line and the placeholder.
    p.drawImage(QPoint(0, 0), m_ink);
}

void SignaturePad::strokeStart(QPointF at)
{
    m_drawing = true;
    m_last = at;
    // A zero-length segment with round caps leaves a dot, so a single tap counts as ink and clears
    // `m_empty`.
    strokeTo(at, 2.5);
}

void SignaturePad::strokeTo(QPointF at, qreal width)
{
    // Moves with no stroke open, for example after `clear`, draw nothing.
    if (!m_drawing)
        return;
    QPainter p(&m_ink);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppTheme::text, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(m_last, at);
    m_last = at;
    m_empty = false;
    update();
}

void SignaturePad::strokeEnd()
{
    if (!m_drawing)
        return;
    m_drawing = false;
    // Only a stroke that was open emits `drawn`, so a stray release or cancel signals nothing.
    emit drawn();
}

void SignaturePad::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        strokeStart(event->position());
}

void SignaturePad::mouseMoveEvent(QMouseEvent* event)
{
    // `buttons()` gives the buttons held during the move; `button()` would name only the one that
    // changed.
    if (event->buttons() & Qt::LeftButton)
        strokeTo(event->position(), 2.5);
}

void SignaturePad::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        strokeEnd();
}

void SignaturePad::tabletEvent(QTabletEvent* event)
{
    // A pen: the stroke follows its pressure.
    switch (event->type()) {
    case QEvent::TabletPress:
        strokeStart(event->position());
        break;
    case QEvent::TabletMove:
        // Pressure runs from 0 to 1, so the width runs from 1.2 to 3.8; at 0.5 it is 2.5, the
        // mouse width.
        strokeTo(event->position(), 1.2 + 2.6 * event->pressure());
        break;
    case QEvent::TabletRelease:
        strokeEnd();
        break;
    default:
        break;
    }
    // Accepting the tablet event stops Qt from also sending a synthesized mouse event that would
    // draw the stroke a second time.
    event->accept();
}

bool SignaturePad::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto* touch = static_cast<QTouchEvent*>(event);
        if (touch->points().isEmpty())
            return true;
        // Only the first touch point draws; any other finger is ignored.
        const QEventPoint& point = touch->points().first();
        if (event->type() == QEvent::TouchBegin)
            strokeStart(point.position());
        else if (event->type() == QEvent::TouchUpdate)
            strokeTo(point.position(), 3);
        else
            strokeEnd();
        // Accepting `TouchBegin` is what makes Qt deliver the following updates and the end to
        // this widget.
        event->accept();
        return true;
    }
    case QEvent::TouchCancel:
        // A cancelled touch is treated like a release: the ink drawn so far stays and `drawn` is
        // emitted.
        strokeEnd();
        return true;
    default:
        return QWidget::event(event);
    }
}

// ---------------------------------------------------------------- field

SignatureField::SignatureField(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"signatureField"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_pad = new SignaturePad(this);
    column->addWidget(m_pad);
    auto* row = new QHBoxLayout;
    m_state = new QLabel(this);
    m_state->setObjectName(u"signatureState"_s);
    row->addWidget(m_state, 1);
    m_clear = new Button(u"Effacer"_s, this);
    m_clear->setObjectName(u"clearSignature"_s);
    m_clear->setSecondary(true);
    m_accept = new Button(u"Valider la signature"_s, this);
    m_accept->setObjectName(u"acceptSignature"_s);
    m_accept->setSecondary(true);
    row->addWidget(m_clear);
    row->addWidget(m_accept);
    column->addLayout(row);
    connect(m_clear, &QPushButton::clicked, this, &SignatureField::clear);
    connect(m_accept, &QPushButton::clicked, this, &SignatureField::accept);
    // Signing again after accepting asks for a new acceptance.
    connect(m_pad, &SignaturePad::drawn, this, [this] {
        if (isAccepted()) {
            m_png.clear();
            emit acceptedChanged(false);
        }
        showState();
    });
    showState();
}

void SignatureField::clear()
{
    // The earlier state is read before clearing, so `acceptedChanged(false)` is emitted only when
    // the field really leaves the accepted state.
    const bool was = isAccepted();
    m_pad->clear();
    m_png.clear();
    showState();
    if (was)
        emit acceptedChanged(false);
}

bool SignatureField::accept()
{
    const QByteArray png = signaturePng(m_pad->ink());
    // An empty result counts as a refusal: the label turns to the danger colour and nothing is
    // stored.
    if (png.isEmpty()) {
        m_state->setText(quillmar::tr(u"Le client n'a pas encore signé."_s));
        m_state->setStyleSheet(AppTheme::sheet(u"color: @danger;"_s));
        return false;
    }
    m_png = png;
    showState();
    emit acceptedChanged(true);
    return true;
}

void SignatureField::showState()
{
    const bool accepted = isAccepted();
    m_state->setText(quillmar::tr(
        accepted ? u"Signature validée."_s
                 : (m_pad->isEmpty() ? u"Pas encore signé."_s : u"Validez la signature pour la garder."_s)));
    m_state->setStyleSheet(
        AppTheme::sheet(accepted ? u"color: @success; font-weight: 600;"_s : u"color: @mutedText;"_s));
    // Accepting is possible only while ink exists and has not yet been accepted; clearing is
    // possible whenever there is ink.
    m_accept->setEnabled(!accepted && !m_pad->isEmpty());
    m_clear->setEnabled(!m_pad->isEmpty());
}

} // namespace quillmar
