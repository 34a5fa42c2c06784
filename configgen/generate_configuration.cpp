#include "configgen/generate_configuration.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "configgen/engine_sink.h"
#include "configgen/population_statements.h"
#include "configgen/template_text.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/output_file.h"
#include "templatelib/core/attribute.h"
#include "templatelib/core/tstring.h"
#include "templatelib/query/sql_query_engine.h"
#include "templatelib/store/config_source.h"

namespace configgen {
namespace {

// The file that a new configuration is prepared in before it is saved under
// its own name.
std::string DraftPathOf(const std::string& path) { return path + ".tarvik-new"; }

// Posts one line for each name that a write found held by someone else.
void ReportSubstitutions(tStatusSink& status, const platform::NameSubstitutions& substitutions) {
  for (const platform::NameSubstitution& s : substitutions) {
    PostStatusMessage(status, "Note - %s is held by someone else; %s was used in its place", s.wanted.c_str(),
                      s.used.c_str());
  }
}

// Writes the template into a new file at `wanted` (or a free name beside
// it, returned in `used`), line feeds as CR LF.
bool WriteTemplate(platform::FileEnv& env, const std::string& wanted, std::string& used, tStatusSink& status) {
  platform::NameSubstitutions substitutions;
  std::unique_ptr<platform::WritableFile> file = platform::NewFileAtFreeName(env, wanted, used, &substitutions);
  ReportSubstitutions(status, substitutions);
  if (file == nullptr) return false;
  const tString& text = TemplateText();
  const char* p = text.c_str();
  bool ok = true;
  while (ok && *p != '\0') {
    const char* lf = std::strchr(p, '\n');
    if (lf == nullptr) {
      ok = file->Append(p, std::strlen(p));
      break;
    }
    ok = file->Append(p, static_cast<size_t>(lf - p)) && file->Append("\r\n", 2);
    p = lf + 1;
  }
  if (!file->Close()) ok = false;
  if (!ok) env.RemoveFile(used);
  return ok;
}

// Posts one line per variable whose texts lose characters in the file.
void ReportReplacements(tStatusSink& status, const VariableEntry* table, int32_t count, bool withCharts) {
  if (table == nullptr) return;
  tString name;
  for (int32_t i = 0; i < count; ++i) {
    const VariableEntry& entry = table[i];
    const bool resolved = entry.TypeCode != kTypeUnresolved;
    const bool charted = withCharts && i < kStripChartCount;
    if (!resolved && !charted) continue;
    if (!EntryNeedsReplacement(entry, resolved)) continue;
    name.Clear();
    AppendFieldText(name, entry.XPlaneVariableName.c_str());
    PostStatusMessage(
        status,
        "Variable %s: '|' and control characters in its names, groups or units were replaced "
        "('|' by '_', control characters by blanks) in the configuration file",
        name.c_str());
  }
}

// First stage: a new configuration file at `path` with the template's
// tables and the layout. The file appears only when it is complete.
bool CreateConfiguration(const std::string& path, const VariableEntry* table, int32_t count, platform::FileEnv& env,
                         tStatusSink& status) {
  tSqlQueryEngine engine;
  std::string draft;
  std::unique_ptr<tConfigSource<char>> source;
  const bool drafted = WriteTemplate(env, DraftPathOf(path), draft, status);
  if (drafted) {
    source.reset(new (std::nothrow) tConfigSource<char>());
    if (source != nullptr && source->LoadAttributesFromFile(draft.c_str()) != nullptr) {
      source->SetFileEnv(&env);
      engine.SetConfigSource(source.get());
    } else {
      source.reset();
    }
  }
  // Without a source of its own the engine is still on the default source,
  // which holds no tree: each statement then fails with the engine's "not
  // loaded" message, and nothing is written.
  EngineSink sink(engine);
  AddLayoutStatements(sink, table, count);
  bool saved = false;
  if (source != nullptr) {
    engine.Commit();
    saved = source->SaveAttributesToFile(path.c_str()) == kS_OK;
    ReportSubstitutions(status, source->SaveSubstitutions());
  } else {
    engine.ExecuteQuery("Commit");
  }
  source.reset();
  tConfigSource<char>::Default();
  if (drafted) env.RemoveFile(draft);
  return saved;
}

// The copy of the file at `path` to its backup (replacing the backup in
// one step), made on a thread of its own: the file on disk does not change
// before the save, and most of the copy's time is the wait for its flush to
// disk, which then passes while the population runs. Where no thread can
// be started the copy is made by Finish.
//
// Thread-safety: Start and Finish on the generating thread; the file
// environment is used only by the copy between them (the population does
// not touch files).
class Backup {
 public:
  Backup(platform::FileEnv& env, const std::string& path) : env_(env), path_(path) {}
  Backup(const Backup&) = delete;
  Backup& operator=(const Backup&) = delete;
  ~Backup() {
    if (thread_.joinable()) thread_.join();
  }

  void Start() {
    try {
      thread_ = std::thread([this] { Copy(); });
    } catch (const std::system_error&) {
      // Made by Finish instead.
    }
  }

