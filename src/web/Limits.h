#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace vintrel::web {

// Every limit and fixed size of the server (the connections, the core, the
// sessions, the pools, the files and pages it serves), each with the reason
// it exists. A request beyond a limit gets a clear reply (or, for a slow
// client, a closed connection) and never stalls other clients.

// Our documents take a few query fields; real browsers send well under 8 KB
// of headers. Longer heads are refused with 431.
inline constexpr std::size_t kMaxRequestHeadBytes = 16 * 1024;

// Form posts of the front end are a few hundred bytes; a body over 1 MB is
// refused with 413 rather than kept in memory.
inline constexpr std::size_t kMaxRequestBodyBytes = 1024 * 1024;

// The connection's read buffer; large enough for a whole head, small enough
// that a flood of connections stays cheap.
inline constexpr std::size_t kMaxReadBufferBytes = 64 * 1024;
// Most requests fit one read of this size; the buffer grows up to its limit
// for longer heads and bodies.
inline constexpr std::size_t kReadChunkBytes = 8 * 1024;

// A client must send its whole request within this time (slowloris defence:
// the deadline covers the whole read, not each byte).
inline constexpr std::chrono::seconds kRequestReadTimeout{15};

// A client that does not take our reply within this time is dropped.
inline constexpr std::chrono::seconds kReplyWriteTimeout{15};

// The reply bodies that connections hold until they are written in full,
// across the process: a client that never reads holds its reply until the
// write deadline, and forty of them asking for the whole product table
// (about 21 MB each on 100,000 products) held 770 MB. While the bodies held
// take up this much, a reply of at least kLargeReplyBytes is not sent but
// answered with 503 "The server is busy sending other large replies; try
// again." (it is dropped at once rather than kept waiting for room, which
// would hold its memory all the same); smaller replies always go out.
inline constexpr std::size_t kMaxHeldReplyBytes = 256 * 1024 * 1024;
inline constexpr std::size_t kLargeReplyBytes = 1024 * 1024;

// A grid page of more rows than this (or of every row: rows=-1) is a long
// document: its statement and text take tens to hundreds of milliseconds,
// so it is built on the costly-work threads, at their lower priority, and
// never holds up an I/O thread that answers cheap requests.
inline constexpr int kMaxGridRowsOnIoThread = 1000;

// The drain. After a reply that more bytes may follow (any request but a GET
// or HEAD without a body, read whole from an empty socket) the send side is
// shut down, and what the client still sends (the unread body of a refused
// request, or a CRLF that some clients add after a POST body) is read and
// discarded until the client closes, for at most this long and this many
// bytes: closing on unread bytes makes the kernel answer with a reset, which
// can destroy the reply in the client's buffer before the client reads it.
// What is drained is read in chunks of kDrainChunkBytes into one buffer per
// I/O thread.
inline constexpr std::chrono::seconds kDrainTimeout{2};
inline constexpr std::size_t kMaxDrainBytes = 8 * 1024 * 1024;
inline constexpr std::size_t kDrainChunkBytes = 16 * 1024;

// A stopping server first lets the requests it has read finish and their
// replies go out, for at most this long; then it stops its pools (a request
// whose turn comes later gets 503 "The server is stopping.") and waits as
// long again for the replies still being sent.
inline constexpr std::chrono::seconds kStopGracePeriod{5};
// A stopping server waits this long for each I/O thread to take its acceptor
// off the listening socket; an I/O thread stuck longer keeps the port open
// until it ends.
inline constexpr std::chrono::seconds kStopAcceptingTimeout{2};

// Each live session may hold a database connection; the cap keeps a flood of
// cookieless requests from exhausting memory and file descriptors (503).
inline constexpr std::size_t kMaxLiveSessions = 10000;

// Every session that has touched the database holds the database file open;
// the process also needs descriptors for the listener, the log and the
// connections in flight. Fewer open files than this and a full session cap
// fails with "unable to open database file" or accept errors.
inline constexpr std::size_t kDescriptorsBesideSessions = 1024;

// SQLite gives every connection its own page cache (up to 10,000 pages), and
// every session has its own connection: without a bound, each idle session
// that once read a large table keeps it cached, and memory grows with the
// number of sessions. Beyond this process-wide total of SQLite's heap, each
// cache reuses its own oldest pages instead of growing.
inline constexpr long long kSqliteSoftHeapLimitBytes = 256LL * 1024 * 1024;

// Requests waiting for their busy session; one browser cannot pile up more
// than this (503).
inline constexpr std::size_t kMaxQueuedRequestsPerSession = 256;

// Ids of sessions ended by timeout are remembered so that a late request gets
// the expired-session reply; bounded in time and count.
inline constexpr std::chrono::seconds kRememberExpiredIdsFor{60 * 60};
inline constexpr std::size_t kMaxRememberedExpiredIds = 100000;

// Costly steps of handlers (a password hash check: tens of milliseconds of
// CPU and 64 MiB each) run on their own threads, at most this many at once;
// the rest wait in a queue without holding a thread, so a burst of sign-ins
// neither exhausts memory nor takes the threads that serve other documents.
inline constexpr int kMaxConcurrentCostlySteps = 2;
// Their threads run at this lower priority (nice value), so that while they
// keep the cores busy the short documents still get their turn first.
inline constexpr int kCostlyStepNice = 10;

// The session timeout thread's pass interval.
inline constexpr std::chrono::seconds kSessionTimeoutPassInterval{60};
// It runs at this lower priority (nice value): a pass over many sessions
// must not delay the requests.
inline constexpr int kSessionTimeoutThreadNice = 10;

// Accept failures (EMFILE and the like): wait, then accept again.
inline constexpr std::chrono::milliseconds kAcceptRetryFirstDelay{50};
inline constexpr std::chrono::milliseconds kAcceptRetryMaxDelay{1000};

// Replies of at least this many bytes are compressed when the client takes
// gzip or deflate; below it the headers cost more than compression saves.
inline constexpr std::size_t kMinimumCompressedBodyBytes = 1024;

// Replacement templates of the error pages larger than this are ignored (the
// built-in page is used): a template is read whole and kept for the server's
// life.
inline constexpr std::uintmax_t kMaxTemplateBytes = 1024 * 1024;

// Web-root files (static files and pages) are read whole into the reply;
// larger ones are refused (the error reply) rather than held in memory.
inline constexpr std::size_t kMaxServedFileBytes = 64 * 1024 * 1024;

}  // namespace vintrel::web
