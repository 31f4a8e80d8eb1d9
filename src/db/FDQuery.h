#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "db/FDConnection.h"
#include "db/FDParam.h"

namespace vintrel::db {

// One column of a query result, positioned on the query's current row.
class TField {
 public:
  const std::string& DisplayName() const;
  // The value as text: NULL and any column of an empty result give "".
  std::string AsString() const;
  bool IsNull() const;
  // ... implementation-defined members
};

// A query object on a connection. Open reads the whole result into memory
// and finishes the engine statement, so no read lock outlives the call.
// Thread safety: one thread at a time (the owning session's request).
class TFDQuery {
 public:
  TFDQuery(std::string name, TFDConnection& connection);

  const std::string& Name() const;

  void Open(const std::string& sql, const TFDParams& params = {});
  void Close();
  bool Active() const;

  // The statement text; assigning closes the current result.
  const std::string& SQL() const;
  void SetSQL(const std::string& sql, const TFDParams& params = {});
  // Runs the statement text; fails "<Name>: Cannot perform this operation on
  // an open dataset" while a result is open.
  void ExecSQL();

  int RecordCount() const;
  bool IsEmpty() const;
  bool Eof() const;
  void First();
  void Next();
  void Last();

  std::size_t FieldCount() const;
  const TField& Fields(std::size_t index) const;
  // Case-insensitive; fails "<Name>: Field '<name>' not found".
  const TField& FieldByName(const std::string& name) const;
};

}  // namespace vintrel::db
