// tHash: a chained hash index from key texts to attributes (table rows, or
// children of an attribute keyed by name or value), and tHashNode, its entry.
//
// Keys compare without regard to letter case ('a'..'z' folded); the bin of
// a key is the hash of its upper-cased bytes masked to the bin count, which
// only Setup chooses (a power of two; no rehashing). A key may occur in
// several entries. The index never owns the attributes it points to.
//
// An entry counts how often it was filed (Add of the same key and value
// again) and goes only when it has been removed as often (RemoveItem): two
// key columns of a row that hold the same value share one entry without
// losing each other's filing, and a lookup meets each row once per key.
// Add keeps every chain in the order of the attributes' `order` (the order
// of the children they belong to), so a lookup meets rows in table order.
//
// Invariants kept so that no walk reads a released object:
// - every node reachable from a bin is live and its value is a live
//   attribute: whoever unlinks an attribute from a tree also removes its
//   entries (tAttribute does this, see attribute.h); each attribute counts
//   the entries pointing at it (indexEntries);
// - removing the node a lookup is about to visit moves the lookup on first,
//   and Setup/Clear end the lookup, so FindNext never follows a released
//   node.
//
// Nodes come from HashNodePool, which the first index creates.
//
// Not thread-safe: used by the thread that runs statements.
#pragma once

#include <cstddef>
#include <cstdint>

#include "templatelib/core/allocator.h"
#include "templatelib/core/status.h"
#include "templatelib/core/tstring.h"

template <class CharT>
class tAttribute;

class tHashNode {
 public:
  tHashNode() : self(this) {}
  tHashNode(const tHashNode&) = delete;
  tHashNode& operator=(const tHashNode&) = delete;

  // A cheap check that this is a live node (its self reference is intact).
  bool isValidNode() const { return self == this; }

  tString key;                          // the key as passed in
  tAttribute<char>* value = nullptr;    // null while the node is pooled
  uint32_t uses = 0;                    // times filed by Add, less times removed
  tHashNode* next = nullptr;            // next node of the same bin
  tHashNode* self;
};

// The process-wide pool of hash nodes; null until the first tHash exists.
tAllocator<tHashNode>* HashNodePool();

class tHash {
 public:
  static constexpr uint32_t kSeed = 19;

  tHash();  // no bins; creates HashNodePool on first use
  ~tHash();
  tHash(const tHash&) = delete;
  tHash& operator=(const tHash&) = delete;

  // Replaces the bins by 2^ceil(log2 n) empty ones (1 for n of 0 or 1).
  void Setup(uint32_t n);
  // Bin of `key` (null reads as ""); never negative.
  int32_t HashKey(const char* key);
  // The 32-bit hash of `length` bytes (signed bytes, arithmetic shifts).
  static uint32_t Hash(const char* bytes, size_t length, uint32_t seed = kSeed);

  // With bins: points the first entry with `key` at `value` (filed once),
  // or appends a new entry. Nothing happens without bins or on out of memory.
  void AddOrReplace(const char* key, tAttribute<char>* value);
  // REQUIRES: bins. Files `value` under `key`. An entry with the key and
  // the same value counts one more filing; without matchValue an entry with
  // the key and another value is pointed at `value` instead (filed once).
  // Otherwise a new entry goes after the last entry whose value comes
  // before `value` or is it (by `order`): at the end of the chain when the
  // values are filed in order. *position (may be null) is the reused
  // entry's place from 1, or the number of entries the chain held before
  // (1 for an empty bin). kE_OUTOFMEMORY: nothing added.
  HResult Add(const char* key, tAttribute<char>* value, bool matchValue, int32_t* position);
  // The value of the first entry with `key`, or null; leaves the lookup of
  // FindFirst/FindNext alone.
  tAttribute<char>* Find(const char* key);
  // The value of the first entry with `key` for which accept(value) is
  // true, or null; leaves the lookup alone.
  template <class Accept>
  tAttribute<char>* FindIf(const char* key, Accept accept);
  // Positions the lookup on the first entry with `key`: kS_OK, kE_FAIL
  // when there is none, kS_FALSE when the index has no bins.
  HResult FindFirst(const char* key);
  // The value of the next entry of the lookup whose key equals the lookup
  // key, or null at the end.
  tAttribute<char>* FindNext();
  // Takes one filing from the first entry with `key` and `value`, and the
  // entry itself with its last filing: kS_OK, kS_FALSE when not found,
  // kE_FAIL without bins.
  HResult RemoveItem(const char* key, tAttribute<char>* value);
  // Removes every entry pointing at `value`, wherever it is; the number
  // removed. Walks all bins: the fallback when the keys are unknown.
  int32_t RemoveAllOf(tAttribute<char>* value);
  // Drops all entries and the bins.
  void Clear();

  int32_t BinCount() const { return binCount_; }
  int32_t EntryCount() const { return entryCount_; }
  int32_t BitCount() const { return bitCount_; }
  // Number of entries in one bin's chain (for tests and tuning).
  int32_t ChainLength(int32_t bin) const;

  // Comma-separated key columns of a primary key index (empty otherwise).
  tString keyColumnList;

 private:
  tHashNode* NewNode(const char* key, tAttribute<char>* value);
  void ReleaseNode(tHashNode* node);
  static void SetValue(tHashNode* node, tAttribute<char>* value);
  static bool KeysEqual(const char* a, const char* b);
  // Unlinks `node` (after `previous`, or the head of `bin`) and releases it.
  void Unlink(int32_t bin, tHashNode* previous, tHashNode* node);

  tHashNode** bins_ = nullptr;
  int32_t binCount_ = 0;
  int32_t entryCount_ = 0;
  uint32_t seed_ = kSeed;
  int32_t bitCount_ = 0;
  tString keyBuffer_;
  tString lookupKey_;
  bool lookupByKey_ = false;
  int32_t lookupBin_ = -1;
  tHashNode* lookupNode_ = nullptr;
};

template <class Accept>
tAttribute<char>* tHash::FindIf(const char* key, Accept accept) {
  if (bins_ == nullptr) return nullptr;
  const char* k = key != nullptr ? key : "";
  for (tHashNode* node = bins_[HashKey(k)]; node != nullptr; node = node->next) {
    if (KeysEqual(node->key.c_str(), k) && accept(node->value)) return node->value;
  }
  return nullptr;
}
