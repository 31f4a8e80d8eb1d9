#include "db/FDConnection.h"
