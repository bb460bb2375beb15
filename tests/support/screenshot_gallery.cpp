// Every shared display element on one page, with the display formats.
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/session.h"
#include "core/store.h"
#include "i18n.h"
#include "screenshots.h"
#include "services.h"
#include "theme.h"
#include "ui/widgets/cell.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/kpi.h"
#include "ui/widgets/lang_toggle.h"
#include "ui/widgets/panel.h"
#include "ui/widgets/pill.h"
#include "ui/widgets/text.h"

using namespace quillmar;

namespace {

// A small demi-bold grey label at 12.5 px, used for the column heads of rows().
Text* caption(const QString& fr, QWidget* parent)
{
    auto* t = new Text(fr, parent);
    t->setPixelSize(12.5, QFont::DemiBold);
    t->setColor(QColor(0x64, 0x74, 0x8B));
    return t;
}

// One pill for each tone, some with an icon, laid in a row without outer margins.
QWidget* pillsRow()
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new Pill(QStringLiteral("Tout est synchronisé"), Tone::success, QString(), true));
    row->addWidget(new Pill(QStringLiteral("Hors ligne"), Tone::warning, QStringLiteral("wifi-off")));
    row->addWidget(new Pill(QStringLiteral("Annulée"), Tone::danger, QStringLiteral("circle-x"), true));
    row->addWidget(new Pill(QStringLiteral("Louée"), Tone::info));
    row->addWidget(new Pill(QStringLiteral("Terminée"), Tone::neutral));
    // The width cap holds a pill with a long label to 120 px, so the row also shows a pill
    // narrower than its text.
    auto* cut = new Pill(QStringLiteral("Réservations en attente"), Tone::warning, QStringLiteral("clock"), true);
    cut->setMaximumWidth(120);
    row->addWidget(cut);
    // The stretch keeps the pills packed to the left.
    row->addStretch();
    return box;
}

// A six-column grid: captions in row 0, then one row per entry, each cell passing through the
// display formatters.
QWidget* rows()
{
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(10);
    const QStringList heads{QStringLiteral("Client"), QStringLiteral("Voiture"), QStringLiteral("Téléphone"),
                            QStringLiteral("Départ"), QStringLiteral("Montant"), QStringLiteral("Statut")};
    // One caption per head, so the column count follows heads.size().
    for (int c = 0; c < heads.size(); ++c)
        grid->addWidget(caption(heads.at(c), box), 0, c);
    struct Row {
        QString name, car, plate, phone, date;
        double amount;
        QString status;
        Tone tone;
    };
    // The second entry pairs right-to-left script with an unpadded date string and a negative
    // amount, against an ISO date-time and a positive amount in the first, so both kinds of input
    // go through frDate and dh.
    const QList<Row> data{
        {QStringLiteral("Youssef El Amrani"), QStringLiteral("Dacia Logan"), QStringLiteral("12345-A-6"),
         QStringLiteral("+212 661-234567"), QStringLiteral("2025-03-07T10:00:00"), 1234.5, QStringLiteral("En cours"),
         Tone::info},
        {QStringLiteral("سعاد بنعلي"), QStringLiteral("Renault Clio"), QStringLiteral("8876-ب-1"),
         QStringLiteral("0522 45 67 89"), QStringLiteral("2025-3-7"), -1250.75, QStringLiteral("Non payée"), Tone::danger},
    };
    // Data rows start at grid row r + 1 because row 0 holds the captions.
    for (int r = 0; r < data.size(); ++r) {
        const Row& d = data.at(r);
        grid->addWidget(new CellView(strong(d.name, QStringLiteral("Client")), box), r + 1, 0);
        // The plate appears only as the second line of the car cell.
        grid->addWidget(new CellView(strong(d.car, d.plate), box), r + 1, 1);
        grid->addWidget(new CellView(plain(d.phone), box), r + 1, 2);
        grid->addWidget(new CellView(plain(frDate(d.date)), box), r + 1, 3);
        grid->addWidget(new CellView(plain(dh(d.amount)), box), r + 1, 4);
        grid->addWidget(new Pill(d.status, d.tone, QString(), true, box), r + 1, 5, Qt::AlignLeft | Qt::AlignVCenter);
    }
    // Only the client and car columns stretch, in a 3 : 2 ratio; the others keep their natural
    // width.
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    return box;
}

