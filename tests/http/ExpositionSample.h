#pragma once

#include <sstream>
#include <string>

namespace vintrel::testing {

// The value of one sample line of a /$/metrics exposition
// ("name{labels} value"), or -1 when the line is missing.
inline double ExpositionSample(const std::string& exposition, const std::string& series) {
  std::istringstream lines(exposition);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(series + " ")) return std::stod(line.substr(series.size() + 1));
  }
  return -1;
}

}  // namespace vintrel::testing
