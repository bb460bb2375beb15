#include "ui/widgets/lang_toggle.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

#include "i18n.h"
#include "ui/launch.h"
#include "theme.h"
#include "ui/widgets/text.h"

namespace quillmar {

namespace {

/// One segment: indigo with white bold text when checked, plain grey text otherwise.
class Segment : public QAbstractButton {
public:
    Segment(const QString& label, QWidget* parent) : QAbstractButton(parent)
    {
        setText(label);
        setAccessibleName(label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        QFont f = fontPx(font(), 13, QFont::Bold);
        // Both labels in Cairo, which has Latin and Arabic letters: one family,
        // so that no fallback fonts are looked for.
        f.setFamilies({QStringLiteral("Cairo")});
        setFont(f);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        return {qMax(44, fm.horizontalAdvance(text()) + 24), 30};
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Space is the button's own; Enter chooses too.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppTheme::primary);
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        }
        if (hasFocus()) {
            p.setPen(QPen(AppTheme::primary, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        }
        QFont f = font();
        f.setWeight(isChecked() ? QFont::Bold : QFont::Medium);
        p.setFont(f);
        p.setPen(isChecked() ? QColor(Qt::white) : AppTheme::mutedText);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

LangToggle::LangToggle(QWidget* parent)
    : QWidget(parent), m_fr(new Segment(QStringLiteral("FR"), this)), m_ar(new Segment(QStringLiteral("عربية"), this))
{
    setObjectName(QStringLiteral("langToggle"));
    m_fr->setObjectName(QStringLiteral("langFr"));
    m_ar->setObjectName(QStringLiteral("langAr"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(2);
    row->addWidget(m_fr);
    row->addWidget(m_ar);

    // One segment checked at a time: a click, Space, Enter or the accessible
    // toggle checks the other one, which sets its language; then the one in
    // force shows (the previous one when the choice could not be kept).
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(m_fr);
    group->addButton(m_ar);
    const auto choose = [this](const QString& code) {
        guarded(this, [&] { AppLang::set(code); });
        follow(AppLang::current());
    };
    connect(m_fr, &QAbstractButton::toggled, this, [choose](bool on) {
        if (on)
            choose(QStringLiteral("fr"));
    });
    connect(m_ar, &QAbstractButton::toggled, this, [choose](bool on) {
        if (on)
            choose(QStringLiteral("ar"));
    });
    connect(&AppLang::instance(), &AppLang::changed, this, &LangToggle::follow);
    follow(AppLang::current());
}

QAbstractButton* LangToggle::segment(const QString& code) const
{
    return code == QLatin1String("ar") ? m_ar : m_fr;
}

void LangToggle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppTheme::outline, 1));
    p.setBrush(Qt::white);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

void LangToggle::follow(const QString& code)
{
    // Checked state mirrors the language; a click on the current one keeps it.
    const QSignalBlocker fr(m_fr);
    const QSignalBlocker ar(m_ar);
    (code == QLatin1String("ar") ? m_ar : m_fr)->setChecked(true);
    (code == QLatin1String("ar") ? m_fr : m_ar)->setChecked(false);
}

} // namespace quillmar
