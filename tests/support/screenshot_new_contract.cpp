// The new-contract dialog (a new customer read from a scan, dates, a first
// payment, departure photos) and the vehicle photos dialog, each drawn inside
// the page over a dimmed background.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

#include "app_scope.h"
#include "core/photo_store.h"
#include "core/repo.h"
#include "core/handover.h"
#include <QJsonDocument>
#include "core/session.h"
#include "core/store.h"
#include "core/sync.h"
#include "screenshots.h"
#include "services.h"
#include "theme.h"
#include "ui/screens/contracts/new_contract_dialog.h"
#include "ui/widgets/damage_diagram.h"
#include "ui/widgets/photo_slots.h"
#include "ui/widgets/signature_pad.h"
#include "ui/screens/contracts/vehicle_photos.h"
#include "ui/window_fit.h"

using namespace Qt::StringLiterals;

using namespace quillmar;

namespace {

// Seed run before each page built in this file. It stores an access value and an agency record,
// empties the outbox, reloads the sync service, then marks the session offline and notifies it.
// Screens therefore start signed in, with nothing queued and no connection.
void seed(Services& services)
{
    SqlStore& store = services.store();
    store.kvSet(u"session.access"_s, u"screenshot"_s);
    store.kvSet(u"session.agency"_s, QString::fromUtf8(R"({"id":"7","name":"Atlas Cars Casablanca"})"));
    // The outbox is cleared before the reload, so items queued by an earlier page are not carried
    // into this one.
    store.exec(u"DELETE FROM outbox"_s);
    services.syncService().reload();
    services.session().markOnline(false);
    services.session().notify();
}

/// A picture of a car's side in flat colours, stored as a prepared photo.
QString photo(Services& services, const QColor& body, int variant)
{
    // The picture is 1600x1200: a sky gradient, a grey ground band from y 860 to the bottom edge,
    // then body, cabin and two wheels. Every shape moves right by 20 px per variant step, so
    // variant 3 puts the body at x 320 instead of 260. Photos of the same colour still differ this
    // way.
    QImage image(1600, 1200, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 1200);
    sky.setColorAt(0, QColor(0xBF, 0xDB, 0xFE));
    sky.setColorAt(1, QColor(0xE2, 0xE8, 0xF0));
    p.fillRect(image.rect(), sky);
    p.fillRect(0, 860, 1600, 340, QColor(0x94, 0xA3, 0xB8));
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(body);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRect(260 + variant * 20, 520, 1080, 300), 90, 90);
    p.drawRoundedRect(QRect(480 + variant * 20, 360, 640, 220), 80, 80);
    p.setBrush(QColor(0x1E, 0x29, 0x3B));
    p.drawEllipse(QPoint(480 + variant * 20, 830), 110, 110);
    p.drawEllipse(QPoint(1120 + variant * 20, 830), 110, 110);
    p.end();
    // The folder is created if it does not exist yet. The file name is a fresh sync key plus .jpg,
    // so each call writes a new file. Callers get the path, which is what the photo slots are
    // given.
    const QString folder = services.photoStore().folder();
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(SyncService::newKey() + u".jpg"_s);
    image.save(path, "jpeg", 84);
    return path;
}

/// A dialog drawn inside the page, over a dimmed background.
class Stage : public QWidget {
public:
    // The dialog is reparented into the stage and its flags are reset to Qt::Widget, so it is
    // drawn inside the page instead of as its own window. WA_StyledBackground lets its stylesheet
    // background paint. The size is kept so each later resize starts from it.
    Stage(QWidget* parent, QDialog* dialog, QSize size) : QWidget(parent), m_dialog(dialog), m_size(size)
    {
        m_dialog->setParent(this);
        m_dialog->setWindowFlags(Qt::Widget);
        m_dialog->setAttribute(Qt::WA_StyledBackground);
        m_dialog->resize(size);
        m_dialog->show();
    }

protected:
    // Fills the whole stage with the theme's sidebar colour at alpha 120 of 255. This is the
    // dimmed backdrop; the dialog, as a child, paints on top of it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QColor dim = AppTheme::sidebar;
        dim.setAlpha(120);
        p.fillRect(rect(), dim);
    }
    /// As on a screen of the page's size: the dialog fitted and centred.
    void resizeEvent(QResizeEvent*) override
    {
        // The dialog goes back to its requested size before each fit, so fitToArea always starts
        // from the same size and not from what an earlier fit left.
        m_dialog->resize(m_size);
        fitToArea(m_dialog, rect());
    }

