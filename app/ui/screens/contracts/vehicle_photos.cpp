/*
 * Records a departure or return inspection for one contract row: it lists the reports already
 * saved on the server for the chosen type, and it collects new photos, mileage, fuel, notes,
 * damage marks and a signature into one queued "contract.photos" operation. The first show starts
 * `load`, which reads the saved reports, the car's known damage and the damage prices;
 * `showReports` and `showDamage` then rebuild the view from that state. Each photo tile without a
 * cached picture starts a `fetch`, which rebuilds the report list again. `save` hands the photo
 * selection over to the outbox, and otherwise the destructor discards it. `chargeDamage` passes
 * the total of the marks added here to the contract return form.
 */
#include "ui/screens/contracts/vehicle_photos.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_scope.h"
#include "core/api.h"
#include "core/failure.h"
#include "core/pdf_service.h"
#include "core/repo.h"
#include "core/session.h"
#include "core/sync.h"
#include "core/values.h"
#include "i18n.h"
#include "services.h"
#include "theme.h"
#include "ui/form_dialog.h"
#include "ui/launch.h"
#include "ui/login_screen.h"
#include "ui/screens/contracts/contract_actions.h"
#include "ui/widgets/damage_diagram.h"
#include "ui/widgets/photo_slots.h"
#include "ui/widgets/signature_pad.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/segmented.h"
#include "ui/widgets/text.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace {

// The order matches the selector's two segments, so an index from the selector maps straight to a
// type here; an unknown type given to the constructor falls back to the first one, "depart".
const QStringList kTypes{u"depart"_s, u"retour"_s};

/// A server photo's tile: the picture cropped to fill, a progress indicator
/// while it is fetched, a broken-image icon when it could not be.
class RemoteThumb : public QAbstractButton {
public:
    // A null picture means the photo is still being fetched or could not be; such a tile takes no
    // focus and gets no hand cursor, because clicking it opens nothing.
    RemoteThumb(const QPixmap& picture, bool failed, QWidget* parent) : QAbstractButton(parent), m_picture(picture), m_failed(failed)
    {
        setFixedSize(PhotoTile::kWidth, PhotoTile::kHeight);
        setFocusPolicy(picture.isNull() ? Qt::NoFocus : Qt::StrongFocus);
        if (!picture.isNull())
            setCursor(Qt::PointingHandCursor);
        // The spinner appears only while the fetch is pending; a failed tile draws the
        // broken-image icon in `paintEvent` instead.
        if (picture.isNull() && !failed) {
            auto* spinner = new Spinner(this, AppTheme::primary);
            spinner->move((width() - spinner->width()) / 2, (height() - spinner->height()) / 2);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        paintTile(this, m_picture, m_failed ? u"image-off"_s : QString(), hasFocus());
    }

private:
    QPixmap m_picture;
    bool m_failed;
};

// Builds the heading of one saved report from its creation time, mileage with its unit and fuel
// level, leaving out empty parts. When `created_at` has at least ten characters, the whole value
// goes through `frDate` and the rest after the tenth character (for example a time) is appended
// unchanged; a shorter value is shown as it is.
QString reportLine(const QJsonObject& report)
{
    const QString at = textOf(report, "created_at");
    QStringList parts{at.size() >= 10 ? frDate(at) + at.mid(10) : at};
    if (const QString km = textOf(report, "mileage"); !km.isEmpty())
        parts << unitText(km, Unit::km);
    if (const QString fuel = textOf(report, "fuel_level"); !fuel.isEmpty())
        parts << fuel;
    return partsLine(parts);
}

} // namespace

