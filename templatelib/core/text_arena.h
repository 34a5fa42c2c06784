// tTextArena: the blocks of text that the attributes of one loaded tree
// borrow (tString::Borrow). A configuration file is read in one piece and
// cut into names and values in place, so a loaded tree needs no allocation
// per text: its names and values lie in file order in one block, and
// walking the rows walks that block forward. Rows added to the tree later
// take their texts from the arena too (Allocate), in the order they are
// added. Space is given back only with the whole arena: the texts of a row
// removed before then stay until the tree goes.
//
// Ownership and lifetime: the arena belongs to the root of the tree whose
// attributes borrow from it (tAttribute::texts) and is freed when the root
// is destroyed, after the root's subtree, on whichever thread destroys the
// root (the attribute pool's deletion thread, when the tree was replaced).
// What keeps a borrowed text from being read after that:
// - an attribute that leaves the tree for the pool's free list drops its
//   borrowed texts first (ReleaseAttribute);
// - an attribute that leaves the tree for destruction is no longer
//   reachable, and destroying an attribute never reads its texts.
//
// Not thread-safe: an arena belongs to its tree.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

class tTextArena {
 public:
  tTextArena() = default;
  ~tTextArena() {
    for (char* block : blocks_) std::free(block);
  }
  tTextArena(const tTextArena&) = delete;
  tTextArena& operator=(const tTextArena&) = delete;

  // Makes `block` (from malloc, `bytes` long) one of the arena's blocks.
  // False on out of memory; the block is then freed.
  bool Adopt(char* block, size_t bytes) {
    try {
      blocks_.push_back(block);
    } catch (const std::bad_alloc&) {
      std::free(block);
      return false;
    }
    bytes_ += bytes;
    return true;
  }

  // `bytes` bytes that live as long as the arena, or null when out of
  // memory. They are carved from blocks of the arena's own, one after the
  // other.
  char* Allocate(size_t bytes) {
    if (bytes > left_) {
      const size_t size = bytes > kAllocationBlock / 4 ? bytes : kAllocationBlock;
      char* block = static_cast<char*>(std::malloc(size));
      if (block == nullptr || !Adopt(block, size)) return nullptr;
      // A block of its own for a large text leaves the current one in use.
      if (size != kAllocationBlock) return block;
      next_ = block;
      left_ = size;
    }
    char* place = next_;
    next_ += bytes;
    left_ -= bytes;
    return place;
  }

  // Bytes held in all blocks.
  size_t Bytes() const { return bytes_; }

 private:
  static constexpr size_t kAllocationBlock = 64 * 1024;
  std::vector<char*> blocks_;
  size_t bytes_ = 0;
  char* next_ = nullptr;  // the free part of the current allocation block
  size_t left_ = 0;
};
