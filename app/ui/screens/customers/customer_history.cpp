/*
 * Shows one customer's rentals in a modal dialog. runCustomerHistory builds the dialog and gives a
 * CachedObjectView the customer_history request together with historyContent as its builder.
 * historyContent turns the loaded object's "data" array into either an empty state or a scrolling
 * column of two lines per rental, the text of each pair coming from historyLines. The coroutine
 * then waits on dialogAnswer until the dialog is closed.
 */
#include "ui/screens/customers/customer_history.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_scope.h"
#include "core/values.h"
#include "i18n.h"
#include "services.h"
#include "theme.h"
#include "ui/form_dialog.h"
#include "ui/screens/list/list_cell.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/object_view.h"
#include "ui/widgets/text.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace {

// The rentals are expected under "data". A missing or non-array value reads as an empty array, so
// it gives the empty state rather than an error.
QWidget* historyContent(const LoadedObject& loaded, QWidget* parent)
{
    const QJsonArray rentals = loaded.data.value(u"data"_s).toArray();
    if (rentals.isEmpty())
        return new EmptyState(u"history"_s, u"Aucune location pour ce client"_s, QString(), parent);
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(u"historyList"_s);
    // A resizable widget lets the list stretch to the scroll area's width instead of keeping its
    // own size hint.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Each rental adds two widgets to the column in order: a bold title, then a muted detail line.
    // The pairs therefore keep the server's order.
    for (const QJsonValue v : rentals) {
        const auto [first, second] = historyLines(v.toObject());
        auto* title = new Text(QString(), list);
        title->setObjectName(u"historyTitle"_s);
        title->setVerbatim(bidi(first));
        title->setPixelSize(14, QFont::Bold);
        auto* line = new Text(QString(), list);
        line->setVerbatim(second);
        line->setColor(AppTheme::mutedText);
        column->addWidget(title);
        column->addWidget(line);
    }
    // The stretch keeps the lines packed at the top when there are too few to fill the height.
    column->addStretch(1);
    scroll->setWidget(list);
    return scroll;
}

} // namespace

std::pair<QString, QString> historyLines(const QJsonObject& rental)
{
    // Example: car "Clio" and registration "12345-A" give the title "Clio · 12345-A".
    const QString first = textOf(rental, "car") + u" · "_s + textOf(rental, "registration");
    const QString dates = periodText(textOf(rental, "start_date"), textOf(rental, "end_date"));
    // Only the first member of statusLabel's pair, the label, is used here, and it goes through
    // tr. The dates and the status are joined with a wider separator than the title's.
    return {first, dates + u"  ·  "_s + tr(statusLabel(textOf(rental, "status")).first)};
}

QCoro::Task<> runCustomerHistory(QWidget* context, QString id, QString name)
{
    Services& services = AppScope::of(context);
    // The dialog is parented to context, so Qt destroys it together with context.
    auto* dialog = new QDialog(context);
    dialog->setObjectName(u"customerHistoryDialog"_s);
    dialog->setModal(true);
    // The name goes through bidi so that a right-to-left name does not reorder the dash. The same
    // string serves as the window title and as the heading.
    const QString title = trf(u"Historique — {0}"_s, {bidi(name)});
    dialog->setWindowTitle(title);
    dialog->resize(520, 460);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);
    auto* heading = new Text(QString(), dialog);
    heading->setVerbatim(title);
    heading->setPixelSize(18, QFont::Bold);
    layout->addWidget(heading);
    // The id is appended to the query as given.
    auto* view = new CachedObjectView(services, u"/agency/customer_history.php?id="_s + id, historyContent, dialog);
    view->setFollowsRevision(false);
    view->setOfflineState(u"cloud-off"_s, u"Chargement impossible. Connectez-vous à Internet une première fois."_s,
                          QString());
    layout->addWidget(view, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* close = new Button(u"Fermer"_s, dialog);
    close->setObjectName(u"closeButton"_s);
    // "Fermer" accepts the dialog, which is what ends the wait below.
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    row->addWidget(close);
    layout->addLayout(row);
    // The lambda accepts every answer, so the task only waits for the dialog to end and checks
    // nothing.
    auto answer = dialogAnswer(dialog, [](QDialog*) { return true; });
    co_await std::move(answer);
}

} // namespace quillmar
