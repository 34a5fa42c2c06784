/*
 * Defines the shell's globals; the status queue, sample store and server are function-local
 * statics, each constructed on its first call.
 */
#include "plugin/shell_state.h"

#include "platform/files.h"

std::atomic<bool> Running{false};

tString WorkingFolder;
tString PrnFileName;
tString VarFileName;
tString ConfigFileName;

tVariableTable VariableTable;

tStatusQueue& StatusMessageQueue() {
  static tStatusQueue queue;
  return queue;
}

tSampleStore& SampleStore() {
  static tSampleStore store;
  return store;
}

Server& AcquisitionServer() {
  // Calling the two accessors here constructs the store and the queue before the server that
  // receives them.
  static Server server(SampleStore(), StatusMessageQueue(), Running);
  return server;
}

std::string WorkingFilePath(const tString& fileName) {
  return platform::JoinPath(WorkingFolder.c_str(), fileName.c_str());
}
