#pragma once

#include <QDialog>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

#include "core/photo_store.h"
#include "quillmar_export.h"

class QComboBox;
class QLineEdit;
class QVBoxLayout;

namespace quillmar {

class PhotoSlotsPicker;
class SegmentedSelector;
class Services;

/// The vehicle photos of a contract: the inspection reports already on the
/// server (read once when first shown), and new photos of the chosen type
/// ("depart" or "retour") queued as one "contract.photos" upload. Closing it
/// without queuing deletes the photos taken.
class QUILLMAR_EXPORT VehiclePhotosDialog : public QDialog {
    Q_OBJECT
public:
    VehiclePhotosDialog(Services& services, QJsonObject row, const QString& type, QWidget* parent);
    ~VehiclePhotosDialog() override;

    QString type() const { return m_type; }
    void setType(const QString& type);
    PhotoSelection& selection() { return m_selection; }
    PhotoSlotsPicker* picker() const { return m_picker; }
    /// The reports as read, or the message kept when the read failed.
    const std::optional<QJsonArray>& reports() const { return m_reports; }
    const QString& loadMessage() const { return m_loadMessage; }

    /// "Enregistrer les photos": refuses an empty selection, otherwise queues
    /// the upload and closes.
    void save();
    /// "PDF état des lieux".
    void openPdf();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> load();
    QCoro::Task<> fetch(QString url);
    void showReports();
    QWidget* thumbnail(const QJsonObject& photo, QWidget* parent);

    Services& m_services;
    QJsonObject m_row;
    QString m_type;
    PhotoSelection m_selection;
    bool m_handedOver = false;
    bool m_loadStarted = false;
    bool m_loading = false;
    std::optional<QJsonArray> m_reports;
    QString m_loadMessage;
    QHash<QString, QPixmap> m_pictures; ///< thumbnails by address, for the life of the dialog
    QSet<QString> m_failed;
    QSet<QString> m_fetching;

    SegmentedSelector* m_types = nullptr;
    QWidget* m_reportsBox = nullptr;
    QVBoxLayout* m_reportsLayout = nullptr;
    PhotoSlotsPicker* m_picker = nullptr;
    QLineEdit* m_mileage = nullptr;
    QComboBox* m_fuel = nullptr;
    QLineEdit* m_notes = nullptr;
};

/// Opens the vehicle photos dialog of a contract row with an inspection type.
QUILLMAR_EXPORT void showVehiclePhotos(QWidget* context, const QJsonObject& row, const QString& type = QStringLiteral("depart"));

} // namespace quillmar
