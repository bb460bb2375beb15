/*
 * Builds read-only lists of JSON records. Each record becomes a two-line item: a bold title, muted
 * details and an optional trailing widget. Items are stacked with dividers in a scroll area, or
 * replaced by a centred empty text when there are none. entryListView wraps that builder in a
 * CachedObjectView for a path and feeds it the objects in the answer's "data" array.
 * showReadOnlyList puts such a view into a ListDialog and waits until the dialog finishes.
 * ListDialog has a fixed-size content area and a button row that keeps Fermer last.
 */
#include "ui/read_only_list.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_scope.h"
#include "i18n.h"
#include "services.h"
#include "theme.h"
#include "ui/form_dialog.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/object_view.h"
#include "ui/widgets/text.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace {

/// One compact item: the bold line, the second line under it, and what
/// `trailing` puts at its end. A button when the entry opens.
QWidget* entryItem(const QJsonObject& entry, const EntryListSpec& spec, QWidget* parent)
{
    // With an open callback the whole item is a flat, left-aligned button that passes its record
    // to open. Otherwise it is a plain widget with the same object name.
    QWidget* item = nullptr;
    if (spec.open) {
        auto* button = new QPushButton(parent);
        button->setObjectName(u"entryItem"_s);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setAutoDefault(false);
        button->setStyleSheet(AppTheme::sheet(u"QPushButton#entryItem { text-align: left; border: none; padding: 0; "
                                              "background: transparent; } QPushButton#entryItem:hover, "
                                              "QPushButton#entryItem:focus { background: @headerFill; }"_s));
        // The lambda holds its own copies of the callback and the record, so a click still works
        // after the caller's list is gone.
        QObject::connect(button, &QPushButton::clicked, button, [open = spec.open, entry] { open(entry); });
        item = button;
    } else {
        item = new QWidget(parent);
        item->setObjectName(u"entryItem"_s);
    }
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new Text(QString(), item);
    title->setObjectName(u"entryTitle"_s);
    title->setPixelSize(14.5, QFont::Bold);
    // In Arabic both lines read right to left even when a name or a date comes first.
    const QString start = isAr() ? u"\u200F"_s : QString();
    title->setVerbatim(start + spec.title(entry));
    // Both labels let mouse events through to the button under them.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title);
    auto* details = new Text(QString(), item);
    details->setObjectName(u"entryDetails"_s);
    details->setPixelSize(13);
    details->setColor(AppTheme::secondaryText);
    details->setVerbatim(start + spec.details(entry));
    details->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(details);
    row->addLayout(texts, 1);
    // trailing may answer null, and then nothing is added at the end.
    if (spec.trailing)
        if (QWidget* end = spec.trailing(entry, item))
            row->addWidget(end, 0, Qt::AlignVCenter);
    // The accessible name joins the title and the details with a comma.
    item->setAccessibleName(title->displayText() + u", "_s + details->displayText());
    // A button does not size itself from its layout.
    item->setMinimumHeight(row->sizeHint().height());
    return item;
}

QWidget* entryList(const QList<QJsonObject>& entries, const EntryListSpec& spec, QWidget* parent)
{
    // With no entries, a centred muted text takes the place of an empty scroll area.
    if (entries.isEmpty()) {
        auto* empty = new Text(spec.empty, parent);
        empty->setObjectName(u"entriesEmpty"_s);
        empty->setAlignment(Qt::AlignCenter);
        empty->setColor(AppTheme::mutedText);
        return empty;
    }
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(u"entries"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The viewport and the inner widget are made transparent so the dialog's fill shows through
    // behind the items.
    scroll->viewport()->setAutoFillBackground(false);
    auto* inner = new QWidget(scroll);
    inner->setObjectName(u"entriesInner"_s);
    inner->setStyleSheet(u"QWidget#entriesInner { background: transparent; }"_s);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bool first = true;
    for (const QJsonObject& entry : entries) {
        // A one-pixel divider goes between two items, never before the first item or after the
        // last.
        if (!first) {
            auto* line = new QFrame(inner);
            line->setFixedHeight(1);
            line->setStyleSheet(AppTheme::sheet(u"background: @divider;"_s));
            column->addWidget(line);
        }
        first = false;
        column->addWidget(entryItem(entry, spec, inner));
    }
    // The final stretch keeps a short list at the top instead of spreading its items over the
    // area.
    column->addStretch(1);
    scroll->setWidget(inner);
    return scroll;
}

} // namespace

