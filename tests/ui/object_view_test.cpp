#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "core/values.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/object_view.h"
#include "ui/widgets/text.h"
#include "app_env.h"

using namespace quillmar;
using namespace quillmar::test;
using namespace std::chrono_literals;

namespace {

const QString kReports = QStringLiteral("/api/v1/agency/reports.php");
const QString kDashboard = QStringLiteral("/api/v1/agency/dashboard.php");

QString L(const char* text)
{
    return QString::fromUtf8(text);
}

/// A report whose "solde" is `balance`.
ScriptedReply report(int balance, std::chrono::milliseconds delay = 0ms)
{
    return ScriptedReply::json({{L("caisse"), QJsonObject{{L("solde"), balance}}}}).after(delay);
}

struct ObjectViewTest : UiEnv {
    CachedObjectView* view = nullptr;
    int builds = 0;

    ObjectViewTest() { signedIn(); }

    /// The view over `path`, its content a label with the balance (and a
    /// button, to follow the keyboard focus across rebuilds).
    void showView(const QString& path, bool followsRevision = true)
    {
        showRoot([this, path, followsRevision](bool, QWidget* parent) -> QWidget* {
            view = new CachedObjectView(
                path,
                [this](const LoadedObject& loaded, QWidget* parent) -> QWidget* {
                    ++builds;
                    auto* box = new QWidget(parent);
                    auto* label = new QLabel(recordText(loaded.data.value(L("caisse")).toObject().value(L("solde")))
                                                 + (loaded.fromCache ? L(" (copie)") : QString()),
                                             box);
                    label->setObjectName(L("balance"));
                    auto* edit = new QPushButton(L("Modifier"), box);
                    edit->setObjectName(L("edit"));
                    edit->move(0, 30);
                    return box;
                },
                parent);
            view->setFollowsRevision(followsRevision);
            return view;
        });
    }

    QString shown() const
    {
        auto* label = view->content() ? view->content()->findChild<QLabel*>(L("balance")) : nullptr;
        return label && view->content()->isVisible() ? label->text() : QString();
    }
    QString failureTitle() const
    {
        auto* empty = view->findChild<EmptyState*>(L("failureState"));
        return empty && empty->isVisible() ? empty->title()->fr() : QString();
    }
    QString failureMessage() const
    {
        auto* empty = view->findChild<EmptyState*>(L("failureState"));
        return empty && empty->message() ? empty->message()->fr() : QString();
    }
    bool spinning() const { return view->findChild<QWidget*>(L("loadingSpinner"))->isVisible(); }
};

} // namespace

TEST_F(ObjectViewTest, ShowsASpinnerThenTheContentAndCachedCopiesOffline)
{
    server.queue(kReports, report(1200, 300ms));
    showView(L("/agency/reports.php?month=2024-03"));
    EXPECT_EQ(view->state(), CachedObjectView::State::loading);
    EXPECT_TRUE(spinning());
    ASSERT_TRUE(waitUntil([&] { return view->state() == CachedObjectView::State::content; }));
    EXPECT_EQ(shown(), L("1200"));
    EXPECT_FALSE(spinning());
    ASSERT_EQ(server.requestsTo(kReports).size(), 1);
    EXPECT_EQ(server.requestsTo(kReports).first().query, L("month=2024-03"));

    // Offline, the month read before comes from its cached copy.
    server.close();
    view->reload();
    ASSERT_TRUE(waitUntil([&] { return shown() == L("1200 (copie)"); }));
    ASSERT_TRUE(view->loaded().has_value());
    EXPECT_TRUE(view->loaded()->fromCache);
}

TEST_F(ObjectViewTest, FailedReadsShowTheirEmptyState)
{
    // Offline with nothing cached: the offline state, or the caller's own.
    server.close();
    showView(L("/agency/settings.php"));
    ASSERT_TRUE(waitUntil([&] { return view->state() == CachedObjectView::State::offline; }));
    EXPECT_EQ(failureTitle(), L("Pas encore de copie hors ligne"));
    EXPECT_EQ(failureMessage(), L("Connectez-vous à Internet une première fois pour enregistrer ces données."));
    view->setOfflineState(L("cloud-off"), L("Chargement impossible"), QString()); // the failure's own text
    view->reload();
    ASSERT_TRUE(waitUntil([&] { return failureTitle() == L("Chargement impossible"); }));
    EXPECT_EQ(view->state(), CachedObjectView::State::offline);
    EXPECT_FALSE(failureMessage().isEmpty());
    EXPECT_NE(failureMessage(), L("Connectez-vous à Internet une première fois pour enregistrer ces données."));

    // A server refusal is never hidden by a copy: "Chargement impossible" with its text.
    ASSERT_TRUE(server.reopen());
    server.queue(QStringLiteral("/api/v1/agency/settings.php"),
                 ScriptedReply::json(403, {{L("error"), L("forbidden")}, {L("message"), L("Accès refusé")}}));
    view->reload();
    ASSERT_TRUE(waitUntil([&] { return view->state() == CachedObjectView::State::failed; }));
    EXPECT_EQ(failureTitle(), L("Chargement impossible"));
    EXPECT_EQ(failureMessage(), L("Accès refusé"));
}

TEST_F(ObjectViewTest, ANewSourceDiscardsTheOldAnswerEvenWhenItArrivesLast)
{
    // March answers slowly, April at once: once April is chosen, March's
    // answer must not replace it.
    server.on(kReports, [](const ReceivedRequest& r) {
        return r.query.contains(QLatin1String("2024-03")) ? report(300, 600ms) : report(400);
    });
    showView(L("/agency/reports.php?month=2024-03"), false);
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo(kReports).size() == 1; }));
    view->setPath(L("/agency/reports.php?month=2024-04"));
    EXPECT_TRUE(spinning());
    ASSERT_TRUE(waitUntil([&] { return shown() == L("400"); }));
    QTest::qWait(900); // March's answer has come and gone
    EXPECT_EQ(shown(), L("400"));
    EXPECT_EQ(builds, 1);

    // Not following the revision: a rise reads nothing.
    services->bumpRevision();
    QTest::qWait(100);
    EXPECT_EQ(server.requestsTo(kReports).size(), 2);
}

TEST_F(ObjectViewTest, ARevisionReadsAgainKeepingTheContentAndItsFocus)
{
    server.queue(kDashboard, report(100));
    showView(L("/agency/dashboard.php"));
    ASSERT_TRUE(waitUntil([&] { return shown() == L("100"); }));
    view->content()->findChild<QPushButton*>(L("edit"))->setFocus();

    server.queue(kDashboard, report(150, 400ms));
    services->bumpRevision();
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo(kDashboard).size() == 2; }));
    EXPECT_EQ(view->state(), CachedObjectView::State::content); // no spinner while it travels
    EXPECT_EQ(shown(), L("100"));
    ASSERT_TRUE(waitUntil([&] { return shown() == L("150"); }));
    EXPECT_EQ(QApplication::focusWidget(), view->content()->findChild<QPushButton*>(L("edit")));
}
