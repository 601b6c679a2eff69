// The failing C++ heap of tests/support/failing_heap.h.
#include "support/failing_heap.h"

#include <cstdlib>
#include <new>

namespace {

int g_newsBeforeThrow = -1;  // operator new calls to let through before one throws; -1: none throws
bool g_thrown = false;       // the armed throw has happened
long g_newCalls = 0;

}  // namespace

namespace failing_heap {

void Arm(int after) {
  g_thrown = false;
  g_newsBeforeThrow = after;
}
void Disarm() { g_newsBeforeThrow = -1; }
bool Thrown() { return g_thrown; }
long Calls() { return g_newCalls; }

}  // namespace failing_heap

// The replacement takes its memory from malloc and gives it back with free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t bytes) {
  ++g_newCalls;
  if (g_newsBeforeThrow == 0) {
    g_newsBeforeThrow = -1;
    g_thrown = true;
    throw std::bad_alloc();
  }
  if (g_newsBeforeThrow > 0) --g_newsBeforeThrow;
  if (void* p = std::malloc(bytes ? bytes : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t bytes) { return operator new(bytes); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
