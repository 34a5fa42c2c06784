// Start-up and shutdown of the plug-in, called by the five exports.
// Simulator thread only.
#pragma once

// Fills the three buffers (at most 100 bytes each), brings the subsystems up
// in their fixed order and returns 1; no step's failure stops start-up.
int PluginStart(char* outName, char* outSignature, char* outDescription);

// Brings everything down in reverse. When it returns, no thread of the
// plug-in runs, no socket is open and nothing is registered with the
// simulator, so the library may be unloaded at once.
void PluginStop();

// The plug-in's name, signature and description as the simulator sees them.
extern const char kPluginName[];
extern const char kPluginSignature[];
extern const char kPluginDescription[];
