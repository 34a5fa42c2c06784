// Where the plug-in keeps its files: the public documents folder (or the
// all-users profile's documents folder), then "Brev".
#pragma once

#include <string>

#include "templatelib/core/status.h"
#include "templatelib/core/tstring.h"

// Fills `baseFolder` with the first of "%PUBLIC%\Documents\" and
// "%ALLUSERSPROFILE%\Documents\" (with '/' on POSIX) that is an existing
// directory, trimmed, with a separator and "Brev" appended; the "Brev" folder
// is created when missing. Neither existing: the empty text. Returns kS_OK.
HResult ResolveBaseFolder(tString& baseFolder);

// The folder that holds the plug-in's files: the base folder, trimmed,
// joined with "BrevXPlaneFiles"; the bare relative name "BrevXPlaneFiles"
// when there is no base folder.
std::string ResolveWorkingFolder();
