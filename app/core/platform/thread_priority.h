#pragma once

namespace quillmar {

/// Lowers the scheduling priority of the calling thread a little, so that
/// long background work (shrinking photos) gives way to the user interface
/// whenever both want a core. Windows: below normal; Linux: nice 10 for that
/// thread alone. Failures are ignored.
void lowerThreadPriority();

} // namespace quillmar
