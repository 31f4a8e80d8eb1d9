/*
 * Sets a reply header, replacing the value of the first name that matches ignoring case, or else
 * appending a new line.
 */
#include "web/HttpReply.h"

#include "text/TextUtil.h"

namespace vintrel::web {

using text::EqualsIgnoreCase;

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
