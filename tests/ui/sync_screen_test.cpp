/*
 * Tests SyncScreen, the screen listing the outbox's queued operations: its title and status line,
 * each row's detail text, which retry and delete buttons each state offers, the confirmation
 * before deleting, the send-now button, rows updated in place without losing keyboard focus, and
 * labels re-rendered after a switch to Arabic. SyncScreenTest shows the screen alone as the root's
 * home and finds rows by the object name op_<id>, so each row is tied to an outbox item's id. The
 * scripted server, its status codes and delays decide how each pass ends, and the tests wait on
 * sync().busy(), sendingId() or the button becoming enabled again before checking results.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "form_driver.h"
#include "i18n.h"
#include "ui/launch.h"
#include "ui/screens/cash/cash_register_screen.h"
#include "ui/screens/contracts/contract_actions.h"
#include "ui/screens/sync_screen.h"
#include "ui/widgets/pill.h"
#include "ui/widgets/text.h"
#include "app_env.h"

using namespace quillmar;
using namespace quillmar::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

struct SyncScreenTest : UiEnv {
    SyncScreen* screen = nullptr;

    void showScreen()
    {
        signedIn();
        // The bool argument is ignored; the created screen is kept in screen so the helpers below
        // can search it.
        showRoot([this](bool, QWidget* parent) -> QWidget* { return screen = new SyncScreen(*services, parent); });
        ASSERT_NE(screen, nullptr);
    }

    QString title() { return screen->findChild<Text*>(QStringLiteral("syncTitle"))->text(); }
    QString line() { return screen->findChild<Text*>(QStringLiteral("syncLine"))->text(); }
    QPushButton* flush() { return screen->findChild<QPushButton*>(QStringLiteral("flushButton")); }
    // Null when the item has no row on the screen; the detail and button helpers expect the row to
    // exist.
    QWidget* row(const OutboxItem& item) { return screen->findChild<QWidget*>(QStringLiteral("op_%1").arg(item.id)); }
    QString detail(const OutboxItem& item) { return row(item)->findChild<Text*>(QStringLiteral("opDetail"))->text(); }
    QPushButton* button(const OutboxItem& item, const char* name)
    {
        return row(item)->findChild<QPushButton*>(QString::fromLatin1(name));
    }

    /// Clicks "Supprimer" on `item`, checks the question and answers it.
    void discard(const OutboxItem& item, const QString& expectedMessage, bool yes)
    {
        // The tests expect the delete button to exist before calling this helper.
        QTest::mouseClick(button(item, "discardButton"), Qt::LeftButton);
        QDialog* dialog = waitForDialog(QStringLiteral("confirmDialog"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Supprimer cette opération ?"));
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("confirmMessage"))->text(), expectedMessage);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(yes ? "confirmButton" : "cancelButton")),
                          Qt::LeftButton);
        // The dialog closes after the click; waiting for that keeps the next check from racing it.
        ASSERT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
        QCoreApplication::processEvents();
        // Flushing deferred deletions removes the dialog and any row the screen dropped, so a
        // following row(...) == nullptr check is reliable.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

TEST_F(SyncScreenTest, AnEmptyOutboxIsAllSynchronised)
{
    showScreen();
    EXPECT_EQ(title(), QStringLiteral("Tout est synchronisé"));
    // With nothing queued and online, the line explains the automatic 30-second background
    // sending.
    EXPECT_EQ(line(), QStringLiteral("L'envoi se fait automatiquement en arrière-plan, toutes les 30 secondes."));
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("operations"))->isVisible());
    // The send button stays enabled even when the outbox is empty.
    EXPECT_TRUE(flush()->isEnabled());
    session().markOnline(false);
    // Going offline changes only the status line, to the message that everything stays on this
    // computer.
    EXPECT_EQ(line(), QStringLiteral("Hors ligne : tout reste enregistré sur cet ordinateur et part au retour de la connexion."));
}

TEST_F(SyncScreenTest, EachOperationShowsItsStateAndWhatCanBeDone)
{
    // Four states: no attempt yet, pending after 2 attempts, pending after 3 attempts, and blocked
    // needing resolution.
    const OutboxItem fresh = addItem(QStringLiteral("Dépense 250 DH"));
    const OutboxItem twice = addItem(QStringLiteral("Dépense 80 DH"), QStringLiteral("/agency/expenses.php"), OutboxStatus::pending, 2,
                                     QStringLiteral("Service indisponible"));
    const OutboxItem thrice = addItem(QStringLiteral("Paiement 500 DH"), QStringLiteral("/agency/payments.php"), OutboxStatus::pending, 3,
                                      QStringLiteral("Erreur du serveur"));
    const OutboxItem blocked = addItem(QStringLiteral("Client Amine"), QStringLiteral("/agency/customers.php"),
                                       OutboxStatus::needsResolution, 1, QStringLiteral("Ce CIN existe déjà."));
    // A closed server makes the pass started by Retry fail, so the outbox stays as it is.
    server.close(); // a retry's pass cannot reach the server
    showScreen();

    // The title counts pending and blocked operations separately: 3 and 1.
    EXPECT_EQ(title(), QStringLiteral("3 en attente · 1 à vérifier"));
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("operations"))->isVisible());
    // Oldest first.
    EXPECT_LT(row(fresh)->y(), row(twice)->y());
    EXPECT_LT(row(thrice)->y(), row(blocked)->y());

    EXPECT_EQ(detail(fresh), QStringLiteral("Enregistré sur ce PC, en attente d'envoi"));
    EXPECT_EQ(detail(twice), QStringLiteral("Nouvelle tentative bientôt (2 essais) · Service indisponible"));
    EXPECT_EQ(detail(blocked), QStringLiteral("Ce CIN existe déjà."));
    EXPECT_EQ(row(fresh)->findChild<Pill*>(QStringLiteral("waitingPill"))->fr(), QStringLiteral("En attente"));
    // At 0 and at 2 attempts a pending row offers no delete; at 3 attempts it does, and only the
    // blocked row offers Retry.
    EXPECT_EQ(button(fresh, "discardButton"), nullptr);
    EXPECT_EQ(button(twice, "discardButton"), nullptr);
    EXPECT_NE(button(thrice, "discardButton"), nullptr);
    EXPECT_EQ(button(thrice, "retryButton"), nullptr);
    ASSERT_NE(button(blocked, "retryButton"), nullptr);
    ASSERT_NE(button(blocked, "discardButton"), nullptr);
    // Retry's accessible description is the operation's label, so assistive technology can tell
    // which row a button belongs to.
    EXPECT_EQ(button(blocked, "retryButton")->accessibleDescription(), QStringLiteral("Client Amine"));

    // Deleting asks first; each kind of operation has its own warning.
    discard(thrice,
            QStringLiteral("Le serveur répond par une erreur. Vérifiez sur le site qu'elle n'a pas déjà été enregistrée "
                           "avant de la ressaisir."),
            false);
    // Answering no keeps all four operations.
    EXPECT_EQ(store().outboxAll().size(), 4);
    discard(thrice,
            QStringLiteral("Le serveur répond par une erreur. Vérifiez sur le site qu'elle n'a pas déjà été enregistrée "
                           "avant de la ressaisir."),
            true);
    EXPECT_EQ(store().outboxAll().size(), 3);
    EXPECT_EQ(row(thrice), nullptr);
    // After deleting, the row is gone and the title drops to 2 pending.
    EXPECT_EQ(title(), QStringLiteral("2 en attente · 1 à vérifier"));

    // Retry puts the blocked operation back in the queue.
    QTest::mouseClick(button(blocked, "retryButton"), Qt::LeftButton);
    // Retry turns the blocked operation back into a pending one at once, so the counts become 3
    // and 0.
    EXPECT_EQ(title(), QStringLiteral("3 en attente · 0 à vérifier"));
    EXPECT_EQ(detail(blocked), QStringLiteral("Enregistré sur ce PC, en attente d'envoi"));
    // Retry also starts a pass; waiting for it to fail against the closed server and end keeps it
    // from overlapping the next step.
    ASSERT_TRUE(waitUntil([&] { return !session().online() && !services->syncService().busy(); }));

    // A blocked operation's deletion says that it will never be sent.
    const OutboxItem refused = addItem(QStringLiteral("Client Salma"), QStringLiteral("/agency/customers.php"),
                                       OutboxStatus::needsResolution, 0, QStringLiteral("Refusé"));
    // The screen is refreshed so the newly added item has a row before its delete button is
    // clicked.
    screen->refresh();
    // A blocked operation's delete warning says it will never be sent, unlike the server-error
    // warning above.
    discard(refused, QStringLiteral("Elle ne sera jamais envoyée au serveur."), true);
    // The added item was deleted, so the count is back to 3.
    EXPECT_EQ(store().outboxAll().size(), 3);
}

TEST_F(SyncScreenTest, TheButtonSendsNowAndWaitsWhileAPassRuns)
{
    const QString path = QStringLiteral("/api/v1/agency/expenses.php");
    // The 500 ms delay keeps the pass running long enough to see the disabled button and the "en
    // cours" line.
    server.on(path, ScriptedReply::json(201, {{QStringLiteral("id"), 3}}).after(500ms));
    addItem(QStringLiteral("Dépense 250 DH"));
    showScreen();
    EXPECT_EQ(title(), QStringLiteral("1 en attente · 0 à vérifier"));

    QTest::mouseClick(flush(), Qt::LeftButton);
    // The button is disabled as soon as it is clicked and stays so until the pass ends.
    EXPECT_FALSE(flush()->isEnabled());
    EXPECT_EQ(line(), QStringLiteral("Synchronisation en cours…"));
    ASSERT_TRUE(waitUntil([&] { return flush()->isEnabled(); }));
    EXPECT_EQ(server.count(path), 1);
    // Once the only operation is sent, the title reports everything synchronised and the list is
    // hidden.
    EXPECT_EQ(title(), QStringLiteral("Tout est synchronisé"));
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("operations"))->isVisible());
}

TEST_F(SyncScreenTest, TheOperationOnItsWayCannotBeDeleted)
{
    const QString path = QStringLiteral("/api/v1/agency/payments.php");
    // A 503 answer after 400 ms leaves the payment queued with the server's message as its error.
    server.on(path, ScriptedReply::json(503, {{QStringLiteral("message"), QStringLiteral("Serveur occupé")}}).after(400ms));
    const OutboxItem thrice = addItem(QStringLiteral("Paiement 500 DH"), QStringLiteral("/agency/payments.php"),
                                      OutboxStatus::pending, 3, QStringLiteral("Erreur du serveur"));
    showScreen();
    ASSERT_NE(button(thrice, "discardButton"), nullptr);

    QTest::mouseClick(flush(), Qt::LeftButton);
    // While this item is the one being sent, its delete button is removed and a direct discard
    // call is refused as well.
    ASSERT_TRUE(waitUntil([&] { return sync().sendingId() == thrice.id; }));
    EXPECT_EQ(button(thrice, "discardButton"), nullptr);
    EXPECT_FALSE(sync().discard(thrice)) << "a deletion that raced the button is refused too";

    // Refused again: the operation stays, and can be deleted once the answer is in.
    ASSERT_TRUE(waitUntil([&] { return flush()->isEnabled(); }));
    EXPECT_EQ(server.count(path), 1);
    EXPECT_NE(button(thrice, "discardButton"), nullptr);
    // The failed send raises the attempt count from 3 to 4 and the detail shows the new server
    // message.
    EXPECT_EQ(detail(thrice), QStringLiteral("Nouvelle tentative bientôt (4 essais) · Serveur occupé"));
}

TEST_F(SyncScreenTest, LinesAreUpdatedInPlaceAndTheKeyboardStaysWhereItWas)
{
    const QString payments = QStringLiteral("/api/v1/agency/payments.php");
    const QString expenses = QStringLiteral("/api/v1/agency/expenses.php");
    server.on(payments,
              ScriptedReply::json(503, {{QStringLiteral("message"), QStringLiteral("Serveur occupé")}}).after(300ms));
    server.on(expenses, ScriptedReply::json(201, {{QStringLiteral("id"), 3}}).after(300ms));
    const OutboxItem thrice = addItem(QStringLiteral("Paiement 500 DH"), QStringLiteral("/agency/payments.php"),
                                      OutboxStatus::pending, 3, QStringLiteral("Erreur du serveur"));
    const OutboxItem fresh = addItem(QStringLiteral("Dépense 250 DH"));
    const OutboxItem blocked = addItem(QStringLiteral("Client Amine"), QStringLiteral("/agency/customers.php"),
                                       OutboxStatus::needsResolution, 1, QStringLiteral("Ce CIN existe déjà."));
    showScreen();
    // The window must be active for hasFocus to report true.
    ASSERT_TRUE(QTest::qWaitForWindowActive(root));
    // QPointers show whether the row and its button are the same objects after the pass or were
    // recreated.
    const QPointer<QWidget> blockedLine = row(blocked);
    const QPointer<QPushButton> retry = button(blocked, "retryButton");
    ASSERT_TRUE(retry);
    retry->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(retry->hasFocus());

    // A pass: the payment's "Supprimer" goes while it is sent and comes back,
    // the expense leaves; the blocked line and its focused button stay.
    screen->flushNow();
    ASSERT_TRUE(waitUntil([&] { return sync().sendingId() == thrice.id; }));
    EXPECT_EQ(button(thrice, "discardButton"), nullptr);
    EXPECT_TRUE(retry && retry->hasFocus());
    ASSERT_TRUE(waitUntil([&] { return flush()->isEnabled(); }));
    EXPECT_EQ(row(fresh), nullptr);
    EXPECT_EQ(detail(thrice), QStringLiteral("Nouvelle tentative bientôt (4 essais) · Serveur occupé"));
    // The blocked row and its Retry button are the same objects, and focus stayed on that button.
    EXPECT_EQ(row(blocked), blockedLine.data());
    EXPECT_EQ(button(blocked, "retryButton"), retry.data());
    EXPECT_TRUE(retry->hasFocus());

    // The queue changes: a new line below, the focus where it was.
    const OutboxItem added = addItem(QStringLiteral("Client Salma"), QStringLiteral("/agency/customers.php"),
                                     OutboxStatus::needsResolution, 0, QStringLiteral("Refusé"));
    ASSERT_NE(row(added), nullptr);
    // The new row is placed below the existing blocked one while focus stays on Retry.
    EXPECT_TRUE(waitUntil([&] { return row(blocked)->y() < row(added)->y(); }));
    EXPECT_TRUE(retry->hasFocus());

    // Tab follows the lines in reading order, the payment's button made again included.
    flush()->setFocus(Qt::TabFocusReason);
    // The payment's delete button here is the one made again after the pass, followed by the two
    // rows' Retry and delete buttons.
    const QList<QPushButton*> order{button(thrice, "discardButton"), retry.data(), button(blocked, "discardButton"),
                                    button(added, "retryButton"), button(added, "discardButton")};
    for (QPushButton* expected : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected) << expected->accessibleDescription().toStdString();
    }

    // Space on "Réessayer" puts the operation back in the queue.
    server.close();
    retry->setFocus(Qt::TabFocusReason);
    QTest::keyClick(retry, Qt::Key_Space);
    // Space on Retry updates the row's detail in place; the row object itself is kept.
    EXPECT_EQ(detail(blocked), QStringLiteral("Enregistré sur ce PC, en attente d'envoi"));
    EXPECT_EQ(row(blocked), blockedLine.data());
    // The test ends only after the Retry pass has finished.
    ASSERT_TRUE(waitUntil([&] { return !sync().busy(); }));
}

TEST_F(SyncScreenTest, APaymentQueuedInFrenchReadsInArabicAfterTheSwitch)
{
    // With the server closed, the payment stays queued and can be inspected.
    server.close(); // the payment stays queued
    showScreen();
    // Queued from the contract's payment form, in French.
    const QJsonObject contract{{u"id"_s, 12},
                          {u"contract_number"_s, u"CT-2025-0012"_s},
                          {u"customer_name"_s, u"Karim Alaoui"_s},
                          {u"total"_s, 750},
                          {u"rest"_s, 750}};
    // Opens the contract's payment form, which queues the payment through the sync service.
    launch(screen, contractPayment(screen, contract));
    FormDialog* dialog = waitForForm(root);
    ASSERT_NE(dialog, nullptr);
    dialog->setText(u"amount"_s, u"300"_s);
    ASSERT_TRUE(submitForm(root, dialog));
    ASSERT_EQ(sync().snapshot().size(), 1);
    const OutboxItem payment = sync().snapshot().first();
    EXPECT_EQ(payment.label, u"Paiement 300 DH — CT-2025-0012 — Karim Alaoui"_s);
    // Besides the filled label, the item stores a template whose {0} and {1} slots are filled
    // again in the current language.
    EXPECT_EQ(payment.labelTemplate, u"Paiement {0} DH — {1}"_s);
    // Stored by an older version: the filled label only.
    const OutboxItem old = addItem(u"Dépense 250 DH"_s);
    const OutboxItem oldKnown = addItem(u"Alertes GPS lues"_s);
    const auto label = [this](const OutboxItem& item) {
        return row(item)->findChild<Text*>(u"opLabel"_s)->accessibleName();
    };
    ASSERT_TRUE(waitUntil([&] { return row(old) != nullptr; }));
    EXPECT_EQ(label(payment), u"Paiement 300 DH — CT-2025-0012 — Karim Alaoui"_s);

    AppLang::set(u"ar"_s);
    ASSERT_TRUE(waitUntil([&] { return screen && screen->layoutDirection() == Qt::RightToLeft && row(payment); }));
    // lri and pdi wrap the parts of a label that stay in their original script.
    const QString lri(QChar(0x2066)), pdi(QChar(0x2069));
    EXPECT_EQ(row(payment)->findChild<Text*>(u"opLabel"_s)->accessibleName(),
              u"أداء "_s + lri + u"300"_s + pdi + u" درهم — "_s + lri + u"CT-2025-0012 — Karim Alaoui"_s + pdi);
    // A label without template and without translation is shown unchanged, wrapped whole between
    // lri and pdi.
    EXPECT_EQ(row(old)->findChild<Text*>(u"opLabel"_s)->accessibleName(), lri + u"Dépense 250 DH"_s + pdi);
    // A label without template that has a translation is shown translated, without wrapping.
    EXPECT_EQ(row(oldKnown)->findChild<Text*>(u"opLabel"_s)->accessibleName(), tr(u"Alertes GPS lues"_s));
    // Makes sure that translation exists, so the previous check is not trivially true.
    EXPECT_NE(tr(u"Alertes GPS lues"_s), u"Alertes GPS lues"_s);
    // The cash register's provisional movement reads the same.
    const QList<QJsonObject> movements = queuedMovements(sync().snapshot());
    ASSERT_EQ(movements.size(), 1);
    EXPECT_EQ(movements.first().value(u"description"_s).toString(),
              u"أداء "_s + lri + u"300"_s + pdi + u" درهم — "_s + lri + u"CT-2025-0012 — Karim Alaoui"_s + pdi);
}
