#pragma once

#include <stdexcept>
#include <string>

namespace vintrel::db {

// Every failure of the data-access layer. The message is what the caller
// shows: SQLite's own text unchanged, or the layer's own "Name: ..." text.
class EFDException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vintrel::db
