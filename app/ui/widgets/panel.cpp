/*
 * Lays out a card as an optional heading row, holding the title and the trailing pill, above the
 * content, and reparents both widgets into the panel.
 */
#include "ui/widgets/panel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "theme.h"
#include "ui/widgets/pill.h"
#include "ui/widgets/text.h"

namespace quillmar {

Panel::Panel(QWidget* content, int spacing, const QString& title, Pill* trailing, QWidget* parent)
    : Card(parent), m_content(content), m_trailing(trailing)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(spacing, spacing, spacing, spacing);
    // The gap between rows follows the padding but never drops below 8: spacing 16 gives 12, and
    // spacing 4 gives 8.
    column->setSpacing(qMax(8, spacing / 2 + 4));
    if (!title.isEmpty()) {
        auto* head = new QHBoxLayout;
        head->setSpacing(10);
        m_title = new Text(title, this);
        m_title->setObjectName(QStringLiteral("panelTitle"));
        m_title->setProperty("role", QStringLiteral("heading"));
        m_title->setPixelSize(16, QFont::Bold);
        m_title->setMaxLines(1);
        m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        head->addWidget(m_title, 1);
        if (m_trailing) {
            m_trailing->setParent(this);
            head->addWidget(m_trailing, 0, Qt::AlignVCenter);
        }
        column->addLayout(head);
    } else if (m_trailing) {
        m_trailing->setParent(this);
        column->addWidget(m_trailing, 0, Qt::AlignRight);
    }
    if (m_content) {
        m_content->setParent(this);
        // Stretch 1 lets the content take all the height left below the heading.
        column->addWidget(m_content, 1);
    }
}

} // namespace quillmar
