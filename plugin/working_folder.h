// Where the plug-in keeps its files: the public documents folder (or the
// all-users profile's documents folder), then "Brev".
#pragma once

#include "templatelib/core/status.h"
#include "templatelib/core/tstring.h"

// Fills `baseFolder` with the first of "%PUBLIC%\Documents\" and
// "%ALLUSERSPROFILE%\Documents\" (with '/' on POSIX) that is an existing
// directory, trimmed, with a separator and "Brev" appended; the "Brev" folder
// is created when missing. Neither existing: the empty text. Returns kS_OK.
HResult ResolveBaseFolder(tString& baseFolder);

// Start-up steps 3 to 7: sets WorkingFolder (base folder, separator,
// "BrevXPlaneFiles") and the three file names.
void SetUpWorkingFolder();
