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

// The database runs elsewhere and cannot be reached now (a cluster without
// a leader): nothing was done, and the same request may succeed later.
class EDatabaseUnavailable : public EFDException {
 public:
  using EFDException::EFDException;
};

// A change was sent and its result never came back: it may or may not have
// happened. Never to be answered as done.
class EOutcomeUnknown : public EFDException {
 public:
  using EFDException::EFDException;
};

}  // namespace vintrel::db
