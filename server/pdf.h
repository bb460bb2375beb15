#pragma once

#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <vector>

namespace quillmar::server {

/// Registers the embedded fonts of the documents (call once at start; the
/// first document does it otherwise).
void registerPdfFonts();

/// A small PDF writer: A4 pages, text in the embedded Inter font (Cairo for
/// texts with Arabic letters, shaped and set right to left; both embedded in
/// the document), lines and boxes. Coordinates are points from the top-left
/// corner of the page; a text's y is its baseline. The steps are recorded and
/// drawn by `finish`.
class PdfWriter {
public:
    static constexpr double kWidth = 595.28;
    static constexpr double kHeight = 841.89;

    PdfWriter();
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;
    void newPage();
    void text(double x, double y, const QString& s, double size, bool bold = false, int rgb = 0x000000);
    /// Width of `s` in the font it is drawn with, for right alignment.
    static double width(const QString& s, double size, bool bold = false);
    void line(double x1, double y1, double x2, double y2, double lineWidth = 0.8, int rgb = 0x000000);
    void rect(double x, double y, double w, double h, double lineWidth, int strokeRgb, int fillRgb = -1);
    void circle(double cx, double cy, double r, double lineWidth, int strokeRgb, int fillRgb);
    /// An image fitted into the box, keeping its proportions, centred.
    void image(double x, double y, double w, double h, const QImage& picture);
    /// An SVG drawing (a resource path) stretched over the box, mirrored left to right on request.
    void svg(double x, double y, double w, double h, const QString& resource);
    QByteArray finish(const QString& title);

private:
    struct Step;
    std::vector<std::vector<Step>> m_pages;
};

/// The rental contract of a contract row, with the agency's details and the
/// customer's signature (a PNG; the empty box when there is none).
QByteArray contractPdf(const QJsonObject& agency, const QJsonObject& contract, const QByteArray& signature = {});

/// The inspection report of a contract: its departure and return reports
/// (`type`, `created_at`, `mileage`, `fuel_level`, `photos` with `caption`,
/// `damages`), the marks drawn on the car's views (those first seen at return
/// in red, numbered and listed), and each report's signature (PNG, in the
/// reports' order; an empty box when missing).
QByteArray damageReportPdf(const QJsonObject& agency, const QJsonObject& contract, const QJsonArray& reports,
                           const std::vector<QByteArray>& signatures = {});

/// The invoice of a rental (a row of the rental invoices with `total_ht` and
/// `total_tva`).
QByteArray invoicePdf(const QJsonObject& agency, const QJsonObject& invoice);

/// A quote (its stored row with `montant`, `montant_ht`, `montant_tva` and,
/// when priced per day, `price_per_day`).
QByteArray devisPdf(const QJsonObject& agency, const QJsonObject& quote);

} // namespace quillmar::server
