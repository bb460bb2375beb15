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

#include "core/handover.h"
#include "core/photo_store.h"
#include "ui/screens/contracts/handover_data.h"
#include "quillmar_export.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace quillmar {

class Button;
class DamageDiagram;
class PhotoSlotsPicker;
class SegmentedSelector;
class SignatureField;
class Services;

/// The vehicle photos of a contract: the inspection reports already on the
/// server (read once when first shown), and new photos of the chosen type
/// ("depart" or "retour"), the damage marked on the car and the customer's
/// signature queued as one "contract.photos" upload. At departure the car's
/// known damage shows in grey; at return the departure's marks are grey, the
/// new ones in the danger colour, listed and priced, and "Facturer les
/// dégâts" opens the return form with their total. Closing it without
/// queuing deletes the photos taken.
class QUILLMAR_EXPORT VehiclePhotosDialog : public QDialog {
    Q_OBJECT
public:
    VehiclePhotosDialog(Services& services, QJsonObject row, const QString& type, QWidget* parent);
    ~VehiclePhotosDialog() override;

    QString type() const { return m_type; }
    void setType(const QString& type);
    PhotoSelection& selection() { return m_selection; }
    PhotoSlotsPicker* picker() const { return m_picker; }
    DamageDiagram* damageDiagram() const { return m_damage; }
    SignatureField* signature() const { return m_signature; }
    /// The return's new marks, as listed.
    QList<DamageMark> newDamage() const;
    /// Their price with the agency's table.
    double damageTotal() const;
    /// Whether the reports, the car's known damage and the prices are read.
    bool isLoaded() const { return m_loadStarted && !m_loading; }
    /// The reports as read, or the message kept when the read failed.
    const std::optional<QJsonArray>& reports() const { return m_reports; }
    const QString& loadMessage() const { return m_loadMessage; }

    /// "Enregistrer les photos": refuses an empty selection, otherwise queues
    /// the upload and closes.
    void save();
    /// "PDF état des lieux".
    void openPdf();
    /// "Facturer les dégâts": the return form with the new damage's total.
    void chargeDamage();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> load();
    QCoro::Task<> fetch(QString url);
    void showReports();
    QWidget* thumbnail(const QJsonObject& photo, QWidget* parent);
    /// The grey marks of the chosen type, and the list of new ones.
    void showDamage();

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
    DamageDiagram* m_damage = nullptr;
    QLabel* m_damageNote = nullptr;
    QWidget* m_returnBox = nullptr;
    QLabel* m_newList = nullptr;
    Button* m_charge = nullptr;
    SignatureField* m_signature = nullptr;
    KnownDamage m_carKnown;
    DamagePrices m_prices = DamagePrices::defaults();
};

/// Opens the vehicle photos dialog of a contract row with an inspection type.
QUILLMAR_EXPORT void showVehiclePhotos(QWidget* context, const QJsonObject& row, const QString& type = QStringLiteral("depart"));

} // namespace quillmar
