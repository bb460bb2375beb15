#pragma once

#include <QColor>
#include <QString>

#include "quillmar_export.h"
#include "ui/widgets/card.h"

class QLabel;

namespace quillmar {

class Text;

/// A key figure: a card of fixed height (124) with, at the leading side, a
/// square tile in the accent colour at 13 % holding the icon in the accent,
/// and beside it the label (small semi-bold, at most two lines) over the value
/// (large, heavy, one line, shrunk to fit rather than cut) and its optional
/// suffix on the same baseline.
class QUILLMAR_EXPORT Kpi : public Card {
    Q_OBJECT
public:
    /// `label` and `suffix` are French; `value` is already formatted.
    Kpi(const QString& label, const QString& value, const QString& iconName, const QColor& accent,
        const QString& suffix = QString(), QWidget* parent = nullptr);

    /// Shows a new value (and suffix) in place.
    void setValue(const QString& value, const QString& suffix = QString());

    Text* labelText() const { return m_label; }
    Text* valueText() const { return m_value; }
    Text* suffixText() const { return m_suffix; }

private:
    Text* m_label;
    Text* m_value;
    Text* m_suffix;
};

} // namespace quillmar
