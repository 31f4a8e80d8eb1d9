#include "handlers/JsonString.h"

namespace vintrel::handlers {

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char hexDigits[] = "0123456789ABCDEF";
  out.push_back('"');
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Copy the plain run in one piece: most values need no escaping at all.
    out.append(text.substr(runStart, i - runStart));
    runStart = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\f': out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      default:
        out.append("\\u00");
        out.push_back(hexDigits[c >> 4]);
        out.push_back(hexDigits[c & 0x0F]);
    }
  }
  out.append(text.substr(runStart));
  out.push_back('"');
}

}  // namespace vintrel::handlers
