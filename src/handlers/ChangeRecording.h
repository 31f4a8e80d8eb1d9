#pragma once

#include <string_view>

#include "history/ChangeRecorder.h"
#include "web/HttpRequest.h"

namespace vintrel::handlers {

// The history fields of a change that the current request makes: the
// session's login_user, the request's client address, the document, the
// action and the table it changes. Inside a request only.
history::TChangeContext ChangeContextOf(const web::THttpRequest& request, std::string_view document,
                                        std::string_view action, std::string_view table);

// The current session's recorder.
history::TChangeRecorder& CurrentRecorder();

}  // namespace vintrel::handlers
