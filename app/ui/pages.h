#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "quillmar_export.h"

class QWidget;

namespace quillmar {

class Services;

/// The pages of the shell, in sidebar order: a page's value is its index in
/// `pages()`, where each entry is placed by its `id`.
enum class PageId {
    dashboard,
    reservations,
    bookingRequests,
    contracts,
    fines,
    cars,
    customers,
    cashRegister,
    expenses,
    invoices,
    quotes,
    calendar,
    reports,
    gps,
    management,
    administration,
    sync,
};

/// Where an entry sits in the sidebar: with the business pages, or apart at the bottom.
enum class NavSection { business, footer };

/// Makes a page for the shell, with the services it works on.
using PageFactory = std::function<QWidget*(Services& services, QWidget* parent)>;

/// One page: its sidebar entry (French label, icon, section) and how it is made
/// (none yet: the shell shows that the page is not built).
struct QUILLMAR_EXPORT PageEntry {
    PageId id;
    QString label;
    QString icon;
    NavSection section = NavSection::business;
    PageFactory make;
};

/// The pages, each at the index of its `id`, whatever its place in the
/// source. The one place a page is declared: a new screen adds its factory
/// here (and what it offers other features in `registerFeatures`).
QUILLMAR_EXPORT const QList<PageEntry>& pages();

/// The index of a page in `pages()`.
constexpr int pageIndex(PageId id)
{
    return static_cast<int>(id);
}

} // namespace quillmar
