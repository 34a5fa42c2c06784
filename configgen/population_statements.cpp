/*
 * Turns the variable table into statement texts and passes each, with the commits, to a
 * StatementSink in a fixed order. User texts pass through AppendSafe, which copies runs of
 * ordinary bytes at once and stops only at bytes marked in one of two compile-time tables.
 * Parameter rows reuse one ParameterRow and a few StatementText buffers across all variables and
 * elements, so their fields point at text rebuilt for each row. The pointers must be refreshed
 * after every rebuild because a buffer that grows may move.
 */
#include "configgen/population_statements.h"

#include <array>
#include <charconv>
#include <climits>
#include <cstring>

#include "templatelib/core/attribute.h"

namespace configgen {
namespace {

// The ParametersSavedInDisplays row of a chart's parameter: 70 fields.
// DataDisplayName|ParameterNumber|Parameter, then these 67 fields.
constexpr const char kChartParameterTail[] =
    "||Group|SubGroup||||16711680|1||||||-12.5|12.5"
    "||||||||||||||||||||||||||||||||||||||||||||||||||||";  // 52 empty fields

// A statement put together piece by piece with its length kept (a tString
// measures its whole text again for every piece it appends): the text of
// the many parameter statements.
class StatementText {
 public:
  // The reserve result is ignored; if it fails the buffer stays empty and Clear checks for that,
  // while Append reserves again when it needs room.
  StatementText() { Reserve(1024); }
  const char* c_str() const { return text_.c_str(); }
  void Clear() {
    length_ = 0;
    if (text_.Buffer() != nullptr) text_.Buffer()[0] = '\0';
  }
  HResult Append(const char* text, int32_t count) {
    if (text == nullptr || count <= 0) return kS_OK;
    const size_t n = static_cast<size_t>(count);
    // Growth doubles the needed size, counting the terminating NUL: with 1020 bytes held in 1024,
    // appending 10 needs 1031, so 2062 are reserved.
    if (length_ + n + 1 > static_cast<size_t>(text_.Capacity()) && !Reserve(2 * (length_ + n + 1))) {
      return kE_OUTOFMEMORY;
    }
    std::memcpy(text_.Buffer() + length_, text, n);
    length_ += n;
    // The text stays NUL-terminated after every append, so c_str can be handed out between
    // appends.
    text_.Buffer()[length_] = '\0';
    return kS_OK;
  }
  HResult Append(const char* text) { return text != nullptr ? Append(text, static_cast<int32_t>(std::strlen(text))) : kS_OK; }
  HResult AppendChar(char c) { return Append(&c, 1); }