VehiclePhotosDialog::VehiclePhotosDialog(Services& services, QJsonObject row, const QString& type, QWidget* parent)
    : QDialog(parent), m_services(services), m_row(std::move(row)), m_type(kTypes.contains(type) ? type : kTypes.first())
{
    // The subtitle joins the contract number, the car and the customer name from the row.
    QVBoxLayout* outer = dialogFrame(this, u"vehiclePhotosDialog"_s, u"Photos du véhicule"_s,
                                     partsLine({textOf(m_row, "contract_number"), textOf(m_row, "car"),
                                                textOf(m_row, "customer_name")}));
    setMinimumWidth(680);
    resize(760, 760);

    m_types = new SegmentedSelector({u"Départ (avant)"_s, u"Retour (après)"_s}, int(kTypes.indexOf(m_type)), this);
    m_types->setObjectName(u"photoType"_s);
    // `setType` returns early for the type already current, so setting the selector from `setType`
    // does not start a second round of rendering.
    connect(m_types, &SegmentedSelector::changed, this, [this](int index) { setType(kTypes.value(index)); });
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(m_types);
    typeRow->addStretch(1);
    outer->addLayout(typeRow);

    QVBoxLayout* column = scrollingColumn(outer, this);
    QWidget* content = column->parentWidget();
    column->addWidget(groupHeading(u"Déjà enregistrées"_s, content));
    m_reportsBox = new QWidget(content);
    m_reportsBox->setObjectName(u"savedReports"_s);
    m_reportsLayout = new QVBoxLayout(m_reportsBox);
    m_reportsLayout->setContentsMargins(0, 0, 0, 0);
    m_reportsLayout->setSpacing(8);
    column->addWidget(m_reportsBox);
    column->addSpacing(8);
    column->addWidget(groupHeading(u"Ajouter des photos"_s, content));
    // The picker writes into `m_selection`, which this dialog owns until `save` hands it over.
    m_picker = new PhotoSlotsPicker(m_selection, services.photoStore(), content);
    column->addWidget(m_picker);

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(14);
    fields->setVerticalSpacing(4);
    // Links each label to its field and gives the field the same translated accessible name.
    auto label = [content](const QString& fr, QWidget* buddy) {
        auto* l = new QLabel(quillmar::tr(fr), content);
        l->setBuddy(buddy);
        buddy->setAccessibleName(quillmar::tr(fr));
        return l;
    };
    m_mileage = new QLineEdit(content);
    m_mileage->setObjectName(u"mileage"_s);
    // Accepts up to nine digits and also an empty text; `save` leaves `mileage` out of the body
    // when the field is empty.
    m_mileage->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,9}"_s), m_mileage));
    m_fuel = choiceCombo(fuelLevels(), content);
    m_fuel->setObjectName(u"fuel"_s);
    m_notes = new QLineEdit(content);
    m_notes->setObjectName(u"notes"_s);
    fields->addWidget(label(u"Kilométrage"_s, m_mileage), 0, 0);
    fields->addWidget(label(u"Carburant"_s, m_fuel), 0, 1);
    fields->addWidget(m_mileage, 1, 0);
    fields->addWidget(m_fuel, 1, 1);
    fields->addWidget(label(u"Remarques"_s, m_notes), 2, 0, 1, 2);
    fields->addWidget(m_notes, 3, 0, 1, 2);
    column->addLayout(fields);

    column->addSpacing(8);
    column->addWidget(groupHeading(u"Dégâts"_s, content));
    m_damage = new DamageDiagram(content);
    m_damage->setMinimumHeight(330);
    m_damage->setPhotoChoices(photoAngles());
    column->addWidget(m_damage);
    m_damageNote = new QLabel(content);
    m_damageNote->setObjectName(u"knownDamageNote"_s);
    m_damageNote->setWordWrap(true);
    m_damageNote->setStyleSheet(AppTheme::sheet(u"color: @mutedText; font-size: 12px;"_s));
    column->addWidget(m_damageNote);
    // This box holds the list of new damage and the charge button. `showDamage` shows it only for
    // the return type.
    m_returnBox = new QWidget(content);
    m_returnBox->setObjectName(u"newDamage"_s);
    auto* returnColumn = new QVBoxLayout(m_returnBox);
    returnColumn->setContentsMargins(0, 0, 0, 0);
    returnColumn->setSpacing(6);
    m_newList = new QLabel(m_returnBox);
    m_newList->setObjectName(u"newDamageList"_s);
    m_newList->setTextFormat(Qt::PlainText);
    m_newList->setWordWrap(true);
    returnColumn->addWidget(m_newList);
    auto* chargeRow = new QHBoxLayout;
    m_charge = new Button(u"Facturer les dégâts"_s, m_returnBox);
    m_charge->setObjectName(u"chargeDamage"_s);
    m_charge->setSecondary(true);
    connect(m_charge, &QPushButton::clicked, this, &VehiclePhotosDialog::chargeDamage);
    chargeRow->addWidget(m_charge);
    chargeRow->addStretch(1);
    returnColumn->addLayout(chargeRow);
    column->addWidget(m_returnBox);
    // Every change of the marks recomputes the list and the total of new damage.
    connect(m_damage, &DamageDiagram::changed, this, &VehiclePhotosDialog::showDamage);

    column->addSpacing(8);
    column->addWidget(groupHeading(u"Signature du client"_s, content));
    m_signature = new SignatureField(content);
    column->addWidget(m_signature);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    auto* pdf = new Button(u"PDF état des lieux"_s, u"file-text"_s, this);
    pdf->setObjectName(u"inspectionPdf"_s);
    pdf->setSecondary(true);
    connect(pdf, &QPushButton::clicked, this, &VehiclePhotosDialog::openPdf);
    buttons->addWidget(pdf);
    buttons->addStretch(1);
    auto* close = new Button(u"Fermer"_s, this);
    close->setObjectName(u"closeButton"_s);
    close->setSecondary(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    auto* save = new Button(u"Enregistrer les photos"_s, this);
    save->setObjectName(u"saveButton"_s);
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, &VehiclePhotosDialog::save);
    buttons->addWidget(save);
    outer->addLayout(buttons);
    // First render with nothing loaded yet; `load` runs only once the dialog is shown.
    showReports();
    showDamage();
}

