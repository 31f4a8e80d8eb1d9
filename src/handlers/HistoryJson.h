#pragma once

#include <cstdint>
#include <string>

#include "history/HistoryReader.h"

namespace vintrel::handlers {

// The reply of a History.php listing:
// {"total":N,"page":P,"rows":R,"entries":[{"id":..,"time":..,"user":..,
// "client":..,"document":..,"action":..,"table":..,"undoOf":id|null,
// "rowCount":n,"changes":[{"table":..,"key":..,"before":IMAGE|null,
// "after":IMAGE|null},..]},..]}. A row whose image could not be read has
// both null and "damaged":"this entry's record is damaged", as has its
// entry. An IMAGE is an array of
// {"name":..,"type":"integer"|"real"|"text"|"blob"|"null","value":..}; an
// integer or a real also has "text": the value as the grid shows it
// ("1E-7", "123456789.123457").
// Thread safety: a pure function, callable from any thread.
std::string HistoryPageJson(const history::THistoryPage& page, std::int64_t pageNumber, std::int64_t rows);

// One value as JSON: integers and finite reals as numbers (a real in the
// shortest form that reads back as the same double), text as a string, a
// blob as its hex text x'..', NULL as null; a real that JSON cannot hold
// (infinity) as its text.
void AppendValueJson(std::string& out, const history::TStoredValue& value);

}  // namespace vintrel::handlers
