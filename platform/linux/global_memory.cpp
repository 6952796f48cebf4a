// Global memory blocks for Linux. A handle names a slot of the process's
// handle table and the slot's generation, as Windows' moveable blocks are
// named by entries of a handle table: it is never the data's address, and a
// handle that was freed, or never handed out, is found stale by looking at
// the table alone, never by reading through the handle. A freed slot's
// generation moves on, so its old handles stay stale when the slot is used
// again.
//
// The table takes no lock, so that a decode in one thread never waits for
// another's (each picture request allocates, locks and unlocks its blocks):
// - A slot's state is one atomic word, its generation, whether it is live,
//   and its lock count. Every call changes it by one compare-and-swap that
//   also checks the handle's generation, so a handle freed by one thread and
//   locked or freed by another is seen as stale by all but the first.
// - The slots live in chunks that are made once and never move or go away,
//   chunk k holding FirstChunkSlots << k of them: a slot's address stays
//   valid while other threads add slots.
// - Free slots form a lock-free stack (Treiber's), its head a slot index
//   with a tag that every change moves on, so that a head popped and pushed
//   again meanwhile (the ABA problem) fails the swap.
#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/fault_injection.h"
#include "platform/platform.h"

namespace {

// The state word: the generation in the high 32 bits, then the live bit and
// 31 bits of lock count.
constexpr uint64_t LiveBit = uint64_t{1} << 31;
constexpr uint64_t LockCountMask = LiveBit - 1;
constexpr unsigned GenerationShift = 32;

uint32_t GenerationOf(uint64_t state) { return static_cast<uint32_t>(state >> GenerationShift); }

struct BlockSlot {
  std::atomic<uint64_t> state{0};
  std::atomic<void *> data{nullptr};  // set while the slot is live
  std::atomic<size_t> bytes{0};
  std::atomic<uint32_t> nextFree{0};  // below it on the free stack: its index plus one, 0 for none
};

constexpr size_t FirstChunkSlots = 64;  // a picture takes two
constexpr int32_t Chunks = 26;          // room for 64 << 26 slots, beyond any host's blocks

// The process's one table, as on Windows. Never destroyed, so that a host may
// still free blocks while the process exits.
struct HandleTable {
  std::atomic<BlockSlot *> chunks[Chunks];
  std::atomic<uint64_t> slotsClaimed;  // slots ever handed to a block
  std::atomic<uint64_t> freeHead;      // tag << 32 | index of the top free slot plus one
};

HandleTable &Table() {
  static HandleTable *table = new HandleTable{};
  return *table;
}

// A slot's chunk and place in it: chunk k starts at index FirstChunkSlots * (2^k - 1).
struct SlotPlace {
  int32_t chunk;
  size_t offset;
};

SlotPlace PlaceOf(size_t index) {
  size_t biased = index / FirstChunkSlots + 1;
  int32_t chunk = 0;
  while (biased >> (chunk + 1) != 0) ++chunk;
  return {chunk, index - FirstChunkSlots * ((size_t{1} << chunk) - 1)};
}

size_t ChunkSlots(int32_t chunk) { return FirstChunkSlots << chunk; }

// The slot at `index`, or null when its chunk was never made.
BlockSlot *SlotAt(HandleTable *table, size_t index) {
  SlotPlace place = PlaceOf(index);
  if (place.chunk >= Chunks) return nullptr;
  BlockSlot *chunk = table->chunks[place.chunk].load(std::memory_order_acquire);
  return chunk == nullptr ? nullptr : &chunk[place.offset];
}

// A handle's low half is the slot's index plus one (0 stays "no block"), its
// high half the slot's generation.
constexpr unsigned HalfBits = sizeof(uintptr_t) * 4;
constexpr uintptr_t HalfMask = (uintptr_t{1} << HalfBits) - 1;

HGLOBAL HandleOf(size_t index, uint32_t generation) {
  return reinterpret_cast<HGLOBAL>(((generation & HalfMask) << HalfBits) | (index + 1));
}

struct NamedSlot {
  BlockSlot *slot;  // null when the handle names no slot that ever existed
  uint32_t generation;
};

NamedSlot SlotOf(HandleTable *table, HGLOBAL block) {
  uintptr_t value = reinterpret_cast<uintptr_t>(block);
  if ((value & HalfMask) == 0) return {nullptr, 0};
  size_t index = (value & HalfMask) - 1;
  if (index >= table->slotsClaimed.load(std::memory_order_acquire)) return {nullptr, 0};
  return {SlotAt(table, index), static_cast<uint32_t>(value >> HalfBits)};
}

// True when `state` is the live block that the handle's generation names.
bool Names(uint64_t state, uint32_t generation) {
  return (state & LiveBit) != 0 && (GenerationOf(state) & HalfMask) == generation;
}

// The chunk that holds `index`, made if no thread has made it yet.
BlockSlot *MakeSlotAt(HandleTable *table, size_t index) {
  SlotPlace place = PlaceOf(index);
  if (place.chunk >= Chunks) return nullptr;
  std::atomic<BlockSlot *> *chunk = &table->chunks[place.chunk];
  BlockSlot *made = chunk->load(std::memory_order_acquire);
  if (made == nullptr) {
    BlockSlot *fresh = new (std::nothrow) BlockSlot[ChunkSlots(place.chunk)];
    if (fresh == nullptr) return nullptr;
    if (chunk->compare_exchange_strong(made, fresh, std::memory_order_acq_rel))
      made = fresh;
    else
      delete[] fresh;  // another thread made it first
  }
  return &made[place.offset];
}

// A free slot's index, from the free stack or a new slot; false when the heap
// or the handles' index is exhausted.
bool TakeFreeSlot(HandleTable *table, size_t *index) {
  uint64_t head = table->freeHead.load(std::memory_order_acquire);
  while (static_cast<uint32_t>(head) != 0) {
    size_t top = static_cast<uint32_t>(head) - 1;
    uint32_t below = SlotAt(table, top)->nextFree.load(std::memory_order_relaxed);
    uint64_t next = ((head >> 32) + 1) << 32 | below;
    if (table->freeHead.compare_exchange_weak(head, next, std::memory_order_acq_rel)) {
      *index = top;
      return true;
    }
  }
  // None free: a new slot. Its index is claimed only once its chunk exists,
  // so that every index below slotsClaimed has its slot.
  uint64_t claimed = table->slotsClaimed.load(std::memory_order_relaxed);
  do {
    if (claimed >= UINT32_MAX - 1 || claimed >= HalfMask - 1 || MakeSlotAt(table, claimed) == nullptr) return false;
  } while (!table->slotsClaimed.compare_exchange_weak(claimed, claimed + 1, std::memory_order_acq_rel));
  *index = claimed;
  return true;
}

void PushFreeSlot(HandleTable *table, size_t index) {
  BlockSlot *slot = SlotAt(table, index);
  uint64_t head = table->freeHead.load(std::memory_order_relaxed);
  uint64_t next;
  do {
    slot->nextFree.store(static_cast<uint32_t>(head), std::memory_order_relaxed);
    next = ((head >> 32) + 1) << 32 | (index + 1);
  } while (!table->freeHead.compare_exchange_weak(head, next, std::memory_order_acq_rel));
}

}  // namespace

