/*
 * Keeps a case-insensitive chained hash index from text keys to tAttribute<char> values, drawing
 * its entries from one process-wide node pool. Keys are uppercased, hashed with a seed and masked
 * to the power-of-two bin count Setup chooses; until Setup succeeds, adds and lookups do nothing.
 * Each entry has a use count, so Add of an existing key/value pair counts up and RemoveItem counts
 * down before unlinking. Each entry also adjusts its value's indexEntries, which RemoveAllOf uses
 * to stop early. FindFirst and FindNext share lookup state that Unlink keeps pointing past removed
 * entries.
 */
#include "templatelib/core/hash.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "templatelib/core/attribute.h"
#include "templatelib/core/debug_print.h"
#include "templatelib/core/table_store.h"

namespace {

// Created once on demand and shared by every tHash; the mutex guards only creation and shutdown.
std::atomic<tAllocator<tHashNode>*> g_hashNodePool{nullptr};
std::mutex g_hashNodePoolMu;

// The acquire load answers without locking once the pool exists; the second load under the lock
// keeps two threads from both creating one. A failed allocation stores null, so a later call tries
// again and NewNode falls back to plain new meanwhile.
tAllocator<tHashNode>* EnsureHashNodePool() {
  tAllocator<tHashNode>* pool = g_hashNodePool.load(std::memory_order_acquire);
  if (pool != nullptr) return pool;
  std::lock_guard<std::mutex> lock(g_hashNodePoolMu);
  pool = g_hashNodePool.load(std::memory_order_relaxed);
  if (pool == nullptr) {
    pool = new (std::nothrow) tAllocator<tHashNode>();
    g_hashNodePool.store(pool, std::memory_order_release);
  }
  return pool;
}


// Key bytes are signed 8-bit values widened with their sign.
inline uint32_t K(const char* k, size_t i) {
  // A byte such as 0xFF adds 0xFFFFFFFF, not 0xFF; changing the widening changes every hash value
  // and so the bin of each key.
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(k[i])));
}

// Arithmetic right shift of the word taken as a signed 32-bit value.
inline uint32_t Sar(uint32_t v, int s) { return static_cast<uint32_t>(static_cast<int32_t>(v) >> s); }

// The shifts are arithmetic (Sar), so the words differ from an unsigned-shift mix whenever a
// word's top bit is set.
inline void Mix(uint32_t& a, uint32_t& b, uint32_t& c) {
  a -= b; a -= c; a ^= Sar(c, 13);
  b -= c; b -= a; b ^= Sar(a, 8);
  c -= a; c -= b; c ^= Sar(b, 13);
  a -= b; a -= c; a ^= Sar(c, 12);
  b -= c; b -= a; b ^= Sar(a, 16);
  c -= a; c -= b; c ^= Sar(b, 5);
  a -= b; a -= c; a ^= Sar(c, 3);
  b -= c; b -= a; b ^= Sar(a, 10);
  c -= a; c -= b; c ^= Sar(b, 15);
}

}  // namespace

tAllocator<tHashNode>* HashNodePool() { return g_hashNodePool.load(std::memory_order_acquire); }

// After this, ReleaseNode deletes nodes directly, and the next tHash construction or NewNode
// creates a new pool.
void ShutdownHashNodePool() {
  tAllocator<tHashNode>* pool = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_hashNodePoolMu);
    pool = g_hashNodePool.exchange(nullptr, std::memory_order_acq_rel);
  }
  delete pool;
}

