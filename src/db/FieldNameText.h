#pragma once

#include <string>

namespace vintrel::db {

// A column name as it may stand in a statement: a plain identifier (an
// ASCII letter or "_" first, then letters, digits, "_" or "$") that is no
// SQL keyword stays as it is; any other name is enclosed in double quotes,
// with inner double quotes doubled. "#" counts as not plain, because the
// engine reads it as the start of a parameter.
std::string FieldNameText(const std::string& name);

}  // namespace vintrel::db
