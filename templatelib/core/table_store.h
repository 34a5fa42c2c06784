// Process-wide life of the table store's object pools.
//
// The pools start their deletion threads lazily (see allocator.h).
// ShutdownTableStore() must run before the library that holds the store is
// unloaded (the plug-in's stop calls it): every attribute tree and hash
// node queued for deletion is still destroyed, then the threads are joined,
// the free lists emptied and both pools freed. Nothing of the store runs
// afterwards. The store stays usable: the pools are made again on demand
// (the attribute pool by EnsureAttributePool, the node pool by the next
// index), and until then objects are allocated and freed directly.
//
// Thread-safety: call from the thread that runs statements, while no
// statement runs.
#pragma once

void ShutdownTableStore();

// The two halves of ShutdownTableStore, one per pool.
void ShutdownAttributePool();
void ShutdownHashNodePool();
