/*
 * Cuts a row's text at each comma, collecting the pieces in order.
 */
#include "handlers/RowData.h"

namespace vintrel::handlers {

std::vector<std::string> SplitRowData(const std::string& rowData) {
  std::vector<std::string> values;
  std::size_t start = 0;
  for (std::size_t comma = rowData.find(','); comma != std::string::npos; comma = rowData.find(',', start)) {
    values.push_back(rowData.substr(start, comma - start));
    start = comma + 1;
  }
  // Without this guard an empty tail, as in "a,b,", would add an empty value.
  if (start < rowData.size()) values.push_back(rowData.substr(start));
  return values;
}

}  // namespace vintrel::handlers