 private:
  // Sizes beyond INT32_MAX are refused because tString takes an int32_t capacity; Append then
  // reports kE_OUTOFMEMORY.
  bool Reserve(size_t bytes) {
    if (bytes > static_cast<size_t>(INT32_MAX)) return false;
    return text_.Reserve(static_cast<int32_t>(bytes)) == kS_OK;
  }
  tString text_;
  size_t length_ = 0;
};

template <class Out>
void AppendInt(Out& out, int64_t value) {
  // 24 bytes hold any int64_t, which takes at most 20 characters with its sign, so the conversion
  // cannot run out of room.
  char digits[24];
  std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
  out.Append(digits, static_cast<int32_t>(r.ptr - digits));
}

// The bytes a scan of a text stops at: its end, what IsFieldBreaking, and,
// in kQuotedStops, the single quote.
constexpr auto MakeStops(bool quote) {
  std::array<bool, 256> stops{};
  // NUL is a stop as well, so every scan ends at the terminator without a separate length check.
  for (int c = 0; c < 0x20; ++c) stops[static_cast<size_t>(c)] = true;  // NUL and the other controls
  stops['|'] = true;
  stops[0x7F] = true;
  if (quote) stops['\''] = true;
  return stops;
}
// Built at compile time; lookups index by the byte as unsigned char, so bytes above 0x7F are never
// stops.
constexpr std::array<bool, 256> kFieldStops = MakeStops(false);
constexpr std::array<bool, 256> kQuotedStops = MakeStops(true);

// Appends `text` with field-breaking characters replaced and, when
// `doubleQuotes`, every single quote doubled.
template <class Out>
HResult AppendSafe(Out& out, const char* text, bool doubleQuotes) {
  if (text == nullptr) return kS_OK;
  const std::array<bool, 256>& stops = doubleQuotes ? kQuotedStops : kFieldStops;
  // Copy runs of harmless characters in one go; most texts are one run.
  const char* run = text;
  for (const char* p = text;; ++p) {
    while (!stops[static_cast<unsigned char>(*p)]) ++p;
    const char c = *p;
    if (p > run) {
      HResult hr = out.Append(run, static_cast<int32_t>(p - run));
      if (hr != kS_OK) return hr;
    }
    // The first append error is returned at once, so the output may hold a partial text.
    if (c == '\0') return kS_OK;
    HResult hr;
    if (c == '\'') {
      hr = out.Append("''");
    } else {
      hr = out.AppendChar(c == '|' ? kSeparatorReplacement : kControlReplacement);
    }
    if (hr != kS_OK) return hr;
    run = p + 1;
  }
}

constexpr char kParameterTable[] = "ParameterDefaults";

// The fields of a parameter row, in the order of its statement. The texts
// they point at are the caller's; the row's own (name, type, group, ...) are
// set per variable, the element's per element.
struct ParameterRow {
  // The enumerators index fields and must stay in the order of its initializer; only the first
  // eight entries are fixed, and Finish writes the rest.
  enum Field { kParameter, kGroupOfRow, kType, kGroup, kSubGroup, kShortName, kLongName, kSourceType };
  // A variable's row: Units, LLNegative, LLPositive follow DataSourceType.
  // An element's row: DataSourceArguement comes between them.
  RowField fields[12] = {
      {"Parameter", nullptr},
      {"ParameterDefaults", kManagedGroup},
      {"ParamType", nullptr},
      {"ParamGroup", nullptr},
      {"ParamSubGroup", nullptr},
      {"ShortName", nullptr},
      {"LongName", nullptr},
      {"DataSourceType", nullptr},
  };
  int32_t count = 0;

  // The end of the row after DataSourceType: [DataSourceArguement,] Units
  // and the two limits.
  void Finish(const char* argument, const char* units) {
    // Finish may be called again on the same row; it always rewrites from index 8, so an element
    // row's count is 12 and a variable row's is 11.
    count = kSourceType + 1;
    if (argument != nullptr) fields[count++] = {"DataSourceArguement", argument};
    fields[count++] = {"Units", units};
    // The limits are unquoted, so they appear as bare numbers in the statement.
    fields[count++] = {"LLNegative", "0.0", false};
    fields[count++] = {"LLPositive", "0.0", false};
  }
};

// The texts of one variable as its rows hold them (made safe).
struct SafeTexts {
  StatementText name, group, subGroup, shortName, longName, units;

  // Each call clears and rebuilds all six texts, reusing their buffers from the previous variable.
  void Take(const VariableEntry& entry) {
    Set(name, entry.ParameterName.c_str());
    Set(group, entry.Group.c_str());
    Set(subGroup, entry.SubGroup.c_str());
    Set(shortName, entry.ShortName.c_str());
    Set(longName, entry.LongName.c_str());
    Set(units, entry.Units.c_str());
  }

