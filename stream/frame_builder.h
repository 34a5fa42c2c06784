// Building one frame of the data link (layout in stream/frame_layout.h) from
// the latest snapshot of the sample store.
//
// Thread-safety: any stream thread; each stream builds into its own buffer.
#pragma once

#include <cstdint>

#include "stream/sample_store.h"

// Writes a whole frame of store.FrameSize() bytes into `frame`: the header
// with `sequence` in both counter words and the two halves of `streamTime`,
// then the value of every streamed variable from one consistent snapshot.
// REQUIRES: store.Ready(); `frame` holds at least store.FrameSize() bytes.
// Allocates nothing.
void BuildFrame(tSampleStore& store, uint8_t* frame, uint32_t sequence, int64_t streamTime);
