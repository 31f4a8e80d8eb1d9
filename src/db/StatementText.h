#pragma once

#include <string_view>

namespace vintrel::db {

// What a statement's text says about it before any database has seen it,
// for statements that run elsewhere (the local ones ask SQLite itself).

// Whether the text holds more than one statement: anything but blanks,
// comments and semicolons after the first ";" outside quotes and comments.
bool HoldsSeveralStatements(std::string_view sql);

// Whether the statement reads rows rather than changing anything: its first
// word is select, values, with, pragma or explain.
bool ReadsRows(std::string_view sql);

// The first word, lower-cased ("begin", "commit", "select", ...).
std::string_view FirstWord(std::string_view sql, char (&buffer)[16]);

}  // namespace vintrel::db