 private:
  static void Set(StatementText& out, const char* text) {
    out.Clear();
    AppendSafe(out, text, false);
  }
};

}  // namespace

bool IsFieldBreaking(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return c == '|' || u < 0x20 || u == 0x7F;
}

bool HasFieldBreakingCharacters(const char* text) {
  if (text == nullptr) return false;
  while (!kFieldStops[static_cast<unsigned char>(*text)]) ++text;
  // True when the scan stopped before the terminator: "a\tb" stops at the tab and gives true,
  // while a null pointer gives false.
  return *text != '\0';
}

HResult AppendFieldText(tString& out, const char* text) { return AppendSafe(out, text, false); }

HResult AppendQuotedText(tString& out, const char* text) { return AppendSafe(out, text, true); }

void AppendFixed(tString& out, double value) {
  char digits[64];
  // Uses the "C" format whatever the locale; a value whose fixed form needs more than 64
  // characters appends nothing.
  std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
  if (r.ec != std::errc()) return;
  out.Append(digits, static_cast<int32_t>(r.ptr - digits));
}

void RowStatement(tString& out, const char* table, const RowField* fields, int32_t count) {
  out.Assign("update ");
  out.Append(table);
  out.Append(" set ");
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) out.Append(", ");
    out.Append(fields[i].column);
    // Only quoted values are made safe here; unquoted values are copied exactly as given.
    if (fields[i].quoted) {
      out.Append(" = '");
      AppendSafe(out, fields[i].value, true);
      out.AppendChar('\'');
    } else {
      out.Append(" = ");
      out.Append(fields[i].value);
    }
  }
  out.Append(" where 0");
}

// Returning -1 tells AddRow callers there is no kind; this base AddRow ignores kind in any case.
int32_t StatementSink::DeclareRowKind(const char* /*table*/, const RowField* /*fields*/, int32_t /*count*/) { return -1; }

void StatementSink::AddRow(int32_t /*kind*/, const char* table, const RowField* fields, int32_t count) {
  tString statement;
  // A fresh statement is built for every row, which a sink with declared kinds can avoid by
  // overriding AddRow.
  statement.Reserve(1024);
  RowStatement(statement, table, fields, count);
  Execute(statement.c_str());
}

void StripChartName(int32_t k, tString& out) {
  out.Assign("Stipchart");
  // For example, k = 3 gives "Stipchart3".
  AppendInt(out, k);
}

void AddStripChart(StatementSink& sink, const char* windowName, const char* chartName, const char* displayType,
                   double x, double y, double width, double height, const char* parameterList,
                   const char* propertyBag) {
  tString s;
  s.Reserve(512);

  s.Assign("update DataDisplays set DataDisplayName = '");
  s.Append(chartName);
  s.Append("', DataDisplayType = '");
  s.Append(displayType);
  s.Append("', ParentName = '");
  s.Append(windowName);
  s.Append("' where DataDisplayName = '");
  s.Append(chartName);
  s.Append("' && ParentName = '");
  s.Append(windowName);
  s.Append("'");
  sink.Execute(s.c_str());

  s.Assign("update ");
  s.Append(displayType);
  s.Append(" set Name = '");
  s.Append(chartName);
  s.Append("', X = ");
  AppendFixed(s, x);
  s.Append(", Y = ");
  AppendFixed(s, y);
  s.Append(", Width = ");
  AppendFixed(s, width);
  s.Append(", Height = ");
  AppendFixed(s, height);
  s.Append(", PropertyBag = '");
  s.Append(propertyBag);
  s.Append("' where Name = '");
  s.Append(chartName);
  s.Append("'");
  sink.Execute(s.c_str());

  if (parameterList == nullptr) return;
  tString name;
  int32_t position = 0;
  // Parameter numbers start at 0 and count the names read from the list; the loop ends at the
  // first token NextToken cannot read.
  for (int32_t n = 0; NextToken(parameterList, position, name, ',') == kS_OK; ++n) {
    s.Assign("update ParametersSavedInDisplays set * = ");
    s.Append(chartName);
    s.AppendChar('|');
    AppendInt(s, n);
    s.AppendChar('|');
    s.Append(name.c_str());
    s.Append(kChartParameterTail);
    s.Append(" where DataDisplayName = '");
    s.Append(chartName);
    s.Append("' && ParameterNumber = ");
    AppendInt(s, n);
    sink.Execute(s.c_str());
  }
}

