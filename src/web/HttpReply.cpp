#include "web/HttpReply.h"

#include "web/TextUtil.h"

namespace vintrel::web {

void THttpReply::SetHeader(std::string name, std::string value) {
  for (auto& [key, existing] : Headers) {
    if (EqualsIgnoreCase(key, name)) {
      existing = std::move(value);
      return;
    }
  }
  Headers.emplace_back(std::move(name), std::move(value));
}

}  // namespace vintrel::web