private:
    QDialog* m_dialog;
    QSize m_size;
};

// Car row in the shape the new-contract lists hold. The status is always available, and price is
// the daily rate.
QJsonObject car(int id, const char* brand, const char* model, const char* plate, double price)
{
    return {{u"id"_s, id},
            {u"brand"_s, QString::fromUtf8(brand)},
            {u"model"_s, QString::fromUtf8(model)},
            {u"registration_number"_s, QString::fromUtf8(plate)},
            {u"price_per_day"_s, price},
            {u"status"_s, u"available"_s}};
}

QWidget* newContract(QWidget* parent)
{
    Services& services = AppScope::of(parent);
    NewContractLists lists;
    // Two cars. The only reservation is a validated one on car 12, the car chosen below, and its
    // period overlaps the contract's start date.
    lists.cars = {car(12, "Dacia", "Duster", "45120-A-6", 350), car(14, "Renault", "Clio 5", "38211-B-1", 300)};
    lists.reservations = {QJsonObject{{u"car"_s, QJsonObject{{u"id"_s, 12}}},
                                      {u"status"_s, u"validee"_s},
                                      {u"start_date"_s, u"2025-06-13"_s},
                                      {u"end_date"_s, u"2025-06-15"_s}}};
    // Created without a parent; the Stage built at the end reparents it and so owns it.
    auto* dialog = new NewContractDialog(services, lists, nullptr);
    // The id is passed as the string form of the id given to car() above.
    dialog->chooseCar(u"12"_s);
    dialog->setNewCustomer(true);
    const QList<std::pair<const char*, const char*>> typed{
        {"first_name", "Salma"},  {"last_name", "Bennani"},        {"phone", "+212 6 61 22 33 44"},
        {"cin", "BE482913"},      {"birth_date", "14/03/1991"},     {"license_number", "11/284913"},
        {"address", "12 rue Ibnou Sina, Casablanca"}, {"pickup_location", "Aéroport Mohammed V"},
        {"deposit", "3000"},      {"payment", "700"},               {"km", "48210"}};
    // Each field is found by its key through input(). Keys are Latin-1 names, but values are
    // decoded as UTF-8 because some contain accented letters.
    for (const auto& [key, value] : typed)
        dialog->input(QString::fromLatin1(key))->setText(QString::fromUtf8(value));
    dialog->setStartDate(QDate(2025, 6, 14));
    dialog->setEndDate(QDate(2025, 6, 18));
    // Three named slots and one extra photo. Front and rear use the same body colour at variants 0
    // and 3, so the two pictures are not identical.
    dialog->photos().setSlot(u"avant"_s, photo(services, QColor(0xDC, 0x26, 0x26), 0));
    dialog->photos().setSlot(u"arriere"_s, photo(services, QColor(0xDC, 0x26, 0x26), 3));
    dialog->photos().setSlot(u"compteur"_s, photo(services, QColor(0x47, 0x55, 0x69), 1));
    dialog->photos().addExtra(photo(services, QColor(0x0F, 0x76, 0x6E), 2));
    // Shows the selection just filled in, rather than the picker's empty state.
    dialog->picker()->showSelection();
    // The 820x1720 dialog sits on a 1100x1760 page, leaving a band of dimmed backdrop around it.
    return new Stage(parent, dialog, QSize(820, 1720));
}

QWidget* vehiclePhotos(QWidget* parent)
{
    Services& services = AppScope::of(parent);
    // Contract row with only the fields the dialog is given. The dialog opens as a return
    // inspection.
    const QJsonObject row{{u"id"_s, 58},
                          {u"contract_number"_s, u"CT-2025-00058"_s},
                          {u"car"_s, u"Dacia Duster"_s},
                          {u"customer_name"_s, u"Youssef El Amrani"_s}};
    auto* dialog = new VehiclePhotosDialog(services, row, u"retour"_s, nullptr);
    dialog->selection().setSlot(u"avant"_s, photo(services, QColor(0x25, 0x63, 0xEB), 0));
    dialog->selection().setSlot(u"gauche"_s, photo(services, QColor(0x25, 0x63, 0xEB), 4));
    dialog->selection().addExtra(photo(services, QColor(0x7C, 0x3A, 0xED), 1));
    dialog->selection().addExtra(photo(services, QColor(0x7C, 0x3A, 0xED), 2));
    dialog->picker()->showSelection();
    // The dialog needs line edits with object names mileage and notes; findChild returns null if
    // no child has that name.
    dialog->findChild<QLineEdit*>(u"mileage"_s)->setText(u"48960"_s);
    dialog->findChild<QLineEdit*>(u"notes"_s)->setText(u"Rayure légère sur la portière arrière gauche"_s);
    return new Stage(parent, dialog, QSize(800, 900));
}

