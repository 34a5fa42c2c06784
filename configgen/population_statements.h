// The statements that give a ground-station configuration its layout and
// its parameter rows, built from the variable table. They are pure text
// builders: every statement (and every commit between them) goes to a
// StatementSink, in order. The configuration generator (generate_
// configuration.h) feeds them to a query engine; tests record them.
//
// Layout (only for a new configuration file): the desktop "XPlaneDemo", the
// user "XPlaneCheckout", the analysis window "Window1" and nine strip charts
// "Stipchart1".."Stipchart9", chart k showing the variable of table entry
// k - 1. A chart whose entry does not exist (a table of fewer than nine
// variables) is still added, without a parameter row.
//
// Parameter rows (every start): the state row of the managed group
// "_BrevManaged_", the deletion of the rows of that group and of the older
// group "xPlaneTpp", then one ParameterDefaults row per resolved variable
// and one more per element of a float or int array (StatementSink::AddRow
// of two declared kinds of row: they are many, so a sink may add them
// without their statement texts).
//
// User texts (the variable file's names, groups and units) are made safe
// before they go into a statement: inside a quoted value every single quote
// is doubled (the assignment reader turns two back into one), and wherever a
// text becomes a field of a row, '|' (the field separator) becomes '_' and
// each control character (a line break would end the row) becomes a blank.
//
// Numbers are written without regard to the process's locale, so a host
// that uses a decimal comma cannot split an assignment.
//
// Thread-safety: the functions keep no state; a sink is used by one thread.
#pragma once

#include <cstdint>

#include "catalogue/variable_table.h"
#include "templatelib/core/status.h"
#include "templatelib/core/tstring.h"

namespace configgen {

// One field of a row that a population adds: its column and its text as
// the row holds it (already made safe; a quote not doubled). A quoted field
// stands between single quotes in the statement, the others (numbers) as
// they are.
struct RowField {
  const char* column = nullptr;
  const char* value = nullptr;
  bool quoted = true;
};

// Receives the statements of a population, in order.
class StatementSink {
 public:
  virtual ~StatementSink() = default;
  // One statement of the table store's language.
  virtual void Execute(const char* statement) = 0;
  // Makes the changes so far final (the engine's Commit operation).
  virtual void Commit() = 0;
  // Declares a kind of row that AddRow adds many times: rows of `table`
  // whose fields have the columns (and quoting) of `fields`, in that order
  // (their values are not read). Returns the number to give AddRow for such
  // rows, or -1 when the sink has no use for kinds (this one).
  virtual int32_t DeclareRowKind(const char* table, const RowField* fields, int32_t count);
  // A row added to `table` with `count` fields set and the others empty:
  // the statement "update <table> set <column> = '<value>', ... where 0"
  // (each quote of a quoted value doubled). `kind` is what DeclareRowKind
  // returned for rows with exactly these columns, or -1. This one writes
  // that statement (RowStatement) and Executes it; a sink may add the row
  // without the text, as long as the row is the one the statement adds.
  virtual void AddRow(int32_t kind, const char* table, const RowField* fields, int32_t count);
};

// The statement that adds the row of StatementSink::AddRow, in `out`.
void RowStatement(tString& out, const char* table, const RowField* fields, int32_t count);

// --- The fixed values of the generated layout ---
inline constexpr const char kDesktopName[] = "XPlaneDemo";
inline constexpr const char kUserName[] = "XPlaneCheckout";
inline constexpr const char kWindowName[] = "Window1";
inline constexpr const char kStripChartType[] = "stripchart";
inline constexpr const char kChartPropertyBag[] = "\\DynScale=True\\AxisFormat=k";
inline constexpr int32_t kStripChartCount = 9;
inline constexpr const char kManagedGroup[] = "_BrevManaged_";
inline constexpr const char kOlderManagedGroup[] = "xPlaneTpp";

// Replacement characters for what cannot stand in a field.
inline constexpr char kSeparatorReplacement = '_';
inline constexpr char kControlReplacement = ' ';

// True for a character that cannot stand in a field of a row: the field
// separator '|' and the control characters (0x00-0x1F, 0x7F).
bool IsFieldBreaking(char c);
// True when `text` holds a character that IsFieldBreaking.
bool HasFieldBreakingCharacters(const char* text);

// Appends `text` with every field-breaking character replaced (quotes are
// kept): the form of a value that goes into a row as it is.
HResult AppendFieldText(tString& out, const char* text);
// Appends `text` ready to stand between single quotes in an assignment:
// field-breaking characters replaced and every single quote doubled.
HResult AppendQuotedText(tString& out, const char* text);

// `value` in fixed notation with six decimals ("%f" in the "C" locale).
void AppendFixed(tString& out, double value);

// The name of the chart for position k (1-based): "Stipchart<k>".
void StripChartName(int32_t k, tString& out);

// Adds one chart: its DataDisplays row, its row in the table named by
// `displayType`, and one ParametersSavedInDisplays row per name of the
// comma-separated `parameterList`. A null or empty list, or one whose first
// name cannot be read, adds no parameter rows; the chart is added in any
// case. The names of the list must already be safe as fields.
void AddStripChart(StatementSink& sink, const char* windowName, const char* chartName, const char* displayType,
                   double x, double y, double width, double height, const char* parameterList,
                   const char* propertyBag);

// The layout statements of a new configuration file, in their fixed order.
// Reads at most the first nine entries of `table` (at most `count`).
void AddLayoutStatements(StatementSink& sink, const VariableEntry* table, int32_t count);

// The parameter statements of every start, commits included. Returns the
// number of parameter rows added (variables and array elements).
int64_t AddParameterStatements(StatementSink& sink, const VariableEntry* table, int32_t count);

// Whether entry `entry` has a text whose characters this population
// replaces: any of the six texts when `allTexts`, else its parameter name
// only (all that a chart of an unresolved variable shows).
bool EntryNeedsReplacement(const VariableEntry& entry, bool allTexts);

}  // namespace configgen
