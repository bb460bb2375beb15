#pragma once

// Widget tests of the customers, reservations, booking requests and calendar
// pages: real services over the scripted server (`UiEnv`), writes kept queued.

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>

#include "app_env.h"
#include "core/sync.h"
#include "ui/form_dialog.h"
#include "ui/screens/list/data_list.h"

namespace quillmar::test {

struct RentalsEnv : UiEnv {
    RentalsEnv()
    {
        signedIn();
        // Writes are refused as a busy server would: they stay queued and the
        // client stays online.
        server.setFallback([](const ReceivedRequest& r) {
            if (r.method == "GET")
                return ScriptedReply::json({{QStringLiteral("data"), QJsonArray()}});
            return ScriptedReply::json(503, {{QStringLiteral("message"), QStringLiteral("Serveur occupé")}});
        });
    }

    ~RentalsEnv() override
    {
        QTest::qWait(20);
        waitUntil([&] { return !sync().busy(); }, std::chrono::seconds(5));
    }

    /// Shows `Screen` as the root's page once the list at `apiPath` answers `rows`.
    template <typename Screen>
    Screen* showPage(const QString& apiPath, const QList<QJsonObject>& rows)
    {
        QJsonArray data;
        for (const QJsonObject& r : rows)
            data.append(r);
        const ScriptedReply list = listReply(data, int(rows.size()));
        server.on(QStringLiteral("/api/v1") + apiPath, [list](const ReceivedRequest& r) {
            return r.method == "GET" ? list : ScriptedReply::json(503, {{QStringLiteral("message"), QStringLiteral("Serveur occupé")}});
        });
        showRoot([this](bool, QWidget* parent) -> QWidget* { return new Screen(*services, parent); });
        return qobject_cast<Screen*>(root->home());
    }

    /// The row of a list whose id is `id` ({} when none).
    static QJsonObject rowOf(DataListScreen* list, int id)
    {
        for (const QJsonObject& r : list->model()->rows())
            if (r.value(QStringLiteral("id")).toInt() == id)
                return r;
        return {};
    }

    /// The cell of column `column` on the row of `id`.
    static ListCell cellOf(DataListScreen* list, int id, int column)
    {
        DataListModel* model = list->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->rows()[r].value(QStringLiteral("id")).toInt() == id)
                return model->cellAt(model->index(r, column));
        return {};
    }

    static QStringList labels(const QList<MenuAction>& actions)
    {
        QStringList out;
        for (const MenuAction& a : actions)
            out << a.label + (a.danger ? QStringLiteral(" (danger)") : QString());
        return out;
    }

    static void tap(const QList<MenuAction>& actions, const QString& label)
    {
        for (const MenuAction& a : actions)
            if (a.label == label) {
                a.onTap();
                return;
            }
        ADD_FAILURE() << "no menu entry " << label.toStdString();
    }

    template <typename T>
    T* waitChild(const QString& name)
    {
        T* found = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (found = root->findChild<T*>(name)) != nullptr && found->isVisible(); }))
            << name.toStdString();
        return found;
    }

    FormDialog* form() { return waitChild<FormDialog>(QStringLiteral("formDialog")); }
    QDialog* question() { return waitChild<QDialog>(QStringLiteral("confirmDialog")); }

    /// Submits a form and waits until it has gone (or stays open when refused).
    void submit(FormDialog* dialog)
    {
        dialog->submit();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        waitUntil([&] { return root->findChild<FormDialog*>(QStringLiteral("formDialog")) == nullptr; },
                  std::chrono::milliseconds(500));
    }

    void answer(QDialog* dialog, bool yes)
    {
        dialog->findChild<QPushButton*>(yes ? QStringLiteral("confirmButton") : QStringLiteral("cancelButton"))->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        waitUntil([&] { return root->findChild<QDialog*>(QStringLiteral("confirmDialog")) == nullptr; },
                  std::chrono::seconds(2));
    }

    QList<OutboxItem> queued() { return store().outboxAll(); }
};

} // namespace quillmar::test
