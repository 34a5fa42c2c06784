/*
 * Serialises every write under one mutex: plug-in text goes verbatim to standard output and the
 * optional log file, the tool's own lines get a prefix, and errors and faults go to standard error
 * after standard output is flushed, so both streams keep their order on one terminal. Faults are
 * counted per kind and printed only up to a limit.
 */
#include "simhost/output.h"

namespace simhost {

namespace {
constexpr int kPrintedFaultsPerKind = 5;

void WriteAll(std::FILE* f, std::string_view text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), f);
}
}  // namespace

Output::~Output() {
  if (log_ != nullptr) std::fclose(log_);
}

bool Output::OpenLogFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(mu_);
  if (log_ != nullptr) std::fclose(log_);
  log_ = std::fopen(path.c_str(), "wb");
  return log_ != nullptr;
}

void Output::PluginText(std::string_view text) {
  std::lock_guard<std::mutex> lock(mu_);
  WriteAll(stdout, text);
  std::fflush(stdout);
  if (log_ != nullptr) {
    WriteAll(log_, text);
    std::fflush(log_);
  }
  // Empty text leaves the flag as it was; the flag lets Info and Note start on a fresh line after
  // plug-in text that ended mid-line.
  if (!text.empty()) pluginLineOpen_ = text.back() != '\n';
}

void Output::EndPartialLine() {
  if (pluginLineOpen_) {
    // The newline goes to standard output only, so the log file keeps the plug-in's text
    // unchanged.
    std::fputc('\n', stdout);
    pluginLineOpen_ = false;
  }
}

void Output::Info(std::string_view line) {
  std::lock_guard<std::mutex> lock(mu_);
  EndPartialLine();
  WriteAll(stdout, "tarvik-sim: ");
  WriteAll(stdout, line);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void Output::Note(std::string_view line) {
  std::lock_guard<std::mutex> lock(mu_);
  EndPartialLine();
  WriteAll(stdout, "tarvik-sim: note: ");
  WriteAll(stdout, line);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void Output::Error(std::string_view line) {
  std::lock_guard<std::mutex> lock(mu_);
  std::fflush(stdout);
  WriteAll(stderr, "tarvik-sim: error: ");
  WriteAll(stderr, line);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void Output::Fault(std::string_view kind, std::string_view line) {
  std::lock_guard<std::mutex> lock(mu_);
  ++faults_;
  int& seen = faultKinds_[std::string(kind)];
  ++seen;
  // With seven faults of one kind, the first five are printed, the fifth with the note below, and
  // FaultCount counts all seven.
  if (seen > kPrintedFaultsPerKind) return;
  std::fflush(stdout);
  WriteAll(stderr, "tarvik-sim: fault: ");
  WriteAll(stderr, line);
  if (seen == kPrintedFaultsPerKind) WriteAll(stderr, " (further faults of this kind are only counted)");
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

int Output::FaultCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return faults_;
}

}  // namespace simhost
