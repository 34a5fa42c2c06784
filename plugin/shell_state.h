// The plug-in's process-wide state: everything the plug-in keeps while the
// simulator has it loaded. Start-up (plugin/startup.cpp) fills it and hands
// the parts each subsystem needs down as arguments; the simulator's
// callbacks (flight loop, debug window, log pump) reach it here.
//
// Thread-safety: the strings and the variable table are written only during
// start-up and stop (simulator thread, while no other plug-in thread runs)
// and are read-only in between. `Running` is atomic: set by start-up,
// cleared by stop, polled by every thread of the plug-in. The status queue,
// the sample store and the server state their own rules.
#pragma once

#include <atomic>
#include <string>

#include "catalogue/variable_table.h"
#include "status/status_queue.h"
#include "stream/sample_store.h"
#include "stream/server.h"
#include "templatelib/core/tstring.h"

// True from the first step of start-up until stop begins.
extern std::atomic<bool> Running;

// Folder holding the plug-in's files, without a trailing separator. May be
// the bare relative name "BrevXPlaneFiles".
extern tString WorkingFolder;
extern tString PrnFileName;     // "BrevXPlane.prn"
extern tString VarFileName;     // "XPlaneVarFile.csv"
extern tString ConfigFileName;  // "BrevXPlane.brevConfig"

// The variables of the variable file, loaded at start-up, released at stop.
extern tVariableTable VariableTable;

// The status queue: every status line of the subsystems, drained into the
// simulator's log by the log pump (plugin/log_pump.h).
tStatusQueue& StatusMessageQueue();

// The latest sample of every streamed variable, filled by the flight loop,
// read by every stream.
tSampleStore& SampleStore();

// The acquisition server: the listener and its streams, sending what the
// sample store holds and reporting to the status queue.
Server& AcquisitionServer();

// WorkingFolder, the path separator, and `fileName` ("%s\%s").
std::string WorkingFilePath(const tString& fileName);
