#pragma once

#include <string>
#include <string_view>

#include "web/QueryFields.h"

namespace vintrel::dispatch {

// Fills `fields` from an urlencoded form body (only when contentType, without
// its parameters, is "application/x-www-form-urlencoded") and then from the
// target's query text (without the "?"). The text is split at every "&" only;
// in each piece "+" becomes a space, then "%XX" is a byte and "%uXXXX" a
// UTF-16 code unit; escapes with invalid or missing hex digits are dropped
// whole. The bytes are decoded in the charset named by contentType (any that
// the C library's iconv knows; UTF-8 when none or an unknown one is named)
// and each piece is added as one UTF-8 line, empty pieces included. A charset
// that needs iconv costs at most one converter per call, opened by the first
// piece that holds bytes to convert.
// Thread safety: a pure function; any thread.
void ParseQueryFields(std::string_view query, std::string_view body, std::string_view contentType,
                      web::TQueryFields& fields);

// The call that opens an iconv converter: iconv_open's signature, with the
// C library's iconv_t (a pointer) spelled void* so that this header needs no
// iconv.h.
using TConverterOpen = void* (*)(const char* toCode, const char* fromCode);

// As above, with the converters opened through `openConverter` (a seam for
// tests that count them).
void ParseQueryFields(std::string_view query, std::string_view body, std::string_view contentType,
                      web::TQueryFields& fields, TConverterOpen openConverter);

// Decodes one "&"-separated piece as above; bytes are taken as `charset`
// (lower-case name, "" for UTF-8). Exposed for the fuzzer's checks.
std::string DecodeQueryPiece(std::string_view piece, std::string_view charset);

// The "charset" parameter of a Content-Type value, lower-cased, or "".
std::string CharsetOf(std::string_view contentType);

}  // namespace vintrel::dispatch
