#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <vector>

namespace quillmar::server {

/// A small PDF 1.4 writer: A4 pages, the standard Helvetica fonts in
/// WinAnsi encoding (French text), lines and boxes. Coordinates are points
/// from the top-left corner of the page.
class PdfWriter {
public:
    static constexpr double kWidth = 595.28;
    static constexpr double kHeight = 841.89;

    PdfWriter();
    void newPage();
    void text(double x, double y, const QString& s, double size, bool bold = false, int rgb = 0x000000);
    /// Approximate width of `s` (Helvetica average widths), for right alignment.
    static double width(const QString& s, double size, bool bold = false);
    void line(double x1, double y1, double x2, double y2, double lineWidth = 0.8, int rgb = 0x000000);
    void rect(double x, double y, double w, double h, double lineWidth, int strokeRgb, int fillRgb = -1);
    QByteArray finish(const QString& title);

private:
    std::vector<QByteArray> m_pages;
};

/// The rental contract of a contract row, with the agency's details.
QByteArray contractPdf(const QJsonObject& agency, const QJsonObject& contract);

/// The inspection report of a contract: its departure and return reports
/// (`type`, `created_at`, `mileage`, `fuel_level`, `photos` with `caption`).
QByteArray damageReportPdf(const QJsonObject& agency, const QJsonObject& contract, const QJsonArray& reports);

} // namespace quillmar::server