// Unless `save` handed the selection to the outbox, the picked photo files are discarded together
// with the dialog.
VehiclePhotosDialog::~VehiclePhotosDialog()
{
    if (!m_handedOver)
        m_selection.discard();
}

// The guard makes loading start on the first show only; later shows reuse what was loaded.
void VehiclePhotosDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_loadStarted)
        return;
    m_loadStarted = true;
    launch(this, load());
}

// Each await is followed by a check of `self`, because the dialog may be closed while a read is
// pending. The results are stored together only after all three reads, so the view never mixes old
// and new data. A failed report read does not stop the other two reads: `m_reports` then stays
// empty and the message is shown in its place.
QCoro::Task<> VehiclePhotosDialog::load()
{
    QPointer<VehiclePhotosDialog> self(this);
    m_loading = true;
    showReports();
    std::optional<QJsonArray> reports;
    QString message;
    try {
        // Kept for offline use: the return compares with the departure even when the line is down.
        auto reading = m_services.repo().object(u"/agency/contract_damage.php?id="_s + textOf(m_row, "id"));
        const LoadedObject answer = co_await std::move(reading);
        // A missing "data" key gives an empty array, which is shown as "no photo yet" rather than
        // as an error.
        reports = answer.data.value(u"data"_s).toArray();
    } catch (const OfflineFailure&) {
        message = u"Hors ligne : les photos déjà envoyées s'affichent avec Internet. Vous pouvez quand même en ajouter."_s;
    } catch (const Failure& failure) {
        message = failure.message();
    }
    if (!self)
        co_return;
    // The car's known damage is read with the contract id as well as the car id.
    auto known = carKnownDamage(m_services, textOf(m_row, "car_id"), textOf(m_row, "id"));
    const KnownDamage carKnown = co_await std::move(known);
    if (!self)
        co_return;
    auto pricing = loadDamagePrices(m_services);
    const DamagePrices prices = co_await std::move(pricing);
    if (!self)
        co_return;
    m_carKnown = carKnown;
    m_prices = prices;
    m_loading = false;
    m_reports = reports;
    m_loadMessage = message;
    showReports();
    showDamage();
}

void VehiclePhotosDialog::setType(const QString& type)
{
    if (!kTypes.contains(type) || type == m_type)
        return;
    m_type = type;
    m_types->setCurrent(int(kTypes.indexOf(type)));
    showReports();
    showDamage();
}

