#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vintrel::cluster {

// One value as the engine sends and takes it: SQLite's storage types.
struct TWireValue {
  enum class EType : std::uint8_t { Integer = 1, Float = 2, Text = 3, Blob = 4, Null = 5 };
  EType type = EType::Null;
  std::int64_t integer = 0;
  double real = 0;
  std::string bytes;  // text (UTF-8) or blob

  static TWireValue Null() { return {}; }
  static TWireValue Integer(std::int64_t v) { TWireValue w; w.type = EType::Integer; w.integer = v; return w; }
  static TWireValue Float(double v) { TWireValue w; w.type = EType::Float; w.real = v; return w; }
  static TWireValue Text(std::string v) { TWireValue w; w.type = EType::Text; w.bytes = std::move(v); return w; }
  static TWireValue Blob(std::string v) { TWireValue w; w.type = EType::Blob; w.bytes = std::move(v); return w; }
};

// A whole result: column names once, then the cells row by row.
struct TWireRows {
  std::vector<std::string> columns;
  std::vector<TWireValue> cells;  // rowCount * columns.size(), row-major
  std::size_t rowCount = 0;
};

struct TExecResult {
  std::int64_t lastInsertId = 0;
  std::int64_t rowsAffected = 0;
};

// What went wrong, so that callers can answer each case as it deserves.
class EClusterError : public std::runtime_error {
 public:
  enum class EKind {
    Sql,            // the engine ran the statement and SQLite refused it (code, message as SQLite says)
    Busy,           // another connection holds the write lock ("database is locked")
    NoLeader,       // no leader could be reached within the wait: nothing was done
    OutcomeUnknown, // a commit (or a statement outside a transaction) was sent but its result
                    // never came back, or leadership was lost while it ran: it may or may not
                    // have happened
    Protocol,       // the peer sent something that is not the engine's protocol
  };
  EClusterError(EKind kind, int code, const std::string& message)
      : std::runtime_error(message), kind_(kind), code_(code) {}
  EKind Kind() const { return kind_; }
  // SQLite's (extended) result code where the engine gave one, else 0.
  int Code() const { return code_; }

 private:
  EKind kind_;
  int code_;
};

enum class ENodeRole : std::uint8_t { Voter = 0, Standby = 1, Spare = 2 };

struct TNodeInfo {
  std::uint64_t id = 0;
  std::string address;
  ENodeRole role = ENodeRole::Voter;
};

// "voter", "standby" or "spare".
const char* RoleName(ENodeRole role);

// Where the client finds the cluster: the addresses it may ask ("host:port",
// "[v6]:port" or "name:port"), how long a request waits for a leader before
// it gives up (NoLeader), and how long it waits for the next bytes of an
// answer before it takes the peer for dead (a node that stopped answering
// cannot hold a request forever).
struct TClusterAddresses {
  std::vector<std::string> nodes;
  std::chrono::milliseconds leaderWait{5000};
  std::chrono::milliseconds replyWait{10000};
};

// One connection to the cluster's leader with one database open on it: the
// engine's wire protocol over TCP. Statements run on the leader; an
// explicit transaction ("begin" ... "commit") stays on this connection.
// A connection that failed (the leader went away, a protocol error) is
// broken for good: Broken() turns true and the owner makes a new one.
//
// Which kind a failed statement gets:
// - the engine refused it with SQLITE_BUSY or one of its extended codes:
//   Busy, message "database is locked" (also when the engine says a
//   checkpoint is in progress);
// - the engine answered "not leader" (SQLITE_IOERR_NOT_LEADER), or that it
//   could not confirm its leadership before running anything ("barrier
//   error"): NoLeader, nothing was done, the connection is broken;
// - the request never reached the engine whole (the send failed), the node
//   had closed the connection before it was sent, or the connection was
//   already broken: NoLeader, nothing was done;
// - the answer was lost (the connection dropped or went silent for
//   replyWait after the request was sent) or the engine answered that
//   leadership was lost while it ran (SQLITE_IOERR_LEADERSHIP_LOST): the
//   connection is broken, and the kind depends on what the statement could
//   have made durable:
//     OutcomeUnknown for a COMMIT/END, a RELEASE that ends a transaction
//     opened by SAVEPOINT, any statement outside an explicit transaction
//     other than a plain read (SELECT, VALUES), and every ExecScript;
//     NoLeader for BEGIN, ROLLBACK, a read, and any statement inside an
//     explicit transaction that does not end it (the engine drops an open
//     transaction with its connection, so none of it can have committed);
// - the peer sent something that is not the protocol: Protocol, broken;
// - any other code: Sql, with SQLite's (extended) code and the engine's text;
// - text the client refuses before sending it (see Exec): Sql, nothing done.
// Whether a transaction is open is followed from the statements this
// connection ran (BEGIN, SAVEPOINT, COMMIT/END, ROLLBACK, RELEASE at their
// start); a transaction SQLite ends on its own after an error (it does so
// after SQLITE_FULL, SQLITE_IOERR, SQLITE_NOMEM and ON CONFLICT ROLLBACK) is
// still counted open until the caller's COMMIT or ROLLBACK, which is the
// callers' habit anyway.
// Thread safety: one thread at a time.
class TClusterConnection {
 public:
  // Asks the nodes for the leader (in turn, again and again until the wait
  // runs out: NoLeader), connects to it, says hello, registers as a client
  // and opens the database.
  static std::unique_ptr<TClusterConnection> Connect(const TClusterAddresses& cluster, const std::string& database);
  virtual ~TClusterConnection() = default;

