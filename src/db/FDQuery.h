#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "db/FDConnection.h"
#include "db/FDParam.h"
#include "db/Field.h"
#include "db/ResultSet.h"

namespace vintrel::db {

// A query object on a connection. Open reads the whole result into memory
// and finishes the SQLite statement, so no read lock outlives the call.
// On a closed query RecordCount is 0, IsEmpty and Eof are true, navigation
// does nothing and no field exists.
// Thread safety: one thread at a time (the owning session's request).
class TFDQuery {
 public:
  TFDQuery(std::string name, TFDConnection& connection);
  TFDQuery(const TFDQuery&) = delete;
  TFDQuery& operator=(const TFDQuery&) = delete;

  const std::string& Name() const { return name_; }
  TFDConnection& Connection() const { return *connection_; }

  // Closes the current result, makes sql (with its "?" values) the
  // statement text, runs it and opens its result with the first row
  // current. On failure the query stays closed with the new text.
  void Open(const std::string& sql, const TFDParams& params = {});
  // Opens the current statement text again.
  void Open();
  void Close() noexcept;
  bool Active() const { return active_; }

  // The statement text; assigning closes the current result.
  const std::string& SQL() const { return sql_; }
  const TFDParams& Params() const { return params_; }
  void SetSQL(const std::string& sql, const TFDParams& params = {});
  // Runs the statement text; fails "<Name>: Cannot perform this operation on
  // an open dataset" while a result is open.
  void ExecSQL();

  int RecordCount() const { return static_cast<int>(result_.RowCount()); }
  bool IsEmpty() const { return result_.RowCount() == 0; }
  // Bytes of all text and blob values of the result, to size a reply.
  std::size_t ValueBytes() const { return result_.ValueBytes(); }
  // True on an empty result, and after Next on the last row or after Last.
  bool Eof() const { return eof_; }
  // The current row, counted from 0 (0 also for an empty result).
  std::size_t RecNo() const { return row_; }
  void First();
  // Makes the following row current; on the last row it stays and Eof turns true.
  void Next();
  void Last();

  std::size_t FieldCount() const { return fields_.size(); }
  // Fails "List index out of bounds (<index>)" beyond the last column.
  const TField& Fields(std::size_t index) const;
  // Case-insensitive; fails "<Name>: Field '<name>' not found".
  const TField& FieldByName(const std::string& name) const;
  // The same lookup without the failure.
  const TField* FindField(const std::string& name) const;

 private:
  std::string name_;
  TFDConnection* connection_;
  std::string sql_;
  TFDParams params_;
  TFDResultSet result_;
  std::vector<TField> fields_;
  std::size_t row_ = 0;
  bool eof_ = true;
  bool active_ = false;
};

}  // namespace vintrel::db