void VehiclePhotosDialog::showDamage()
{
    // At return, the grey marks come from the return already saved, or else from the departure. At
    // departure, they come from the departure already saved, or else from the car's known damage,
    // whose own message replaces the default note when it has one.
    const bool atReturn = m_type == QLatin1String("retour");
    const QJsonArray reports = m_reports.value_or(QJsonArray());
    QList<DamageMark> known;
    QString note;
    if (atReturn) {
        // The return starts from what the departure (or an earlier save of the return) recorded.
        known = reportMarks(reports, u"retour"_s);
        if (known.isEmpty())
            known = reportMarks(reports, u"depart"_s);
        note = u"En gris : les dégâts constatés au départ. Marquez les nouveaux dégâts."_s;
    } else {
        known = reportMarks(reports, u"depart"_s);
        if (known.isEmpty())
            known = m_carKnown.marks;
        note =
            !m_carKnown.message.isEmpty() ? m_carKnown.message : u"En gris : les dégâts constatés au dernier retour."_s;
    }
    // Each diagram setter is called only when the value differs, so repeated calls from `changed`
    // or `load` leave the diagram as it is.
    if (m_damage->returnMode() != atReturn)
        m_damage->setReturnMode(atReturn);
    if (m_damage->knownMarks() != known)
        m_damage->setKnownMarks(known);
    // The note stays empty while loading, since the grey marks are not known yet.
    m_damageNote->setText(m_loading ? QString() : quillmar::tr(note));
    m_returnBox->setVisible(atReturn);
    // New damage is the drawn marks not already among the known ones, as `newMarks` decides.
    const QList<DamageMark> fresh = newDamage();
    QStringList lines;
    for (qsizetype i = 0; i < fresh.size(); ++i) {
        const DamageMark& m = fresh.at(i);
        // Each line gives kind, size, view and the price from the loaded price table for that kind
        // and size.
        lines << trf(u"• {0}, {1} — {2} : {3}"_s,
                     {quillmar::tr(choiceLabel(damageKinds(), m.kind)), quillmar::tr(choiceLabel(damageSizes(), m.size)),
                      quillmar::tr(choiceLabel(damageViews(), m.view)), dh(m_prices.price(m.kind, m.size))});
    }
    m_newList->setText(bidiForDisplay(fresh.isEmpty() ? quillmar::tr(u"Aucun nouveau dégât."_s)
                                       : quillmar::tr(u"Nouveaux dégâts"_s) + u"\n"_s + lines.join(u"\n"_s) + u"\n"_s
                                             + trf(u"Total : {0}"_s, {dh(damageTotal())})));
    // Charging is possible only with at least one new mark and while the contract status is not
    // "terminee".
    m_charge->setEnabled(!fresh.isEmpty() && textOf(m_row, "status") != QLatin1String("terminee"));
}

QList<DamageMark> VehiclePhotosDialog::newDamage() const
{
    return newMarks(m_damage->knownMarks(), m_damage->marks());
}

double VehiclePhotosDialog::damageTotal() const
{
    return m_prices.total(newDamage());
}

void VehiclePhotosDialog::chargeDamage()
{
    const QList<DamageMark> fresh = newDamage();
    if (fresh.isEmpty())
        return;
    // The coroutine lambda gets the dialog pointer and the form task as parameters, not captures,
    // because a coroutine lambda's captures do not outlive its first suspension. Once the return
    // form reports that it queued the charge, the button is disabled.
    launch(this, [](QPointer<VehiclePhotosDialog> self, QCoro::Task<bool> form) -> QCoro::Task<> {
        const bool queued = co_await std::move(form);
        if (self && queued)
            self->m_charge->setEnabled(false);
    }(this, contractReturn(this, m_row, std::pair<double, QString>(damageTotal(), damageReason(fresh)))));
}

