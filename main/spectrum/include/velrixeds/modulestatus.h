// Per-module state that a run-time module attaches to a spectrum document
// without the main program knowing its type. The document owns a list of
// such objects, at most one of each class as tested by "is a kind of".
#pragma once

#include <memory>

namespace velrixeds {

// Base of every module status object; derived classes need a default
// constructor so that the list can create them.
class ModuleStatusStruct {
 public:
  virtual ~ModuleStatusStruct() = default;
  ModuleStatusStruct* next = nullptr;  // following object of the owning list
};

// The document's list: new objects go to the head. Lookup is by kind, so a
// query for a base class finds the first object of any class derived from it.
class ModuleStatusList {
 public:
  ModuleStatusList() = default;
  ModuleStatusList(const ModuleStatusList&) = delete;
  ModuleStatusList& operator=(const ModuleStatusList&) = delete;
  ~ModuleStatusList() {
    while (head_) {
      ModuleStatusStruct* next = head_->next;
      delete head_;
      head_ = next;
    }
  }

  // Creates a T at the head unless an object of kind T is there already.
  template <class T>
  T* AddModule() {
    if (T* found = GetModule<T>()) return found;
    T* created = new T();
    created->next = head_;
    head_ = created;
    return created;
  }

  template <class T>
  T* GetModule() const {
    for (ModuleStatusStruct* p = head_; p; p = p->next)
      if (T* t = dynamic_cast<T*>(p)) return t;
    return nullptr;
  }

  // Unlinks and deletes the first object of kind T (from the head), only that.
  template <class T>
  void RemoveModule() {
    for (ModuleStatusStruct** link = &head_; *link; link = &(*link)->next) {
      if (dynamic_cast<T*>(*link)) {
        ModuleStatusStruct* gone = *link;
        *link = gone->next;
        delete gone;
        return;
      }
    }
  }

  ModuleStatusStruct* Head() const { return head_; }

 private:
  ModuleStatusStruct* head_ = nullptr;
};

}  // namespace velrixeds
