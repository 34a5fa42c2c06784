// tAttribute<char>: a named text value with ordered children, the node of
// the table store's tree. A whole configuration is one tree:
//
//   Root
//     Table <name>                 one per table (child of the root)
//       TableDefinition <c1|c2|..>  column names joined by '|'
//       TableType <t1|t2|..>        one type per column
//       TableContents               the rows are its children
//         <row key> <f1|f2|..>      a row: name = key, value = fields
//
// Rows are leaves. Every attribute has an edit state (AttributeState);
// statements set it and commit resolves it.
//
// Ownership: a parent owns its children (its children container does not
// own objects, the attribute does: destroying an attribute destroys its
// subtree). Attributes come from AttributePool once it exists (see
// EnsureAttributePool); removed subtrees go to the pool's deletion thread.
// An index (tHash) on an attribute never owns what it points to.
//
// A tree loaded from a file is laid out for walking: its attributes are
// made in blocks in file order (tAttributeBatch), they borrow their names
// and values from the block of text the file was read into, which the
// root keeps (`texts`, text_arena.h), and the children of each attribute
// are one array of pointers (child_list.h). Such attributes are ordinary
// ones for everybody else: a text that an edit makes longer moves to a
// buffer of its own, and an attribute recycled through the pool drops its
// borrowed texts first.
//
// Invariants:
// - `self` is always the object's own address (isValidAttribute);
// - an attribute reachable in a tree has `parent` set to its parent; a
//   detached attribute has a null parent;
// - no index entry points at an attribute after it is detached from its
//   parent (DetachChild removes its entries from the parent's index; every
//   removal goes through DetachChild);
// - a detached attribute is unreachable from the store before it is handed
//   to the deletion thread, which is the only one to touch it afterwards.
//
// Not thread-safe: a tree belongs to the thread that runs statements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>

#include "templatelib/core/allocator.h"
#include "templatelib/core/child_list.h"
#include "templatelib/core/generic_container.h"
#include "templatelib/core/status.h"
#include "templatelib/core/text_arena.h"
#include "templatelib/core/tstring.h"

class tHash;

// Edit states of rows (0..3), the filter value Any, and the table mark.
enum AttributeState : uint32_t {
  kStateUnchanged = 0,  // as loaded, or committed
  kStateNew = 1,        // created since the last commit
  kStateEdited = 2,     // changed by an update; previousValue holds the old value
  kStateDeleted = 3,    // marked by a delete; removed by commit
  kStateAny = 4,        // filter value only: every state
  kStateModified = 5,   // on a Table: some of its rows changed since the last commit
};

// What an attribute's index keys its children by in AddChild and FindChild.
enum IndexKeyMode : uint32_t { kIndexKeyNone = 0, kIndexKeyName = 1, kIndexKeyValue = 2 };

template <class CharT>
class tAttribute;

template <>
class tAttribute<char> {
 public:
  using Children = tGenericContainer<tAttribute<char>>;
  using ChildIterator = tGenericContainerIterator<tAttribute<char>>;

  tAttribute() : self(this) {}
  // Destroy(), then the object is gone.
  ~tAttribute();
  tAttribute(const tAttribute&) = delete;
  tAttribute& operator=(const tAttribute&) = delete;
  // Destroys the attribute and gives its memory back: to the heap, or to
  // the block it was made in (tAttributeBatch).
  static void operator delete(tAttribute* attribute, std::destroying_delete_t);
  // Allocation on the heap (paired with the delete above), and in place
  // (tAttributeBatch).
  static void* operator new(std::size_t size) { return ::operator new(size); }
  static void* operator new(std::size_t size, const std::nothrow_t& tag) noexcept {
    return ::operator new(size, tag);
  }
  static void* operator new(std::size_t, void* place) noexcept { return place; }
  // Only for a constructor that throws (none does).
  static void operator delete(void* memory) noexcept { ::operator delete(memory); }
  static void operator delete(void* memory, const std::nothrow_t&) noexcept { ::operator delete(memory); }
  static void operator delete(void*, void*) noexcept {}

