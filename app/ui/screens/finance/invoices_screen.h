#pragma once

#include <QWidget>

#include "quillmar_export.h"

namespace quillmar {

class DataListScreen;
class SegmentedSelector;
class Services;
class TabbedPage;

/// Three lists under one selector: rental invoices (read-only, with their
/// PDF), customer invoices (create, delete) and supplier invoices (record,
/// delete). Each tab is a list of its own, made afresh when chosen.
class QUILLMAR_EXPORT InvoicesScreen : public QWidget {
    Q_OBJECT
public:
    InvoicesScreen(Services& services, QWidget* parent = nullptr);
    /// Shows tab 0, 1 or 2 (as choosing its segment does).
    void showTab(int tab);
    int tab() const;
    SegmentedSelector* selector() const;
    DataListScreen* list() const;

private:
    DataListScreen* makeList(int tab, QWidget* parent);

    Services& m_services;
    TabbedPage* m_tabs = nullptr;
};

} // namespace quillmar
