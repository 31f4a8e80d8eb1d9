#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vintrel::web {

// The request's fields as an ordered list of "name=value" lines: body fields
// first, then the query's. A field is found by name without regard to ASCII
// case, the first line wins; an absent field reads as "".
class TQueryFields {
 public:
  void Add(std::string line) { lines_.push_back(std::move(line)); }
  const std::vector<std::string>& Lines() const { return lines_; }
  std::size_t Count() const { return lines_.size(); }

  std::string Values(std::string_view name) const;

 private:
  std::vector<std::string> lines_;
};

}  // namespace vintrel::web
