#pragma once

#include <string>

#include "db/FDException.h"

namespace vintrel::testing {

// The message of the EFDException that action throws, or "(no error)".
template <typename Action>
std::string FDErrorOf(Action&& action) {
  try {
    action();
  } catch (const vintrel::db::EFDException& error) {
    return error.what();
  }
  return "(no error)";
}

}  // namespace vintrel::testing
