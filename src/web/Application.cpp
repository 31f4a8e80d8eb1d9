#include "web/Application.h"

namespace vintrel::web {

void TIWApplication::FreeData() noexcept {
  // Destructors never throw in this code base; reset is therefore safe here.
  data_.reset();
}

}  // namespace vintrel::web
