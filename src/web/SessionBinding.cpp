/*
 * Keeps one bound session per thread; each guard saves the previous binding and restores it when
 * destroyed, so guards nest.
 */
#include "web/SessionBinding.h"

namespace vintrel::web {

namespace {
thread_local TIWApplication* boundSession = nullptr;
}

TIWApplication* CurrentSession() { return boundSession; }

TSessionBinding::TSessionBinding(TIWApplication* session) : previous_(boundSession) { boundSession = session; }

TSessionBinding::~TSessionBinding() { boundSession = previous_; }

}  // namespace vintrel::web
