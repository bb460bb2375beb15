#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "core/export/export_document.h"
#include "core/ordered_json.h"
#include "quillmar_export.h"

namespace quillmar {

// How the journals read: the columns the server names with a key get a title
// and a format of their own; the others keep their key with spaces for
// underscores and their text as it comes (a number at the end of its column).

/// What a journal column holds.
enum class JournalKind {
    text,
    date,
    money,
    paymentMode,
    category,
    number ///< a number under a key the program does not name
};

struct QUILLMAR_EXPORT JournalColumn {
    QString key;
    QString title; ///< French, translated when shown
    JournalKind kind = JournalKind::text;
    bool known = false;
};

/// The column of `key`, its value in the first line deciding the kind of an
/// unknown key (a number, else text).
QUILLMAR_EXPORT JournalColumn journalColumn(const QString& key, const OrderedJson& sample);
/// The columns of a journal (`journalColumns`: the first line's plain keys in
/// order, at most 8) with their titles and kinds.
QUILLMAR_EXPORT QList<JournalColumn> describeColumns(const OrderedJson& firstLine);
/// A cell of a column: shown and written forms, and its place in the column.
QUILLMAR_EXPORT ExportCell journalCell(const JournalColumn& column, const OrderedJson& value);
/// A category code as its label ("paiement_client" → "Paiement client",
/// "carburant" → "Carburant"), translated; an unknown code as it comes.
QUILLMAR_EXPORT QString categoryName(const QString& code);

/// The title of a total: the column title of the same key ("ht" → "Montant
/// HT", "tva_deductible" → "TVA déductible"), else the key in capitals. French.
QUILLMAR_EXPORT QString totalTitle(const QString& key);
/// The journal's totals as labelled amounts, in order, titles translated.
QUILLMAR_EXPORT QList<ExportLine> journalTotals(const OrderedJson& totals);

} // namespace quillmar
