#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

#include "core/ordered_json.h"
#include "quillmar_export.h"

class QWidget;

namespace quillmar {

// The rules of the reports page, apart from its widgets: months, endpoints,
// the columns of a journal, the category breakdown and the VAT balance.

/// The report views, in the order of the selector.
enum class ReportView {
    summary = 0,
    purchases = 1,
    sales = 2,
    vat = 3
};

/// The translated month name, a space and the year: "Décembre 2023".
QUILLMAR_EXPORT QString monthTitle(const QDate& month);
/// "2024-03".
QUILLMAR_EXPORT QString monthKey(const QDate& month);
/// The endpoint of a view for a month.
QUILLMAR_EXPORT QString reportEndpoint(ReportView view, const QDate& month);

/// A value read as a number: a number, or a text holding one; else 0.
QUILLMAR_EXPORT double reportNumber(const OrderedJson& value);

/// The columns of a journal: the keys of its first line whose value is neither
/// an object nor a list, in the line's order, at most 8.
QUILLMAR_EXPORT QStringList journalColumns(const OrderedJson& firstLine);
/// A column's title: its key with every "_" made a space (French).
QUILLMAR_EXPORT QString columnTitle(const QString& key);
/// A cell: the value as text ("" when missing).
QUILLMAR_EXPORT QString cellText(const OrderedJson& value);
/// The totals line: each total's title (the column title of its key, else the
/// key in capitals), " : " and its amount; five spaces between them.
QUILLMAR_EXPORT QString totalsLine(const OrderedJson& totals);

/// The entries of the summary's category breakdown, in the answer's order:
/// from an object (key → amount, or an object with "total"), or from a list
/// of objects ("categorie" or "name", and "type", joined; "total").
QUILLMAR_EXPORT QList<std::pair<QString, double>> categoryEntries(const OrderedJson& byCategory);

/// What the VAT balance means: VAT to pay (0 or more) or a VAT credit.
struct QUILLMAR_EXPORT VatBalance {
    QString title; ///< "TVA à payer" or "Crédit de TVA"
    double amount; ///< the balance's absolute value
    bool credit;
};
QUILLMAR_EXPORT VatBalance vatBalance(double balance);

/// The content of each view, built from an answer (read in order).
QUILLMAR_EXPORT QWidget* summaryView(const OrderedJson& answer, QWidget* parent);
QUILLMAR_EXPORT QWidget* journalView(const OrderedJson& answer, QWidget* parent);
QUILLMAR_EXPORT QWidget* vatView(const OrderedJson& answer, QWidget* parent);

} // namespace quillmar
