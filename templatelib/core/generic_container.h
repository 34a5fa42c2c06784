// tGenericContainer<T>: a singly linked list of pointers to T that keeps
// its nodes for reuse; tGenericContainerIterator<T> walks it.
//
// Invariants: the nodes from head to tail hold the objects in list order;
// every node after tail is a spare node with a null object, so a walk stops
// at the first null object. Removing an object (cleanObject) relinks its
// node as the first spare after tail; emptying the list (Empty) keeps every
// node as a spare. Nodes come from the node pool (when one is set) before
// new ones are allocated.
//
// A container owns its objects only when `ownsObjects` is set; it then
// destroys them with `deleter` (or with delete when no deleter is set).
// `clearing` is set while an owner destroys all objects: cleanObject then
// does nothing, so an object's destruction may try to unlink itself.
//
// Not thread-safe: a container and its iterators belong to one thread.
// Removing the object an iterator just returned is safe; removing other
// objects during a walk may end the walk early.
#pragma once

#include <cstdint>
#include <new>

#include "templatelib/core/debug_print.h"
#include "templatelib/core/object_queue.h"
#include "templatelib/core/status.h"

template <class T>
struct tGenericContainerNode {
  T* object = nullptr;
  tGenericContainerNode* next = nullptr;
};

template <class T>
class tGenericContainerIterator;

template <class T>
class tGenericContainer {
 public:
  using Node = tGenericContainerNode<T>;
  using Deleter = void (*)(T*);

  tGenericContainer() = default;
  virtual ~tGenericContainer() { Destroy(); }
  tGenericContainer(const tGenericContainer&) = delete;
  tGenericContainer& operator=(const tGenericContainer&) = delete;

  uint32_t Count() const { return count_; }
  // Grows with every change of the list (append, removal, emptying).
  uint64_t Changes() const { return changes_; }
  bool IsEmpty() const { return count_ == 0; }
  T* First() const { return (head_ != nullptr) ? head_->object : nullptr; }

  // Adds `object` at the end. kE_POINTER for null, kE_OUTOFMEMORY (list
  // unchanged) when no node can be had.
  HResult Append(T* object) {
    if (object == nullptr) return kE_POINTER;
    changes_ += 1;
    if (tail_ == nullptr) {
      Node* node = TakeNode();
      if (node == nullptr) return kE_OUTOFMEMORY;
      node->object = object;
      node->next = head_;  // keep any nodes an earlier reset left (none in practice)
      head_ = node;
      tail_ = node;
      count_ += 1;
      return kS_OK;
    }
    if (tail_->object == nullptr) {
      tail_->object = object;  // empty list that kept its nodes
    } else if (tail_->next != nullptr) {
      tail_ = tail_->next;  // reuse the first spare node
      tail_->object = object;
    } else {
      Node* node = TakeNode();
      if (node == nullptr) return kE_OUTOFMEMORY;
      node->object = object;
      node->next = nullptr;
      tail_->next = node;
      tail_ = node;
    }
    if (tail_->next != nullptr) tail_->next->object = nullptr;  // end of the used part
    count_ += 1;
    return kS_OK;
  }

  // Removes `object`, keeping its node as a spare. kS_OK (also while
  // clearing, when nothing is done); kE_FAIL when the object is not listed.
  HResult cleanObject(T* object) {
    if (clearing_) return kS_OK;
    Node* previous = nullptr;
    Node* node = head_;
    while (node != nullptr && node->object != nullptr && node->object != object) {
      previous = node;
      node = node->next;
    }
    if (node == nullptr || node->object == nullptr || object == nullptr) return kE_FAIL;
    Unlink(previous, node);
    return kS_OK;
  }

  // Empties the list and keeps every node as a spare.
  void Empty() {
    changes_ += 1;
    if (head_ == nullptr) return;
    for (Node* node = head_; node != nullptr && node->object != nullptr; node = node->next) node->object = nullptr;
    tail_ = head_;
    count_ = 0;
    cursor_ = nullptr;
  }

  // The built-in forward walk.
  void ResetWalk() { cursor_ = count_ != 0 ? head_ : nullptr; }
  T* WalkNext() {
    Node* node = cursor_;
    if (node == nullptr || node->object == nullptr) return nullptr;
    cursor_ = node->next;
    if (node == tail_ && node->next != nullptr) node->next->object = nullptr;
    return node->object;
  }

