/*
 * Tests a view that reads one JSON record from the scripted server through the signed-in services
 * and turns it into widgets with a builder the caller passes in. The fixture puts the view under
 * the root, counts builder calls and reads back, by object name, the balance label, the failure
 * empty state, the pills and the spinner. The tests follow the loading-then-content path, the
 * offline and refused states, dropping an answer whose path was replaced, a new read on a revision
 * rise that keeps the shown content and its focus, and showing a copy kept from an earlier read at
 * once.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "core/values.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/object_view.h"
#include "ui/widgets/pill.h"
#include "ui/widgets/text.h"
#include "app_env.h"

using namespace Qt::StringLiterals;

using namespace quillmar;
using namespace quillmar::test;
using namespace std::chrono_literals;

namespace {

// The view is given paths without "/api/v1" and with their query, such as
// "/agency/reports.php?month=2024-03". The server files requests under these full paths and keeps
// the query apart.
const QString kReports = QStringLiteral("/api/v1/agency/reports.php");
const QString kDashboard = QStringLiteral("/api/v1/agency/dashboard.php");


/// A report whose "solde" is `balance`.
ScriptedReply report(int balance, std::chrono::milliseconds delay = 0ms)
{
    // This builds {"caisse": {"solde": balance}}, the shape the builder reads back. `delay` holds
    // the reply back so a test can see the loading or updating state while it is on its way.
    return ScriptedReply::json({{u"caisse"_s, QJsonObject{{u"solde"_s, balance}}}}).after(delay);
}

struct ObjectViewTest : UiEnv {
    CachedObjectView* view = nullptr;
    // Counts builder calls. A stale answer that reached the builder would push this past the
    // expected count.
    int builds = 0;

    ObjectViewTest() { signedIn(); }

    /// The view over `path`, its content a label with the balance (and a
    /// button, to follow the keyboard focus across rebuilds).
    void showView(const QString& path, bool followsRevision = true)
    {
        showRoot([this, path, followsRevision](bool, QWidget* parent) -> QWidget* {
            view = new CachedObjectView(
                *services, path,
                [this](const LoadedObject& loaded, QWidget* parent) -> QWidget* {
                    ++builds;
                    auto* box = new QWidget(parent);
                    // The label reads "1200" for a live answer and "1200 (copie)" when the data
                    // came from the cache, so a test can tell the source from the text alone.
                    auto* label = new QLabel(recordText(loaded.data.value(u"caisse"_s).toObject().value(u"solde"_s))
                                                 + (loaded.fromCache ? u" (copie)"_s : QString()),
                                             box);
                    label->setObjectName(u"balance"_s);
                    // The button gives the keyboard focus something to rest on, so a test can
                    // check that the focus lands on it again after a rebuild.
                    auto* edit = new QPushButton(u"Modifier"_s, box);
                    edit->setObjectName(u"edit"_s);
                    edit->move(0, 30);
                    return box;
                },
                parent);
            // False makes the view ignore `bumpRevision`, which the race test relies on.
            view->setFollowsRevision(followsRevision);
            return view;
        });
    }

    QString shown() const
    {
        // This returns an empty string while there is no content or while the content is hidden,
        // so the loading and failure states read as "".
        auto* label = view->content() ? view->content()->findChild<QLabel*>(u"balance"_s) : nullptr;
        return label && view->content()->isVisible() ? label->text() : QString();
    }
    QString failureTitle() const
    {
        auto* empty = view->findChild<EmptyState*>(u"failureState"_s);
        return empty && empty->isVisible() ? empty->title()->fr() : QString();
    }
    QString failureMessage() const
    {
        auto* empty = view->findChild<EmptyState*>(u"failureState"_s);
        // Unlike `failureTitle`, this reads the message even when the failure state is hidden.
        return empty && empty->message() ? empty->message()->fr() : QString();
    }
    bool pillShown(const char* name) const
    {
        auto* pill = view->findChild<Pill*>(QString::fromLatin1(name));
        return pill && pill->isVisible();
    }
    bool spinning() const { return view->findChild<QWidget*>(u"loadingSpinner"_s)->isVisible(); }
};

} // namespace

TEST_F(ObjectViewTest, ShowsASpinnerThenTheContentAndCachedCopiesOffline)
{
    // The 300 ms delay keeps the view in the loading state long enough to check the spinner.
    server.queue(kReports, report(1200, 300ms));
    showView(u"/agency/reports.php?month=2024-03"_s);
    EXPECT_EQ(view->state(), CachedObjectView::State::loading);
    EXPECT_TRUE(spinning());
    ASSERT_TRUE(waitUntil([&] { return view->state() == CachedObjectView::State::content; }));
    EXPECT_EQ(shown(), u"1200"_s);
    EXPECT_FALSE(spinning());
    ASSERT_EQ(server.requestsTo(kReports).size(), 1);
    EXPECT_EQ(server.requestsTo(kReports).first().query, u"month=2024-03"_s);

    // Offline, the month read before comes from its cached copy.
    server.close();
    // With the server closed, the reload falls back to the copy left by the first read, and
    // `fromCache` is set.
    view->reload();
    ASSERT_TRUE(waitUntil([&] { return shown() == u"1200 (copie)"_s; }));
    ASSERT_TRUE(view->loaded().has_value());
    EXPECT_TRUE(view->loaded()->fromCache);
}

TEST_F(ObjectViewTest, FailedReadsShowTheirEmptyState)
{
    // Offline with nothing cached: the offline state, or the caller's own.
    server.close();
    showView(u"/agency/settings.php"_s);
    ASSERT_TRUE(waitUntil([&] { return view->state() == CachedObjectView::State::offline; }));
    EXPECT_EQ(failureTitle(), u"Pas encore de copie hors ligne"_s);
    EXPECT_EQ(failureMessage(), u"Connectez-vous à Internet une première fois pour enregistrer ces données."_s);
    // The next offline result shows this title instead of the default one. Its message is then
    // non-empty and differs from the default prompt.
    view->setOfflineState(u"cloud-off"_s, u"Chargement impossible"_s, QString()); // the failure's own text
    view->reload();
    ASSERT_TRUE(waitUntil([&] { return failureTitle() == u"Chargement impossible"_s; }));
    EXPECT_EQ(view->state(), CachedObjectView::State::offline);
    EXPECT_FALSE(failureMessage().isEmpty());
    EXPECT_NE(failureMessage(), u"Connectez-vous à Internet une première fois pour enregistrer ces données."_s);

    // A server refusal is never hidden by a copy: "Chargement impossible" with its text.
    ASSERT_TRUE(server.reopen());
    // A 403 puts the view in the failed state, not offline, and the JSON "message" becomes the
    // failure message.
    server.queue(QStringLiteral("/api/v1/agency/settings.php"),
                 ScriptedReply::json(403, {{u"error"_s, u"forbidden"_s}, {u"message"_s, u"Accès refusé"_s}}));
    view->reload();
    ASSERT_TRUE(waitUntil([&] { return view->state() == CachedObjectView::State::failed; }));
    EXPECT_EQ(failureTitle(), u"Chargement impossible"_s);
    EXPECT_EQ(failureMessage(), u"Accès refusé"_s);
}

TEST_F(ObjectViewTest, ANewSourceDiscardsTheOldAnswerEvenWhenItArrivesLast)
{
    // March answers slowly, April at once: once April is chosen, March's
    // answer must not replace it.
    server.on(kReports, [](const ReceivedRequest& r) {
        // March waits 600 ms and April answers at once. The 900 ms wait below outlasts March's
        // delay, so its late answer has surely arrived.
        return r.query.contains(QLatin1String("2024-03")) ? report(300, 600ms) : report(400);
    });
    // Here the view does not follow revisions, so the bump at the end must not read again.
    showView(u"/agency/reports.php?month=2024-03"_s, false);
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo(kReports).size() == 1; }));
    view->setPath(u"/agency/reports.php?month=2024-04"_s);
    EXPECT_TRUE(spinning());
    ASSERT_TRUE(waitUntil([&] { return shown() == u"400"_s; }));
    QTest::qWait(900); // March's answer has come and gone
    EXPECT_EQ(shown(), u"400"_s);
    // Only April's answer was built. March's late answer never reached the builder.
    EXPECT_EQ(builds, 1);

    // Not following the revision: a rise reads nothing.
    services->bumpRevision();
    QTest::qWait(100);
    // The two requests are March's and April's. A third would mean the bump read again.
    EXPECT_EQ(server.requestsTo(kReports).size(), 2);
}

TEST_F(ObjectViewTest, ARevisionReadsAgainKeepingTheContentAndItsFocus)
{
    server.queue(kDashboard, report(100));
    showView(u"/agency/dashboard.php"_s);
    ASSERT_TRUE(waitUntil([&] { return shown() == u"100"_s; }));
    view->content()->findChild<QPushButton*>(u"edit"_s)->setFocus();

    // The 400 ms delay leaves a window in which "100" stays shown with the updating pill.
    server.queue(kDashboard, report(150, 400ms));
    services->bumpRevision();
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo(kDashboard).size() == 2; }));
    EXPECT_EQ(view->state(), CachedObjectView::State::content); // no spinner while it travels
    EXPECT_EQ(shown(), u"100"_s);
    EXPECT_TRUE(pillShown("updating"));
    ASSERT_TRUE(waitUntil([&] { return shown() == u"150"_s; }));
    // The focused widget is the edit button in the current content, after the rebuild with 150.
    EXPECT_EQ(QApplication::focusWidget(), view->content()->findChild<QPushButton*>(u"edit"_s));
    EXPECT_FALSE(pillShown("updating"));

    // A server in trouble: what is shown stays, and a pill says the refresh failed.
    server.queue(kDashboard, ScriptedReply::json(500, {{u"error"_s, u"server_error"_s},
                                                       {u"message"_s, u"Erreur du serveur"_s}}));
    view->reload();
    ASSERT_TRUE(waitUntil([&] { return pillShown("readFailed"); }));
    EXPECT_EQ(view->state(), CachedObjectView::State::content);
    EXPECT_EQ(shown(), u"150"_s);
    EXPECT_EQ(view->findChild<Pill*>(u"readFailed"_s)->toolTip(), u"Erreur du serveur"_s);
    EXPECT_FALSE(pillShown("updating"));
    // A later successful read hides the readFailed pill again.
    server.queue(kDashboard, report(175));
    view->reload();
    ASSERT_TRUE(waitUntil([&] { return shown() == u"175"_s; }));
    EXPECT_FALSE(pillShown("readFailed"));
}

TEST_F(ObjectViewTest, ARecordReadBeforeShowsItsCopyAtOnceWhileTheServerAnswers)
{
    server.queue(kDashboard, report(100));
    showView(u"/agency/dashboard.php"_s);
    ASSERT_TRUE(waitUntil([&] { return shown() == u"100"_s; }));

    // Another view of the same record, later: its kept copy at once, then the answer in its place.
    server.queue(kDashboard, report(120, 400ms));
    // Setting the same path shows the kept copy at once, marked "(copie)", with no spinner. The
    // updating pill sits inside the view's rectangle until the 120 answer replaces the copy.
    view->setPath(u"/agency/dashboard.php"_s);
    EXPECT_FALSE(spinning());
    EXPECT_EQ(shown(), u"100 (copie)"_s);
    const Pill* updating = view->findChild<Pill*>(u"updating"_s);
    ASSERT_TRUE(pillShown("updating"));
    EXPECT_EQ(updating->fr(), u"Mise à jour…"_s);
    EXPECT_TRUE(view->rect().contains(updating->geometry()));
    ASSERT_TRUE(waitUntil([&] { return shown() == u"120"_s; }));
    EXPECT_FALSE(pillShown("updating"));
}
