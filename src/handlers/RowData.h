#pragma once

#include <string>
#include <vector>

namespace vintrel::handlers {

// Cuts a grid row's "Rowdata" into its values: the text before each ",",
// plus the text after the last "," when it is not empty. So "a,,b" holds
// three values (the second empty), "a,b," two, "," one empty value and ""
// none. Values are kept exactly as sent.
// Thread safety: a pure function, callable from any thread.
std::vector<std::string> SplitRowData(const std::string& rowData);

}  // namespace vintrel::handlers