  // --- Fields (public: the reader, the writer and the query engine use them) ---
  tString name;                   // "Table", "TableDefinition", ... or a row key
  tString value;                  // the text value (a row: fields joined by '|')
  tAttribute* parent = nullptr;   // null for the root and detached attributes
  uint32_t state = kStateUnchanged;
  uint32_t batchSlot = 0;         // place (from 1) in the block it was made in; 0: made alone
  tString previousValue;          // for an Edited row: its value before the last update
  tHash* index = nullptr;         // optional index over the children, owned
  uint32_t indexKeyMode = kIndexKeyNone;
  int32_t count = 0;              // TableDefinition: cached column count; row: error state
  Children* children = nullptr;   // null until the first child is added
  tAttribute* self;               // always this
  uint32_t indexEntries = 0;      // number of index entries pointing at this attribute
  uint64_t order = 0;             // grows with each child added to the parent: children order
  uint64_t nextChildOrder = 0;    // the order the next child added here gets
  tTextArena* texts = nullptr;    // owned: the texts this tree borrows (a loaded root)

  // A cheap check that this is a live attribute (its self reference is
  // intact). It cannot detect a freed object: the invariants above make
  // sure no freed one is reached.
  bool isValidAttribute() const { return self == this; }

  // A new attribute (from the pool when it exists) in state New with `name`
  // and `value` (null gives ""), added to `parent` when parent is not null.
  // Null on out of memory.
  static tAttribute* CreateChild(tAttribute* parent, const char* name, const char* value);
  // The same with texts of known lengths (no NUL inside), each one that
  // does not fit a buffer the attribute already has of its own put in
  // `arena` (the texts of the tree `parent` belongs to, see `texts`), so
  // that a run of new rows costs no allocation per text. A null arena:
  // buffers of its own.
  static tAttribute* CreateChild(tAttribute* parent, std::string_view name, std::string_view value,
                                 tTextArena* arena);
  // Adds `child` at the end of the children and, when the index keys by
  // name or value, files it there (replacing an entry with the same key);
  // a primary key index (one with key columns) is left to the statements,
  // which file rows under every key column (primary_key.h).
  // Sets child->parent and child->order. kE_POINTER for null, kE_OUTOFMEMORY.
  HResult AddChild(tAttribute* child);
  // The first child whose name (and, when `value` is not null, value)
  // equals the given texts without regard to case; through the index when
  // it keys by name or value (then only that text is compared). Restarts
  // the children's built-in walk.
  tAttribute* FindChild(const char* name, const char* value);
  // Unlinks `child`, removes its index entries and hands it with its
  // subtree to the deletion thread (destroyed at once without a pool).
  // kE_FAIL when there are no children or child is not one of them.
  HResult RemoveChild(tAttribute* child);
  // Unlinks `child` and removes its index entries without destroying it;
  // the caller then releases or discards it. kE_FAIL when not a child.
  HResult DetachChild(tAttribute* child);
  // The same for the child an iterator over these children last returned,
  // in constant time.
  HResult DetachCurrentChild(ChildIterator& iterator);
  // Removes every child in `state` (kStateAny: all children) and releases
  // them to the pool (destroyed at once without a pool). Others stay in order.
  HResult RemoveChildrenByState(uint32_t state);
  // Unlinks this attribute from its parent (unless the parent is clearing)
  // and destroys its children, its index and its texts.
  void Destroy();

  // Number of children.
  uint32_t ChildCount() const { return children != nullptr ? children->Count() : 0; }
  // Makes `newIndex` (may be null) this attribute's index, destroying the old.
  void SetIndex(tHash* newIndex, uint32_t keyMode);

 private:
  HResult EnsureChildren();
  // Removes every index entry of `child` from this attribute's index.
  void ForgetIndexEntries(tAttribute* child);
};

using Attribute = tAttribute<char>;

// Makes the attributes of a loaded tree in blocks, in the order they are
// asked for, instead of one allocation each: a tree's nodes then lie in
// file order in a few blocks. Such an attribute is an ordinary one for
// everybody else (it may be recycled through the pool and deleted on any
// thread); a block is freed when the last attribute made in it is
// destroyed and its batch is gone.
// Not thread-safe: a batch belongs to its reader.
class tAttributeBatch {
 public:
  tAttributeBatch() = default;
  ~tAttributeBatch();  // gives back the places not used
  tAttributeBatch(const tAttributeBatch&) = delete;
  tAttributeBatch& operator=(const tAttributeBatch&) = delete;

  // A new attribute (as a fresh one from the pool: every field zero, self
  // set), or null when out of memory.
  tAttribute<char>* New();

