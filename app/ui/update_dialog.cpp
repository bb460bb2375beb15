/*
 * Shows one of two pages built once in the constructor: a short "up to date" note, or an offer
 * with version, release notes, what a restart means for queued work, download progress, any
 * failure and two buttons. `refresh` decides everything visible from the update service (its info,
 * progress and whether it can install), the sync queue's size and the dialog's own state
 * (`m_installing`, `m_error`, `m_package`); it runs on each `UpdateService::changed` and around
 * each step of `proceed`. `proceed` is the coroutine behind the main button: it downloads, then
 * either hands over to the installer and ends the program through the `programExit` hook, or keeps
 * the package path and reveals it. `fitHeight` keeps the fixed-width dialog exactly as tall as its
 * layout, and while `m_installing` is set the dialog refuses to close.
 */
#include "ui/update_dialog.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_scope.h"
#include "core/update_service.h"
#include "i18n.h"
#include "services.h"
#include "theme.h"
#include "ui/form_dialog.h"
#include "ui/launch.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/text.h"

namespace quillmar {

namespace {

// A function-local static, so the hook exists before its first use; `setProgramExit` writes it and
// `proceed` calls `QCoreApplication::exit` whenever it is empty.
std::function<void(int)>& programExit()
{
    static std::function<void(int)> exit;
    return exit;
}

/// The end-aligned row of buttons.
QHBoxLayout* buttonRow(std::initializer_list<QWidget*> buttons)
{
    // The stretch comes first, so the buttons sit at the end edge; a horizontal box follows the
    // layout direction, so in right-to-left they land on the left.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addStretch(1);
    for (QWidget* b : buttons)
        row->addWidget(b);
    return row;
}

} // namespace

void UpdateDialog::setProgramExit(std::function<void(int)> exit)
{
    // Moving in an empty function makes `programExit()` test false in `proceed`, which brings back
    // the default exit.
    programExit() = std::move(exit);
}

// Both pages and all their widgets are made here; afterwards only visibility and texts change. The
// connection to `changed` is made before the first `refresh`, so that no service update between
// them is lost.
UpdateDialog::UpdateDialog(Services& services, QWidget* parent) : QDialog(parent), m_services(services)
{
    setObjectName(QStringLiteral("updateDialog"));
    setWindowTitle(QStringLiteral("Quillmar Desktop"));
    setModal(true);
    // Only the width is fixed here; `fitHeight` derives the height from the layout at this width.
    setFixedWidth(520);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(26, 24, 26, 22);

    // No update known.
    m_upToDate = new QWidget(this);
    auto* upToDate = new QVBoxLayout(m_upToDate);
    upToDate->setContentsMargins(0, 0, 0, 0);
    upToDate->setSpacing(20);
    auto* latest = new Text(QStringLiteral("Vous utilisez déjà la dernière version."), m_upToDate);
    latest->setObjectName(QStringLiteral("upToDateText"));
    latest->setPixelSize(15, QFont::DemiBold);
    latest->setWordWrap(true);
    upToDate->addWidget(latest);
    auto* close = new Button(QStringLiteral("Fermer"), m_upToDate);
    close->setObjectName(QStringLiteral("updateClose"));
    // Connected to the override, so the close button also does nothing while installing.
    connect(close, &QPushButton::clicked, this, &UpdateDialog::reject);
    upToDate->addLayout(buttonRow({close}));
    outer->addWidget(m_upToDate);

    // An update on offer.
    m_offer = new QWidget(this);
    auto* offer = new QVBoxLayout(m_offer);
    offer->setContentsMargins(0, 0, 0, 0);
    offer->setSpacing(16);

    auto* head = new QHBoxLayout;
    head->setSpacing(14);
    auto* badge = new QLabel(m_offer);
    badge->setObjectName(QStringLiteral("updateIcon"));
    badge->setFixedSize(48, 48);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(AppTheme::sheet(QStringLiteral("background: @infoFill; border-radius: 12px;")));
    badge->setPixmap(iconPixmap(QStringLiteral("refresh-cw"), AppTheme::primary, 24, devicePixelRatioF()));
    head->addWidget(badge, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    // Title and current version start empty; `refresh` fills them before the dialog is shown.
    m_title = new Text(QString(), m_offer);
    m_title->setObjectName(QStringLiteral("updateTitle"));
    m_title->setProperty("role", QStringLiteral("heading"));
    m_title->setPixelSize(19, QFont::Bold);
    titles->addWidget(m_title);
    m_current = new Text(QString(), m_offer);
    m_current->setObjectName(QStringLiteral("updateCurrent"));
    m_current->setColor(AppTheme::secondaryText);
    titles->addWidget(m_current);
    head->addLayout(titles, 1);
    offer->addLayout(head);

    // Holds the "NOUVEAUTÉS" caption and the note rows; `rebuildNotes` hides it when there are no
    // notes.
    m_notesBox = new QWidget(m_offer);
    auto* notes = new QVBoxLayout(m_notesBox);
    notes->setContentsMargins(0, 0, 0, 0);
    notes->setSpacing(6);
    auto* notesLabel = new Text(QStringLiteral("NOUVEAUTÉS"), m_notesBox);
    notesLabel->setPixelSize(11.5, QFont::Bold);
    notesLabel->setColor(AppTheme::mutedText);
    notes->addWidget(notesLabel);
    m_notesList = new QVBoxLayout;
    m_notesList->setSpacing(4);
    notes->addLayout(m_notesList);
    // Long release notes scroll between the title and the buttons.
    auto* notesScroll = new QScrollArea(m_offer);
    notesScroll->setObjectName(QStringLiteral("updateNotesScroll"));
    // A resizable widget follows the viewport's width, and with no horizontal scroll bar long
    // notes wrap instead of widening the box.
    notesScroll->setWidgetResizable(true);
    notesScroll->setFrameShape(QFrame::NoFrame);
    notesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    notesScroll->setWidget(m_notesBox);
    // Both the viewport and the box are left unfilled, so the dialog's own background shows behind
    // the notes.
    notesScroll->viewport()->setAutoFillBackground(false);
    m_notesBox->setAutoFillBackground(false);
    // Stretch factor 1 gives the notes any spare height before the other rows get it.
    offer->addWidget(notesScroll, 1);

    m_consequence = new Text(QString(), m_offer);
    m_consequence->setObjectName(QStringLiteral("updateConsequence"));
    m_consequence->setWordWrap(true);
    m_consequence->setColor(AppTheme::secondaryText);
    offer->addWidget(m_consequence);

    m_progressBox = new QWidget(m_offer);
    auto* progress = new QVBoxLayout(m_progressBox);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(6);
    m_progressBar = new QProgressBar(m_progressBox);
    m_progressBar->setObjectName(QStringLiteral("updateProgressBar"));
    // A 0–1000 range keeps a tenth of a percent; `refresh` maps the service's fraction onto it,
    // e.g. 0.4567 → 457.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(8);
    m_progressBar->setStyleSheet(
        AppTheme::sheet(QStringLiteral("QProgressBar { background: @neutralFill; border: none; border-radius: 4px; }"
                                       "QProgressBar::chunk { background: @primary; border-radius: 4px; }")));
    progress->addWidget(m_progressBar);
    m_progressText = new Text(QString(), m_progressBox);
    m_progressText->setObjectName(QStringLiteral("updateProgressText"));
    m_progressText->setColor(AppTheme::secondaryText);
    progress->addWidget(m_progressText);
    offer->addWidget(m_progressBox);

    m_errorBox = new QWidget(m_offer);
    m_errorBox->setObjectName(QStringLiteral("updateErrorBox"));
    m_errorBox->setAttribute(Qt::WA_StyledBackground);
    m_errorBox->setStyleSheet(AppTheme::sheet(
        QStringLiteral("QWidget#updateErrorBox { background: @errorBoxFill; border: 1px solid @errorBoxBorder; "
                       "border-radius: 10px; }")));
    auto* errorRow = new QHBoxLayout(m_errorBox);
    errorRow->setContentsMargins(12, 10, 12, 10);
    m_errorLabel = new Text(QString(), m_errorBox);
    m_errorLabel->setObjectName(QStringLiteral("updateError"));
    // Plain text, so a failure message containing "<" or "&" is shown as written rather than read
    // as markup.
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setColor(AppTheme::danger);
    errorRow->addWidget(m_errorLabel);
    offer->addWidget(m_errorBox);

    m_later = new Button(QStringLiteral("Plus tard"), m_offer);
    m_later->setObjectName(QStringLiteral("updateLater"));
    m_later->setSecondary(true);
    // Disabled while installing; the extra sheet makes that state visibly grey.
    m_later->setStyleSheet(
        AppTheme::sheet(QStringLiteral("QPushButton:disabled { color: @faintText; border-color: @divider; }")));
    connect(m_later, &QPushButton::clicked, this, &UpdateDialog::reject);
    m_install = new Button(QStringLiteral("Installer maintenant"), QStringLiteral("download"), m_offer);
    m_install->setObjectName(QStringLiteral("updateInstall"));
    connect(m_install, &QPushButton::clicked, this,
            [this] { launch(this, m_services.updateService().canInstall() ? install() : downloadPackage()); });
    offer->addSpacing(4);
    offer->addLayout(buttonRow({m_later, m_install}));
    outer->addWidget(m_offer);

    connect(&m_services.updateService(), &UpdateService::changed, this, &UpdateDialog::refresh);
    refresh();
}

// Rebuilds every visible text and state from the current service and dialog state, so it can be
// called any number of times in any order.
void UpdateDialog::refresh()
{
    const UpdateService& service = m_services.updateService();
    const std::optional<UpdateInfo>& info = service.info();
    // An installation keeps its page even if a check clears the offer meanwhile.
    const bool offer = info || m_installing;
    // Exactly one of the two pages is visible.
    m_upToDate->setVisible(!offer);
    m_offer->setVisible(offer);
    if (!offer) {
        fitHeight();
        return;
    }
    // Title and notes change only while an offer exists; if it is cleared during an installation,
    // the last ones stay on screen.
    if (info) {
        setWindowTitle(trf(QStringLiteral("Mise à jour {0}"), {bidi(info->version)}));
        m_title->setFr(trf(QStringLiteral("Version {0} disponible"), {bidi(info->version)}));
        rebuildNotes(info->notes);
    }
    m_current->setFr(trf(QStringLiteral("Vous utilisez la version {0}."), {bidi(service.currentVersion())}));
    // The number of operations waiting in the sync queue picks the restart message. `trn` picks
    // singular or plural: 1 gives "Votre opération…", 3 gives "Vos 3 opérations…".
    const int queued = int(m_services.syncService().snapshot().size());
    // Manual mode: the platform cannot install, so the button downloads a package instead.
    const bool manual = !service.canInstall();
    // Three cases: a package is already downloaded (its path is shown), manual without a package
    // (the service's reason), or automatic install (the restart message).
    if (manual && !m_package.isEmpty())
        m_consequence->setFr(
            trf(QStringLiteral("Paquet enregistré : {0}. Son dossier est ouvert : installez-le à la main."),
                {bidi(QDir::toNativeSeparators(m_package))}));
    else if (manual)
        m_consequence->setFr(service.installUnavailable());
    else
        m_consequence->setFr(queued > 0
                             ? trn(QStringLiteral("L'application va se fermer puis se rouvrir. Votre opération "
                                                  "en attente est conservée et sera envoyée ensuite."),
                                   QStringLiteral("L'application va se fermer puis se rouvrir. Vos %n opérations "
                                                  "en attente sont conservées et seront envoyées ensuite."),
                                   queued)
                             : QStringLiteral("L'application va se fermer puis se rouvrir. Vos données restent "
                                              "sur cet ordinateur."));
    // No progress value means no download is running, and the bar and its text are hidden.
    const std::optional<double> progress = service.progress();
    m_progressBox->setVisible(progress.has_value());
    if (progress) {
        // The same fraction drives both, e.g. 0.4567 → bar 457 of 1000 and text "46 %".
        m_progressBar->setValue(qRound(*progress * 1000));
        m_progressText->setFr(trf(QStringLiteral("Téléchargement… {0} %"), {qRound(*progress * 100)}));
    }
    // The red box is visible only while an error from the last attempt is kept.
    m_errorBox->setVisible(m_error.has_value());
    if (m_error)
        m_errorLabel->setFr(*m_error);
    // Both buttons are disabled during a download or installation; with the guards in `reject` and
    // `closeEvent`, the dialog cannot be left until `proceed` ends.
    m_later->setEnabled(!m_installing);
    m_install->setEnabled(!m_installing);
    // In manual mode the button shows one of three labels: downloading, not yet downloaded, or
    // already downloaded (where it reveals the file again).
    if (manual)
        m_install->setFr(m_installing          ? QStringLiteral("Téléchargement…")
                         : m_package.isEmpty() ? QStringLiteral("Télécharger le paquet")
                                               : QStringLiteral("Afficher dans le dossier"));
    else
        m_install->setFr(m_installing ? QStringLiteral("Installation…") : QStringLiteral("Installer maintenant"));
    // Visibility and wrapped texts changed, so the height is measured again.
    fitHeight();
}

void UpdateDialog::fitHeight()
{
    // Wrapped lines need the height of the fixed width, which adjustSize does
    // not give; fonts settle only once the dialog is polished and shown.
    const int height = layout()->totalHeightForWidth(width());
    // `setFixedHeight` sets the minimum and maximum together; checking the minimum too catches a
    // height that already matches but has not been fixed yet.
    if (height != this->height() || minimumHeight() != height)
        setFixedHeight(height);
}

// The base handler runs first; then the height is re-fitted on layout requests (a text grew or a
// row appeared) and when the dialog is shown.
bool UpdateDialog::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        fitHeight();
    return handled;
}

// Replaces the note rows only when the list differs from the one shown, because `refresh` runs on
// every service change.
void UpdateDialog::rebuildNotes(const QStringList& notes)
{
    m_notesBox->setVisible(!notes.isEmpty());
    // The scroll area has no member pointer, so it is found by its object name; both it and the
    // box are hidden for an empty list.
    if (auto* scroll = findChild<QScrollArea*>(QStringLiteral("updateNotesScroll")))
        scroll->setVisible(!notes.isEmpty());
    if (notes == m_shownNotes)
        return;
    m_shownNotes = notes;
    // `takeAt(0)` returns null once the layout is empty. The item's widget is deleted first, then
    // the item itself; for a spacer the widget is null and deleting it does nothing.
    while (QLayoutItem* item = m_notesList->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& note : notes) {
        auto* row = new QWidget(m_notesBox);
        row->setObjectName(QStringLiteral("updateNote"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto* bullet = new QLabel(row);
        bullet->setFixedSize(6, 6);
        bullet->setStyleSheet(AppTheme::sheet(QStringLiteral("background: @primary; border-radius: 3px;")));
        line->addWidget(bullet, 0, Qt::AlignVCenter);
        auto* text = new Text(QString(), row);
        text->setVerbatim(bidi(note)); // release notes are shown as written
        text->setWordWrap(true);
        // Beside its bullet, on the page's leading side, whatever the note's own language.
        const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
        // The alignment comes from the application's layout direction when the rows are built.
        text->setAlignment((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
        line->addWidget(text, 1);
        m_notesList->addWidget(row);
    }
}

QCoro::Task<> UpdateDialog::install()
{
    // Both public entry points share `proceed`; only the flag differs.
    return proceed(true);
}

QCoro::Task<> UpdateDialog::downloadPackage()
{
    return proceed(false);
}

// Shared body of `install` and `downloadPackage`. It guards against re-entry, copies the offer,
// marks the dialog busy, awaits the download and then either ends the program or records the
// package or the failure.
QCoro::Task<> UpdateDialog::proceed(bool installAfter)
{
    UpdateService& service = m_services.updateService();
    // A second click or call while one is running returns at once.
    if (m_installing)
        co_return;
    // A package that is already downloaded and still on disk is only revealed again; if the file
    // is gone, it is downloaded once more.
    if (!installAfter && !m_package.isEmpty() && QFileInfo::exists(m_package)) {
        service.reveal(m_package); // downloaded already: shown again
        co_return;
    }
    // Nothing is offered, so there is nothing to download.
    if (!service.info())
        co_return;
    // Lets the code after each await notice that the dialog was deleted meanwhile.
    QPointer<UpdateDialog> self(this);
    // Copied because the service may change or clear its info while the download is awaited.
    const UpdateInfo info = *service.info();
    // Marked busy and refreshed before the first await, so the buttons are disabled and the labels
    // read "…" from the start.
    m_installing = true;
    m_error.reset();
    refresh();
    std::optional<QString> error;
    QString package;
    try {
        // Throws `UpdateFailure` with a message for the user; any other exception is turned into
        // text by `failureText`.
        const QString file = co_await service.download(info);
        if (!installAfter) {
            package = file;
        } else {
            // On success the program is ended with code 0 and the coroutine returns without
            // touching the dialog again.
            co_await service.launchInstaller(file);
            // The replacement script waits for this program to end.
            if (programExit())
                programExit()(0);
            else
                QCoreApplication::exit(0);
            co_return;
        }
    } catch (const UpdateFailure& failure) {
        error = failure.message();
    } catch (...) {
        error = failureText(std::current_exception());
    }
    // The dialog was destroyed while awaiting, so none of its members may be touched.
    if (!self)
        co_return;
    // `error` stays empty on success, which hides the red box at the next `refresh`.
    m_installing = false;
    m_error = error;
    // `package` is set only when a download-only run succeeds; the path is kept so the next click
    // reveals it without downloading again.
    if (!package.isEmpty()) {
        m_package = package;
        service.reveal(package);
    }
    refresh();
}

void UpdateDialog::reject()
{
    // Escape and the buttons do nothing while a download or installation runs.
    if (m_installing)
        return;
    QDialog::reject();
}

void UpdateDialog::closeEvent(QCloseEvent* event)
{
    // Closing from the title bar is refused for the same reason.
    if (m_installing) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

QCoro::Task<> showUpdateDialog(QWidget* context)
{
    // Services come from `AppScope` for `context`. The dialog is parented to it, so it may be
    // destroyed with its parent; the `QPointer` keeps `deleteLater` from touching a dialog that is
    // already gone.
    QPointer<UpdateDialog> dialog = new UpdateDialog(AppScope::of(context), context);
    auto finished = runDialog(dialog);
    co_await std::move(finished);
    if (dialog)
        dialog->deleteLater();
}

} // namespace quillmar
