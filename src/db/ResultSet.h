#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vintrel::db {

class TSqliteStatement;
struct TRemoteRows;

// The whole result of one statement, held in memory: the column names once,
// one flat row-major vector of small cells, and the bytes of all text and
// blob values in one buffer. A grid page costs a handful of allocations.
// Thread safety: one thread at a time (the owning query's).
class TFDResultSet {
 public:
  // Reads every row of the statement, replacing the current content. On a
  // failure the set is left empty and SQLite's message is thrown.
  void Load(TSqliteStatement& statement);
  void Clear() noexcept;

  std::size_t RowCount() const { return rowCount_; }
  std::size_t ColumnCount() const { return names_.size(); }
  const std::string& ColumnName(std::size_t column) const { return names_[column]; }

  bool IsNull(std::size_t row, std::size_t column) const;
  // Appends the text form of one value (see ValueText.h).
  void AppendText(std::size_t row, std::size_t column, std::string& out) const;
  // The same text without a copy where it is stored as text; other values
  // are written into scratch, which the view then points into.
  std::string_view TextView(std::size_t row, std::size_t column, std::string& scratch) const;
  // Bytes of all text and blob values, to size a reply built from them.
  std::size_t ValueBytes() const { return bytes_.size(); }

 private:
  void LoadRemote(const TRemoteRows& rows);

  enum class EKind : std::uint8_t { Null, Integer, Float, Text, Blob };
  // payload: the integer, the double's bits, or the offset into bytes_.
  struct TCell {
    std::uint64_t payload;
    std::uint32_t length;
    EKind kind;
  };

  const TCell& Cell(std::size_t row, std::size_t column) const { return cells_[row * names_.size() + column]; }

  std::vector<std::string> names_;
  std::vector<TCell> cells_;
  std::string bytes_;
  std::size_t rowCount_ = 0;
  // The sizes of the last result: the next one of this query is usually as
  // large (the whole tree, the same page size), so its buffers are sized
  // once instead of growing and moving row by row.
  std::size_t cellsHint_ = 0;
  std::size_t bytesHint_ = 0;
};

}  // namespace vintrel::db
