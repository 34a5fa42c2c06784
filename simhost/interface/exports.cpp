// The simulator interface functions the plug-in imports, each forwarded to
// the active host, and tarvik-sim's entry point. Nothing here may throw
// into the plug-in: the host's interface methods do not throw.
#include <cstdio>
#include <exception>
#include <string>

#include "simhost/host.h"
#include "simhost/host_entry.h"
#include "xplm/xplm.h"

using simhost::Host;

extern "C" {

// A command line that fails to parse prints the error and the usage text to stderr and returns
// kExitUsage. Any exception raised while parsing, building or running the host is caught here, so
// none reaches the caller.
int TarvikSimMain(int argc, char** argv) {
  try {
    simhost::Options options;
    std::string error;
    if (!simhost::ParseOptions(argc, argv, &options, &error)) {
      std::fprintf(stderr, "tarvik-sim: %s\n%s", error.c_str(), simhost::UsageText());
      return simhost::kExitUsage;
    }
    // The host lives in this stack frame; Run publishes it as the active host, so interface calls
    // reach it only while Run is in progress.
    Host host(std::move(options));
    return host.Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarvik-sim: internal error: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "tarvik-sim: internal error\n");
  }
  // Reached only after one of the catch blocks has run.
  return simhost::kExitInternal;
}

// Each forwarder returns null or 0 when no host is active, for example before Run starts or after
// it returns, and nothing is reported.
XPLM_API XPLMDataRef XPLMFindDataRef(const char* inDataRefName) {
  Host* h = Host::Active();
  return h != nullptr ? h->FindDataRef(inDataRefName) : nullptr;
}

XPLM_API XPLMDataTypeID XPLMGetDataRefTypes(XPLMDataRef inDataRef) {
  Host* h = Host::Active();
  return h != nullptr ? h->GetDataRefTypes(inDataRef) : 0;
}

XPLM_API int XPLMGetDatai(XPLMDataRef inDataRef) {
  Host* h = Host::Active();
  return h != nullptr ? h->GetDatai(inDataRef) : 0;
}

XPLM_API float XPLMGetDataf(XPLMDataRef inDataRef) {
  Host* h = Host::Active();
  return h != nullptr ? h->GetDataf(inDataRef) : 0.0f;
}

XPLM_API double XPLMGetDatad(XPLMDataRef inDataRef) {
  Host* h = Host::Active();
  return h != nullptr ? h->GetDatad(inDataRef) : 0.0;
}

XPLM_API int XPLMGetDatavf(XPLMDataRef inDataRef, float* outValues, int inOffset, int inMax) {
  Host* h = Host::Active();
  return h != nullptr ? h->GetDatavf(inDataRef, outValues, inOffset, inMax) : 0;
}

XPLM_API int XPLMGetDatavi(XPLMDataRef inDataRef, int* outValues, int inOffset, int inMax) {
  Host* h = Host::Active();
  return h != nullptr ? h->GetDatavi(inDataRef, outValues, inOffset, inMax) : 0;
}

XPLM_API int XPLMGetDatab(XPLMDataRef inDataRef, void* outValue, int inOffset, int inMaxBytes) {
  Host* h = Host::Active();
  return h != nullptr ? h->GetDatab(inDataRef, outValue, inOffset, inMaxBytes) : 0;
}

// The forwarders that return nothing simply do nothing when no host is active.
XPLM_API void XPLMRegisterFlightLoopCallback(XPLMFlightLoop_f inFlightLoop, float inInterval, void* inRefcon) {
  if (Host* h = Host::Active()) h->RegisterFlightLoop(inFlightLoop, inInterval, inRefcon);
}

XPLM_API void XPLMUnregisterFlightLoopCallback(XPLMFlightLoop_f inFlightLoop, void* inRefcon) {
  if (Host* h = Host::Active()) h->UnregisterFlightLoop(inFlightLoop, inRefcon);
}

XPLM_API XPLMHotKeyID XPLMRegisterHotKey(char inVirtualKey, XPLMKeyFlags inFlags, const char* inDescription,
                                         XPLMHotKey_f inCallback, void* inRefcon) {
  Host* h = Host::Active();
  return h != nullptr ? h->RegisterHotKey(inVirtualKey, inFlags, inDescription, inCallback, inRefcon) : nullptr;
}

XPLM_API void XPLMUnregisterHotKey(XPLMHotKeyID inHotKey) {
  if (Host* h = Host::Active()) h->UnregisterHotKey(inHotKey);
}

XPLM_API XPLMWindowID XPLMCreateWindow(int inLeft, int inTop, int inRight, int inBottom, int inIsVisible,
                                       XPLMDrawWindow_f inDrawCallback, XPLMHandleKey_f inKeyCallback,
                                       XPLMHandleMouseClick_f inMouseCallback, void* inRefcon) {
  Host* h = Host::Active();
  return h != nullptr ? h->CreateWindow(inLeft, inTop, inRight, inBottom, inIsVisible, inDrawCallback,
                                        inKeyCallback, inMouseCallback, inRefcon)
                      : nullptr;
}

XPLM_API void XPLMDestroyWindow(XPLMWindowID inWindowID) {
  if (Host* h = Host::Active()) h->DestroyWindow(inWindowID);
}

XPLM_API void XPLMGetWindowGeometry(XPLMWindowID inWindowID, int* outLeft, int* outTop, int* outRight,
                                    int* outBottom) {
  if (Host* h = Host::Active()) h->GetWindowGeometry(inWindowID, outLeft, outTop, outRight, outBottom);
}

XPLM_API void XPLMDrawTranslucentDarkBox(int inLeft, int inTop, int inRight, int inBottom) {
  if (Host* h = Host::Active()) h->DrawTranslucentDarkBox(inLeft, inTop, inRight, inBottom);
}

XPLM_API void XPLMDrawString(float* inColorRGB, int inXOffset, int inYOffset, const char* inChar,
                             int* inWordWrapWidth, XPLMFontID inFontID) {
  if (Host* h = Host::Active()) h->DrawString(inColorRGB, inXOffset, inYOffset, inChar, inWordWrapWidth, inFontID);
}

// With an active host, the text goes through the host's output, which also applies its thread
// check.
XPLM_API void XPLMDebugString(const char* inString) {
  if (Host* h = Host::Active()) {
    h->DebugString(inString);
  } else if (inString != nullptr) {
    std::fputs(inString, stdout);
    std::fflush(stdout);
  }
}

}  // extern "C"
