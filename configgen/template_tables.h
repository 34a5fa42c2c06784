// The table declarations of the built-in configuration text: for every table
// its name, its column names and its column type words (each list joined by
// '|'), and the indentation of its TableType line. Constant data; safe to
// read from any thread.
#pragma once

#include <span>

namespace configgen {

// Blanks before the TableType line of a table block. Two wide tables use a
// short indentation there; every other line of a block is fixed.
inline constexpr int kTypeIndent = 40;
inline constexpr int kNarrowTypeIndent = 4;

struct TemplateTable {
  const char* name;
  const char* columns;  // TableDefinition value
  const char* types;    // TableType value
  int typeIndent;       // blanks before "TableType"
};

// The 62 tables of the version-four schema, in text order.
std::span<const TemplateTable> BaseTemplateTables();

// The table that the version-five text adds at the end of the root block.
const TemplateTable& ActiveXControlsTable();

}  // namespace configgen