// A form-like panel: search field, date picker, a formatted money sample and a button box.
QWidget* controls()
{
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(10);
    auto* search = new QLineEdit(box);
    // Placeholder and accessible name are the same translated string.
    search->setPlaceholderText(quillmar::tr(QStringLiteral("Rechercher…")));
    search->setAccessibleName(quillmar::tr(QStringLiteral("Rechercher…")));
    grid->addWidget(search, 0, 0);
    auto* date = new QDateEdit(QDate(2025, 7, 14), box);
    date->setCalendarPopup(true);
    date->setAccessibleName(quillmar::tr(QStringLiteral("Date")));
    grid->addWidget(date, 0, 1);
    auto* money = new Text(QString(), box);
    money->setObjectName(QStringLiteral("moneySample"));
    // The plate goes through bidi and the amount through plainAmount before they fill {0} and {1};
    // dh(1234.5) follows, so the same amount appears in both formats side by side.
    money->setVerbatim(trf(QStringLiteral("{0} · total {1} DH"), {bidi(QStringLiteral("12345-A-6")), plainAmount(1234.5)})
                       + QStringLiteral("   ") + dh(1234.5));
    money->setPixelSize(15, QFont::DemiBold);
    grid->addWidget(money, 1, 0, 1, 2);
    grid->addWidget(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, box), 2, 0, 1, 2);
    // The empty fourth row takes the spare height and pushes the controls to the top.
    grid->setRowStretch(3, 1);
    return box;
}

QWidget* gallery(QWidget* parent)
{
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("quillmarPage"));
    // Needed so that a stylesheet background on this plain QWidget is painted at all.
    page->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(28, 22, 28, 22);
    column->setSpacing(16);

    // A header with the titles on the left, stretched, and then, aligned to the top, the language
    // toggle, an icon button, a secondary button and a primary one.
    auto* head = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = new Text(QStringLiteral("Tableau de bord"), page);
    // A dynamic property that stylesheet rules can select on.
    title->setProperty("role", QStringLiteral("heading"));
    title->setPixelSize(26, QFont::Bold);
    titles->addWidget(title);
    auto* tagline = new Text(QStringLiteral("Votre agence,\nmême sans Internet."), page);
    tagline->setColor(QColor(0x47, 0x55, 0x69));
    titles->addWidget(tagline);
    head->addLayout(titles, 1);
    head->addWidget(new LangToggle(page), 0, Qt::AlignTop);
    head->addWidget(new IconButton(QStringLiteral("refresh-cw"), QStringLiteral("Actualiser"), page), 0, Qt::AlignTop);
    auto* later = new Button(QStringLiteral("Plus tard"), page);
    later->setSecondary(true);
    head->addWidget(later, 0, Qt::AlignTop);
    head->addWidget(new Button(QStringLiteral("Nouveau contrat"), QStringLiteral("plus"), page), 0, Qt::AlignTop);
    column->addLayout(head);

    // Four KPIs; the second adds a subtitle through trf with 20 as {0}, and the money values go
    // through dh.
    auto* kpis = new QHBoxLayout;
    kpis->setSpacing(14);
    kpis->addWidget(new Kpi(QStringLiteral("Solde de la caisse"), dh(1234.5), QStringLiteral("wallet"), AppTheme::primary, QString(), page));
    kpis->addWidget(new Kpi(QStringLiteral("Voitures disponibles"), QStringLiteral("12"), QStringLiteral("car"),
                            QColor(0x04, 0x78, 0x57), trf(QStringLiteral("sur {0}"), {20}), page));
    kpis->addWidget(new Kpi(QStringLiteral("Chiffre du mois"), dh(1234567), QStringLiteral("trending-up"),
                            QColor(0xD9, 0x77, 0x06), QString(), page));
    kpis->addWidget(new Kpi(QStringLiteral("Documents à renouveler"), QStringLiteral("3"), QStringLiteral("file-warning"),
                            QColor(0xDC, 0x26, 0x26), QString(), page));
    column->addLayout(kpis);

    column->addWidget(new Panel(pillsRow(), 14, QString(), nullptr, page));
    // This panel carries a title and a pill as its extra header widget; the pill-row panel above
    // has neither.
    column->addWidget(new Panel(rows(), 16, QStringLiteral("Contrats"),
                                new Pill(QStringLiteral("À jour"), Tone::success, QStringLiteral("check"), false), page));

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(14);
    // The bottom row holds three equally stretched panels: an empty state with a body text, one
    // without, and the controls.
    bottom->addWidget(new Panel(new EmptyState(QStringLiteral("inbox"), QStringLiteral("Aucun contrat"),
                                               QStringLiteral("Connectez-vous à Internet une première fois pour "
                                                              "enregistrer vos données.")),
                                8, QString(), nullptr, page),
                      1);
    bottom->addWidget(new Panel(new EmptyState(QStringLiteral("cloud-off"), QStringLiteral("Chargement impossible")), 8,
                                QString(), nullptr, page),
                      1);
    bottom->addWidget(new Panel(controls(), 16, QStringLiteral("Paramètres"), nullptr, page), 1);
    // With stretch 1 the bottom row takes whatever height is left on the page.
    column->addLayout(bottom, 1);
    return page;
}

} // namespace

// Registered with no seed, since every value on the page is fixed in code.
QUILLMAR_SCREENSHOT("gallery", gallery);
