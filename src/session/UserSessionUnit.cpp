#include "session/UserSessionUnit.h"
