#pragma once

#include "quillmar_export.h"

namespace quillmar {

/// Registers what each feature offers the others, so that no feature reaches
/// into another's folder: the cash projection of every operation that moves
/// money (from its `WriteOp`), the creation dialogs the dashboard offers, the
/// dialogs the contracts page opens. Called once, by the page table's module,
/// as the program loads; a new feature adds its lines here.
QUILLMAR_EXPORT void registerFeatures();

} // namespace quillmar
