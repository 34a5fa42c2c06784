/*
 * Reads or creates the variable file and turns its text into a variable table. LoadVariableFile
 * resets the table and the outcome, then Load does one of three things: it reads the regular file,
 * writes and uses the default text when the name is missing, or reports any other refusal. The
 * text goes to BuildVariableTable, which runs BuildTable's two LineCursor passes. One pass counts
 * the non-blank lines after the header; the other splits each line into six columns (FillEntry)
 * and binds it to a dataref (BindEntry). Allocation failures are caught at the two public entry
 * points, which empty the table and return kE_POINTER.
 */
#include "catalogue/variable_file.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "catalogue/variable_table.h"
#include "platform/files.h"
#include "platform/output_file.h"
#include "xplm/xplm.h"

namespace {

constexpr const char* kHeaderLine = "XPlaneVariableName,Group,SubGroup,ShortName,LongName,Units";

constexpr const char* kDefaultLines[] = {
    "sim/flightmodel/position/latitude, Flight Model, Position, latitude, latitude, degrees",
    "sim/flightmodel/position/longitude, Flight Model, Position, longitude, longitude, degrees",
    "sim/flightmodel/position/elevation, Flight Model, Position, elevation, elevation, meters",
    "sim/flightmodel/position/indicated_airspeed, Flight Model, Position, airspeed, indicated airspeed, knots",
    "sim/flightmodel/position/psi, Flight Model, Position, heading, heading, degrees",
    "sim/flightmodel/position/phi, Flight Model, Position, roll, roll, degrees",
    "sim/flightmodel/position/theta, Flight Model, Position, pitch, pitch, degrees",
    "sim/flightmodel/position/beta, Flight Model, Position, yaw, sideslip, degrees",
    "sim/flightmodel/position/alpha, Flight Model, Position, angle of attack, angle of attack, degrees",
    "sim/flightmodel/position/P, Flight Model, Position, roll rate, roll rate, degrees/sec",
    "sim/flightmodel/position/Q, Flight Model, Position, pitch rate, pitch rate, degrees/sec",
    "sim/flightmodel/position/R, Flight Model, Position, yaw rate, yaw rate, degrees/sec",
};

// Walks the lines of a text. A line ends at LF, CR LF or a lone CR; the
// text after the last line end is a line of its own when not empty.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text) {}

  // Copies the next line into `line`; false at the end of the text.
  bool Next(std::string& line) {
    // Once position_ reaches the end the text is used up, so a trailing line end yields no extra
    // empty line: for "a\n", after "a" position_ is 2, the size, and Next returns false.
    if (position_ >= text_.size()) return false;
    size_t end = text_.find_first_of("\r\n", position_);
    if (end == std::string_view::npos) end = text_.size();
    line.assign(text_.data() + position_, end - position_);
    position_ = end + 1;
    // A CR directly followed by LF counts as one line end, so "a\r\nb" yields "a" and "b" with no
    // empty line between; a lone CR or LF skips only itself.
    if (end + 1 < text_.size() && text_[end] == '\r' && text_[end + 1] == '\n') ++position_;
    return true;
  }

 private:
  std::string_view text_;
  size_t position_ = 0;
};

// The trimmed line, or null when it holds nothing but white space.
const char* TrimmedOrNull(std::string& line) {
  const char* trimmed = Trim(line.data());
  return (trimmed == nullptr || *trimmed == '\0') ? nullptr : trimmed;
}

// Reads the size of an array dataref with one of the sizing calls; never
// negative.
int32_t ElementCountOf(int count) { return count > 0 ? count : 0; }

void BindEntry(VariableEntry& entry) {
  entry.DataRef = XPLMFindDataRef(entry.XPlaneVariableName.c_str());

  const char* name = entry.XPlaneVariableName.c_str();
  const char* slash = std::strrchr(name, '/');
  // The name after the last '/' is used, so "sim/flightmodel/position/psi" gives "psi"; a name
  // without '/' is used whole.
  entry.ParameterName.Assign(slash != nullptr ? slash + 1 : name);

  // Each later test overrides the earlier ones: double wins over float over
  // int, and any array kind over the scalars.
  XPLMDataTypeID types = XPLMGetDataRefTypes(entry.DataRef);
  // A type set with none of the tested bits leaves kTypeUnresolved, which the PRN file skips.
  int32_t type = kTypeUnresolved;
  if (types & xplmType_Int) type = kTypeInt;
  if (types & xplmType_Float) type = kTypeFloat;
  if (types & xplmType_Double) type = kTypeDouble;
  // Capping at a quarter of the int32_t maximum keeps DataSize = 4 * ElementCount from
  // overflowing.
  constexpr int32_t kMaxElements = std::numeric_limits<int32_t>::max() / 4;
  if (types & xplmType_FloatArray) {
    entry.ElementCount = ElementCountOf(XPLMGetDatavf(entry.DataRef, nullptr, 0, 0));
    entry.ArrayKind = kArrayFloat;
    type = kTypeBlob;
  }
  // When both array bits are set, the int array, tested last, decides ElementCount and ArrayKind.
  if (types & xplmType_IntArray) {
    entry.ElementCount = ElementCountOf(XPLMGetDatavi(entry.DataRef, nullptr, 0, 0));
    entry.ArrayKind = kArrayInt;
    type = kTypeBlob;
  }
  if (type == kTypeBlob) {
    if (entry.ElementCount > kMaxElements) entry.ElementCount = kMaxElements;
    entry.DataSize = 4 * entry.ElementCount;
  }
  // Byte data is tested after the cap, so its DataSize is the byte count from XPLMGetDatab and
  // overrides any array size, while ElementCount keeps any array count set above.
  if (types & xplmType_Data) {
    entry.DataSize = ElementCountOf(XPLMGetDatab(entry.DataRef, nullptr, 0, 0));
    entry.ArrayKind = kArrayBytes;
    type = kTypeBlob;
  }
  entry.TypeCode = type;
}

