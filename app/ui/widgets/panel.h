#pragma once

#include <QString>

#include "quillmar_export.h"
#include "ui/widgets/card.h"

namespace quillmar {

class Pill;
class Text;

/// A white card holding `content` with `spacing` around it; with a title, a
/// first line shows the title across the free width and, when given, the
/// `trailing` pill at its end. The panel takes ownership of both widgets.
class QUILLMAR_EXPORT Panel : public Card {
    Q_OBJECT
public:
    Panel(QWidget* content, int spacing = 16, const QString& title = QString(), Pill* trailing = nullptr,
          QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    Text* title() const { return m_title; }
    Pill* trailing() const { return m_trailing; }

private:
    QWidget* m_content;
    Text* m_title = nullptr;
    Pill* m_trailing;
};

} // namespace quillmar
