// The headless backend's files: this machine's files, with the fault seams
// that tests use to inject failed opens and short reads, and a record of
// the reads made.
#include <mutex>
#include <vector>

#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_state.h"

namespace plat {

namespace headless::files {
std::mutex g_faultLock;
int64_t g_readAllowance = -1;
int g_failOpens = 0;
bool g_recording = false;
std::vector<FileReadRecord> g_records;
}  // namespace headless::files

namespace {

using namespace headless::files;

FileHandle OpenRead(const char* path) {
  {
    std::lock_guard lock(g_faultLock);
    if (g_failOpens > 0) {
      --g_failOpens;
      return InvalidFile;
    }
  }
  return PosixFiles().open_read(path);
}

int64_t Read(FileHandle file, void* destination, uint32_t count) {
  int64_t position = 0;
  uint32_t ask = count;
  {
    std::lock_guard lock(g_faultLock);
    if (g_recording) position = PosixFiles().seek(file, 0, SeekFrom::Current);
    if (g_readAllowance >= 0 && ask > g_readAllowance) ask = static_cast<uint32_t>(g_readAllowance);
  }
  const int64_t total = PosixFiles().read(file, destination, ask);
  std::lock_guard lock(g_faultLock);
  if (g_readAllowance >= 0 && total > 0) g_readAllowance -= total;
  if (g_recording) g_records.push_back({position, count, total});
  return total;
}

}  // namespace

const FileOps HeadlessFiles = {.open_read = OpenRead, .read = Read};

}  // namespace plat
