#include "db/FDQuery.h"
