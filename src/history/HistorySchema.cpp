#include "history/HistorySchema.h"

#include "history/HistoryFile.h"

namespace vintrel::history {

std::vector<std::string> HistorySchemaStatements(std::string_view schema, std::string_view namePrefix) {
  const std::string prefix(namePrefix);
  // The created object's name may carry the schema; a table named in an
  // index's "on" clause never does (it is the index's own schema).
  const std::string qualified = (schema.empty() ? std::string() : std::string(schema) + ".") + prefix;
  // Images are blobs in the form of RowImage.h; keys are the text of a
  // row's key column(s), for the filters of the reader.
  return {
      "create table if not exists " + qualified + kEntryTable +
          "("
          " id integer primary key autoincrement,"
          " at text not null,"
          " user text not null,"
          " client text not null,"
          " document text not null,"
          " action text not null,"
          " tbl text not null,"
          " undo_of integer)",
      "create table if not exists " + qualified + kEntryRowTable +
          "("
          " entry integer not null,"
          " seq integer not null,"
          " tbl text not null,"
          " key_before text,"
          " key_after text,"
          " before blob,"
          " after blob,"
          " primary key(entry, seq)) without rowid",
      "create index if not exists " + qualified + kEntryRowTable + "_key_before on " + prefix + kEntryRowTable +
          "(tbl collate nocase, key_before) where key_before is not null",
      "create index if not exists " + qualified + kEntryRowTable + "_key_after on " + prefix + kEntryRowTable +
          "(tbl collate nocase, key_after) where key_after is not null",
  };
}

std::vector<std::string> HistoryFileStatements(std::string_view schema) {
  std::vector<std::string> statements = HistorySchemaStatements(schema, "");
  statements.push_back("pragma " + std::string(schema) + ".user_version = " + std::to_string(kHistorySchemaVersion));
  return statements;
}

}  // namespace vintrel::history
