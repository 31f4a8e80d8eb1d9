#include "db/ResultSet.h"

#include <sqlite3.h>

#include <bit>
#include <new>

#include "db/RemoteStatement.h"
#include "db/SqliteStatement.h"
#include "db/ValueText.h"

namespace vintrel::db {

namespace {

// Buffers up to this size are kept for the next result (a grid page needs
// no allocation); larger ones are given back, so an idle session does not
// hold the memory of the largest result it ever read.
constexpr std::size_t kKeptBufferBytes = 64 * 1024;

}  // namespace

void TFDResultSet::Clear() noexcept {
  names_.clear();
  cells_.clear();
  bytes_.clear();
  if (cells_.capacity() * sizeof(TCell) > kKeptBufferBytes) std::vector<TCell>().swap(cells_);
  if (bytes_.capacity() > kKeptBufferBytes) std::string().swap(bytes_);
  rowCount_ = 0;
}

void TFDResultSet::LoadRemote(const TRemoteRows& rows) {
  names_ = rows.columns;
  cells_.reserve(rows.cells.size());
  for (const TRemoteValue& value : rows.cells) {
    TCell cell{0, 0, EKind::Null};
    switch (value.type) {
      case EValueType::Integer:
        cell.kind = EKind::Integer;
        cell.payload = static_cast<std::uint64_t>(value.integer);
        break;
      case EValueType::Float:
        cell.kind = EKind::Float;
        cell.payload = std::bit_cast<std::uint64_t>(value.real);
        break;
      case EValueType::Text:
      case EValueType::Blob:
        cell.kind = value.type == EValueType::Text ? EKind::Text : EKind::Blob;
        cell.payload = bytes_.size();
        cell.length = static_cast<std::uint32_t>(value.bytes.size());
        bytes_ += value.bytes;
        break;
      case EValueType::Null:
        break;
    }
    cells_.push_back(cell);
  }
  rowCount_ = rows.rowCount;
}

void TFDResultSet::Load(TSqliteStatement& statement) {
  Clear();
  try {
    if (TRemoteStatement* remote = statement.Remote()) {
      remote->Run();
      LoadRemote(remote->Rows());
      return;
    }
    sqlite3_stmt* handle = statement.Handle();
    // SQLite compiles a kept statement again inside its first step when
    // another connection has changed the schema since: count and names are
    // read after that step, so they belong to the same compilation as the
    // values.
    bool hasRow = statement.Step();
    cells_.reserve(cellsHint_);
    bytes_.reserve(bytesHint_);
    const int columns = statement.ColumnCount();
    names_.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
      const char* name = sqlite3_column_name(handle, c);
      names_.emplace_back(name != nullptr ? name : "");
    }
    for (; hasRow; hasRow = statement.Step()) {
      for (int c = 0; c < columns; ++c) {
        // One look-up of the value per cell; the sqlite3_column_* functions
        // each find it again. The connection is used by one thread at a
        // time, so the value needs no mutex protection.
        sqlite3_value* value = sqlite3_column_value(handle, c);
        TCell cell{0, 0, EKind::Null};
        switch (sqlite3_value_type(value)) {
          case SQLITE_INTEGER:
            cell.kind = EKind::Integer;
            cell.payload = static_cast<std::uint64_t>(sqlite3_value_int64(value));
            break;
          case SQLITE_FLOAT:
            cell.kind = EKind::Float;
            cell.payload = std::bit_cast<std::uint64_t>(sqlite3_value_double(value));
            break;
          case SQLITE_TEXT: {
            cell.kind = EKind::Text;
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
            // A text value reads as NULL only when SQLite ran out of memory.
            if (text == nullptr) throw std::bad_alloc();
            const int size = sqlite3_value_bytes(value);
            cell.payload = bytes_.size();
            cell.length = static_cast<std::uint32_t>(size);
            bytes_.append(text, static_cast<std::size_t>(size));
            break;
          }
          case SQLITE_BLOB: {
            cell.kind = EKind::Blob;
            const void* blob = sqlite3_value_blob(value);
            const int size = sqlite3_value_bytes(value);
            cell.payload = bytes_.size();
            cell.length = static_cast<std::uint32_t>(size);
            if (blob != nullptr) bytes_.append(static_cast<const char*>(blob), static_cast<std::size_t>(size));
            break;
          }
          default:
            break;
        }
        cells_.push_back(cell);
      }
      ++rowCount_;
    }
    cellsHint_ = cells_.size();
    bytesHint_ = bytes_.size();
  } catch (...) {
    Clear();
    throw;
  }
}

bool TFDResultSet::IsNull(std::size_t row, std::size_t column) const { return Cell(row, column).kind == EKind::Null; }

void TFDResultSet::AppendText(std::size_t row, std::size_t column, std::string& out) const {
  const TCell& cell = Cell(row, column);
  switch (cell.kind) {
    case EKind::Null:
      break;
    case EKind::Integer:
      AppendIntegerText(static_cast<std::int64_t>(cell.payload), out);
      break;
    case EKind::Float:
      AppendFloatText(std::bit_cast<double>(cell.payload), out);
      break;
    case EKind::Text:
      out.append(bytes_, cell.payload, cell.length);
      break;
    case EKind::Blob:
      AppendBlobText(bytes_.data() + cell.payload, cell.length, out);
      break;
  }
}

std::string_view TFDResultSet::TextView(std::size_t row, std::size_t column, std::string& scratch) const {
  const TCell& cell = Cell(row, column);
  if (cell.kind == EKind::Text) return std::string_view(bytes_).substr(cell.payload, cell.length);
  scratch.clear();
  AppendText(row, column, scratch);
  return scratch;
}

}  // namespace vintrel::db
