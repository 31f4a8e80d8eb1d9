#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "history/ChangeRecorder.h"
#include "web/ApplicationCounters.h"
#include "web/HttpReply.h"
#include "web/HttpRequest.h"

namespace vintrel::handlers {

// What the one step does around an action of a document. Each document lists
// its actions in a table with their rule, so no action that changes data can
// miss the refusal, the lock or the record.
struct TActionRule {
  // Refused when it comes from another site (web::RefuseCrossSiteChange),
  // then run as one recorded change: the rows and their history entry
  // commit together after the routine, or not at all.
  bool changesData = false;
  // The table the change touches, named in its history entry.
  std::string_view table;
  // Holds the tree's change lock (TreeChangeMutex) around the whole change.
  bool takesTreeLock = false;
  // The routine records the change itself (an undo: history::UndoEntry opens
  // and commits its own), with the fields TActionCall::ChangeContext gives.
  bool recordedByRoutine = false;
};

// An action's request as its routine sees it.
// Thread safety: one request's; its thread only.
class TActionCall {
 public:
  TActionCall(std::string_view document, std::string_view action, const TActionRule& rule,
              const web::THttpRequest& request, web::THttpReply& reply, web::TApplicationCounters& counters)
      : document_(document), action_(action), rule_(rule), request_(request), reply_(reply), counters_(counters) {}

  const TActionRule& Rule() const { return rule_; }
  // The "Action" field as sent.
  std::string_view Action() const { return action_; }
  const web::THttpRequest& Request() const { return request_; }
  // For a routine that leaves the slow part of its reply to a costly step.
  web::THttpReply& Reply() const { return reply_; }
  // The document's counters (THandlers::SetCounters).
  web::TApplicationCounters& Counters() const { return counters_; }

  // The history fields of the change: the session's user, the client
  // address, the document, the action and the rule's table.
  history::TChangeContext ChangeContext() const;

 private:
  std::string_view document_;
  std::string_view action_;
  const TActionRule& rule_;
  const web::THttpRequest& request_;
  web::THttpReply& reply_;
  web::TApplicationCounters& counters_;
};

// One row of a document's action table. TInput is what the document reads
// from the request once for all its actions.
template <typename TInput>
struct TDocumentAction {
  std::string_view name;  // the "Action" field's value
  // Answers the reply's text (a routine that leaves a costly step answers "").
  std::string (*routine)(const TInput& input, const TActionCall& call);
  TActionRule rule;
};

// The row of the table named action, or nullptr.
template <typename TInput, std::size_t N>
const TDocumentAction<TInput>* FindAction(const TDocumentAction<TInput> (&table)[N], std::string_view action) {
  for (const TDocumentAction<TInput>& row : table) {
    if (row.name == action) return &row;
  }
  return nullptr;
}

// The step around a change, for its length: on construction refuses a
// request from another site (counted), takes the tree lock when the rule
// asks for it and begins the recorded change; Commit commits it and counts
// its history entry; leaving without Commit rolls it back.
// Thread safety: one request's; its thread only.
class TChangeStep {
 public:
  explicit TChangeStep(const TActionCall& call);
  TChangeStep(const TChangeStep&) = delete;
  TChangeStep& operator=(const TChangeStep&) = delete;

  void Commit();

 private:
  web::TApplicationCounters& counters_;
  std::unique_lock<std::recursive_mutex> treeLock_;
  std::optional<history::TRecordedChange> change_;
};

// Runs an action of a document through the one step: a read as it is, a
// change inside a TChangeStep. action is the field as sent, which may differ
// from row.name for a document that takes unlisted actions as a change.
// Returns the routine's text; the change has committed by then.
// counters are the document's own (TContentBase::Counters).
template <typename TInput>
std::string RunAction(std::string_view document, const TDocumentAction<TInput>& row, std::string_view action,
                      const TInput& input, const web::THttpRequest& request, web::THttpReply& reply,
                      web::TApplicationCounters& counters) {
  const TActionCall call(document, action, row.rule, request, reply, counters);
  if (!row.rule.changesData) return row.routine(input, call);
  TChangeStep step(call);
  std::string text = row.routine(input, call);
  step.Commit();
  return text;
}

}  // namespace vintrel::handlers
