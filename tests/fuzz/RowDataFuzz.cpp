// The grid's row values and number checks: a Rowdata text splits into values
// that join back to it, and every value is either a number that reads back
// as the same quantity or refused with the grid's own message.
//
// Input: the Rowdata text.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <variant>

#include "fuzz/FuzzChecks.h"
#include "handlers/NumberParam.h"
#include "handlers/RowData.h"
#include "handlers/StrToInt.h"

namespace {

using vintrel::fuzz::Require;

// An exception's text is a C string: a value holding a NUL byte shows only
// up to it.
std::string AsMessage(const std::string& text) { return text.substr(0, text.find('\0')); }

void CheckNumber(const std::string& text) {
  vintrel::db::TFDParam param;
  try {
    param = vintrel::handlers::NumberParam(text);
  } catch (const std::runtime_error& error) {
    Require(error.what() == AsMessage("'" + text + "' is not a valid number"), "number refusal message", error.what());
    return;
  }
  Require(!text.empty() && text.find_first_of(" \t\r\n") == std::string::npos, "no blanks in a number", text);
  // strtod reads the same text the same way (it also takes forms we refuse,
  // such as hex and "inf", so only this direction is checked).
  char* end = nullptr;
  const double expected = std::strtod(text.c_str(), &end);
  Require(end == text.c_str() + text.size(), "strtod reads the whole number", text);
  if (const auto* integer = std::get_if<std::int64_t>(&param)) {
    Require(text.find_first_of(".eE") == std::string::npos, "integers have no fraction or exponent", text);
    Require(std::strtoll(text.c_str(), nullptr, 10) == *integer, "integer value", text);
  } else {
    const double real = std::get<double>(param);
    Require(std::isfinite(real) && real == expected, "floating point value", text);
  }
}

void CheckInteger(const std::string& text) {
  std::int32_t value = 0;
  try {
    value = vintrel::handlers::StrToInt(text);
  } catch (const std::runtime_error& error) {
    Require(error.what() == AsMessage("'" + text + "' is not a valid integer value"), "integer refusal message", error.what());
    return;
  }
  Require(!text.empty() && text.find_first_not_of("+-0123456789") == std::string::npos, "decimal digits only", text);
  errno = 0;
  char* end = nullptr;
  const long long expected = std::strtoll(text.c_str(), &end, 10);
  Require(errno == 0 && end == text.c_str() + text.size() && expected == value, "integer value", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string rowData(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> values = vintrel::handlers::SplitRowData(rowData);

  // Joined with "," the values give the text back, less one trailing ",".
  std::string joined;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) joined.push_back(',');
    joined.append(values[i]);
  }
  const bool trailingComma = !rowData.empty() && rowData.back() == ',';
  Require(joined == (trailingComma ? rowData.substr(0, rowData.size() - 1) : rowData), "values join back", rowData);
  for (const std::string& value : values) Require(value.find(',') == std::string::npos, "no comma in a value", value);

  for (const std::string& value : values) {
    CheckNumber(value);
    CheckInteger(value);
  }
  return 0;
}
