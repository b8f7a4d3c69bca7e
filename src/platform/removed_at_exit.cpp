// The files held for removal at the end: a list of blocks of slots, the
// first in static storage, more added (never taken away) when every slot is
// taken. A slot holds the system's form of a name or nothing; once the end
// has come, it holds TAKEN, and whoever finds the name there (the end or
// the release) is the one who deals with it.
#include "platform/removed_at_exit.h"

#include <new>

#include "platform/system_removal.h"

namespace grid2asc::platform {
namespace {

constexpr std::size_t SLOTS_PER_BLOCK = 128;

struct SlotBlock {
  std::atomic<const void*> slots[SLOTS_PER_BLOCK]{};
  std::atomic<SlotBlock*> next{nullptr};
};

SlotBlock first_block;
const char TAKEN_MARK = 0;
const void* const TAKEN = &TAKEN_MARK;

// A free slot now holding `name`; null when there is none and no memory for
// more, or when the end has come.
std::atomic<const void*>* claim_slot(const void* name) {
  for (SlotBlock* block = &first_block;;) {
    for (std::atomic<const void*>& slot : block->slots) {
      const void* empty = nullptr;
      if (slot.compare_exchange_strong(empty, name)) return &slot;
      if (empty == TAKEN) return nullptr;
    }
    SlotBlock* next = block->next.load();
    if (next == nullptr) {
      auto* added = new (std::nothrow) SlotBlock;
      if (added == nullptr) return nullptr;
      if (block->next.compare_exchange_strong(next, added)) {
        next = added;
      } else {
        delete added;  // another thread added one meanwhile: that one
      }
    }
    block = next;
  }
}

}  // namespace

void FileRemovedAtExit::hold(std::string_view name) {
  release();
  void* form = system_removal::made_form(name);
  if (form == nullptr) return;
  std::atomic<const void*>* slot = claim_slot(form);
  if (slot == nullptr) {
    system_removal::dropped_form(form);
    return;
  }
  slot_ = slot;
  name_ = form;
}

void FileRemovedAtExit::release() {
  if (slot_ == nullptr) return;
  const void* held = name_;
  // Taken by the end: it reads the name now, and the process is ending.
  if (slot_->compare_exchange_strong(held, nullptr)) system_removal::dropped_form(name_);
  slot_ = nullptr;
  name_ = nullptr;
}

void remove_files_held_at_exit() {
  for (SlotBlock* block = &first_block; block != nullptr; block = block->next.load()) {
    for (std::atomic<const void*>& slot : block->slots) {
      const void* name = slot.exchange(TAKEN);
      if (name != nullptr && name != TAKEN) system_removal::remove_file(name);
    }
  }
}

}  // namespace grid2asc::platform
