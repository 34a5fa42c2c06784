// tObjectQueue<T>: a thread-safe first-in-first-out ring of object pointers.
// It carries objects between threads: the status lines of the shell and the
// objects of the pools (spare objects, trees waiting for deletion).
//
// A blocking queue's Pop waits until an object is there; a non-blocking
// one returns null at once when empty. A full queue refuses a push unless
// it is growable, in which case the ring grows by 512 slots keeping the
// order. Close() wakes every waiting consumer: once closed, a blocking Pop
// still returns the objects held and returns null when none is left.
//
// The queue never owns the objects: its destructor frees the ring only, so
// the owner drains the objects first.
//
// Thread-safety: every operation is safe from any thread; all fields are
// guarded by mu_. Null objects cannot be queued.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "templatelib/core/status.h"

inline constexpr int32_t kObjectQueueGrowth = 512;
inline constexpr int32_t kObjectQueueDefaultCapacity = 65536;

template <class T>
class tObjectQueue {
 public:
  tObjectQueue(int32_t capacity, bool blocking, bool growable)
      : capacity_(capacity < 1 ? 1 : capacity), blocking_(blocking), growable_(growable) {
    slots_ = static_cast<T**>(std::calloc(static_cast<size_t>(capacity_), sizeof(T*)));
    if (slots_ == nullptr) capacity_ = 0;  // every push will fail (or grow)
  }
  ~tObjectQueue() { std::free(slots_); }

  tObjectQueue(const tObjectQueue&) = delete;
  tObjectQueue& operator=(const tObjectQueue&) = delete;

  // Adds `object` at the back. kE_FAIL when full and not growable,
  // kE_OUTOFMEMORY when growing fails, kE_POINTER for a null object.
  HResult Push(T* object) {
    if (object == nullptr) return kE_POINTER;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (count_ >= capacity_) {
        if (!growable_) return kE_FAIL;
        if (!GrowLocked()) return kE_OUTOFMEMORY;
      }
      // The slot after newest, or newest itself when the queue is empty.
      int32_t write = newest_;
      if (count_ >= 1) write = newest_ + 1 == capacity_ ? 0 : newest_ + 1;
      slots_[write] = object;
      count_ += 1;
      newest_ = write;
    }
    available_.notify_one();
    return kS_OK;
  }

  // Takes the object at the front. A blocking queue waits for one (or for
  // Close); a non-blocking one returns null when empty.
  // Adds the `count` objects of `objects` (none null) at the back, in
  // their order, under one lock: as many as fit when the queue is full and
  // not growable. Returns how many were added.
  int32_t PushMany(T* const* objects, int32_t count) {
    int32_t added = 0;
    {
      std::lock_guard<std::mutex> lock(mu_);
      for (; added < count; ++added) {
        if (count_ >= capacity_ && (!growable_ || !GrowLocked())) break;
        int32_t write = newest_;
        if (count_ >= 1) write = newest_ + 1 == capacity_ ? 0 : newest_ + 1;
        slots_[write] = objects[added];
        count_ += 1;
        newest_ = write;
      }
    }
    if (added > 0) available_.notify_all();
    return added;
  }

  T* Pop() {
    std::unique_lock<std::mutex> lock(mu_);
    if (blocking_) {
      available_.wait(lock, [this] { return count_ > 0 || closed_ || !blocking_; });
    }
    if (count_ == 0) return nullptr;
    T* object = slots_[oldest_];
    slots_[oldest_] = nullptr;
    count_ -= 1;
    if (count_ > 0) oldest_ = oldest_ + 1 == capacity_ ? 0 : oldest_ + 1;
    return object;
  }

  // Switching to non-blocking releases consumers waiting in Pop (they get
  // null when the queue is empty).
  void SetBlocking(bool blocking) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      blocking_ = blocking;
    }
    available_.notify_all();
  }

  // Wakes every consumer waiting in Pop; from now on a Pop on an empty
  // queue returns null at once. Pushes are still accepted.
  void Close() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      closed_ = true;
    }
    available_.notify_all();
  }
  // Undoes Close, so a blocking Pop waits again.
  void Reopen() {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = false;
  }
  bool IsClosed() const {
    std::lock_guard<std::mutex> lock(mu_);
    return closed_;
  }

  int32_t Count() const {
    std::lock_guard<std::mutex> lock(mu_);
    return count_;
  }
  int32_t Capacity() const {
    std::lock_guard<std::mutex> lock(mu_);
    return capacity_;
  }
  bool Blocking() const {
    std::lock_guard<std::mutex> lock(mu_);
    return blocking_;
  }

 private:
  // REQUIRES: mu_ held, count_ == capacity_.
  // Grows the ring by 512 slots. When the ring wraps (newest before
  // oldest), the part from oldest to the end moves up by 512 so that the
  // new free slots lie just after newest.
  bool GrowLocked() {
    int64_t grown_capacity = static_cast<int64_t>(capacity_) + kObjectQueueGrowth;
    if (grown_capacity > INT32_MAX) return false;
    T** grown = static_cast<T**>(std::calloc(static_cast<size_t>(grown_capacity), sizeof(T*)));
    if (grown == nullptr) return false;
    if (capacity_ > 0) {
      if (newest_ < oldest_) {
        std::memcpy(grown, slots_, sizeof(T*) * static_cast<size_t>(newest_ + 1));
        std::memcpy(grown + oldest_ + kObjectQueueGrowth, slots_ + oldest_,
                    sizeof(T*) * static_cast<size_t>(capacity_ - oldest_));
        oldest_ += kObjectQueueGrowth;
      } else {
        std::memcpy(grown, slots_, sizeof(T*) * static_cast<size_t>(capacity_));
      }
    } else {
      // The first ring could not be allocated: start empty in the new one.
      newest_ = 0;
      oldest_ = 0;
    }
    std::free(slots_);
    slots_ = grown;
    capacity_ = static_cast<int32_t>(grown_capacity);
    return true;
  }

  mutable std::mutex mu_;
  std::condition_variable available_;
  T** slots_ = nullptr;      // guarded by mu_; empty slots hold null
  int32_t newest_ = 0;       // guarded by mu_; slot written last
  int32_t oldest_ = 0;       // guarded by mu_; slot the next pop reads
  int32_t capacity_;         // guarded by mu_
  int32_t count_ = 0;        // guarded by mu_
  bool blocking_;            // guarded by mu_
  bool growable_;            // guarded by mu_
  bool closed_ = false;      // guarded by mu_
};
