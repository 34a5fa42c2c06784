// The debugger output channel: OutputDebugString on Windows, standard error
// elsewhere. Tests may divert it to a sink of their own to capture lines.
// Thread-safe: writes and sink changes are serialised.
#pragma once

#include <functional>
#include <string_view>

namespace platform {

void DebuggerOutput(const char* text);
void DebuggerOutputW(const wchar_t* text);

// Every later DebuggerOutput (and DebuggerOutputW, converted to UTF-8 or
// with '?' for what cannot be converted) goes to `sink` instead of the
// system channel. An empty function restores the system channel.
using DebugOutputSink = std::function<void(std::string_view)>;
void SetDebugOutputSink(DebugOutputSink sink);

}  // namespace platform
