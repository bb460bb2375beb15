/*
 * Turns status codes and actions into table cells. A fixed table gives each status code its French
 * label and tone for a pill. Menu and button cells wrap their actions. keyboardEntries flattens
 * either kind into the entries of the row's keyboard menu.
 */
#include "ui/screens/list/list_cell.h"

namespace quillmar {

std::pair<QString, Tone> statusLabel(const QString& code)
{
    // The code is lower-cased first, so "Active" and "ACTIVE" match. Several codes share a label:
    // "cancelled" and "annulee" both give "Annulée" with the danger tone.
    const QString c = code.toLower();
    if (c == QLatin1String("validee") || c == QLatin1String("confirmee"))
        return {QStringLiteral("Confirmée"), Tone::success};
    if (c == QLatin1String("active"))
        return {QStringLiteral("En cours"), Tone::success};
    if (c == QLatin1String("available"))
        return {QStringLiteral("Disponible"), Tone::success};
    if (c == QLatin1String("en_attente") || c == QLatin1String("pending"))
        return {QStringLiteral("En attente"), Tone::warning};
    if (c == QLatin1String("annulee") || c == QLatin1String("cancelled"))
        return {QStringLiteral("Annulée"), Tone::danger};
    if (c == QLatin1String("terminee") || c == QLatin1String("completed") || c == QLatin1String("closed"))
        return {QStringLiteral("Terminée"), Tone::neutral};
    if (c == QLatin1String("rented"))
        return {QStringLiteral("Louée"), Tone::info};
    if (c == QLatin1String("maintenance"))
        return {QStringLiteral("Maintenance"), Tone::warning};
    // An empty code shows a dash. Any other unknown code shows itself, lower-cased, in the neutral
    // tone.
    if (c.isEmpty())
        return {QStringLiteral("—"), Tone::neutral};
    return {c, Tone::neutral};
}

ListCell pillCell(const QString& text, Tone tone, const QString& icon, bool dot)
{
    ListCell cell;
    cell.kind = ListCell::Kind::pill;
    cell.pillText = text;
    cell.tone = tone;
    cell.pillIcon = icon;
    cell.pillDot = dot;
    return cell;
}

ListCell statusPill(const QString& code)
{
    const auto [label, tone] = statusLabel(code);
    return pillCell(label, tone);
}

ListCell rowMenu(QList<MenuAction> actions)
{
    ListCell cell;
    cell.kind = ListCell::Kind::menu;
    cell.actions = std::move(actions);
    return cell;
}

ListCell buttonsCell(QList<RowButton> buttons)
{
    ListCell cell;
    cell.kind = ListCell::Kind::buttons;
    cell.buttons = std::move(buttons);
    return cell;
}

QList<MenuAction> keyboardEntries(const ListCell& cell)
{
    if (cell.kind == ListCell::Kind::menu)
        return cell.actions;
    QList<MenuAction> entries;
    if (cell.kind != ListCell::Kind::buttons)
        return entries;
    // Buttons with an action come first, in their order, labelled with their tooltip. The entries
    // of every button's menu follow after all of them. A button with both an action and a menu
    // adds both.
    for (const RowButton& b : cell.buttons)
        if (b.onTap)
            entries.append({b.tooltip, b.icon, b.onTap});
    for (const RowButton& b : cell.buttons)
        if (b.menu)
            entries += b.menu();
    return entries;
}

} // namespace quillmar