void AddLayoutStatements(StatementSink& sink, const VariableEntry* table, int32_t count) {
  tString s;
  s.Reserve(512);

  s.Assign("updat3 Desktops set * = ||");
  s.Append(kDesktopName);
  s.Append("||");
  sink.Execute(s.c_str());

  s.Assign("updat3 Users set User = '");
  s.Append(kUserName);
  s.Append("', ActiveDesktop = '");
  s.Append(kDesktopName);
  s.Append("' where User = '");
  s.Append(kUserName);
  s.Append("'");
  sink.Execute(s.c_str());

  s.Assign("update Desktops set Group = 'Group', SubGroup = 'SubGroup', DesktopName = '");
  s.Append(kDesktopName);
  s.Append("', AnalysisWindowName = '");
  s.Append(kWindowName);
  s.Append("' where DesktopName = '");
  s.Append(kDesktopName);
  s.Append("' && AnalysisWindowName = '");
  s.Append(kWindowName);
  s.Append("'");
  sink.Execute(s.c_str());

  s.Assign("update AnalysisWindows set AnalysisWindowName = '");
  s.Append(kWindowName);
  s.Append("', X = ");
  AppendFixed(s, 0.0);
  s.Append(", Y = ");
  AppendFixed(s, 0.0);
  s.Append(", Width = ");
  AppendFixed(s, 0.99);
  s.Append(", Height = ");
  AppendFixed(s, 0.93);
  s.Append(", Classification = 'NOT classified', WindowState = 'Normal', ChartSpeed = '10', PropertyBag = '' "
           "where AnalysisWindowName = '");
  s.Append(kWindowName);
  s.Append("'");
  sink.Execute(s.c_str());

  tString chart;
  tString parameter;
  for (int32_t k = 1; k <= kStripChartCount; ++k) {
    StripChartName(k, chart);
    // Entries that do not exist are never read: such a chart gets no
    // parameter, and the operator can fill it in.
    const char* list = nullptr;
    // Both a null table and a count below k keep the chart without a parameter row.
    if (table != nullptr && k - 1 < count) {
      parameter.Clear();
      AppendFieldText(parameter, table[k - 1].ParameterName.c_str());
      list = parameter.c_str();
    }
    // Charts sit side by side, 150 units wide: chart 1 at x = 5 and chart 9 at x = 5 + 150 * 8 =
    // 1205.
    AddStripChart(sink, kWindowName, chart.c_str(), kStripChartType, 5.0 + 150.0 * (k - 1), 55.0, 150.0, 500.0, list,
                  kChartPropertyBag);
  }
}