  // Frees every node (destroying the objects first when the container owns
  // them), then the node pool with its nodes. The list is empty afterwards.
  void Destroy() {
    changes_ += 1;
    Node* node = head_;
    bool owned_part = ownsObjects;
    while (node != nullptr) {
      Node* next = node->next;
      if (owned_part && node->object != nullptr) DestroyObject(node->object);
      if (node == tail_) owned_part = false;
      delete node;
      node = next;
    }
    head_ = tail_ = cursor_ = nullptr;
    count_ = 0;
    if (nodePool != nullptr) {
      while (Node* spare = nodePool->Pop()) delete spare;
      delete nodePool;
      nodePool = nullptr;
    }
  }

  bool Clearing() const { return clearing_; }
  void SetClearing(bool clearing) { clearing_ = clearing; }

  bool ownsObjects = false;
  Deleter deleter = nullptr;
  tObjectQueue<Node>* nodePool = nullptr;  // owned; may be null

 protected:
  friend class tGenericContainerIterator<T>;

  void DestroyObject(T* object) {
    if (deleter != nullptr) {
      deleter(object);
    } else {
      delete object;
    }
  }

  Node* TakeNode() {
    if (nodePool != nullptr) {
      if (Node* node = nodePool->Pop()) {
        node->object = nullptr;
        node->next = nullptr;
        return node;
      }
    }
    return new (std::nothrow) Node();
  }

  // Unlinks `node` (holding an object) whose predecessor holding an object
  // is `previous` (null for the head), and keeps it as the first spare.
  void Unlink(Node* previous, Node* node) {
    changes_ += 1;
    if (node == head_) {
      if (node == tail_) {
        node->object = nullptr;
        count_ -= 1;
        return;
      }
      if (node->next == nullptr) {
        DebugPrint("tGenericContainer::cleanObject, Logic error!!! Fix!!\n");
        node->object = nullptr;
        count_ -= 1;
        return;
      }
      head_ = node->next;
    } else if (node == tail_) {
      node->object = nullptr;
      tail_ = previous;
      count_ -= 1;
      return;
    } else {
      previous->next = node->next;
    }
    if (cursor_ == node) cursor_ = node->next;
    // Relink as the first spare directly after the tail.
    node->object = nullptr;
    node->next = tail_->next;
    tail_->next = node;
    count_ -= 1;
  }

  uint32_t count_ = 0;
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  Node* cursor_ = nullptr;
  bool clearing_ = false;
  uint64_t changes_ = 0;
};

// Walks a container head first. Next() reads the following node before it
// returns an object, so the caller may remove the object just returned
// (with cleanObject or RemoveCurrent) and go on.
template <class T>
class tGenericContainerIterator {
 public:
  using Node = tGenericContainerNode<T>;

  explicit tGenericContainerIterator(tGenericContainer<T>* container)
      : container_(container),
        next_(container != nullptr && container->count_ != 0 ? container->head_ : nullptr) {}
  virtual ~tGenericContainerIterator() = default;

  T* Next() {
    if (next_ == nullptr || next_->object == nullptr) {
      next_ = nullptr;
      return nullptr;
    }
    // `previous` is the last node before the new current that still holds
    // an object of the list.
    if (current_ != nullptr && current_->object != nullptr && current_removed_ == false) previous_ = current_;
    current_ = next_;
    current_removed_ = false;
    next_ = current_->next;
    if (current_ == container_->tail_) next_ = nullptr;
    return current_->object;
  }

  // The object last returned by Next (null once removed).
  T* Current() const { return current_ != nullptr && !current_removed_ ? current_->object : nullptr; }

  // Removes the object last returned by Next from the list in constant
  // time; its node becomes a spare. kE_FAIL when there is none.
  HResult RemoveCurrent() {
    if (current_ == nullptr || current_removed_ || current_->object == nullptr) return kE_FAIL;
    Node* node = current_;
    bool was_tail = node == container_->tail_;
    container_->Unlink(previous_, node);
    current_removed_ = true;
    if (was_tail) next_ = nullptr;
    return kS_OK;
  }

 private:
  tGenericContainer<T>* container_;
  Node* current_ = nullptr;   // node of the object last returned
  Node* previous_ = nullptr;  // last node before current that holds an object
  Node* next_;                // node to visit next
  bool current_removed_ = false;
};
