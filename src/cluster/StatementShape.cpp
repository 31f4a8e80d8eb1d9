/*
 * Reads only tokens to decide what a statement's text asks of the engine. MayAnswerRows looks at
 * the first token. HasSecondStatement looks for a ';' that is followed by more than further
 * semicolons. EngineRefusal walks each statement and notes where each one begins. Every function
 * builds its own TSqlTokens over the text, so they share no state.
 */
#include "cluster/StatementShape.h"

#include "cluster/SqlTokens.h"

namespace vintrel::cluster {

namespace {

using TToken = TSqlTokens::TToken;

bool BeginsARead(const TToken& first) { return first.IsWord("select") || first.IsWord("values"); }

// After "PRAGMA": the pragma's name (past a schema prefix) and whether a
// value follows; returns the reason to refuse it, or "". `after` is left at
// the token read past the name.
std::string PragmaRefusal(TSqlTokens& tokens, TToken& after) {
  TToken name = tokens.Next();
  after = tokens.Next();
  if (after.IsPunctuation('.')) {
    name = tokens.Next();
    after = tokens.Next();
  }
  const bool setsValue = after.IsPunctuation('=') || after.IsPunctuation('(');
  if ((name.text == "journal_mode" || name.text == "synchronous") && setsValue) {
    return "PRAGMA " + name.text + " cannot be changed on the cluster: the engine keeps its own";
  }
  // wal_checkpoint is refused with or without an argument.
  if (name.text == "wal_checkpoint") return "PRAGMA wal_checkpoint cannot run on the cluster: the engine checkpoints itself";
  return {};
}

}  // namespace

bool MayAnswerRows(std::string_view sql) {
  const TToken first = TSqlTokens(sql).Next();
  return BeginsARead(first) || first.IsWord("with") || first.IsWord("pragma") || first.IsWord("explain");
}

bool HasSecondStatement(std::string_view sql) {
  TSqlTokens tokens(sql);
  for (TToken token = tokens.Next(); token.kind != TSqlTokens::EKind::End; token = tokens.Next()) {
    if (!token.IsPunctuation(';')) continue;
    // Trailing semicolons and comments end the text harmlessly: "SELECT 1;; -- done" is one
    // statement.
    TToken next = tokens.Next();
    while (next.IsPunctuation(';')) next = tokens.Next();
    if (next.kind != TSqlTokens::EKind::End) return true;
  }
  return false;
}

std::string EngineRefusal(std::string_view sql) {
  TSqlTokens tokens(sql);
  // atStart is set again after each ';', so the first token of every statement decides inRead.
  bool atStart = true;
  bool inRead = false;
  for (TToken token = tokens.Next(); token.kind != TSqlTokens::EKind::End; token = tokens.Next()) {
    if (token.IsPunctuation(';')) {
      atStart = true;
      continue;
    }
    if (atStart) {
      atStart = false;
      inRead = BeginsARead(token);
      if (token.IsWord("pragma")) {
        TToken after;
        if (std::string refusal = PragmaRefusal(tokens, after); !refusal.empty()) return refusal;
        atStart = after.IsPunctuation(';');
        continue;
      }
    }
    // A quoted "returning" arrives as a QuotedName, not a Word, so it never matches here.
    if (!inRead && token.IsWord("returning")) {
      return "a statement with RETURNING cannot run on the cluster: run the change, then select its rows";
    }
  }
  return {};
}

}  // namespace vintrel::cluster
