// Query-field decoding: a Content-Type, a query and a body, whatever their
// bytes and whatever charset the Content-Type names, give fields that are
// valid UTF-8, one per "&"-separated piece, found again by their names.
//
// Input: the Content-Type up to the first line feed, the query up to the
// second, the body after it.
#include <cstdint>
#include <string_view>

#include "fuzz/FuzzChecks.h"
#include "dispatch/request/QueryFieldsParser.h"

namespace {

std::string_view CutLine(std::string_view& text) {
  const std::size_t end = text.find('\n');
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return line;
}

std::size_t PieceCount(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t count = 1;
  for (char c : text) count += c == '&';
  return count;
}

bool IsFormBody(std::string_view contentType) {
  // Only the exact lower-case form without blanks here; other spellings may
  // or may not count the body, which the field count above tolerates.
  const std::string_view mediaType = contentType.substr(0, contentType.find(';'));
  return mediaType == "application/x-www-form-urlencoded";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vintrel::fuzz::IsValidUtf8;
  using vintrel::fuzz::Require;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view contentType = CutLine(input);
  const std::string_view query = CutLine(input);
  const std::string_view body = input;

  vintrel::web::TQueryFields fields;
  vintrel::dispatch::ParseQueryFields(query, body, contentType, fields);

  const std::size_t queryPieces = PieceCount(query);
  const std::size_t bodyPieces = PieceCount(body);
  Require(fields.Count() == queryPieces || fields.Count() == queryPieces + bodyPieces, "one field per piece");
  if (IsFormBody(contentType)) Require(fields.Count() == queryPieces + bodyPieces, "form body fields counted");
  for (const std::string& line : fields.Lines()) Require(IsValidUtf8(line), "field is valid UTF-8", line);

  // The first line is the first match for its own name.
  if (fields.Count() > 0) {
    const std::string_view first = fields.Lines().front();
    const std::size_t eq = first.find('=');
    if (eq != std::string_view::npos) {
      Require(fields.Values(first.substr(0, eq)) == first.substr(eq + 1), "first line found by its name", first);
    }
  }

  const std::string charset = vintrel::dispatch::CharsetOf(contentType);
  Require(IsValidUtf8(vintrel::dispatch::DecodeQueryPiece(query, charset)), "decoded piece is valid UTF-8");
  return 0;
}
