#pragma once

#include <string>

namespace vintrel::db {

// A column name as the connection lists it: a plain identifier (an ASCII
// letter or "_" first, then letters, digits, "_", "#" or "$") that is no SQL
// keyword stays as it is; any other name is enclosed in double quotes, with
// inner double quotes doubled. A plain name with "#" is listed as it is even
// though SQLite cannot read it unquoted: a statement built from it fails
// with SQLite's own message and changes nothing.
std::string FieldNameText(const std::string& name);

}  // namespace vintrel::db
