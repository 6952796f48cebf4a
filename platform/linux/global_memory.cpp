// Global memory blocks for Linux. A handle names a slot of the process's
// handle table and the slot's generation, as Windows' moveable blocks are
// named by entries of a handle table: it is never the data's address, and a
// handle that was freed, or never handed out, is found stale by looking at
// the table alone, never by reading through the handle. A freed slot's
// generation moves on, so its old handles stay stale when the slot is used
// again.
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/platform.h"

namespace {

struct BlockSlot {
  void *data;  // null while the slot is free
  size_t bytes;
  uint32_t lockCount;
  uint32_t generation;
};

// The process's one table, as on Windows; its lock makes blocks safe to use
// from any thread. Never destroyed, so that a host may still free blocks
// while the process exits.
struct HandleTable {
  std::mutex lock;
  std::vector<BlockSlot> slots;
  std::vector<size_t> freeSlots;
};

HandleTable &Table() {
  static HandleTable *table = new HandleTable;
  return *table;
}

// A handle's low half is the slot's index plus one (0 stays "no block"), its
// high half the slot's generation.
constexpr unsigned HalfBits = sizeof(uintptr_t) * 4;
constexpr uintptr_t HalfMask = (uintptr_t{1} << HalfBits) - 1;
constexpr size_t MinimumSlots = 16;  // a picture takes two; the table grows by doubling

HGLOBAL HandleOf(size_t index, uint32_t generation) {
  return reinterpret_cast<HGLOBAL>(((generation & HalfMask) << HalfBits) | (index + 1));
}

// The live slot that `block` names, or null; the caller holds the table's lock.
BlockSlot *SlotOf(HandleTable *table, HGLOBAL block) {
  uintptr_t value = reinterpret_cast<uintptr_t>(block);
  uintptr_t index = (value & HalfMask) - 1;
  if ((value & HalfMask) == 0 || index >= table->slots.size()) return nullptr;
  BlockSlot *slot = &table->slots[index];
  if (slot->data == nullptr || (slot->generation & HalfMask) != value >> HalfBits) return nullptr;
  return slot;
}

// One more slot, free. The list of free slots keeps room for every slot, so
// that GlobalFree never needs memory. false when the heap or the handles'
// index is exhausted.
bool AddFreeSlot(HandleTable *table) {
  size_t index = table->slots.size();
  if (index >= HalfMask) return false;
  if (table->freeSlots.capacity() <= index) {
    size_t capacity = std::max(MinimumSlots, 2 * index);
    try {
      table->slots.reserve(capacity);
      table->freeSlots.reserve(capacity);
    } catch (const std::bad_alloc &) {
      return false;
    }
  }
  table->slots.push_back(BlockSlot{nullptr, 0, 0, 0});
  table->freeSlots.push_back(index);
  return true;
}

}  // namespace

extern "C" {

HGLOBAL GlobalAlloc(UINT, size_t bytes) {
  if (AllocationMustFail()) return nullptr;
  // A block of 0 bytes still has an address of its own, as every live slot needs.
  void *data = std::calloc(1, bytes == 0 ? 1 : bytes);
  if (data == nullptr) return nullptr;
  HandleTable &table = Table();
  std::lock_guard<std::mutex> hold(table.lock);
  if (table.freeSlots.empty() && !AddFreeSlot(&table)) {
    std::free(data);
    return nullptr;
  }
  size_t index = table.freeSlots.back();
  table.freeSlots.pop_back();
  BlockSlot *slot = &table.slots[index];
  slot->data = data;
  slot->bytes = bytes;
  slot->lockCount = 0;
  NoteBlockObtained();
  return HandleOf(index, slot->generation);
}

void *GlobalLock(HGLOBAL block) {
  HandleTable &table = Table();
  std::lock_guard<std::mutex> hold(table.lock);
  BlockSlot *slot = SlotOf(&table, block);
  if (slot == nullptr) return nullptr;
  ++slot->lockCount;
  return slot->data;
}

BOOL GlobalUnlock(HGLOBAL block) {
  HandleTable &table = Table();
  std::lock_guard<std::mutex> hold(table.lock);
  BlockSlot *slot = SlotOf(&table, block);
  if (slot == nullptr || slot->lockCount == 0) return FALSE;
  --slot->lockCount;
  return slot->lockCount != 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL block) {
  if (block == nullptr) return nullptr;
  HandleTable &table = Table();
  std::lock_guard<std::mutex> hold(table.lock);
  BlockSlot *slot = SlotOf(&table, block);
  if (slot == nullptr) return block;
  std::free(slot->data);
  *slot = BlockSlot{nullptr, 0, 0, slot->generation + 1};
  table.freeSlots.push_back(static_cast<size_t>(slot - table.slots.data()));
  NoteBlockReleased();
  return nullptr;
}

size_t GlobalSize(HGLOBAL block) {
  HandleTable &table = Table();
  std::lock_guard<std::mutex> hold(table.lock);
  BlockSlot *slot = SlotOf(&table, block);
  return slot == nullptr ? 0 : slot->bytes;
}

}  // extern "C"