uint32_t tHash::Hash(const char* k, size_t length, uint32_t seed) {
  // Consumes the key in 12-byte blocks, mixing each into a, b and c; c starts at the seed.
  uint32_t a = 0x9E3779B9u, b = 0x9E3779B9u, c = seed;
  size_t left = length;
  while (left >= 12) {
    a += K(k, 0) + (K(k, 1) << 8) + (K(k, 2) << 16) + (K(k, 3) << 24);
    b += K(k, 4) + (K(k, 5) << 8) + (K(k, 6) << 16) + (K(k, 7) << 24);
    c += K(k, 8) + (K(k, 9) << 8) + (K(k, 10) << 16) + (K(k, 11) << 24);
    Mix(a, b, c);
    k += 12;
    left -= 12;
  }
  // The length fills the low byte of c, which is why the tail bytes added to c start at shift 8.
  // Example: an 11-byte key skips the loop and falls through every case; a 12-byte key runs the
  // loop once and leaves left at 0.
  c += static_cast<uint32_t>(length);
  switch (left) {
    case 11: c += K(k, 10) << 24; [[fallthrough]];
    case 10: c += K(k, 9) << 16; [[fallthrough]];
    case 9: c += K(k, 8) << 8; [[fallthrough]];
    case 8: b += K(k, 7) << 24; [[fallthrough]];
    case 7: b += K(k, 6) << 16; [[fallthrough]];
    case 6: b += K(k, 5) << 8; [[fallthrough]];
    case 5: b += K(k, 4); [[fallthrough]];
    case 4: a += K(k, 3) << 24; [[fallthrough]];
    case 3: a += K(k, 2) << 16; [[fallthrough]];
    case 2: a += K(k, 1) << 8; [[fallthrough]];
    case 1: a += K(k, 0); break;
    default: break;
  }
  Mix(a, b, c);
  return c;
}

tHash::tHash() { EnsureHashNodePool(); }

tHash::~tHash() { Clear(); }

// Compares ASCII letters without regard to case, matching HashKey's uppercasing so equal keys
// share a bin; null equals only null, though the callers here pass "" for a null key.
bool tHash::KeysEqual(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  while (*a != '\0' && *b != '\0') {
    if (UpperAscii(*a) != UpperAscii(*b)) return false;
    ++a;
    ++b;
  }
  return *a == *b;
}

// indexEntries counts the entries pointing at a value; RemoveAllOf relies on it being exact.
void tHash::SetValue(tHashNode* node, tAttribute<char>* value) {
  if (node->value == value) return;
  if (node->value != nullptr) node->value->indexEntries -= 1;
  node->value = value;
  if (value != nullptr) value->indexEntries += 1;
}

// Null when no node or key copy can be had; a new entry starts with one use.
tHashNode* tHash::NewNode(const char* key, tAttribute<char>* value) {
  tAllocator<tHashNode>* pool = EnsureHashNodePool();
  tHashNode* node = pool != nullptr ? pool->Acquire() : new (std::nothrow) tHashNode();
  if (node == nullptr) return nullptr;
  if (node->key.Assign(key != nullptr ? key : "") != kS_OK) {
    ReleaseNode(node);
    return nullptr;
  }
  node->value = nullptr;
  SetValue(node, value);
  node->uses = 1;
  node->next = nullptr;
  return node;
}

void tHash::ReleaseNode(tHashNode* node) {
  SetValue(node, nullptr);
  node->uses = 0;
  node->next = nullptr;
  if (tAllocator<tHashNode>* pool = HashNodePool()) {
    pool->Release(node);
  } else {
    delete node;
  }
}

// Rounds n up to a power of two, capped at 2^30 bins. Example: n = 100 has highest bit 6 and lower
// bits set, so bits = 7 and 128 bins; n = 64 gives 64; n of 0 or 1 gives one bin. Old entries are
// cleared first, so a failed calloc leaves the table without bins.
void tHash::Setup(uint32_t n) {
  if (bins_ != nullptr) Clear();
  int32_t h = 0;
  for (int32_t bit = 31; bit > 0; --bit) {
    if (n & (1u << bit)) {
      h = bit;
      break;
    }
  }
  int32_t bits = h;
  if (h > 0 && (n & ((1u << h) - 1)) != 0) bits += 1;
  if (bits > 30) bits = 30;
  auto** bins = static_cast<tHashNode**>(std::calloc(size_t{1} << bits, sizeof(tHashNode*)));
  if (bins == nullptr) return;  // stays without bins
  bins_ = bins;
  bitCount_ = bits;
  binCount_ = 1 << bits;
  entryCount_ = 0;
}

