/*
 * Turns the engine's failure answers and transport failures into EClusterError kinds.
 * ErrorForFailure checks in a fixed order: the not-leader code, then the barrier text, then lost
 * leadership, then busy, and otherwise Sql. Because of that order, a barrier failure is NoLeader
 * whatever its code. couldCommit only chooses between OutcomeUnknown and NoLeader, for lost
 * leadership and lost answers.
 */
#include "cluster/FailureMapping.h"

#include "cluster/protocol/ResultCodes.h"

namespace vintrel::cluster {

namespace {

using EKind = EClusterError::EKind;

// The engine's text when a read barrier (run before every statement to
// catch up with the log) failed: nothing of the request has run then.
constexpr std::string_view kBarrierFailure = "barrier error";

constexpr const char* kMayHaveHappened = "; the statement may or may not have taken effect";
constexpr const char* kNothingDone = "; nothing was done";

}  // namespace

EClusterError ErrorForFailure(const protocol::TFailure& failure, bool couldCommit, bool& breaksConnection) {
  const int code = static_cast<int>(failure.code);
  // Cleared first, so the caller's flag is false on every path below that does not set it.
  breaksConnection = false;
  if (code == protocol::kSqliteIoErrNotLeader) {
    breaksConnection = true;
    return EClusterError(EKind::NoLeader, code, std::string("the node is no longer the cluster's leader") + kNothingDone);
  }
  if (failure.message == kBarrierFailure) {
    breaksConnection = true;
    return EClusterError(EKind::NoLeader, code,
                         std::string("the cluster's leader could not confirm its leadership") + kNothingDone);
  }
  // Lost leadership breaks the connection either way. Only a request that could have made
  // something durable is reported as uncertain.
  if (code == protocol::kSqliteIoErrLeadershipLost) {
    breaksConnection = true;
    const std::string what = "the cluster's leader lost its leadership while the statement ran";
    return couldCommit ? EClusterError(EKind::OutcomeUnknown, code, what + kMayHaveHappened)
                       : EClusterError(EKind::NoLeader, code, what + kNothingDone);
  }
  // An extended busy code gets the same fixed text as plain busy, not the engine's message.
  if (protocol::PrimaryCode(code) == protocol::kSqliteBusy) {
    return EClusterError(EKind::Busy, code, "database is locked");
  }
  return EClusterError(EKind::Sql, code, failure.message);
}

// Code 0 here, because no engine code exists when no answer arrived.
EClusterError ErrorForLostAnswer(bool couldCommit, const std::string& detail) {
  const std::string what = "the connection to the cluster's leader failed before the answer came (" + detail + ")";
  return couldCommit ? EClusterError(EKind::OutcomeUnknown, 0, what + kMayHaveHappened)
                     : EClusterError(EKind::NoLeader, 0, what + kNothingDone);
}

// Always NoLeader, because a request that was not sent whole cannot have run.
EClusterError ErrorForUnsent(const std::string& detail) {
  return EClusterError(EKind::NoLeader, 0,
                       "the request could not be sent to the cluster's leader (" + detail + ")" + kNothingDone);
}

}  // namespace vintrel::cluster
