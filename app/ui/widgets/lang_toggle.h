#pragma once

#include <QAbstractButton>
#include <QWidget>

#include "quillmar_export.h"

namespace quillmar {

/// The language switch: a rounded pill with the segments "FR" and "عربية"
/// (never translated). The current language's segment is filled indigo with
/// white bold text. Clicking a segment calls `AppLang::set` with its code; the
/// pill follows `AppLang::changed`.
class QUILLMAR_EXPORT LangToggle : public QWidget {
    Q_OBJECT
public:
    explicit LangToggle(QWidget* parent = nullptr);

    /// The segment of "fr" or "ar".
    QAbstractButton* segment(const QString& code) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow(const QString& code);

    QAbstractButton* m_fr;
    QAbstractButton* m_ar;
};

} // namespace quillmar
