#pragma once

#include <QWidget>

#include "quillmar_export.h"

class QVBoxLayout;

namespace quillmar {

class DataListScreen;
class SegmentedSelector;
class Services;

/// Three lists under one selector: rental invoices (read-only, with their
/// PDF), customer invoices (create, delete) and supplier invoices (record,
/// delete). Each tab is a list of its own, made afresh when chosen.
class QUILLMAR_EXPORT InvoicesScreen : public QWidget {
    Q_OBJECT
public:
    InvoicesScreen(Services& services, QWidget* parent = nullptr);
    /// Shows tab 0, 1 or 2 (as choosing its segment does).
    void showTab(int tab);
    int tab() const { return m_tab; }
    SegmentedSelector* selector() const { return m_selector; }
    DataListScreen* list() const { return m_list; }

private:
    DataListScreen* makeList(int tab);

    Services& m_services;
    SegmentedSelector* m_selector = nullptr;
    QVBoxLayout* m_layout = nullptr;
    DataListScreen* m_list = nullptr;
    int m_tab = -1;
};

} // namespace quillmar