/// The read of the saved reports has ended (offline here: its message is shown).
bool photosReady(QWidget* page)
{
    // Ready test for the photos page. It returns false while the dialog is missing or has no load
    // message, and true once the offline read has ended with one.
    auto* dialog = page->findChild<VehiclePhotosDialog*>();
    return dialog && !dialog->loadMessage().isEmpty();
}

shots::Page page(const char* name, std::function<QWidget*(QWidget*)> make, QSize size,
                 std::function<bool(QWidget*)> ready = {})
{
    // Every page registered here uses this file's seed. If no ready test is given, an empty
    // function is stored.
    shots::Page p{QString::fromLatin1(name), std::move(make), seed};
    p.size = size;
    p.ready = std::move(ready);
    return p;
}

// A note left out becomes an empty string. The view and kind names are passed through as they are.
DamageMark damage(const char* view, double x, double y, const char* kind, const char* size, const char* note = "")
{
    return DamageMark{.view = QString::fromLatin1(view),
                      .x = x,
                      .y = y,
                      .kind = QString::fromLatin1(kind),
                      .size = QString::fromLatin1(size),
                      .note = QString::fromUtf8(note)};
}

/// The inspection of a contract of the Duster, at departure or return, scrolled to `target`.
QWidget* inspection(QWidget* parent, const QString& type)
{
    Services& services = AppScope::of(parent);
    // car_id 12 ties this contract to the car-damage cache entry written below.
    const QJsonObject row{
        {u"id"_s, 58},     {u"contract_number"_s, u"CT-2025-00058"_s},   {u"car"_s, u"Dacia Duster"_s},
        {u"car_id"_s, 12}, {u"customer_name"_s, u"Youssef El Amrani"_s}, {u"status"_s, u"active"_s}};
    // What the agency's server sent before the line dropped: the car's last return, this contract's departure.
    const QList<DamageMark> lastReturn{damage("gauche", 0.72, 0.52, "rayure", "moyen", "Portière arrière"),
                                       damage("avant", 0.22, 0.62, "bosse", "petit")};
    // The departure holds the last return's two marks plus two new ones, four in all.
    const QList<DamageMark> departure =
        lastReturn
        + QList<DamageMark>{damage("dessus", 0.55, 0.3, "rayure", "petit"),
                            damage("droit", 0.3, 0.45, "manquant", "petit", "Enjoliveur")};
    // Caches a document of the form {"data": reports} under the object key Repo derives from the
    // request path.
    const auto put = [&](const QString& path, const QJsonArray& reports) {
        services.store().cachePut(Repo::objectKey(path),
                                  QString::fromUtf8(QJsonDocument(QJsonObject{{u"data"_s, reports}}).toJson()));
    };
    // The car's history is a single return report from another contract (id 41), carrying the two
    // earlier marks.
    put(u"/agency/car_damages.php?car_id=12"_s,
        {QJsonObject{{u"contract_id"_s, 41}, {u"type"_s, u"retour"_s}, {u"damages"_s, marksToJson(lastReturn)}}});
    // For a return inspection, the contract already has a departure report with the four marks,
    // its mileage and its fuel. For a departure inspection, the contract has no reports.
    put(u"/agency/contract_damage.php?id=58"_s, type == QLatin1String("retour")
                                                    ? QJsonArray{QJsonObject{{u"type"_s, u"depart"_s},
                                                                             {u"created_at"_s, u"2025-06-14 09:20"_s},
                                                                             {u"mileage"_s, 48210},
                                                                             {u"fuel_level"_s, u"plein"_s},
                                                                             {u"photos"_s, QJsonArray{}},
                                                                             {u"damages"_s, marksToJson(departure)}}}
                                                    : QJsonArray{});
    // Built only after both cache entries exist.
    auto* dialog = new VehiclePhotosDialog(services, row, type, nullptr);
    return new Stage(parent, dialog, QSize(800, 900));
}

