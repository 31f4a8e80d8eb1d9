#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/FDParam.h"
#include "db/RemoteDatabase.h"

namespace vintrel::db {

// A statement that runs on a remote database, with the calls of
// TSqliteStatement: values are collected by position, the first Step runs
// it there and keeps all its rows, the following steps walk them.
// Thread safety: one thread at a time, like its session.
class TRemoteStatement {
 public:
  // Refuses an empty text and a text of several statements, naming the owner.
  TRemoteStatement(TRemoteSession& session, const std::string& sql, const std::string& ownerName);

  void Bind(const TFDParams& params);
  void BindValue(int position, TRemoteValue value);

  bool Step();
  void Reset();

  // A statement that reads rows runs here when it has not yet (its columns
  // come with its rows); one that changes something has none.
  int ColumnCount();
  const std::string& ColumnName(int column) const;
  const TRemoteValue& Value(int column) const;
  bool ReadsRows() const { return readsRows_; }
  // The whole result, once run (for a query's result set).
  const TRemoteRows& Rows() const { return rows_; }
  // Runs it, if not done yet.
  void Run();

 private:
  TRemoteSession* session_;
  std::string sql_;
  bool readsRows_;
  std::vector<TRemoteValue> params_;
  TRemoteRows rows_;
  bool ran_ = false;
  std::size_t next_ = 0;  // the row that the next Step makes current
};

}  // namespace vintrel::db
