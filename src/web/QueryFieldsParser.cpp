/*
 * Adds no fields; the charset reads as empty and a piece comes back exactly as given.
 */
#include "web/QueryFieldsParser.h"

namespace vintrel::web {

std::string CharsetOf(std::string_view) { return {}; }
std::string DecodeQueryPiece(std::string_view piece, std::string_view) { return std::string(piece); }

void ParseQueryFields(std::string_view, std::string_view, std::string_view, TQueryFields&) {}

}  // namespace vintrel::web
