#include "plugin/startup.h"

#include <cstring>

#include "platform/files.h"
#include "plugin/log_pump.h"
#include "plugin/shell_state.h"
#include "plugin/working_folder.h"
#include "xplm/xplm.h"

const char kPluginName[] = "BREV Tarvik Plugin";
const char kPluginSignature[] = "brev.datasources.tarvik";
const char kPluginDescription[] = "This plugin sends flight sim data from X-Plane to BREV, v1.2";

namespace {

// The simulator's buffers hold 256 bytes; we write at most 100.
constexpr size_t kOutputBound = 100;

void CopyBounded(char* destination, const char* source) {
  if (destination == nullptr) return;
  std::strncpy(destination, source, kOutputBound - 1);
  destination[kOutputBound - 1] = '\0';
}

}  // namespace

int PluginStart(char* outName, char* outSignature, char* outDescription) {
  Running = true;
  CopyBounded(outName, kPluginName);
  CopyBounded(outSignature, kPluginSignature);
  CopyBounded(outDescription, kPluginDescription);
  SetUpWorkingFolder();
  platform::MakeDirectory(WorkingFolder.c_str());  // usually exists already

  StartLogPump();
  return 1;
}

void PluginStop() {
  Running = false;
  StopLogPump();
  // Whatever the stopping threads posted still reaches the log.
  FlushStatusMessagesToLog();
}