QList<QJsonObject> dataEntries(const QJsonObject& answer)
{
    QList<QJsonObject> out;
    // Values that are not objects are skipped, and a missing or non-array "data" gives an empty
    // list.
    for (const QJsonValue& v : answer.value(u"data"_s).toArray())
        if (v.isObject())
            out.append(v.toObject());
    return out;
}

ListDialog::ListDialog(QWidget* parent, const QString& title, QSize content) : QDialog(parent)
{
    setObjectName(u"listDialog"_s);
    setModal(true);
    setWindowTitle(quillmar::tr(title));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(14);
    auto* heading = new Text(QString(), this);
    heading->setObjectName(u"listTitle"_s);
    heading->setPixelSize(19, QFont::Bold);
    heading->setVerbatim(quillmar::tr(title));
    layout->addWidget(heading);
    auto* area = new QWidget(this);
    area->setObjectName(u"listArea"_s);
    // The content area has a fixed size, so a long list scrolls inside it instead of making the
    // dialog grow.
    area->setFixedSize(content);
    m_area = new QVBoxLayout(area);
    m_area->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area);
    m_buttons = new QWidget(this);
    auto* row = new QHBoxLayout(m_buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    auto* close = new Button(u"Fermer"_s, m_buttons);
    close->setObjectName(u"closeButton"_s);
    close->setSecondary(true);
    close->setAutoDefault(false);
    // Fermer accepts the dialog rather than rejecting it.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(close);
    layout->addWidget(m_buttons);
}

void ListDialog::setContent(QWidget* content)
{
    // The content is reparented onto the area widget before being added to its layout.
    content->setParent(m_area->parentWidget());
    m_area->addWidget(content);
}

QPushButton* ListDialog::addButton(const QString& label, const QString& icon)
{
    auto* button = new Button(label, icon, m_buttons);
    button->setAutoDefault(false);
    auto* row = static_cast<QHBoxLayout*>(m_buttons->layout());
    // The button goes in just before the last item of the row, which is always Fermer. With the
    // stretch first, later buttons land between earlier ones and Fermer: stretch, b1, b2, Fermer.
    row->insertWidget(row->count() - 1, button);
    return button;
}

CachedObjectView* entryListView(Services& services, EntryListSpec spec, QWidget* parent)
{
    // The path is copied out before spec is moved into the lambda.
    const QString path = spec.path;
    // The builder turns the loaded object's "data" array into the item list or the empty text.
    auto* view = new CachedObjectView(
        services, path,
        [spec = std::move(spec)](const LoadedObject& loaded, QWidget* p) { return entryList(dataEntries(loaded.data), spec, p); },
        parent);
    view->setObjectName(u"entryListView"_s);
    view->setOfflineState(u"cloud-off"_s, u"Chargement impossible. Connectez-vous à Internet une première fois."_s,
                          u"Pas encore de copie hors ligne"_s);
    return view;
}

QCoro::Task<> showReadOnlyList(QWidget* context, QString empty, EntryText title, QString path, EntryText details,
                               QString dialogTitle)
{
    Services& services = AppScope::of(context);
    // A QPointer, because the dialog may be destroyed before runDialog ends. The final deleteLater
    // runs only when the dialog still exists.
    QPointer<ListDialog> dialog = new ListDialog(context, dialogTitle, QSize(560, 380));
    dialog->setObjectName(u"readOnlyList"_s);
    dialog->setContent(entryListView(services, {std::move(path), std::move(empty), std::move(title), std::move(details)},
                                     dialog));
    auto finished = runDialog(dialog);
    co_await std::move(finished);
    if (dialog)
        dialog->deleteLater();
}

} // namespace quillmar
