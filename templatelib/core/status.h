// Status codes returned by every operation of the table store and the
// plug-in: 32-bit results in the style of Windows result codes. Zero is
// success; callers test for zero. kS_FALSE reports "nothing found" where an
// operation says so.
#pragma once

#include <cstdint>

using HResult = int32_t;

inline constexpr HResult kS_OK = 0;
inline constexpr HResult kS_FALSE = 1;
inline constexpr HResult kE_FAIL = static_cast<HResult>(0x80004005u);         // generic failure
inline constexpr HResult kE_POINTER = static_cast<HResult>(0x80004003u);      // missing pointer/buffer
inline constexpr HResult kE_OUTOFMEMORY = static_cast<HResult>(0x8007000Eu);  // allocation failed
inline constexpr HResult kE_INVALIDARG = static_cast<HResult>(0x80070057u);   // bad argument
inline constexpr HResult kE_NOTIMPL = static_cast<HResult>(0x80004001u);      // not served this way
inline constexpr HResult kE_UNEXPECTED = static_cast<HResult>(0x8000FFFFu);   // expected item missing

inline constexpr bool Succeeded(HResult hr) { return hr >= 0; }
inline constexpr bool Failed(HResult hr) { return hr < 0; }
