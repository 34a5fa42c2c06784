#include "configgen/generate_configuration.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "configgen/population_statements.h"
#include "configgen/template_text.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "plugin/shell_state.h"
#include "plugin/status_queue.h"
#include "templatelib/core/attribute.h"
#include "templatelib/core/tstring.h"
#include "templatelib/query/sql_query_engine.h"
#include "templatelib/store/config_source.h"
#include "templatelib/store/file_env.h"

namespace configgen {
namespace {

// Runs the statements of a population on a query engine. Their results are
// not looked at: the engine describes its own failures on the debugger
// output, and one failing statement does not stop the others.
class EngineSink final : public StatementSink {
 public:
  explicit EngineSink(tSqlQueryEngine& engine) : engine_(engine) {}
  void Execute(const char* statement) override { engine_.ExecuteQuery(statement); }
  void Commit() override { engine_.Commit(); }

 private:
  tSqlQueryEngine& engine_;
};

// The file that a new configuration is prepared in before it is saved under
// its own name.
std::string DraftPathOf(const std::string& path) { return path + ".tarvik-new"; }

// Writes the template into a new file at `path`, line feeds as CR LF.
bool WriteTemplate(store::FileEnv& env, const std::string& path) {
  std::unique_ptr<store::WritableFile> file = env.NewFile(path);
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
  if (!ok) env.RemoveFile(path);
  return ok;
}

// Posts one line per variable whose texts lose characters in the file.
void ReportReplacements(const VariableEntry* table, int32_t count, bool withCharts) {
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
        "Variable %s: '|' and control characters in its names, groups or units were replaced "
        "('|' by '_', control characters by blanks) in the configuration file",
        name.c_str());
  }
}

// First stage: a new configuration file at `createPath` with the template's
// tables and the layout. The file appears only when it is complete.
bool CreateConfiguration(const std::string& createPath, const VariableEntry* table, int32_t count,
                         store::FileEnv& env) {
  tSqlQueryEngine engine;
  const std::string draft = DraftPathOf(createPath);
  std::unique_ptr<tConfigSource<char>> source;
  if (WriteTemplate(env, draft)) {
    source.reset(new (std::nothrow) tConfigSource<char>());
    if (source != nullptr && source->LoadAttributesFromFile(draft.c_str()) != nullptr) {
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
    saved = source->SaveAttributesToFile(createPath.c_str()) == kS_OK;
  } else {
    engine.ExecuteQuery("Commit");
  }
  source.reset();
  tConfigSource<char>::Default();
  env.RemoveFile(draft);
  return saved;
}

// Copies the file at `path` to its backup, replacing the backup in one step.
// The copy is not flushed to disk on its own: the file it preserves stays in
// place until the save after it has replaced it atomically.
bool BackUp(store::FileEnv& env, const std::string& path) {
  const std::string backup = BackupPathOf(path);
  const std::string sibling = SaveSiblingPath(backup);
  if (!store::CopyIntoNewFile(env, path, sibling, /*sync=*/false, path)) return false;
  if (env.ReplaceFile(sibling, backup)) return true;
  env.RemoveFile(sibling);
  return false;
}

bool CanOpenForReading(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

}  // namespace

std::string JoinPath(const char* folder, const char* fileName) {
  tString trimmed(folder != nullptr ? folder : "");
  std::string path = trimmed.Buffer() != nullptr ? Trim(trimmed.Buffer()) : "";
  if (!path.empty() && !platform::IsPathSeparator(path.back())) path += platform::kPathSeparator;
  if (fileName != nullptr) path += fileName;
  return path;
}

std::string BackupPathOf(const std::string& path) { return path + ".bak"; }

HResult GenerateConfigurationFile(const std::string& path, const std::string& createPath, const VariableEntry* table,
                                  int32_t count, GenerationReport* report, store::FileEnv* env) {
  const int64_t start = platform::HighResCounter();
  GenerationReport local;
  GenerationReport& r = report != nullptr ? *report : local;
  r = GenerationReport();
  store::FileEnv& files = env != nullptr ? *env : *store::FileEnv::Default();
  if (table == nullptr) count = 0;

  EnsureAttributePool();
  tSqlQueryEngine engine;

  // A file that exists is the user's, even when it cannot be read now: it
  // is never replaced by a new one.
  const bool existed = !path.empty() && (platform::PathExists(path) || CanOpenForReading(path));
  if (!existed) {
    r.created = CreateConfiguration(createPath, table, count, files);
    if (r.created) {
      PostStatusMessage("Created Configuration File: %s", createPath.c_str());
    } else {
      PostStatusMessage("Error - Creating Configuration File: %s", createPath.c_str());
    }
  }

  tConfigSource<char> source;
  if (source.LoadAttributesFromFile(path.c_str()) == nullptr) {
    if (existed) {
      PostStatusMessage(
          "Error - Configuration File %s could not be loaded: it was left unchanged, and the ground station "
          "gets no parameters from this start",
          path.c_str());
    }
    return kE_FAIL;
  }
  r.loaded = true;
  ReportReplacements(table, count, r.created);
  engine.SetConfigSource(&source);
  EngineSink sink(engine);
  r.parameterRows = AddParameterStatements(sink, table, count);
  engine.Commit();

  if (existed) {
    if (!BackUp(files, path)) {
      PostStatusMessage("Error - Backing up Configuration File %s to %s: the file was left unchanged", path.c_str(),
                        BackupPathOf(path).c_str());
      return kE_FAIL;
    }
    r.backedUp = true;
  }
  if (source.SaveAttributesToFile(path.c_str()) != kS_OK) {
    PostStatusMessage("Error - Saving Configuration File: %s", path.c_str());
    return kE_FAIL;
  }
  r.saved = true;
  int64_t frequency = platform::HighResFrequency();
  if (frequency <= 0) frequency = 1;
  const double ms = static_cast<double>(platform::HighResCounter() - start) * 1000.0 / static_cast<double>(frequency);
  PostStatusMessage("Updated Configuration File: %s (%lld parameter rows, %.1f ms)", path.c_str(),
                    static_cast<long long>(r.parameterRows), ms);
  return kS_OK;
}

}  // namespace configgen

HResult GenerateConfiguration() {
  std::string path;
  std::string createPath;
  try {
    path = WorkingFilePath(ConfigFileName);
    createPath = configgen::JoinPath(WorkingFolder.c_str(), ConfigFileName.c_str());
  } catch (const std::bad_alloc&) {
    return kE_OUTOFMEMORY;
  }
  return configgen::GenerateConfigurationFile(path, createPath, VariableTable, VariableCount);
}