void FillEntry(VariableEntry& entry, const char* line) {
  tString* columns[] = {&entry.XPlaneVariableName, &entry.Group,    &entry.SubGroup,
                        &entry.ShortName,          &entry.LongName, &entry.Units};
  for (uint32_t k = 0; k < 6; ++k) {
    GetField(line, k, ',', *columns[k]);  // a missing column leaves the text empty
  }
  BindEntry(entry);
}

HResult BuildTable(std::string_view fileText, tVariableTable& out) {
  std::string line;
  line.reserve(200);

  // Counting pass: the first line is the header, whatever it holds.
  LineCursor counter(fileText);
  // The header line is consumed unread in both passes, so both passes walk the same lines.
  counter.Next(line);
  int64_t count = 0;
  while (counter.Next(line)) {
    if (TrimmedOrNull(line) != nullptr) ++count;
  }
  // An empty list succeeds with the table left empty, since BuildVariableTable released it
  // beforehand.
  if (count == 0) return kS_OK;
  // A count beyond int32_t cannot be stored in the table, and it is reported with the same code as
  // an allocation failure.
  if (count > std::numeric_limits<int32_t>::max()) return kE_POINTER;

  std::unique_ptr<VariableEntry[]> table(new (std::nothrow) VariableEntry[static_cast<size_t>(count)]);
  if (table == nullptr) return kE_POINTER;

  // Parsing pass over the same lines.
  LineCursor parser(fileText);
  parser.Next(line);
  int64_t index = 0;
  // Checking index < count keeps FillEntry within the allocated entries.
  while (index < count && parser.Next(line)) {
    const char* trimmed = TrimmedOrNull(line);
    if (trimmed == nullptr) continue;
    FillEntry(table[index], trimmed);
    ++index;
  }
  out = tVariableTable(std::move(table), static_cast<int32_t>(count));
  return kS_OK;
}

// Posts the names a write found held by someone else.
void ReportSubstitutions(tStatusSink& status, const platform::NameSubstitutions& substitutions) {
  for (const platform::NameSubstitution& s : substitutions) {
    PostStatusMessage(status, "Note - %s is held by someone else; %s was used in its place", s.wanted.c_str(),
                      s.used.c_str());
  }
}

void ReportUnreadable(tStatusSink& status, const std::string& path, const char* reason) {
  PostStatusMessage(
      status,
      "Error - Reading Variable File %s: %s; the parameter file and the configuration file were left as they are, "
      "and only the time parameters are streamed",
      path.c_str(), reason);
}

HResult Load(const std::string& path, tVariableTable& table, tStatusSink& status, VariableFileOutcome& outcome,
             platform::FileEnv* env) {
  std::string text;
  platform::ReadRefusal why = platform::ReadRefusal::kNone;
  // Only a missing name leads to writing the default; any other refusal is reported with its
  // description, and the file at the name is not written.
  if (platform::ReadRegularFile(path, kMaxVariableFileBytes, text, why)) {
    outcome = VariableFileOutcome::kRead;
  } else if (why == platform::ReadRefusal::kMissing) {
    // The default text is written and then parsed like a read file, so a created file yields the
    // twelve default entries.
    text = DefaultVariableFileText();
    platform::NameSubstitutions substitutions;
    const bool written = platform::WriteFileReplacing(env != nullptr ? *env : *platform::FileEnv::Default(), path,
                                                      platform::TextWriter(text), &substitutions);
    ReportSubstitutions(status, substitutions);
    if (!written) {
      outcome = VariableFileOutcome::kNotCreated;
      PostStatusMessage(status, "Error - Creating Variable File: %s", path.c_str());
      return kE_FAIL;
    }
    outcome = VariableFileOutcome::kCreated;
  } else {
    outcome = VariableFileOutcome::kUnreadable;
    ReportUnreadable(status, path, platform::DescribeReadRefusal(why));
    return kE_FAIL;
  }
  // A build failure after a successful read or write still reports kUnreadable, replacing kRead or
  // kCreated.
  const HResult hr = BuildVariableTable(text, table);
  if (hr != kS_OK) {
    outcome = VariableFileOutcome::kUnreadable;
    ReportUnreadable(status, path, "memory ran out");
  }
  return hr;
}

}  // namespace

std::string DefaultVariableFileText() {
  std::string text = kHeaderLine;
  text += "\r\n";
  for (const char* line : kDefaultLines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

HResult BuildVariableTable(std::string_view fileText, tVariableTable& table) {
  // Releasing first means an early return with a zero count or an error leaves the table empty
  // instead of holding the previous list.
  table.Release();
  try {
    return BuildTable(fileText, table);
  } catch (const std::bad_alloc&) {
    table.Release();
    return kE_POINTER;
  }
}

HResult LoadVariableFile(const std::string& path, tVariableTable& table, tStatusSink& status,
                         VariableFileOutcome* outcome, platform::FileEnv* env) {
  table.Release();
  VariableFileOutcome local = VariableFileOutcome::kUnreadable;
  // A null outcome pointer is replaced by a local, so Load can always write through a reference.
  VariableFileOutcome& result = outcome != nullptr ? *outcome : local;
  result = VariableFileOutcome::kUnreadable;
  try {
    return Load(path, table, status, result, env);
  } catch (const std::bad_alloc&) {
    table.Release();
    result = VariableFileOutcome::kUnreadable;
    return kE_POINTER;
  }
}
