#include "plugin/startup.h"

#include <cstring>

#include "catalogue/prn_file.h"
#include "catalogue/variable_file.h"
#include "catalogue/variable_table.h"
#include "configgen/generate_configuration.h"
#include "platform/files.h"
#include "plugin/debug_window.h"
#include "plugin/flight_loop.h"
#include "plugin/log_pump.h"
#include "plugin/shell_state.h"
#include "plugin/working_folder.h"
#include "tarvik_version.h"
#include "templatelib/core/table_store.h"
#include "xplm/xplm.h"

const char kPluginName[] = "BREV Tarvik Plugin";
const char kPluginSignature[] = "brev.datasources.tarvik";
const char kPluginDescription[] = "This plugin sends flight sim data from X-Plane to BREV, v1.2";

namespace {

// The simulator's buffers hold 256 bytes; we write at most 100.
constexpr size_t kOutputBound = 100;

// Shift + back-quote, on key down.
constexpr char kDebugHotKey = static_cast<char>(0xBA);
constexpr XPLMKeyFlags kDebugHotKeyFlags = xplm_ShiftFlag | xplm_DownFlag;

XPLMHotKeyID debugHotKey = nullptr;

void CopyBounded(char* destination, const char* source) {
  if (destination == nullptr) return;
  std::strncpy(destination, source, kOutputBound - 1);
  destination[kOutputBound - 1] = '\0';
}

}  // namespace

int PluginStart(char* outName, char* outSignature, char* outDescription) {
  // The shell's state is read and written here and in PluginStop only; every
  // subsystem gets what it works on as arguments.
  tStatusSink& status = StatusMessageQueue();
  Running = true;
  CopyBounded(outName, kPluginName);
  CopyBounded(outSignature, kPluginSignature);
  CopyBounded(outDescription, kPluginDescription);
  WorkingFolder.Assign(ResolveWorkingFolder().c_str());
  PrnFileName.Assign("BrevXPlane.prn");
  VarFileName.Assign("XPlaneVarFile.csv");
  ConfigFileName.Assign("BrevXPlane.brevConfig");
  // Nothing visible when the folder exists already (the usual case), and
  // nothing reported when it cannot be made: the file steps then fail and
  // say so.
  platform::MakeDirectory(WorkingFolder.c_str());
  StartLogPump();

  // Each step reports through its own status lines; none stops start-up.
  VariableFileOutcome variables = VariableFileOutcome::kRead;
  LoadVariableFile(WorkingFilePath(VarFileName), VariableTable, status, &variables);
  // A variable file that exists but cannot be read leaves the list of
  // variables unknown: the files built from it stay as they are.
  if (variables != VariableFileOutcome::kUnreadable) {
    WritePrnFile(WorkingFilePath(PrnFileName), VariableTable, status);
    configgen::GenerateConfigurationFile(WorkingFilePath(ConfigFileName), VariableTable.Entries(),
                                         VariableTable.Count(), status);
  }
  // Nothing visible: the window is hidden and its lines are empty at load
  // already; this only forgets what an earlier start of the same load left.
  ResetDebugWindow();
  // Nothing visible either, unless the simulator started the plug-in twice
  // without a stop: nothing may read the store while it is laid out.
  AcquisitionServer().StopListenerAndStreams();
  // On failure the store stays empty: sampling does nothing and frames carry
  // the header only.
  SampleStore().Build(VariableTable.Entries(), VariableTable.Count());
  AcquisitionServer().StartListener();
  XPLMRegisterFlightLoopCallback(FlightLoopCallback, -1.0f, nullptr);
  debugHotKey = XPLMRegisterHotKey(kDebugHotKey, kDebugHotKeyFlags, "Brev Debug Window", HotKeyCallback, nullptr);
  // Which release this is, below the lines of the steps above.
  PostStatusMessage(status, "Tarvik %s", TARVIK_VERSION);
  return 1;
}

void PluginStop() {
  Running = false;
  XPLMUnregisterFlightLoopCallback(FlightLoopCallback, nullptr);
  DestroyDebugWindowIfShown();
  // The simulator may unload the library as soon as stop returns: nothing of
  // ours may stay registered, running or open.
  if (debugHotKey != nullptr) {
    XPLMUnregisterHotKey(debugHotKey);
    debugHotKey = nullptr;
  }
  AcquisitionServer().StopListenerAndStreams();
  // Nothing visible from here on but the last log lines: memory and the
  // table store's deletion thread are given back.
  SampleStore().Release();
  ShutdownTableStore();
  VariableTable.Release();
  StopLogPump();
  // Whatever the stopping threads posted still reaches the log.
  FlushStatusMessagesToLog();
}