  // Waits for the copy (or makes it) and posts its notes; true when the
  // backup is in place.
  bool Finish(tStatusSink& status) {
    if (thread_.joinable()) {
      thread_.join();
    } else {
      Copy();
    }
    ReportSubstitutions(status, substitutions_);
    return ok_;
  }

 private:
  void Copy() noexcept {
    try {
      ok_ = platform::WriteFileReplacing(env_, BackupPathOf(path_),
                                         platform::CopyWriter(path_, tConfigSource<char>::kMaxFileBytes),
                                         &substitutions_);
    } catch (...) {
      ok_ = false;  // memory ran out: no backup, so no save
    }
  }

  platform::FileEnv& env_;
  const std::string path_;
  std::thread thread_;
  bool ok_ = false;
  platform::NameSubstitutions substitutions_;
};

// What is at `path` for the loader: kMissing when nothing is (or a link
// that leads nowhere), kNone for a regular file it may read.
platform::ReadRefusal ProbeFile(const std::string& path) {
  platform::ReadRefusal why = platform::ReadRefusal::kMissing;
  if (path.empty()) return why;
  std::FILE* file = platform::OpenRegularFile(path, tConfigSource<char>::kMaxFileBytes, why);
  if (file != nullptr) std::fclose(file);
  return why;
}

}  // namespace

std::string BackupPathOf(const std::string& path) { return path + ".bak"; }

HResult GenerateConfigurationFile(const std::string& path, const VariableEntry* table, int32_t count,
                                  tStatusSink& status, GenerationReport* report, platform::FileEnv* env) {
  const int64_t start = platform::HighResCounter();
  GenerationReport local;
  GenerationReport& r = report != nullptr ? *report : local;
  r = GenerationReport();
  platform::FileEnv& files = env != nullptr ? *env : *platform::FileEnv::Default();
  if (table == nullptr) count = 0;

  EnsureAttributePool();
  tSqlQueryEngine engine;

  // A file that exists is the user's, even when it cannot be read now: it
  // is never replaced by a new one. Only a name that holds nothing (or a
  // link that leads nowhere) gets a new file.
  const platform::ReadRefusal probe = ProbeFile(path);
  const bool existed = probe != platform::ReadRefusal::kMissing;
  if (existed && probe != platform::ReadRefusal::kNone) {
    PostStatusMessage(
        status,
        "Error - Configuration File %s could not be read (%s): it was left unchanged, and the ground station gets "
        "no parameters from this start",
        path.c_str(), platform::DescribeReadRefusal(probe));
    return kE_FAIL;
  }
  if (!existed) {
    r.created = CreateConfiguration(path, table, count, files, status);
    if (r.created) {
      PostStatusMessage(status, "Created Configuration File: %s", path.c_str());
    } else {
      PostStatusMessage(status, "Error - Creating Configuration File: %s", path.c_str());
    }
  }

  tConfigSource<char> source;
  source.SetFileEnv(&files);
  if (source.LoadAttributesFromFile(path.c_str()) == nullptr) {
    if (existed) {
      PostStatusMessage(
          status,
          "Error - Configuration File %s could not be loaded: it was left unchanged, and the ground station gets no "
          "parameters from this start",
          path.c_str());
    }
    return kE_FAIL;
  }
  // A load that stopped before the end of the file holds only part of the
  // user's configuration: saving it would cut the file short, and a backup
  // of it would replace the last good one.
  if (source.LoadStoppedEarly()) {
    r.damagedAtLine = source.LoadStopLine();
    PostStatusMessage(
        status,
        "Error - Configuration File %s is damaged at line %d (%s): it was left unchanged, and the ground station "
        "gets no parameters from this start",
        path.c_str(), static_cast<int>(source.LoadStopLine()), source.LoadStopReason().c_str());
    return kE_FAIL;
  }
  r.loaded = true;
  Backup backup(files, path);
  if (existed) backup.Start();
  ReportReplacements(status, table, count, r.created);
  engine.SetConfigSource(&source);
  EngineSink sink(engine);
  r.parameterRows = AddParameterStatements(sink, table, count);
  engine.Commit();

  if (existed) {
    if (!backup.Finish(status)) {
      PostStatusMessage(status, "Error - Backing up Configuration File %s to %s: the file was left unchanged", path.c_str(),
                        BackupPathOf(path).c_str());
      return kE_FAIL;
    }
    r.backedUp = true;
  }
  const HResult saved = source.SaveAttributesToFile(path.c_str());
  ReportSubstitutions(status, source.SaveSubstitutions());
  if (saved != kS_OK) {
    PostStatusMessage(status, "Error - Saving Configuration File: %s", path.c_str());
    return kE_FAIL;
  }
  r.saved = true;
  int64_t frequency = platform::HighResFrequency();
  if (frequency <= 0) frequency = 1;
  const double ms = static_cast<double>(platform::HighResCounter() - start) * 1000.0 / static_cast<double>(frequency);
  PostStatusMessage(status, "Updated Configuration File: %s (%lld parameter rows, %.1f ms)", path.c_str(),
                    static_cast<long long>(r.parameterRows), ms);
  return kS_OK;
}

}  // namespace configgen
