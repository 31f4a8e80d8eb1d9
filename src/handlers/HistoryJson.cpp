/*
 * Turns one page of the change history into the JSON text of a History.php listing, appended by
 * hand into a single string. HistoryPageJson writes the page's counts, then each entry with its
 * row changes. AppendImage writes each before- and after-image as name, type and value objects,
 * with AppendValueJson giving the value and AppendDisplayText adding the grid's text of a number.
 * Every string goes through AppendJsonString, so the reply stays valid JSON whatever the stored
 * text holds.
 */
#include "handlers/HistoryJson.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "db/ValueText.h"
#include "handlers/JsonString.h"
#include "history/RowKey.h"

namespace vintrel::handlers {

namespace {

// The marker of a damaged entry and of its rows that cannot be read.
constexpr char kDamaged[] = "\"this entry's record is damaged\"";

// A number's text as the grid shows it, as "text":"..": the JSON number
// alone does not give it (1e-7 reads "1E-7" there, and a script holds an
// integer beyond 2^53 only approximately).
void AppendDisplayText(std::string& out, const history::TStoredValue& value) {
  using EType = history::TStoredValue::EType;
  // Only integers and reals get a "text" member; text, blob and null columns leave the object as
  // it is.
  if (value.type != EType::Integer && value.type != EType::Real) return;
  std::string text;
  if (value.type == EType::Integer) {
    db::AppendIntegerText(value.integer, text);
  } else {
    db::AppendFloatText(value.real, text);
  }
  out.append(",\"text\":");
  AppendJsonString(out, text);
}

// A missing image is written as null rather than as an empty array, so a reader can tell it from a
// row with no columns.
void AppendImage(std::string& out, const std::optional<history::TRowImage>& image) {
  if (!image) {
    out.append("null");
    return;
  }
  out.push_back('[');
  for (std::size_t i = 0; i < image->size(); ++i) {
    const history::TColumnValue& column = (*image)[i];
    if (i > 0) out.push_back(',');
    out.append("{\"name\":");
    AppendJsonString(out, column.name);
    out.append(",\"type\":\"").append(column.value.TypeName()).append("\",\"value\":");
    AppendValueJson(out, column.value);
    AppendDisplayText(out, column.value);
    out.push_back('}');
  }
  out.push_back(']');
}

// Written as a bare JSON number, not a string.
void AppendOptionalId(std::string& out, const std::optional<std::int64_t>& id) {
  out.append(id ? std::to_string(*id) : "null");
}

}  // namespace

void AppendValueJson(std::string& out, const history::TStoredValue& value) {
  using EType = history::TStoredValue::EType;
  // The switch has one case for each of the five stored types and no default, so an object never
  // gets a value left out.
  switch (value.type) {
    case EType::Integer: out.append(std::to_string(value.integer)); break;
    case EType::Real:
      if (std::isfinite(value.real)) {
        // The shortest text that reads back as the same double.
        char buffer[32];
        // std::to_chars with no format gives the shortest text that reads back as the same double;
        // 32 bytes hold the longest such text.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.real);
        out.append(buffer, result.ptr);
      } else {
        // JSON has no number for infinity or NaN, so such a real is written as a string of its
        // text.
        AppendJsonString(out, history::ValueText(value));
      }
      break;
    case EType::Text: AppendJsonString(out, value.bytes); break;
    case EType::Blob: AppendJsonString(out, history::ValueText(value)); break;
    case EType::Null: out.append("null"); break;
  }
}

// pageNumber and rows are echoed as the caller passes them; only "total" and the entries come from
// the page.
std::string HistoryPageJson(const history::THistoryPage& page, std::int64_t pageNumber, std::int64_t rows) {
  std::string out = "{\"total\":" + std::to_string(page.total) + ",\"page\":" + std::to_string(pageNumber) +
                    ",\"rows\":" + std::to_string(rows) + ",\"entries\":[";
  for (std::size_t i = 0; i < page.entries.size(); ++i) {
    const history::THistoryEntry& entry = page.entries[i];
    if (i > 0) out.push_back(',');
    out.append("{\"id\":").append(std::to_string(entry.id));
    out.append(",\"time\":");
    AppendJsonString(out, entry.at);
    out.append(",\"user\":");
    AppendJsonString(out, entry.user);
    out.append(",\"client\":");
    AppendJsonString(out, entry.client);
    out.append(",\"document\":");
    AppendJsonString(out, entry.document);
    out.append(",\"action\":");
    AppendJsonString(out, entry.action);
    out.append(",\"table\":");
    AppendJsonString(out, entry.table);
    out.append(",\"undoOf\":");
    AppendOptionalId(out, entry.undoOf);
    out.append(",\"rowCount\":").append(std::to_string(entry.rowCount));
    // For example, an entry of three rows with one damaged row gets the marker once here and once
    // more on that row's change.
    if (std::any_of(entry.rows.begin(), entry.rows.end(), [](const auto& row) { return row.damaged; })) {
      out.append(",\"damaged\":").append(kDamaged);
    }
    out.append(",\"changes\":[");
    for (std::size_t j = 0; j < entry.rows.size(); ++j) {
      const history::TRowChange& change = entry.rows[j];
      if (j > 0) out.push_back(',');
      out.append("{\"table\":");
      AppendJsonString(out, change.table);
      out.append(",\"key\":");
      AppendJsonString(out, change.key);
      out.append(",\"before\":");
      AppendImage(out, change.before);
      out.append(",\"after\":");
      AppendImage(out, change.after);
      if (change.damaged) out.append(",\"damaged\":").append(kDamaged);
      out.push_back('}');
    }
    // Closes this entry's changes array and then the entry object.
    out.append("]}");
  }
  out.append("]}");
  return out;
}

}  // namespace vintrel::handlers
