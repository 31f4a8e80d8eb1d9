#pragma once

#include <cstdint>

namespace vintrel::db {

// Connections read their database file through a memory map (FDConnection.cpp).
// When another process truncates the file under the map (`truncate`, or
// `cp` over it, which first empties it), a read of a page past the new end
// raises SIGBUS, which by default ends the whole process. The handler
// installed here answers such a fault as read() answers a short read: the
// map's rest from the faulting page on is replaced by zeros, the read goes
// on and SQLite sees a damaged page (an error for that request, like
// "database disk image is malformed"), and the fault is counted. Each
// connection drops its maps at its next statement once the count has
// changed (TSqliteDb::DropFileMaps), so the zeros never outlive the request
// that met them. Any other SIGBUS (not in a shared read-only file map, or
// not a missing page) goes to the handler that was there before, or ends
// the process as it would have without this one.

// Installs the handler; the first call does, later ones return at once.
// Thread safety: any thread.
void CatchMappedFileFaults();

// Faults answered with zeros since the start; a change tells connections
// to drop their maps. One relaxed atomic load.
std::uint64_t MappedFileFaults() noexcept;

}  // namespace vintrel::db
