// The update dialog over a dimmed window: an update on offer, an installation
// at 46 %, and a failed download.
#include <QDir>
#include <QPainter>
#include <QPointer>
#include <QTcpServer>

#include "app_scope.h"
#include "core/store.h"
#include "core/sync.h"
#include "core/platform/installer.h"
#include "core/update_service.h"
#include "outbox_item.h"
#include "screenshots.h"
#include "services.h"
#include "ui/update_dialog.h"

using namespace quillmar;

namespace {

// Which moment of the update flow an UpdateStage shows.
enum class Stage {
    available,
    installing,
    failed,
    manual ///< where the package cannot install itself (Linux)
};

// The offered update. Only the download url changes from one stage to another.
UpdateInfo offer(const QString& url)
{
    return {QStringLiteral("0.6.0"),
            url,
            QString(64, QLatin1Char('0')),
            48'200'000,
            {QStringLiteral("Contrats : la caution se rend en un clic"),
             QStringLiteral("Caisse : totaux du jour plus rapides"),
             QStringLiteral("Corrections de l'impression des factures")}};
}

/// Three queued operations, so that the dialog says they are kept.
void queueThree(Services& s)
{
    for (const OutboxItem& item : s.store().outboxAll())
        s.store().outboxDelete(item.id);
    for (const char* label :
         {"Paiement 1 500 DH — contrat 2025-0142", "Dépense 320 DH", "Retour — Dacia Logan"})
        s.store().outboxAdd(
            test::outboxItem(QStringLiteral("expense.create"), QStringLiteral("/agency/expenses.php"), {})
                .labelled(test::asQueued(QString::fromUtf8(label)))
                .stored());
    s.syncService().reload();
}

class UpdateStage : public QWidget {
public:
    UpdateStage(Stage stage, QWidget* parent) : QWidget(parent)
    {
        Services& services = AppScope::of(parent);
        UpdateService& updates = services.updateService();
        updates.setUpdateDir(QDir::temp().filePath(QStringLiteral("quillmar_update_screenshots")));
        // Nothing is expected to answer on port 1, so the download fails. This url is kept for the
        // failed stage.
        QString url = QStringLiteral("http://127.0.0.1:1/Quillmar-Desktop-0.6.0.zip"); // refused: the failure
        if (stage == Stage::installing) {
            // A server that takes the request and never answers: the download waits.
            m_silent.listen(QHostAddress::LocalHost);
            url = QStringLiteral("http://127.0.0.1:%1/Quillmar-Desktop-0.6.0.zip").arg(m_silent.serverPort());
        }
        // Starts from an offer with no progress value.
        updates.setState(offer(url), std::nullopt);
        // The pictures of the installation are those of a system that runs the script.
        InstallerLauncher launcher = InstallerLauncher::system();
        // Outside the manual stage the launcher claims support, but its startDetached launches
        // nothing and returns false. The manual stage keeps the system launcher as it is.
        if (stage != Stage::manual) {
            launcher.supported = true;
            launcher.startDetached = [](const QString&, const QStringList&) { return false; };
        }
        updates.setLauncher(launcher);

        m_dialog = new UpdateDialog(services, this);
        m_dialog->setWindowFlags(Qt::Widget);
        m_dialog->setAttribute(Qt::WA_StyledBackground);
        m_dialog->setStyleSheet(QStringLiteral("quillmar--UpdateDialog { background: white; border-radius: 18px; }"));
        m_dialog->show();
        // Only the installing and failed stages start an install; available and manual show the
        // offer untouched.
        if (stage != Stage::available && stage != Stage::manual) {
            QPointer<UpdateService> service(&updates);
            // The progress of 0.456 is set after install() has been called and while its task is
            // still pending. The QPointer checks skip this if the service is gone.
            auto run = [](QPointer<UpdateDialog> dialog, QPointer<UpdateService> service,
                          bool installing) -> QCoro::Task<> {
                auto task = dialog->install();
                if (installing && service)
                    service->setState(service->info(), 0.456);
                co_await std::move(task);
            };
            run(m_dialog, service, stage == Stage::installing);
        }
    }

    UpdateDialog* dialog() const { return m_dialog; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x0F, 0x17, 0x2A, 120));
    }
    void resizeEvent(QResizeEvent*) override
    {
        // Centres the dialog without resizing it.
        m_dialog->move((width() - m_dialog->width()) / 2, (height() - m_dialog->height()) / 2);
    }

private:
    QTcpServer m_silent;
    UpdateDialog* m_dialog = nullptr;
};

bool addUpdatePages()
{
    const struct {
        const char* name;
        Stage stage;
    } stages[] = {
        {"update-dialog-available", Stage::available},
        {"update-dialog-installing", Stage::installing},
        {"update-dialog-failed", Stage::failed},
        {"update-dialog-manual", Stage::manual},
    };
    for (const auto& s : stages) {
        shots::Page page;
        page.name = QString::fromLatin1(s.name);
        const Stage stage = s.stage;
        page.make = [stage](QWidget* parent) -> QWidget* { return new UpdateStage(stage, parent); };
        page.prepare = queueThree;
        // Installing waits until the dialog reports installing(), and failed waits for a non-empty
        // error text. The other stages are ready at once.
        page.ready = [stage](QWidget* w) {
            // The cast relies on make building an UpdateStage.
            auto* d = static_cast<UpdateStage*>(w)->dialog();
            if (stage == Stage::installing)
                return d->installing();
            if (stage == Stage::failed)
                return !d->errorText().isEmpty();
            return true;
        };
        shots::add(page);
    }
    return true;
}

// Registers the four update pages during static initialisation.
const bool kUpdatePages = addUpdatePages();

} // namespace
