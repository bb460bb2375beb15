#pragma once

#include <QDate>
#include <QDialog>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "core/handover.h"
#include "core/outbox.h"
#include "core/photo_store.h"
#include "quillmar_export.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace quillmar {

class Button;
class DamageDiagram;
class PhotoSlotsPicker;
class SignatureField;
class SegmentedSelector;
class Services;
class Spinner;
class SyncService;

/// The three lists the new-contract dialog chooses from.
struct QUILLMAR_EXPORT NewContractLists {
    QList<QJsonObject> cars;
    QList<QJsonObject> customers;
    QList<QJsonObject> reservations;
    /// A list could not be read (neither from the server nor from a copy).
    bool failed = false;

    /// Adds what the outbox still holds (items set aside left out, in outbox
    /// order): cars of "car.create" with a local reference after the server's
    /// cars, customers of "customer.create" with one before the server's, and
    /// every queued "contract.quick" as a validated reservation.
    void addQueued(const QList<OutboxItem>& items);
};

/// Reads the three lists (server, else the local copy) and adds the queued ones.
QUILLMAR_EXPORT QCoro::Task<NewContractLists> loadNewContractLists(Services& services);

/// True when a validated or pending reservation of the car (ids compared as
/// text) overlaps `start` … `end`: it starts before the end and ends after the start.
QUILLMAR_EXPORT bool overlaps(const QList<QJsonObject>& reservations, const QJsonValue& carId, const QDate& start,
                              const QDate& end);

/// The first payment of a queued new contract, as the provisional cash entry
/// "paiement_client" it stands for until the server has it; none without payment.
QUILLMAR_EXPORT std::optional<QJsonObject> quickContractCashMovement(const OutboxItem& item);

/// What the dialog gives when the user creates the contract.
struct QUILLMAR_EXPORT NewContract {
    QJsonObject body;
    QString carLabel;
    QString customerLabel;
    FileParts photos; ///< the departure photos and signature, owned by whoever holds this
    QString fuel;
    QList<DamageMark> damages; ///< the car's known marks and the departure's own (none when nothing is added)
};

/// Queues the contract ("contract.quick", with a new local reference) and, with
/// photos, marks or a signature, the departure report ("contract.photos",
/// `contract_id` "local:" + reference, `damages`, the file part "signature"),
/// both in one transaction. Raises `StoreFailure` (nothing queued).
QUILLMAR_EXPORT QList<OutboxItem> queueNewContract(SyncService& sync, const NewContract& contract);

/// The new-contract dialog: car, customer (existing, or new and possibly read
/// from a scanned document), period, price and payment, departure photos.
class QUILLMAR_EXPORT NewContractDialog : public QDialog {
    Q_OBJECT
public:
    NewContractDialog(Services& services, NewContractLists lists, QWidget* parent);
    ~NewContractDialog() override;

    /// The text inputs by key: first_name, last_name, phone, cin, passport,
    /// birth_date, license_number, license_date, address, start_time,
    /// end_time, pickup_location, dropoff_location, price, deposit, km,
    /// payment, notes.
    QLineEdit* input(const QString& key) const;
    QComboBox* carChoice() const { return m_car; }
    QComboBox* customerChoice() const { return m_customer; }
    QComboBox* paymentMethod() const { return m_method; }
    QComboBox* fuel() const { return m_fuel; }
    PhotoSelection& photos() { return m_photos; }
    PhotoSlotsPicker* picker() const { return m_picker; }
    DamageDiagram* damageDiagram() const { return m_damage; }
    SignatureField* signature() const { return m_signature; }
    /// The car's known damage has been read for the chosen car.
    bool knownDamageLoaded() const { return m_knownLoaded; }

    /// Chooses the car / customer by id text (as a choice in the list does); false when not offered.
    bool chooseCar(const QString& id);
    bool chooseCustomer(const QString& id);
    void setNewCustomer(bool isNew);
    bool isNewCustomer() const { return m_newCustomer; }

    QDate startDate() const { return m_start; }
    QDate endDate() const { return m_end; }
    /// A start on or after the end moves the end to the day after the start.
    void setStartDate(const QDate& date);
    void setEndDate(const QDate& date);

    bool conflict() const;
    const QString& error() const { return m_error; }
    /// The estimate line as shown ("" until both dates are chosen).
    QString estimateText() const;

    /// "Créer le contrat": the checks, then the result and the dialog closes.
    void create();
    /// What the user created; also readable after the dialog is gone.
    std::shared_ptr<std::optional<NewContract>> outcome() const { return m_outcome; }

    /// "Scanner CIN / passeport / permis (fichier)".
    void scan();
    bool isScanning() const { return m_scanning; }
    const QString& scanMessage() const { return m_scanMessage; }
    bool scanSucceeded() const { return m_scanOk; }
    QCoro::Task<> runScan(QString imagePath);

private:
    QWidget* carGroup(QWidget* parent);
    QWidget* customerGroup(QWidget* parent);
    QWidget* periodGroup(QWidget* parent);
    QWidget* priceGroup(QWidget* parent);
    QWidget* photoGroup(QWidget* parent);
    QWidget* handoverGroup(QWidget* parent);
    QCoro::Task<> loadKnownDamage(QString carId);
    QLineEdit* addInput(const QString& key, QWidget* parent);
    void pickDay(bool start);
    void pickClock(const QString& key);
    void pickCustomerDate(const QString& key);
    void refresh();
    void finish();
    QJsonObject body() const;
    std::optional<QJsonObject> chosenCar() const;
    std::optional<QJsonObject> chosenCustomer() const;

    Services& m_services;
    NewContractLists m_lists;
    QList<QJsonObject> m_offeredCars;
    PhotoSelection m_photos;
    std::shared_ptr<std::optional<NewContract>> m_outcome = std::make_shared<std::optional<NewContract>>();
    bool m_created = false;
    bool m_newCustomer = false;
    QDate m_start;
    QDate m_end;
    QString m_error;
    bool m_scanning = false;
    QString m_scanMessage;
    bool m_scanOk = true;
    std::optional<QString> m_idDocument;
    std::optional<QString> m_permitDocument;

    QHash<QString, QLineEdit*> m_inputs;
    QComboBox* m_car = nullptr;
    QComboBox* m_customer = nullptr;
    QComboBox* m_method = nullptr;
    QComboBox* m_fuel = nullptr;
    SegmentedSelector* m_mode = nullptr;
    QStackedWidget* m_customerPanels = nullptr;
    Button* m_scanButton = nullptr;
    Spinner* m_scanSpinner = nullptr;
    QLabel* m_scanLine = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_endButton = nullptr;
    PhotoSlotsPicker* m_picker = nullptr;
    DamageDiagram* m_damage = nullptr;
    QLabel* m_knownNote = nullptr;
    SignatureField* m_signature = nullptr;
    QString m_knownFor;
    bool m_knownLoaded = false;
    QLabel* m_conflict = nullptr;
    QLabel* m_blacklisted = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_estimateDays = nullptr;
    QLabel* m_estimateTotal = nullptr;
    QLabel* m_estimateNote = nullptr;
};

/// Opens the new-contract dialog from `context` and queues what it creates.
/// A second call while one is opening or open does nothing.
QUILLMAR_EXPORT QCoro::Task<> showNewContractDialog(QWidget* context);

} // namespace quillmar