void VehiclePhotosDialog::showReports()
{
    // Empties the list before rebuilding it: widgets are released through `deleteLater`, and the
    // layout items are deleted at once.
    while (QLayoutItem* item = m_reportsLayout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    auto note = [this](const QString& fr) {
        auto* l = new Text(fr, m_reportsBox);
        l->setObjectName(u"reportsMessage"_s);
        l->setColor(AppTheme::mutedText);
        l->setWordWrap(true);
        m_reportsLayout->addWidget(l);
    };
    // The order of checks is: the spinner while loading, then the load message when no reports
    // could be read, then the reports of the current type.
    if (m_loading) {
        auto* spinner = new Spinner(m_reportsBox, AppTheme::primary);
        m_reportsLayout->addWidget(spinner);
        return;
    }
    if (!m_reports) {
        if (!m_loadMessage.isEmpty())
            note(m_loadMessage);
        return;
    }
    bool any = false;
    for (const QJsonValue& v : *m_reports) {
        const QJsonObject report = v.toObject();
        if (textOf(report, "type") != m_type)
            continue;
        any = true;
        auto* line = new QLabel(reportLine(report), m_reportsBox);
        line->setTextFormat(Qt::PlainText);
        line->setStyleSheet(AppTheme::sheet(u"font-weight: 600;"_s));
        m_reportsLayout->addWidget(line);
        auto* row = new QWidget(m_reportsBox);
        auto* flow = new QGridLayout(row);
        flow->setContentsMargins(0, 0, 0, 0);
        flow->setHorizontalSpacing(12);
        const QJsonArray photos = report.value(u"photos"_s).toArray();
        // Four tiles per row, with the stretch in column four keeping them left. For example, six
        // photos take row 0 (columns 0–3) and row 1 (columns 0–1).
        const int columns = 4;
        for (qsizetype i = 0; i < photos.size(); ++i)
            flow->addWidget(thumbnail(photos.at(i).toObject(), row), int(i / columns), int(i % columns), Qt::AlignLeft);
        flow->setColumnStretch(columns, 1);
        m_reportsLayout->addWidget(row);
    }
    if (!any)
        note(u"Aucune photo pour le moment."_s);
}

// Uses the cached picture when there is one. Otherwise it starts a fetch, unless this url already
// failed or is already being fetched, so each url is downloaded at most once at a time.
QWidget* VehiclePhotosDialog::thumbnail(const QJsonObject& photo, QWidget* parent)
{
    const QString url = textOf(photo, "url");
    const QString caption = angleLabel(textOf(photo, "caption"));
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const QPixmap picture = m_pictures.value(url);
    auto* tile = new RemoteThumb(picture, m_failed.contains(url), box);
    tile->setAccessibleName(quillmar::tr(caption));
    column->addWidget(tile);
    auto* label = new QLabel(quillmar::tr(caption), box);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(AppTheme::sheet(u"color: @secondaryText; font-size: 12px;"_s));
    column->addWidget(label);
    if (!picture.isNull()) {
        // The viewer reads the picture from the cache when it is clicked, not when the tile is
        // built.
        connect(tile, &QAbstractButton::clicked, this, [this, url, caption] {
            auto* viewer = new PhotoViewer(m_pictures.value(url), caption, this);
            viewer->setAttribute(Qt::WA_DeleteOnClose);
            viewer->open();
        });
    } else if (!m_failed.contains(url) && !m_fetching.contains(url)) {
        launch(this, fetch(url));
    }
    return box;
}

// A download failure and bytes that do not decode both leave the picture null. Either way the url
// goes into `m_failed`, and no further attempt is made while the dialog lives. The report list is
// then rebuilt so the tile shows the picture or the broken icon.
QCoro::Task<> VehiclePhotosDialog::fetch(QString url)
{
    QPointer<VehiclePhotosDialog> self(this);
    m_fetching.insert(url);
    QPixmap picture;
    try {
        auto download = m_services.api().getUrlBytes(url);
        const QByteArray bytes = co_await std::move(download);
        picture.loadFromData(bytes);
    } catch (const Failure&) {
        // shown as a broken picture
    }
    if (!self)
        co_return;
    m_fetching.remove(url);
    if (picture.isNull())
        m_failed.insert(url);
    else
        m_pictures.insert(url, picture);
    showReports();
}

void VehiclePhotosDialog::save()
{
    // Saving waits until the picker has finished picking.
    if (m_picker->isPicking())
        return;
    // At least one photo, one damage mark or an accepted signature is required.
    if (m_selection.isEmpty() && m_damage->marks().isEmpty() && !m_signature->isAccepted()) {
        snack(this, u"Ajoutez au moins une photo."_s, false);
        return;
    }
    // The body always carries `partial` "1", the report type and the fuel level; mileage and notes
    // are added only when they are not empty.
    QJsonObject body{{u"partial"_s, u"1"_s}, {u"report_type"_s, m_type}, {u"fuel_level"_s, m_fuel->currentData().toString()}};
    if (const QString km = m_mileage->text().trimmed(); !km.isEmpty())
        body.insert(u"mileage"_s, km);
    if (const QString notes = m_notes->text().trimmed(); !notes.isEmpty())
        body.insert(u"general_notes"_s, notes);
    FileParts files = m_selection.toFiles();
    if (m_signature->isAccepted()) {
        try {
            // The accepted signature is stored as a PNG file in the photo store's folder and
            // appended as the last file part. If that fails, the failure is reported and nothing
            // is queued.
            files.append({u"signature"_s, storeSignature(m_services.photoStore().folder(), m_signature->png())});
        } catch (...) {
            reportFailure(this, std::current_exception());
            return;
        }
    }
    // `reportDamages` receives the known marks, the drawn marks and whether any file goes along;
    // the `damages` field is sent only when it returns marks.
    if (const QList<DamageMark> damages = reportDamages(m_damage->knownMarks(), m_damage->marks(), !files.isEmpty());
        !damages.isEmpty())
        body.insert(u"damages"_s, marksToJson(damages));
    const QString number = textOf(m_row, "contract_number");
    Operation op{.kind = u"contract.photos"_s,
                 .label = fillFr(
                     m_type == QLatin1String("depart") ? u"Photos départ — {0}"_s : u"Photos retour — {0}"_s, {number}),
                 .method = u"POST"_s,
                 .path = u"/agency/contract_damage.php?id="_s + textOf(m_row, "id"),
                 .body = body,
                 .files = files};
    // If queuing fails, the signature file written above is removed again; it is `files.last()`
    // because it was appended last. The picked photos stay in the selection, and the dialog stays
    // open.
    try {
        m_services.syncService().enqueue(std::move(op));
    } catch (...) {
        if (m_signature->isAccepted())
            deleteQuietly(files.last().second);
        reportFailure(this, std::current_exception());
        return;
    }
    // After the handover the destructor no longer discards the selection, because the outbox now
    // holds the files.
    m_selection.handOver();
    m_handedOver = true;
    // The message goes to the parent when there is one, since this dialog closes right after.
    QWidget* notice = parentWidget() ? parentWidget() : this;
    snack(notice, m_services.session().online() ? u"Photos enregistrées, envoi en cours."_s
                                                : u"Photos enregistrées sur cet ordinateur. Envoyées au retour de la connexion."_s);
    accept();
}

void VehiclePhotosDialog::openPdf()
{
    snack(this, u"Préparation du PDF…"_s);
    // The pointer and the PDF service are passed in as parameters for the same reason as in
    // `chargeDamage`. The error is shown only if the dialog still exists and the file could not be
    // opened.
    launch(this, [](QPointer<VehiclePhotosDialog> self, PdfService& pdfs, QCoro::Task<QString> file) -> QCoro::Task<> {
        const QString path = co_await std::move(file);
        if (self && !pdfs.open(path))
            snack(self, u"Le fichier n'a pas pu être ouvert."_s, false);
    }(this, m_services.pdfService(), m_services.pdfService().damageReport(textOf(m_row, "id"))));
}

// Creates the dialog as a child of `context` and runs it. Once it finishes, the dialog is deleted
// later; the QPointer is null if the dialog was already destroyed, for example together with its
// parent.
void showVehiclePhotos(QWidget* context, const QJsonObject& row, const QString& type)
{
    auto* dialog = new VehiclePhotosDialog(AppScope::of(context), row, type, context);
    launch(context, [](QPointer<VehiclePhotosDialog> d) -> QCoro::Task<> {
        auto finished = runDialog(d);
        co_await std::move(finished);
        if (d)
            d->deleteLater();
    }(dialog));
}

} // namespace quillmar