int64_t AddParameterStatements(StatementSink& sink, const VariableEntry* table, int32_t count) {
  tString s;
  s.Reserve(1024);

  s.Assign("update ParameterDefaultsState set * = ");
  s.Append(kManagedGroup);
  s.Append("||True| where ParameterDefaults = '");
  s.Append(kManagedGroup);
  s.Append("' ");
  sink.Execute(s.c_str());
  // The state row is committed on its own before the deletions run.
  sink.Commit();

  s.Assign("delete * from ParameterDefaults where ParameterDefaults = '");
  s.Append(kOlderManagedGroup);
  s.Append("'");
  sink.Execute(s.c_str());
  s.Assign("delete * from ParameterDefaults where ParameterDefaults = '");
  s.Append(kManagedGroup);
  s.Append("'");
  sink.Execute(s.c_str());
  // Both groups are deleted and committed before any row is added, so the new rows are never
  // touched by these deletes, and a null table still clears the old rows.
  sink.Commit();

  if (table == nullptr) return 0;
  int64_t rows = 0;
  tString typeName;
  SafeTexts texts;
  StatementText element;   // "<name>[<j>]"
  StatementText argument;  // "DECOM(<name>,<offset>,4,0,31,<float>,FALSE,FALSE)"
  ParameterRow row;
  // The two kinds of row: a variable's, and an array element's.
  row.Finish(nullptr, nullptr);
  const int32_t variableKind = sink.DeclareRowKind(kParameterTable, row.fields, row.count);
  row.Finish("", nullptr);
  const int32_t elementKind = sink.DeclareRowKind(kParameterTable, row.fields, row.count);
  for (int32_t i = 0; i < count; ++i) {
    const VariableEntry& entry = table[i];
    // Unresolved variables get no row, neither for the variable nor for its elements.
    if (entry.TypeCode == kTypeUnresolved) continue;
    texts.Take(entry);
    DataTypeName(entry.TypeCode, typeName);

    RowField* f = row.fields;
    f[ParameterRow::kParameter].value = texts.name.c_str();
    f[ParameterRow::kType].value = typeName.c_str();
    f[ParameterRow::kGroup].value = texts.group.c_str();
    f[ParameterRow::kSubGroup].value = texts.subGroup.c_str();
    f[ParameterRow::kShortName].value = texts.shortName.c_str();
    f[ParameterRow::kLongName].value = texts.longName.c_str();
    f[ParameterRow::kSourceType].value = "Tpp";
    row.Finish(nullptr, texts.units.c_str());
    sink.AddRow(variableKind, kParameterTable, row.fields, row.count);
    ++rows;

    // Element rows are made only for blob variables whose array kind is float or int; their group,
    // subgroup, names and units stay those of the variable.
    if (entry.TypeCode != kTypeBlob || (entry.ArrayKind != kArrayFloat && entry.ArrayKind != kArrayInt)) continue;
    const bool floats = entry.ArrayKind == kArrayFloat;
    f[ParameterRow::kParameter].value = element.c_str();
    f[ParameterRow::kType].value = floats ? "float" : "int";
    f[ParameterRow::kSourceType].value = "Derived";
    // This sets count to 12 and adds the argument slot; its pointer is replaced inside the loop
    // before the first row is added.
    row.Finish(argument.c_str(), texts.units.c_str());
    for (int32_t j = 0; j < entry.ElementCount; ++j) {
      element.Clear();
      element.Append(texts.name.c_str());
      element.AppendChar('[');
      // Element names count from 1 while byte offsets count from 0 in steps of 4: j = 2 gives
      // "<name>[3]" at offset 8.
      AppendInt(element, int64_t{j} + 1);
      element.AppendChar(']');
      argument.Clear();
      argument.Append("DECOM(");
      argument.Append(texts.name.c_str());
      argument.AppendChar(',');
      AppendInt(argument, int64_t{j} * 4);
      // Float and int arrays differ only in one argument of the DECOM text.
      argument.Append(floats ? ",4,0,31,1,FALSE,FALSE)" : ",4,0,31,0,FALSE,FALSE)");
      // (A text that grew may have moved.)
      f[ParameterRow::kParameter].value = element.c_str();
      row.fields[ParameterRow::kSourceType + 1].value = argument.c_str();
      sink.AddRow(elementKind, kParameterTable, row.fields, row.count);
      ++rows;
    }
  }
  return rows;
}

bool EntryNeedsReplacement(const VariableEntry& entry, bool allTexts) {
  // The parameter name is always checked first; when allTexts is false the other five texts are
  // never examined.
  if (HasFieldBreakingCharacters(entry.ParameterName.c_str())) return true;
  if (!allTexts) return false;
  return HasFieldBreakingCharacters(entry.Group.c_str()) || HasFieldBreakingCharacters(entry.SubGroup.c_str()) ||
         HasFieldBreakingCharacters(entry.ShortName.c_str()) || HasFieldBreakingCharacters(entry.LongName.c_str()) ||
         HasFieldBreakingCharacters(entry.Units.c_str());
}

}  // namespace configgen