int32_t tHash::HashKey(const char* key) {
  // A failed key copy sends the key to bin 0.
  if (keyBuffer_.Assign(key != nullptr ? key : "") != kS_OK) return 0;
  char* k = keyBuffer_.Buffer();
  if (k == nullptr) {
    // The key was empty and the buffer was never allocated.
    return static_cast<int32_t>(Hash("", 0, seed_) & ((1u << bitCount_) - 1));
  }
  size_t length = 0;
  for (; k[length] != '\0'; ++length) k[length] = UpperAscii(k[length]);
  return static_cast<int32_t>(Hash(k, length, seed_) & ((1u << bitCount_) - 1));
}

// Replaces the value of the first entry with an equal key and resets its uses to 1, else appends
// at the chain's end; an allocation failure drops the add silently.
void tHash::AddOrReplace(const char* key, tAttribute<char>* value) {
  if (bins_ == nullptr) return;
  int32_t bin = HashKey(key);
  tHashNode* node = bins_[bin];
  if (node == nullptr) {
    tHashNode* fresh = NewNode(key, value);
    if (fresh == nullptr) return;
    bins_[bin] = fresh;
    entryCount_ += 1;
    return;
  }
  tHashNode* last = nullptr;
  for (; node != nullptr; node = node->next) {
    if (KeysEqual(node->key.c_str(), key != nullptr ? key : "")) {
      SetValue(node, value);
      node->uses = 1;
      return;
    }
    last = node;
  }
  tHashNode* fresh = NewNode(key, value);
  if (fresh == nullptr) return;
  last->next = fresh;
  entryCount_ += 1;
}

// With matchValue set, only an entry matching both key and value is reused, so one key may hold
// several values; without it the first entry with the key is reused and its value replaced.
// position gets the 1-based place of a reused entry, 1 for an empty bin, else the number of
// entries the chain held.
HResult tHash::Add(const char* key, tAttribute<char>* value, bool matchValue, int32_t* position) {
  if (bins_ == nullptr) return kE_FAIL;
  const char* k = key != nullptr ? key : "";
  int32_t bin = HashKey(k);
  tHashNode* node = bins_[bin];
  if (node == nullptr) {
    tHashNode* fresh = NewNode(k, value);
    if (fresh == nullptr) return kE_OUTOFMEMORY;
    bins_[bin] = fresh;
    entryCount_ += 1;
    if (position != nullptr) *position = 1;
    return kS_OK;
  }
  // One walk finds an entry to reuse and, failing that, the place that
  // keeps the chain in the order of the values.
  const uint64_t order = value != nullptr ? value->order : 0;
  int32_t place = 0;
  tHashNode* after = nullptr;  // the last entry whose value comes before or is `value`
  for (; node != nullptr; node = node->next) {
    ++place;
    if (KeysEqual(node->key.c_str(), k) && (!matchValue || node->value == value)) {
      if (node->value == value) {
        node->uses += 1;
      } else {
        SetValue(node, value);
        node->uses = 1;
      }
      if (position != nullptr) *position = place;
      return kS_OK;
    }
    // Example: chain orders 1, 3, 5 and a new order 4 leave after at the entry of 3, so the new
    // entry goes between 3 and 5; order 0 finds none and goes to the head. Equal orders keep
    // insertion order, and a null value counts as coming first.
    if (node->value == nullptr || node->value->order <= order) after = node;
  }
  tHashNode* fresh = NewNode(k, value);
  if (fresh == nullptr) return kE_OUTOFMEMORY;
  if (after != nullptr) {
    fresh->next = after->next;
    after->next = fresh;
  } else {
    fresh->next = bins_[bin];
    bins_[bin] = fresh;
  }
  entryCount_ += 1;
  if (position != nullptr) *position = place;
  return kS_OK;
}

tAttribute<char>* tHash::Find(const char* key) {
  if (bins_ == nullptr) return nullptr;
  const char* k = key != nullptr ? key : "";
  for (tHashNode* node = bins_[HashKey(k)]; node != nullptr; node = node->next) {
    if (KeysEqual(node->key.c_str(), k)) return node->value;
  }
  return nullptr;
}

