// The entry point of the stand-in simulator, exported by its interface
// library (XPLM_64.dll / XPLM.dll / libXPLM_64.so) so that tarvik-sim's
// main() stays a one-line call and all the host's state lives beside the
// interface functions the plug-in imports.
#pragma once

#if defined(_WIN32)
#if defined(XPLM_HOST_BUILD)
#define TARVIK_SIMHOST_API __declspec(dllexport)
#else
#define TARVIK_SIMHOST_API __declspec(dllimport)
#endif
#else
#define TARVIK_SIMHOST_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Runs tarvik-sim with the program's arguments; returns its exit status.
TARVIK_SIMHOST_API int TarvikSimMain(int argc, char** argv);

#ifdef __cplusplus
}
#endif
