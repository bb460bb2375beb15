#include "ui/features.h"

#include "ui/cash_movement.h"
#include "ui/launch.h"
#include "ui/queued_write.h"
#include "ui/screens/cars/cars_screen.h"
#include "ui/screens/cash/cash_register_screen.h"
#include "ui/screens/contracts/contract_actions.h"
#include "ui/screens/contracts/contracts_screen.h"
#include "ui/screens/contracts/new_contract_dialog.h"
#include "ui/screens/contracts/vehicle_photos.h"
#include "ui/screens/customers/customers_screen.h"
#include "ui/screens/dashboard/quick_actions.h"
#include "ui/screens/fines/fines_screen.h"
#include "ui/screens/finance/finance_actions.h"
#include "ui/screens/management/management_screen.h"

using namespace Qt::StringLiterals;

namespace quillmar {

void registerFeatures()
{
    // What each queued operation counts for in the cash register until the server has it.
    for (const WriteOp* op : contractOperations())
        cashProjections::add(*op);
    cashProjections::add(u"contract.quick"_s, quickContractCashMovement);
    cashProjections::add(cashMovementOp());
    for (const WriteOp* op : financeCashOperations())
        cashProjections::add(*op);
    cashProjections::add(salaryPaymentOp());

    // The dashboard's quick creations: each opens the dialog of its own page.
    creations::setCreation(Creation::contract,
                           [](QWidget* context) { launch(context, showNewContractDialog(context)); });
    creations::setCreation(Creation::car, [](QWidget* context) { launch(context, CarsScreen::add(context)); });
    creations::setCreation(Creation::customer,
                           [](QWidget* context) { launch(context, CustomersScreen::add(context)); });

    // The dialogs the contracts page opens: a new contract, a contract's vehicle photos.
    ContractsScreen::setNewContractDialog([](QWidget* context) { launch(context, showNewContractDialog(context)); });
    ContractsScreen::setPhotosDialog(
        [](QWidget* context, const QJsonObject& row, const QString& type) { showVehiclePhotos(context, row, type); });

    // The contracts list shows, as a row's tooltip, the fines charged back on the contract.
    setRowTooltip(u"contracts"_s, fines::contractFineTooltip());
}

} // namespace quillmar
