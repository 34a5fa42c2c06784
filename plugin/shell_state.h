// The plug-in's process-wide state shared by the subsystems below the shell:
// the running flag, the working folder, the three file names and the
// variable table.
//
// Thread-safety: the strings are written only during start-up (simulator
// thread, before any other plug-in thread exists) and are read-only after.
// `Running` is atomic: set by start-up, cleared by stop, polled by every
// thread of the plug-in.
#pragma once

#include <atomic>
#include <string>

#include "catalogue/variable_table.h"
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

// WorkingFolder, the path separator, and `fileName` ("%s\%s").
std::string WorkingFilePath(const tString& fileName);
