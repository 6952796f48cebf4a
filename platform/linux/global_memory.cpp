// Global memory blocks for Linux. A handle is the address of the block's
// record, which the data follows; so a handle is never the data's address,
// as with Windows' moveable blocks.
#include <cstdlib>

#include "platform/fault_injection.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t BlockSignature = 0x42475449;  // marks a live block

struct BlockRecord {
  uint32_t signature;
  uint32_t lockCount;
  size_t bytes;
  alignas(std::max_align_t) unsigned char data[1];
};

constexpr size_t BlockOverhead = offsetof(BlockRecord, data);

BlockRecord *RecordOf(HGLOBAL block) {
  BlockRecord *record = static_cast<BlockRecord *>(block);
  if (record == nullptr || record->signature != BlockSignature) return nullptr;
  return record;
}

}  // namespace

extern "C" {

HGLOBAL GlobalAlloc(UINT, size_t bytes) {
  if (bytes > SIZE_MAX - BlockOverhead || AllocationMustFail()) return nullptr;
  BlockRecord *record = static_cast<BlockRecord *>(std::calloc(1, BlockOverhead + bytes));
  if (record == nullptr) return nullptr;
  record->signature = BlockSignature;
  record->bytes = bytes;
  NoteBlockObtained();
  return record;
}

void *GlobalLock(HGLOBAL block) {
  BlockRecord *record = RecordOf(block);
  if (record == nullptr) return nullptr;
  ++record->lockCount;
  return record->data;
}

BOOL GlobalUnlock(HGLOBAL block) {
  BlockRecord *record = RecordOf(block);
  if (record == nullptr || record->lockCount == 0) return FALSE;
  --record->lockCount;
  return record->lockCount != 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL block) {
  if (block == nullptr) return nullptr;
  BlockRecord *record = RecordOf(block);
  if (record == nullptr) return block;
  record->signature = 0;
  std::free(record);
  NoteBlockReleased();
  return nullptr;
}

size_t GlobalSize(HGLOBAL block) {
  BlockRecord *record = RecordOf(block);
  return record == nullptr ? 0 : record->bytes;
}

}  // extern "C"