// kS_OK remembers the first matching entry, kE_FAIL means the key is absent, kS_FALSE that there
// are no bins; FindNext then returns that entry's value first.
HResult tHash::FindFirst(const char* key) {
  if (bins_ == nullptr) {
    lookupNode_ = nullptr;
    lookupBin_ = -1;
    return kS_FALSE;
  }
  const char* k = key != nullptr ? key : "";
  lookupKey_.Assign(k);
  lookupByKey_ = true;
  lookupBin_ = HashKey(k);
  for (tHashNode* node = bins_[lookupBin_]; node != nullptr; node = node->next) {
    if (KeysEqual(node->key.c_str(), k)) {
      lookupNode_ = node;
      return kS_OK;
    }
  }
  lookupNode_ = nullptr;
  return kE_FAIL;
}

// Returns the remembered entry's value and advances; same-bin entries with other keys are skipped,
// so successive calls give each value under the key in chain order.
tAttribute<char>* tHash::FindNext() {
  if (bins_ == nullptr || entryCount_ == 0) return nullptr;
  while (true) {
    tHashNode* taken = lookupNode_;
    if (taken == nullptr) return nullptr;
    lookupNode_ = taken->next;
    if (lookupNode_ != nullptr && !lookupNode_->isValidNode()) {
      DebugPrint("**** Exception in BrevTemplateLib-->tHashNode::isValidNode\n");
      lookupNode_ = nullptr;
      return nullptr;
    }
    if (!lookupByKey_ || KeysEqual(taken->key.c_str(), lookupKey_.c_str())) return taken->value;
  }
}

void tHash::Unlink(int32_t bin, tHashNode* previous, tHashNode* node) {
  if (previous != nullptr) {
    previous->next = node->next;
  } else {
    bins_[bin] = node->next;
  }
  // Keeps a FindNext walk going when the entry it would return next is removed.
  if (lookupNode_ == node) lookupNode_ = node->next;  // the lookup goes on after it
  entryCount_ -= 1;
  ReleaseNode(node);
}

// Needs the key and the exact value; a shared entry loses one use and is unlinked only at its
// last. kS_FALSE when nothing matches.
HResult tHash::RemoveItem(const char* key, tAttribute<char>* value) {
  if (bins_ == nullptr) return kE_FAIL;
  const char* k = key != nullptr ? key : "";
  int32_t bin = HashKey(k);
  if (bin < 0) {
    DebugPrint("tHash::RemoveItem, failed create Hash key to remove item... WTF??\n");
    return kE_INVALIDARG;
  }
  tHashNode* previous = nullptr;
  for (tHashNode* node = bins_[bin]; node != nullptr; previous = node, node = node->next) {
    if (node->value == value && KeysEqual(node->key.c_str(), k)) {
      if (node->uses > 1) {
        node->uses -= 1;
      } else {
        Unlink(bin, previous, node);
      }
      return kS_OK;
    }
  }
  return kS_FALSE;
}

int32_t tHash::RemoveAllOf(tAttribute<char>* value) {
  if (bins_ == nullptr || value == nullptr) return 0;
  int32_t removed = 0;
  // Stops once the value has no entries left; a value indexed in bins 2 and 5 ends the scan after
  // bin 5.
  for (int32_t bin = 0; bin < binCount_ && value->indexEntries > 0; ++bin) {
    tHashNode* previous = nullptr;
    tHashNode* node = bins_[bin];
    while (node != nullptr) {
      tHashNode* next = node->next;
      if (node->value == value) {
        Unlink(bin, previous, node);
        ++removed;
      } else {
        previous = node;
      }
      node = next;
    }
  }
  return removed;
}

// Setup must run again before the table takes entries.
void tHash::Clear() {
  lookupNode_ = nullptr;
  lookupBin_ = -1;
  if (bins_ == nullptr) return;
  for (int32_t bin = 0; bin < binCount_; ++bin) {
    tHashNode* node = bins_[bin];
    while (node != nullptr) {
      tHashNode* next = node->next;
      ReleaseNode(node);
      node = next;
    }
  }
  std::free(bins_);
  bins_ = nullptr;
  binCount_ = 0;
  bitCount_ = 0;
  entryCount_ = 0;
}

int32_t tHash::ChainLength(int32_t bin) const {
  // 0 for a bin outside the table.
  if (bins_ == nullptr || bin < 0 || bin >= binCount_) return 0;
  int32_t n = 0;
  for (tHashNode* node = bins_[bin]; node != nullptr; node = node->next) ++n;
  return n;
}
