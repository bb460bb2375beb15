// Windows and dialogs on the screens agencies have: a 1366 × 768 laptop and a
// 1280 × 720 screen (screens.json gives the offscreen platform both). The main
// window fits the screen it opens on; every dialog fits its free area, title
// and buttons on screen, in French and in Arabic.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>

#include "app_env.h"
#include "ui/form_dialog.h"
#include "ui/launch.h"
#include "ui/screens/contracts/new_contract_dialog.h"
#include "ui/window_fit.h"

using namespace Qt::StringLiterals;
using namespace quillmar;
using namespace quillmar::test;

namespace {

// Returns nullptr when the offscreen platform has no screen of that name. The callers turn that
// into a message that screens.json was not read.
QScreen* screenNamed(const QString& name)
{
    for (QScreen* s : QGuiApplication::screens())
        if (s->name() == name)
            return s;
    return nullptr;
}

/// Where `w` lies on the screen.
QRect onScreen(const QWidget* w)
{
    // Position in global coordinates from the widget's own top-left corner, without any window
    // frame.
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

/// `w` lies within `area` and no parent cuts any of it.
void expectWhollyShown(const QWidget* w, const QRect& area, const std::string& what)
{
    // An ASSERT inside a void helper returns from the helper only. The remaining checks for this
    // widget are skipped and the test goes on.
    ASSERT_NE(w, nullptr) << what;
    EXPECT_TRUE(w->isVisible()) << what;
    EXPECT_TRUE(area.contains(onScreen(w))) << what << " at " << onScreen(w).y() << "+" << w->height();
    // The visible region's bounds equal the widget's rect only when no ancestor, such as a scroll
    // area's viewport, clips it.
    EXPECT_EQ(w->visibleRegion().boundingRect(), w->rect()) << what << " is cut by its parent";
}

// Holds one top-level window at a time. Each call to windowOn replaces it, and the unique_ptr
// destroys the previous one.
struct FitTest : UiEnv {
    std::unique_ptr<QWidget> window;

    /// A window on the named screen, as the program's main window would be.
    QScreen* windowOn(const QString& name)
    {
        QScreen* screen = screenNamed(name);
        if (!screen)
            return nullptr;
        window = std::make_unique<QWidget>();
        // Inset 20 px on every side, so the window lies inside the screen's free area like a
        // normally placed main window.
        window->setGeometry(screen->availableGeometry().adjusted(20, 20, -20, -20));
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return screen;
    }

    // One available car and one customer, enough for the new-contract dialog to fill its lists.
    NewContractLists lists()
    {
        NewContractLists l;
        l.cars = {QJsonObject{{u"id"_s, 12},
                              {u"brand"_s, u"Dacia"_s},
                              {u"model"_s, u"Duster"_s},
                              {u"registration_number"_s, u"45120-A-6"_s},
                              {u"price_per_day"_s, 350},
                              {u"status"_s, u"available"_s}}};
        l.customers = {QJsonObject{{u"id"_s, 3},
                                   {u"first_name"_s, u"Salma"_s},
                                   {u"last_name"_s, u"Bennani"_s},
                                   {u"phone"_s, u"0661223344"_s}}};
        return l;
    }
};

} // namespace

TEST_F(FitTest, TheMainWindowFitsTheScreenItOpensOn)
{
    // Where 1366 × 820 fits, it is kept, centred.
    QWidget big;
    // A 1920 × 1040 area holds the preferred 1366 × 820, so the size is kept. The tolerance of 2
    // absorbs the integer rounding of QRect::center.
    placeMainWindow(&big, QRect(0, 0, 1920, 1040), QSize(1366, 820), QSize(1100, 700));
    EXPECT_EQ(big.size(), QSize(1366, 820));
    EXPECT_LE((big.geometry().center() - QRect(0, 0, 1920, 1040).center()).manhattanLength(), 2);
    EXPECT_FALSE(big.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(big.minimumSize(), QSize(1100, 700));

    // Where it does not, the window takes the screen's free area, maximised,
    // and its minimum size gives way too.
    for (const QString& name : {u"laptop"_s, u"small"_s}) {
        QScreen* screen = screenNamed(name);
        ASSERT_NE(screen, nullptr) << "screens.json was not read";
        const QRect area = screen->availableGeometry();
        QWidget main;
        main.setGeometry(area.left() + 10, area.top() + 10, 1280, 720);
        // Creating the native window first lets availableArea resolve the screen the widget was
        // placed on.
        main.winId();
        EXPECT_EQ(availableArea(&main), area);
        // Neither test screen holds 1366 × 820, so the window must be maximised, and its 1100 ×
        // 700 minimum must shrink to fit the area.
        placeMainWindow(&main, availableArea(&main), QSize(1366, 820), QSize(1100, 700));
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        EXPECT_TRUE(main.isMaximized()) << name.toStdString();
        EXPECT_TRUE(area.contains(main.frameGeometry())) << name.toStdString();
        EXPECT_LE(main.minimumHeight(), area.height()) << name.toStdString();
        EXPECT_LE(main.minimumWidth(), area.width()) << name.toStdString();
    }
}

TEST_F(FitTest, TheNewContractDialogAndItsButtonsFitEachScreenInBothLanguages)
{
    for (const char* lang : {"fr", "ar"}) {
        AppLang::set(QString::fromLatin1(lang));
        for (const QString& name : {u"laptop"_s, u"small"_s}) {
            const std::string at = name.toStdString() + " " + lang;
            QScreen* screen = windowOn(name);
            ASSERT_NE(screen, nullptr) << "screens.json was not read";
            const QRect area = screen->availableGeometry();
            // Parented to the test window and deleted explicitly at the end of each pass.
            auto* dialog = new NewContractDialog(*services, lists(), window.get());
            dialog->open();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
            QCoreApplication::processEvents();

            EXPECT_TRUE(area.contains(dialog->frameGeometry())) << at;
            EXPECT_GE(dialog->frameGeometry().top(), area.top()) << at;
            expectWhollyShown(dialog->findChild<QPushButton*>(u"createButton"_s), area, at + " create");
            expectWhollyShown(dialog->findChild<QPushButton*>(u"cancelButton"_s), area, at + " cancel");
            // Arabic is the only language that lays the dialog out right to left.
            EXPECT_EQ(dialog->isRightToLeft(), QLatin1String(lang) == QLatin1String("ar"));

            // "Existant": the new customer's fields leave no gap behind.
            auto* panels = dialog->findChild<QStackedWidget*>(u"customerPanels"_s);
            ASSERT_NE(panels, nullptr);
            dialog->setNewCustomer(true);
            QCoreApplication::processEvents();
            const int withFields = panels->height();
            dialog->setNewCustomer(false);
            QCoreApplication::processEvents();
            // A QStackedWidget normally takes the size of its largest page. After switching to
            // "Existant", the panels must instead shrink to page 0's hint (with 2 px slack), to
            // less than a third of their height with the new-customer fields.
            EXPECT_LE(panels->height(), panels->widget(0)->sizeHint().height() + 2) << at;
            EXPECT_LT(panels->height() * 3, withFields) << at;
            // Choosing "Nouveau" again, the buttons stay where they were.
            dialog->setNewCustomer(true);
            QCoreApplication::processEvents();
            expectWhollyShown(dialog->findChild<QPushButton*>(u"createButton"_s), area, at + " create, new customer");
            delete dialog;
        }
    }
}

// Thirty text fields are taller than the small screen. The title and submit button must stay
// visible, so only the fields between them may scroll.
TEST_F(FitTest, ATallFormScrollsBetweenItsTitleAndItsButtons)
{
    QList<Field> fields;
    for (int i = 0; i < 30; ++i) {
        Field f;
        f.key = u"f%1"_s.arg(i);
        f.label = u"Champ %1"_s.arg(i);
        f.type = FieldType::text;
        fields << f;
    }
    for (const char* lang : {"fr", "ar"}) {
        AppLang::set(QString::fromLatin1(lang));
        QScreen* screen = windowOn(u"small"_s);
        ASSERT_NE(screen, nullptr);
        const QRect area = screen->availableGeometry();
        auto* dialog = new FormDialog(window.get(), fields, u"Nouvelle dépense"_s, u"Enregistrer"_s, std::nullopt);
        dialog->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        EXPECT_TRUE(area.contains(dialog->frameGeometry())) << lang;
        expectWhollyShown(dialog->findChild<QWidget*>(u"formTitle"_s), area, std::string(lang) + " title");
        expectWhollyShown(dialog->findChild<QPushButton*>(u"submitButton"_s), area, std::string(lang) + " submit");
        expectWhollyShown(dialog->findChild<QPushButton*>(u"cancelButton"_s), area, std::string(lang) + " cancel");
        delete dialog;
    }
}

TEST_F(FitTest, ADialogIsNeverPlacedAboveTheTopEdge)
{
    QScreen* screen = windowOn(u"laptop"_s);
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    // The window was dragged up, half of it above the screen.
    window->move(area.left() + 40, area.top() - 500);
    QCoreApplication::processEvents();
    launch(window.get(), confirm(window.get(), u"Supprimer ce devis ?"_s, u"Elle ne sera jamais envoyée au serveur."_s,
                                 u"Supprimer"_s, true));
    QDialog* dialog = nullptr;
    // The confirm dialog is found by object name and polled for, because it is not visible as soon
    // as launch returns.
    ASSERT_TRUE(waitUntil([&] {
        dialog = window->findChild<QDialog*>(u"confirmDialog"_s);
        return dialog && dialog->isVisible();
    }));
    EXPECT_GE(dialog->frameGeometry().top(), area.top());
    EXPECT_TRUE(area.contains(dialog->frameGeometry()))
        << dialog->frameGeometry().x() << "," << dialog->frameGeometry().y() << " " << dialog->frameGeometry().width()
        << "x" << dialog->frameGeometry().height();
    dialog->reject();
}
