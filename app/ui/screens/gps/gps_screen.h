#pragma once

#include <QDate>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>
#include <optional>

#include <QCoro/QCoroTask>

#include "core/map_tiles.h"
#include "quillmar_export.h"

class QComboBox;
class QStackedLayout;
class QTimer;

namespace quillmar {

class Button;
class CachedObjectView;
class DataListScreen;
class MapWidget;
class SegmentedSelector;
class Services;
class TabbedPage;
class Text;

/// The GPS page: seven tabs ("Carte", "Flotte", "Alertes", "Commandes",
/// "Règles", "Trajets", "Configuration"); choosing one replaces the area
/// below with a new view of that tab (tabs keep no state when left).
class QUILLMAR_EXPORT GpsScreen : public QWidget {
    Q_OBJECT
public:
    GpsScreen(Services& services, QWidget* parent = nullptr);

    SegmentedSelector* tabs() const;
    /// The view of the current tab.
    QWidget* view() const;
    /// Shows tab `index` as a choice of the user does.
    void showTab(int index);

private:
    TabbedPage* m_tabs = nullptr;
};

/// Cuts off (`block`) or restores a car's engine, sent at once (never
/// queued): online only; blocking asks for a reason (with a warning when the
/// car runs above 5 km/h), restoring for a confirmation. On success the
/// notice says so and `Services::revision` rises, so that the map and the
/// lists read again. True when the server took it.
QUILLMAR_EXPORT QCoro::Task<bool> engineCommand(QWidget* context, QJsonObject entry, bool block);

/// Opens the web map (setting `--web-map`) at a row's point in the system's
/// browser; nothing for a point that cannot be placed.
QUILLMAR_EXPORT void openMaps(QWidget* context, const QJsonObject& row, const char* latKey = "lat",
                              const char* lngKey = "lng");

/// The map tab: the located cars on the map, read at once and every 30 s
/// while shown; a legend; the selected car's card with its commands.
class QUILLMAR_EXPORT MapView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kReloadMs = 30'000;

    MapView(Services& services, QWidget* parent = nullptr);

    /// Reads the positions (each read numbered: an answer older than the one
    /// shown is dropped).
    void reload();
    /// Shows an answer of "/agency/gps.php" as if a read had just brought it
    /// (the screenshots and benchmarks drive the map without a server).
    void showAnswer(const QJsonObject& answer);
    /// Selects a car's marker (empty: none) and shows its card.
    void select(const QString& carId);

    MapWidget* map() const { return m_map; }
    const QList<QJsonObject>& located() const { return m_located; }
    /// The selected entry, if any.
    std::optional<QJsonObject> selected() const;
    QWidget* card() const { return m_card; }
    QWidget* legend() const { return m_legend; }
    QTimer* timer() const { return m_timer; }
    bool fitted() const { return m_fitted; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> load(int number);
    void apply(const QJsonObject& answer);
    void showState();
    void fitNow();
    void fillCard();
    void placeOverlays();

    Services& m_services;
    QList<QJsonObject> m_located;
    QString m_selectedId;
    bool m_loading = true;
    QString m_error;
    bool m_fitted = false;
    QList<mercator::LatLng> m_fitPoints; ///< the first fit, waiting for the map's size
    bool m_started = false;
    int m_lastRead = 0;  ///< number of the last read started
    int m_shownRead = 0; ///< number of the read whose answer is shown
    QTimer* m_timer = nullptr;
    QStackedLayout* m_states = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_empty = nullptr;
    Text* m_emptyTitle = nullptr;
    QWidget* m_mapPage = nullptr;
    MapWidget* m_map = nullptr;
    QWidget* m_legend = nullptr;
    QWidget* m_card = nullptr;
    Text* m_cardName = nullptr;
    Text* m_cardPlate = nullptr;
    Text* m_cardSpeed = nullptr;
    Text* m_cardMileage = nullptr;
    Button* m_block = nullptr;
    Button* m_unblock = nullptr;
};

/// The trips tab: a car, a period (the last seven days at first), and the
/// trips the server found, read straight from the server for that triple.
class QUILLMAR_EXPORT TripsView : public QWidget {
    Q_OBJECT
public:
    TripsView(Services& services, QWidget* parent = nullptr);

    QComboBox* cars() const { return m_cars; }
    QDate from() const { return m_from; }
    QDate to() const { return m_to; }
    void setPeriod(QDate from, QDate to);
    void chooseCar(const QString& carId);
    CachedObjectView* trips() const { return m_trips; }

private:
    QCoro::Task<> loadCars();
    void read();

    Services& m_services;
    QComboBox* m_cars = nullptr;
    Button* m_fromButton = nullptr;
    Button* m_toButton = nullptr;
    QStackedLayout* m_states = nullptr;
    QWidget* m_noCar = nullptr;
    CachedObjectView* m_trips = nullptr;
    QDate m_from;
    QDate m_to;
};

/// The rules tab: the agency's rules and each car's, edited through queued saves.
class QUILLMAR_EXPORT RulesView : public QWidget {
    Q_OBJECT
public:
    RulesView(Services& services, QWidget* parent = nullptr);
    CachedObjectView* rules() const { return m_rules; }
    /// Opens the agency form with `settings` as they are; queues the save.
    QCoro::Task<bool> editAgency(QJsonObject settings);
    QCoro::Task<bool> editCar(QJsonObject rule);

private:
    QWidget* build(const QJsonObject& answer, QWidget* parent);

    Services& m_services;
    CachedObjectView* m_rules = nullptr;
};

/// The alerts tab: the alert list of the chosen filter, and "Tout marquer comme lu".
class QUILLMAR_EXPORT AlertsView : public QWidget {
    Q_OBJECT
public:
    AlertsView(Services& services, QWidget* parent = nullptr);
    DataListScreen* list() const { return m_list; }
    /// Picks a filter value ("all", "unread", "critical", an alert type).
    void setFilter(const QString& filter);
    /// Queues "mark all as read" up to the newest alert read, whatever the
    /// search and the filter (the unfiltered list is read too, from its copy
    /// offline); nothing without an alert.
    QCoro::Task<bool> markAllRead();

private:
    void makeList();

    Services& m_services;
    QString m_filter = QStringLiteral("all");
    DataListScreen* m_list = nullptr;
};

/// The fleet, commands and configuration tabs, each a list page.
QUILLMAR_EXPORT DataListScreen* makeFleetView(Services& services, QWidget* parent);
QUILLMAR_EXPORT DataListScreen* makeCommandsView(Services& services, QWidget* parent);
QUILLMAR_EXPORT DataListScreen* makeConfigView(Services& services, QWidget* parent);

} // namespace quillmar
