/*
 * Keeps one process-wide table that maps each creation to the function that opens its dialog.
 * setCreation fills it and creationRun reads it. availableQuickActions walks the fixed list of
 * three actions and keeps those with an entry, so features must register before the list is read.
 */
#include "ui/screens/dashboard/quick_actions.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace quillmar::creations {

namespace {

QHash<Creation, CreationRun>& registry()
{
    static QHash<Creation, CreationRun> table;
    return table;
}

} // namespace

void setCreation(Creation creation, CreationRun run)
{
    // An empty function erases the entry rather than storing it, so contains() stays true only for
    // creations that can run.
    if (run)
        registry().insert(creation, std::move(run));
    else
        registry().remove(creation);
}

CreationRun creationRun(Creation creation)
{
    return registry().value(creation);
}

const QList<QuickAction>& allQuickActions()
{
    static const QList<QuickAction> actions = {
        {Creation::contract, u"Nouveau contrat"_s, u"file-text"_s, true},
        {Creation::car, u"Ajouter une voiture"_s, u"car"_s, false},
        {Creation::customer, u"Nouveau client"_s, u"user-plus"_s, false},
    };
    return actions;
}

QList<QuickAction> availableQuickActions()
{
    QList<QuickAction> shown;
    for (const QuickAction& action : allQuickActions())
        if (registry().contains(action.creation))
            shown.append(action);
    return shown;
}

} // namespace quillmar::creations
