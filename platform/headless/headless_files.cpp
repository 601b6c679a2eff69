// The headless backend's files: this machine's files, with the fault seams
// that tests use to inject failed opens and short reads, and a record of
// the reads made.
#include <mutex>
#include <vector>

#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/inspect.h"

namespace plat {
namespace {

std::mutex g_faultLock;
int64_t g_readAllowance = -1;  // bytes still to be read before reads are cut
int g_failOpens = 0;
bool g_recording = false;
std::vector<FileReadRecord> g_records;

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

void FileSetReadLimit(int64_t bytes) {
  std::lock_guard lock(g_faultLock);
  g_readAllowance = bytes;
}

void FileFailOpens(int count) {
  std::lock_guard lock(g_faultLock);
  g_failOpens = count;
}

void FileRecordReads(bool on) {
  std::lock_guard lock(g_faultLock);
  g_recording = on;
  g_records.clear();
}

const FileReadRecord* RecordedReads(size_t* count) {
  *count = g_records.size();
  return g_records.data();
}

}  // namespace plat