extern "C" {

HGLOBAL GlobalAlloc(UINT, size_t bytes) {
  if (AllocationMustFail()) return nullptr;
  // A block of 0 bytes still has an address of its own, as every live slot needs.
  void *data = std::calloc(1, bytes == 0 ? 1 : bytes);
  if (data == nullptr) return nullptr;
  HandleTable &table = Table();
  size_t index;
  if (!TakeFreeSlot(&table, &index)) {
    std::free(data);
    return nullptr;
  }
  BlockSlot *slot = SlotAt(&table, index);
  slot->data.store(data, std::memory_order_relaxed);
  slot->bytes.store(bytes, std::memory_order_relaxed);
  uint32_t generation = GenerationOf(slot->state.load(std::memory_order_relaxed));
  slot->state.store(uint64_t{generation} << GenerationShift | LiveBit, std::memory_order_release);
  NoteBlockObtained();
  return HandleOf(index, generation);
}

void *GlobalLock(HGLOBAL block) {
  NamedSlot named = SlotOf(&Table(), block);
  if (named.slot == nullptr) return nullptr;
  uint64_t state = named.slot->state.load(std::memory_order_acquire);
  for (;;) {
    if (!Names(state, named.generation)) return nullptr;
    // Read before the swap, which proves that the slot still held this block.
    void *data = named.slot->data.load(std::memory_order_relaxed);
    uint64_t locked = (state & LockCountMask) == LockCountMask ? state : state + 1;
    if (named.slot->state.compare_exchange_weak(state, locked, std::memory_order_acq_rel)) return data;
  }
}

BOOL GlobalUnlock(HGLOBAL block) {
  NamedSlot named = SlotOf(&Table(), block);
  if (named.slot == nullptr) return FALSE;
  uint64_t state = named.slot->state.load(std::memory_order_acquire);
  for (;;) {
    if (!Names(state, named.generation) || (state & LockCountMask) == 0) return FALSE;
    if (named.slot->state.compare_exchange_weak(state, state - 1, std::memory_order_acq_rel))
      return ((state - 1) & LockCountMask) != 0 ? TRUE : FALSE;
  }
}

HGLOBAL GlobalFree(HGLOBAL block) {
  if (block == nullptr) return nullptr;
  HandleTable &table = Table();
  NamedSlot named = SlotOf(&table, block);
  if (named.slot == nullptr) return block;
  uint64_t state = named.slot->state.load(std::memory_order_acquire);
  do {
    if (!Names(state, named.generation)) return block;
  } while (!named.slot->state.compare_exchange_weak(
      state, uint64_t{GenerationOf(state) + 1} << GenerationShift, std::memory_order_acq_rel));
  // This thread alone took the block out of the table: no other can reach it now.
  std::free(named.slot->data.exchange(nullptr, std::memory_order_relaxed));
  PushFreeSlot(&table, static_cast<size_t>(reinterpret_cast<uintptr_t>(block) & HalfMask) - 1);
  NoteBlockReleased();
  return nullptr;
}

size_t GlobalSize(HGLOBAL block) {
  NamedSlot named = SlotOf(&Table(), block);
  if (named.slot == nullptr) return 0;
  for (;;) {
    uint64_t before = named.slot->state.load(std::memory_order_acquire);
    if (!Names(before, named.generation)) return 0;
    size_t bytes = named.slot->bytes.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    // Still the same block (a lock may have come or gone meanwhile): its size.
    uint64_t after = named.slot->state.load(std::memory_order_relaxed);
    if ((after & ~LockCountMask) == (before & ~LockCountMask)) return bytes;
  }
}

}  // extern "C"
