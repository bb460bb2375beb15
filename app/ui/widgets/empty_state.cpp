/*
 * Builds the empty-state panel as one vertical column whose equal stretches above and below keep
 * the icon, title and optional message centred in whatever height the widget gets. The message
 * widget is made only for a non-empty message, so `message()` stays nullptr otherwise.
 */
#include "ui/widgets/empty_state.h"

#include <QLabel>
#include <QVBoxLayout>

#include "i18n.h"
#include "theme.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/text.h"

namespace quillmar {

EmptyState::EmptyState(const QString& iconName, const QString& title, const QString& message, QWidget* parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_title(new Text(title, this))
{
    setObjectName(QStringLiteral("emptyState"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    column->addStretch();

    m_icon->setObjectName(QStringLiteral("emptyIcon"));
    // Rendered at the widget's device pixel ratio so the 56-pixel icon stays sharp; an unknown
    // icon name gives an empty pixmap and so a blank label.
    m_icon->setPixmap(iconPixmap(iconName, AppTheme::idleIcon, 56, devicePixelRatioF()));
    m_icon->setAlignment(Qt::AlignCenter);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);

    m_title->setObjectName(QStringLiteral("emptyTitle"));
    m_title->setPixelSize(16, QFont::DemiBold);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    column->addWidget(m_title);

    if (!message.isEmpty()) {
        m_message = new Text(message, this);
        m_message->setObjectName(QStringLiteral("emptyMessage"));
        m_message->setPixelSize(13);
        m_message->setColor(AppTheme::mutedText);
        m_message->setAlignment(Qt::AlignCenter);
        m_message->setWordWrap(true);
        // No alignment flag here: the layout then gives the wrapped text the
        // height it needs at the width it gets.
        column->addWidget(m_message);
    }
    column->addStretch();
    // The accessible name is the translated title alone; the message is not part of it.
    setAccessibleName(quillmar::tr(title));
}

} // namespace quillmar
