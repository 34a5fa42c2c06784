// tAllocator<T>: an object pool for one kind of object. Released objects
// go to a free list (up to 65,536 of them) and are handed out again by
// Acquire as they were released: the caller initialises them. What does not
// fit on the free list, and whatever is discarded outright, goes to a
// deletion queue that a background thread empties, destroying one object
// per millisecond off the thread that edits the store.
//
// The deletion thread starts on the first object that needs it, so a
// process that never overflows a pool has no thread. Shutdown() stops it:
// everything queued until then is still destroyed, then the thread is
// joined. A later overflow starts a new thread. Call it (through
// ShutdownTableStore) before the library is unloaded.
//
// T must be default-constructible (a fresh object is value-initialised;
// T's constructor sets its self reference) and its destructor destroys
// everything the object owns. An object pushed to the deletion queue must
// not be reachable from anything else.
//
// Thread-safety: Acquire, Release, Discard and Shutdown may be called from
// any thread. The free list and the deletion queue are locked queues; the
// deletion queue's creation and the thread are guarded by mu_.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <new>
#include <thread>

#include "templatelib/core/debug_print.h"
#include "templatelib/core/object_queue.h"
#include "templatelib/core/status.h"

template <class T>
class tAllocator {
 public:
  explicit tAllocator(int32_t free_capacity = kObjectQueueDefaultCapacity)
      : free_list_(free_capacity, /*blocking=*/false, /*growable=*/false) {}

  // Stops the deletion thread (destroying what it still held) and destroys
  // the objects on the free list.
  ~tAllocator() {
    Shutdown();
    DrainFreeList();
  }

  tAllocator(const tAllocator&) = delete;
  tAllocator& operator=(const tAllocator&) = delete;

  // An object from the free list as it was released, or a fresh one;
  // null when out of memory.
  T* Acquire() {
    if (T* reused = free_list_.Pop()) return reused;
    fresh_count_.fetch_add(1, std::memory_order_relaxed);
    return new (std::nothrow) T();
  }

  // Puts `object` back on the free list; when the free list is full the
  // object goes to the deletion queue.
  void Release(T* object) {
    if (object == nullptr) return;
    if (free_list_.Push(object) == kS_OK) return;
    Discard(object);
  }

  // Release for the `count` objects of `objects` (none null), taking the
  // free list's lock once.
  void ReleaseMany(T* const* objects, int32_t count) {
    const int32_t kept = free_list_.PushMany(objects, count);
    for (int32_t i = kept; i < count; ++i) Discard(objects[i]);
  }

  // Hands `object` to the deletion thread, which destroys it some time
  // later. If no thread can be started the object is destroyed at once.
  void Discard(T* object) {
    if (object == nullptr) return;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (EnsureDeletionThreadLocked() && deletion_queue_->Push(object) == kS_OK) return;
    }
    delete object;
  }

  // Destroys everything queued for deletion, then stops and joins the
  // deletion thread. The free list is left alone.
  void Shutdown() {
    std::thread thread;
    tObjectQueue<T>* queue = nullptr;
    {
      std::lock_guard<std::mutex> lock(mu_);
      queue = deletion_queue_;
      deletion_queue_ = nullptr;
      thread = std::move(thread_);
    }
    if (queue == nullptr) return;
    queue->Close();  // the thread drains what is left without pausing
    if (thread.joinable()) thread.join();
    while (T* left = queue->Pop()) delete left;  // only if the thread never ran
    delete queue;
  }

  // Destroys the objects on the free list.
  void DrainFreeList() {
    while (T* object = free_list_.Pop()) delete object;
  }

  // Number of objects Acquire had to allocate because the free list was empty.
  int32_t FreshCount() const { return fresh_count_.load(std::memory_order_relaxed); }
  int32_t FreeCount() const { return free_list_.Count(); }
  int32_t FreeCapacity() const { return free_list_.Capacity(); }
  bool DeletionThreadRunning() const {
    std::lock_guard<std::mutex> lock(mu_);
    return thread_.joinable();
  }
  // Objects waiting for the deletion thread.
  int32_t PendingDeletions() const {
    std::lock_guard<std::mutex> lock(mu_);
    return deletion_queue_ != nullptr ? deletion_queue_->Count() : 0;
  }

 private:
  // REQUIRES: mu_ held.
  bool EnsureDeletionThreadLocked() {
    if (deletion_queue_ != nullptr) return true;
    auto* queue = new (std::nothrow) tObjectQueue<T>(kObjectQueueDefaultCapacity, /*blocking=*/true,
                                                     /*growable=*/true);
    if (queue == nullptr) return false;
    try {
      thread_ = std::thread(&tAllocator::DeletionLoop, queue);
    } catch (...) {
      delete queue;
      return false;
    }
    deletion_queue_ = queue;
    return true;
  }

  // Destroys `object`; an exception is reported, not passed on. (The
  // address is put into words first: nothing of the object is looked at
  // once its destruction has begun.)
  static void DestroyReported(T* object) noexcept {
    char address[2 * sizeof(void*) + 1];
    std::snprintf(address, sizeof address, "%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(object)));
    try {
      delete object;
    } catch (...) {
      DebugPrint("tAllocator: Exception occured while deleting a single element at x%s!\n", address);
    }
  }

  // Destroys objects as they arrive, pausing 1 ms after each so that a big
  // backlog does not hog a core. Once the queue is closed it drains the
  // rest without pausing and ends. A thread body: nothing may escape it (an
  // exception leaving it would end the process). An exception while one
  // object is destroyed is reported and the loop goes on with the next.
  static void DeletionLoop(tObjectQueue<T>* queue) noexcept {
    for (;;) {
      T* object = nullptr;
      try {
        object = queue->Pop();
      } catch (...) {
        // Shutdown() destroys whatever is left in the queue.
        DebugPrint("tAllocator: the deletion queue failed; the deletion thread ends\n");
        return;
      }
      if (object == nullptr) return;
      DestroyReported(object);
      try {
        if (!queue->IsClosed()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      } catch (...) {
        // A failed pause only makes the loop go on at once.
      }
    }
  }

  tObjectQueue<T> free_list_;
  std::atomic<int32_t> fresh_count_{0};
  mutable std::mutex mu_;
  tObjectQueue<T>* deletion_queue_ = nullptr;  // guarded by mu_; null until first needed
  std::thread thread_;                         // guarded by mu_
};
