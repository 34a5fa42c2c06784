// Finding every place of one byte in a text, sixteen bytes at a time where
// the processor offers it: the separators of a row ('|'), counted or
// listed. Pure functions; thread-safe.
#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Calls visit(offset) for each place of `c` in the `length` bytes at
// `text`, in order; stops early when visit returns false.
template <class Visit>
inline void ForEachByte(const char* text, size_t length, char c, Visit visit) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(c);
  for (; i + 16 <= length; i += 16) {
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i)), wanted)));
    while (mask != 0) {
      if (!visit(i + static_cast<size_t>(__builtin_ctz(mask)))) return;
      mask &= mask - 1;
    }
  }
#endif
  for (; i < length; ++i) {
    if (text[i] == c && !visit(i)) return;
  }
}

// Number of places of `c` in the `length` bytes at `text`.
inline size_t CountByte(const char* text, size_t length, char c) {
  size_t n = 0;
  ForEachByte(text, length, c, [&n](size_t) {
    ++n;
    return true;
  });
  return n;
}
