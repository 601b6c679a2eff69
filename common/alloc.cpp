// Aligned blocks with their fault seam, and the memory figures of a movie.
#include "common/alloc.h"

#include <cstdlib>
#include <cstring>

namespace vexla {
namespace {
int g_failAfter = -1;  // allocations to let through before failing
int g_failCount = 0;   // allocations to fail then
}  // namespace

void* AllocBlock(size_t bytes) {
  // Keeps bytes + 16 below from wrapping; sizes refused here don't use up the fault seam's counts.
  if (bytes == 0 || bytes == SIZE_MAX || bytes > SIZE_MAX - 16) return nullptr;
  // With after 2 and count 1, two calls pass, the third returns null and switches the seam off.
  if (g_failAfter >= 0) {
    if (g_failAfter > 0) {
      --g_failAfter;
    } else if (g_failCount > 0) {
      if (--g_failCount == 0) g_failAfter = -1;
      return nullptr;
    }
  }
  auto* raw = static_cast<uint8_t*>(std::malloc(bytes + 16));
  if (!raw) return nullptr;
  // An address ending in 8 moves by 8, an aligned one by 16: never 0, so block[-1] stays inside
  // the allocation for FreeBlock to read.
  size_t shift = 16 - (reinterpret_cast<uintptr_t>(raw) & 15);  // 1 to 16
  uint8_t* block = raw + shift;
  block[-1] = static_cast<uint8_t>(shift);
  std::memset(block, 0, bytes);
  return block;
}

void FreeBlock(void* block) {
  if (!block) return;
  auto* b = static_cast<uint8_t*>(block);
  std::free(b - b[-1]);
}

void AllocFailAfter(int after, int count) {
  g_failAfter = count > 0 ? after : -1;
  g_failCount = count;
}

void AccountMemory(VexlaMovie* m, int64_t delta) {
  m->MemoryTotal = static_cast<uint32_t>(static_cast<int64_t>(m->MemoryTotal) + delta);
  if (m->MemoryTotal > m->MemoryHighest) m->MemoryHighest = m->MemoryTotal;
}

void* MovieAlloc(VexlaMovie* m, size_t accounted, size_t actual) {
  AccountMemory(m, static_cast<int64_t>(accounted));
  return AllocBlock(actual);
}

void MovieFree(VexlaMovie* m, void* block, size_t accounted) {
  // A null block leaves the total alone, so after a failed MovieAlloc the caller must lower it
  // through AccountMemory.
  if (!block) return;
  FreeBlock(block);
  AccountMemory(m, -static_cast<int64_t>(accounted));
}

}  // namespace vexla
