#pragma once

#include <QString>
#include <QWidget>

#include "quillmar_export.h"

class QLabel;

namespace quillmar {

class Text;

/// Centred in its space: a large light-grey icon, the title under it and,
/// when given, a short message in small type.
class QUILLMAR_EXPORT EmptyState : public QWidget {
    Q_OBJECT
public:
    /// `title` and `message` are French.
    EmptyState(const QString& iconName, const QString& title, const QString& message = QString(),
               QWidget* parent = nullptr);

    QLabel* iconLabel() const { return m_icon; }
    Text* title() const { return m_title; }
    /// nullptr without a message.
    Text* message() const { return m_message; }

private:
    QLabel* m_icon;
    Text* m_title;
    Text* m_message = nullptr;
};

} // namespace quillmar
