#pragma once

#include <QDate>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "quillmar_export.h"
#include "ui/export/exports.h"
#include "ui/screens/reports/report_views.h"

namespace quillmar {

class CachedObjectView;
class Button;
class IconButton;
class Pill;
class SegmentedSelector;
class Services;
class Text;

/// The page "Rapports": one month at a time (no limit either way), four views
/// (summary, purchase journal, sales journal, VAT statement). Each view is one
/// answer read through the cached reader with its key order kept, so a month
/// seen once can be seen again offline; a cached answer carries the
/// "Copie du …" pill. The view reads again on every rise of
/// `Services::revision`, what is shown staying until the answer.
class QUILLMAR_EXPORT ReportsScreen : public QWidget {
    Q_OBJECT
public:
    ReportsScreen(Services& services, QWidget* parent = nullptr);

    ReportView view() const { return m_view; }
    /// The first day of the month shown.
    QDate month() const { return m_month; }
    CachedObjectView* results() const { return m_results; }
    SegmentedSelector* selector() const { return m_selector; }
    IconButton* previousButton() const { return m_previous; }
    IconButton* nextButton() const { return m_next; }
    Text* monthLabel() const { return m_title; }
    Pill* copyPill() const { return m_copy; }
    Button* csvButton() const { return m_csv; }
    Button* pdfButton() const { return m_pdf; }
    Button* monthFolderButton() const { return m_folder; }

    void setView(ReportView view);
    void setMonth(const QDate& month);

    /// Writes the view shown, as it is shown (the cached copy offline, with
    /// its date), in the documents folder and opens it.
    QCoro::Task<> exportView(exports::Format format);
    /// "Dossier du mois": the month's folder for the accountant
    /// (`writeMonthFolder`) in the documents folder, then opens the folder.
    QCoro::Task<> exportMonth();

protected:
    void changeEvent(QEvent* event) override;

private:
    void pointChevrons();
    void read();
    void showStamp();

    Services* m_services;
    ReportView m_view = ReportView::summary;
    QDate m_month;
    SegmentedSelector* m_selector = nullptr;
    IconButton* m_previous = nullptr;
    IconButton* m_next = nullptr;
    Text* m_title = nullptr;
    Pill* m_copy = nullptr;
    Button* m_csv = nullptr;
    Button* m_pdf = nullptr;
    Button* m_folder = nullptr;
    CachedObjectView* m_results = nullptr;
};

} // namespace quillmar