/// Once the dialog has read what it could (offline here), its marks are laid
/// out as at the counter and the content scrolled to `target`.
std::function<bool(QWidget*)> staged(bool atReturn, const char* target)
{
    // Ready test that is called again until it returns true. The first call that finds the dialog
    // loaded with no marks places the marks, draws a signature and returns false. A later call
    // finds marks and scrolls. If the dialog already has marks when loaded, the signature step is
    // skipped.
    return [atReturn, target](QWidget* page) {
        auto* dialog = page->findChild<VehiclePhotosDialog*>();
        if (!dialog || !dialog->isLoaded())
            return false;
        DamageDiagram* diagram = dialog->damageDiagram();
        if (diagram->marks().isEmpty()) {
            diagram->setMarks(
                atReturn ? QList<DamageMark>{damage("arriere", 0.3, 0.58, "bris", "grand", "Feu arrière gauche")}
                         : QList<DamageMark>{damage("dessus", 0.55, 0.3, "rayure", "petit"),
                                             damage("droit", 0.3, 0.45, "manquant", "petit", "Enjoliveur")});
            diagram->setMarks(diagram->marks()); // drawn once the known marks are in place
            diagram->select(0);
            SignatureField* field = dialog->signature();
            QWidget* pad = field->pad();
            // Builds mouse events at points local to the pad, with the global position from
            // mapToGlobal. The left button is held on press and move, and released on release.
            const auto send = [pad](QEvent::Type type, QPointF at) {
                QMouseEvent e(type, at, pad->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(pad, &e);
            };
            send(QEvent::MouseButtonPress, QPointF(40, 90));
            // 61 moves from x 40 to 340 with y = 90 - 40·sin(9t)·(1-t). At t = 0.5 that is about
            // 90 + 19.5 = 109.5; at t = 1 it returns to 90. The result is a wave that flattens
            // out.
            for (int i = 0; i <= 60; ++i) {
                const double t = i / 60.0;
                send(QEvent::MouseMove, QPointF(40 + 300 * t, 90 - 40 * std::sin(t * 9) * (1 - t)));
            }
            send(QEvent::MouseButtonRelease, QPointF(340, 80));
            // A second, straight stroke under the first, drawn before the field is accepted.
            send(QEvent::MouseButtonPress, QPointF(120, 120));
            send(QEvent::MouseMove, QPointF(260, 110));
            send(QEvent::MouseButtonRelease, QPointF(260, 110));
            field->accept();
            return false; // scrolled once the content has its new height
        }
        // ensureWidgetVisible brings the target into view first, then the scroll bar is set
        // exactly. For diagram, the content scrolls to 40 px above the diagram's top. For
        // signature, it scrolls to the bottom. With no scroll area the page still counts as ready.
        if (auto* scroll = dialog->findChild<QScrollArea*>()) {
            QWidget* to = QByteArray(target) == "signature" ? static_cast<QWidget*>(dialog->signature())
                                                            : static_cast<QWidget*>(diagram);
            scroll->ensureWidgetVisible(to, 0, 0);
            if (QByteArray(target) == "diagram")
                scroll->verticalScrollBar()->setValue(to->mapTo(scroll->widget(), QPoint(0, 0)).y() - 40);
            else
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        }
        return true;
    };
}

// Pages are registered during static initialisation; kPages exists only to run these calls.
// Because of &&, the first add that returns false stops the registration of the pages after it.
const bool kPages = shots::add(page("new-contract", newContract, QSize(1100, 1760)))
                    && shots::add(page("photos", vehiclePhotos, QSize(1100, 960), photosReady))
                    && shots::add(page(
                        "damage-depart", [](QWidget* p) { return inspection(p, u"depart"_s); }, QSize(1100, 960),
                        staged(false, "diagram")))
                    && shots::add(page(
                        "damage-return", [](QWidget* p) { return inspection(p, u"retour"_s); }, QSize(1100, 960),
                        staged(true, "diagram")))
                    && shots::add(page(
                        "signature", [](QWidget* p) { return inspection(p, u"retour"_s); }, QSize(1100, 960),
                        staged(true, "signature")));

} // namespace