 private:
  void Finish();
  char* block_ = nullptr;
  uint32_t used_ = 0;
  uint32_t capacity_ = 0;
  uint32_t nextCapacity_ = 64;
};

// --- The process-wide attribute pool ---

// The pool, or null before EnsureAttributePool was called.
tAllocator<tAttribute<char>>* AttributePool();
// Creates the pool on first call (the query engine and the configuration
// generator call it); null only when out of memory.
tAllocator<tAttribute<char>>* EnsureAttributePool();
// A fresh or recycled attribute, unlinked, fields not yet initialised
// beyond what it kept; null on out of memory.
tAttribute<char>* AcquireAttribute();
// Back to the pool's free list (a leaf) or to the deletion thread (an
// attribute with children or an index); destroyed at once without a pool.
// REQUIRES: detached (no parent, no index entries).
void ReleaseAttribute(tAttribute<char>* attribute);
// ReleaseAttribute for many attributes: those for the pool's free list are
// handed over in batches, taking the pool's lock once per batch. What is
// still held goes when the batch is destroyed (or at Flush).
// Not thread-safe: one per loop that removes attributes.
class tAttributeReleases {
 public:
  tAttributeReleases() = default;
  ~tAttributeReleases() { Flush(); }
  tAttributeReleases(const tAttributeReleases&) = delete;
  tAttributeReleases& operator=(const tAttributeReleases&) = delete;

  // `attribute` (detached, not null) is released.
  void Add(tAttribute<char>* attribute);
  void Flush();

 private:
  static constexpr size_t kBatch = 256;
  tAttribute<char>* ready_[kBatch];
  size_t count_ = 0;
};
// To the deletion thread with its subtree; destroyed at once without a pool.
// REQUIRES: detached.
void DiscardAttribute(tAttribute<char>* attribute);
// A fresh attribute from the heap, not from the pool (a tree's root);
// null on out of memory.
tAttribute<char>* NewUnpooledAttribute();
// Destroys a detached attribute with its subtree at once (delete).
void DestroyAttribute(tAttribute<char>* attribute);

// --- Tables and rows ---

inline constexpr const char* kSystemRowNumber = "System.RowNumber";
inline constexpr const char* kSystemRowState = "System.RowState";
inline constexpr const char* kSystemErrorState = "System.ErrorState";
inline constexpr const char* kSystemTableDefinition = "System.TableDefinition";
inline constexpr const char* kSystemTableType = "System.TableType";
inline constexpr const char* kSystemColumnList =
    "System.RowNumber|System.RowState|System.TableDefinition|System.TableType";
inline constexpr const char* kSystemTypeList = "String|String|String|String";

// "Unchanged", "New", "Edited", "Deleted", "Any"; any other value "Edited".
const char* StateText(uint32_t state);

// The data type name of a catalogue type code (0 "int" .. 9 "ushort");
// other codes write "none" and give kE_FAIL.
HResult DataTypeName(int32_t code, tString& destination);

// Makes `rowValue` hold exactly `n` fields: cuts at the n-th '|', or
// appends '|' until it has n - 1 separators. A value without a buffer is
// left alone.
HResult NormaliseFieldCount(tString& rowValue, int32_t n);

// --- What the configuration text can hold ---
//
// The writer puts each attribute on one line, "name value"; the reader
// takes the line's first word as the name (a first word that begins with
// '{' or '}' opens or closes a block instead) and the rest of the line as
// the value. Windows' text streams also end a file at the character 0x1A.
// Whatever would come back from a save and a load as something else, or
// break the lines around it, must not enter a tree: the statements refuse
// it (the reader cannot make it).
//
// A name: not empty, no white space, no 0x1A, not beginning with '{' or '}'.
bool IsWritableName(const char* name);
// A value: no line break (CR or LF) and no 0x1A. (White space at its ends
// is dropped by the reader, which breaks nothing.)
bool IsWritableValue(const char* value);
// A field of a row: a writable value without the field separator '|'.
bool IsWritableField(const char* field);

// Number of columns of a '|'-joined list: separators + 1, 0 for "".
int32_t CountColumns(const char* columnList);
// Position of `column` in a '|'-joined list without regard to case; -1.
int32_t FindColumnIndex(const char* columnList, const char* column);