  // One statement with its values; rows, if any, are dropped (a statement
  // that begins with SELECT, VALUES, WITH, PRAGMA or EXPLAIN is read as a
  // query; lastInsertId and rowsAffected are 0 then).
  // Refused before anything is sent (Sql): more than 255 values, a text
  // with a NUL byte, and what ends the engine's whole process (Debian 12's
  // 1.11): a change with RETURNING, PRAGMA journal_mode or synchronous with a
  // value, PRAGMA wal_checkpoint. Other statements that answer rows (a
  // PRAGMA answering after an INSERT) fail with SQLITE_ROW (100).
  virtual TExecResult Exec(std::string_view sql, const std::vector<TWireValue>& params) = 0;
  // One statement with its values; all its rows. A statement that answers
  // none (an INSERT) runs as Exec would and gives no columns. Refused as
  // Exec refuses, and when a second statement follows the first.
  virtual TWireRows Query(std::string_view sql, const std::vector<TWireValue>& params) = 0;
  // Several statements of fixed text, no values, run in turn until one
  // fails. The transaction they leave open or closed is not followed: a
  // script is expected to leave it as it found it.
  virtual void ExecScript(std::string_view sql) = 0;

  // True once a request failed on the way (see above), or when the peer
  // closed the connection while it was idle.
  virtual bool Broken() const = 0;
  // True between a BEGIN (or an outermost SAVEPOINT) and its end, as
  // followed from the statements run; a pool drops a connection returned
  // inside a transaction instead of handing it on.
  virtual bool InTransaction() const = 0;
  // The leader's address this connection talks to.
  virtual const std::string& Address() const = 0;
};

// The cluster's own requests, each on a short connection to the leader.
// When the node found turns out not to lead (the engine's "not leader"),
// the leader is looked for again while leaderWait lasts; then NoLeader. A
// change whose answer is lost is OutcomeUnknown; a change the engine
// refuses is Busy when another change is still in progress, else Sql with
// the engine's code and text (an id or address already in the cluster).
// Thread safety: the functions keep no state; any thread.
std::vector<TNodeInfo> ClusterNodes(const TClusterAddresses& cluster);
// The leader as the first node that knows one names it, asking each node
// once (no waiting); id 0 and "" when none is known.
TNodeInfo ClusterLeader(const TClusterAddresses& cluster);
void AddNode(const TClusterAddresses& cluster, std::uint64_t id, const std::string& address);
void AssignRole(const TClusterAddresses& cluster, std::uint64_t id, ENodeRole role);
void RemoveNode(const TClusterAddresses& cluster, std::uint64_t id);
// Hands the leadership to the node with that id.
void TransferLeadership(const TClusterAddresses& cluster, std::uint64_t id);

// The database as the engine dumps it: the file's bytes, and its WAL's.
struct TDatabaseDump {
  std::string database;
  std::string wal;
};
TDatabaseDump DumpDatabase(const TClusterAddresses& cluster, const std::string& database);

}  // namespace vintrel::cluster
