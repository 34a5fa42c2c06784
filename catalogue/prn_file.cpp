/*
 * Builds the parameter definition text from a variable table and writes it out. PrnFileText emits
 * the two fixed time lines, then one CR LF line per resolved entry. WritePrnFile renders that text
 * first, hands it to platform::WriteFileReplacing and reports the result to the status sink.
 * Running out of memory while building the text returns kE_OUTOFMEMORY before any file is touched.
 */
#include "catalogue/prn_file.h"

#include <cstdio>
#include <new>

#include "catalogue/variable_table.h"
#include "platform/output_file.h"

namespace {

// "%f" of the nominal rate 50.0 (one frame per 20 ms); written as text so
// the locale of the host process cannot turn the point into a comma.
constexpr const char* kNominalRate = "50.000000";

}  // namespace

std::string PrnFileText(const tVariableTable& table) {
  std::string text;
  text += "1 CurrentTimeHigh 0.0 1 SystemParamType = MajorTime\r\n";
  text += "2 CurrentTimeLow 0.0 1 SystemParamType = MinorTime\r\n";
  char number[64];
  for (int32_t i = 0; i < table.Count(); ++i) {
    const VariableEntry& entry = table[i];
    if (entry.TypeCode == kTypeUnresolved) continue;
    // Numbers follow the table index, not the count of lines written, so an unresolved entry at
    // index 4 leaves number 7 absent instead of shifting later entries down.
    std::snprintf(number, sizeof number, "%d ", i + kFirstVariableParameterNumber);
    text += number;
    text += entry.ParameterName.c_str();
    text += ' ';
    text += kNominalRate;
    // Only blobs carry a size: a float array of 8 elements has DataSize 32, so its line ends " 7
    // DataSize = 32".
    if (entry.TypeCode == kTypeBlob) {
      std::snprintf(number, sizeof number, " %d DataSize = %d\r\n", entry.TypeCode, entry.DataSize);
    } else {
      std::snprintf(number, sizeof number, " %d\r\n", entry.TypeCode);
    }
    text += number;
  }
  return text;
}

HResult WritePrnFile(const std::string& path, const tVariableTable& table, tStatusSink& status,
                     platform::FileEnv* env) {
  std::string text;
  try {
    text = PrnFileText(table);
  } catch (const std::bad_alloc&) {
    return kE_OUTOFMEMORY;
  }
  platform::NameSubstitutions substitutions;
  const bool written = platform::WriteFileReplacing(env != nullptr ? *env : *platform::FileEnv::Default(), path,
                                                    platform::TextWriter(text), &substitutions);
  // Substitution notes are posted before the outcome, so they appear even when the write then
  // fails.
  for (const platform::NameSubstitution& s : substitutions) {
    PostStatusMessage(status, "Note - %s is held by someone else; %s was used in its place", s.wanted.c_str(),
                      s.used.c_str());
  }
  if (!written) {
    PostStatusMessage(status, "Error - Creating PRN File: %s", path.c_str());
    return kE_FAIL;
  }
  PostStatusMessage(status, "Created PRN File: %s", path.c_str());
  return kS_OK;
}
