// The web backend's files: movies the page holds (the bytes of a dropped or
// picked file, or of one fetched from the page's own site), named
// "/page/ID".  The bytes stay in the page's memory; a read copies the piece
// asked for into the library's buffer (Module.vexlaHost.fileSize and
// fileRead), so that a movie is never held twice.
#include <emscripten.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/web/web.h"

// clang-format off
EM_JS(double, vexla_host_file_size, (int id), {
  return Module.vexlaHost.fileSize(id);
});
EM_JS(int, vexla_host_file_read, (int id, double position, void* destination, int count), {
  return Module.vexlaHost.fileRead(id, position, HEAPU8, destination, count);
});
// clang-format on

namespace plat::web {
namespace {

struct PageFile {
  int id;
  int64_t size;
  int64_t position = 0;
};

// "/page/ID" with ID a decimal number: ID, else -1.
int PageFileId(const char* path) {
  static const char kPrefix[] = "/page/";
  if (std::strncmp(path, kPrefix, sizeof kPrefix - 1) != 0) return -1;
  const char* digits = path + sizeof kPrefix - 1;
  if (*digits == 0 || std::strlen(digits) > 9) return -1;
  int id = 0;
  for (const char* c = digits; *c; ++c) {
    if (*c < '0' || *c > '9') return -1;
    id = id * 10 + (*c - '0');
  }
  return id;
}

PageFile* Of(FileHandle file) { return reinterpret_cast<PageFile*>(file); }

FileHandle Open(const char* path) {
  const int id = PageFileId(path);
  if (id < 0) return InvalidFile;
  const double size = vexla_host_file_size(id);
  if (size < 0) return InvalidFile;
  return reinterpret_cast<FileHandle>(new PageFile{id, static_cast<int64_t>(size)});
}

int64_t Read(FileHandle file, void* destination, uint32_t count) {
  PageFile* f = Of(file);
  const int64_t left = f->size - f->position;
  if (left <= 0 || count == 0) return 0;
  const int n = static_cast<int>(left < count ? left : count);
  const int got = vexla_host_file_read(f->id, static_cast<double>(f->position), destination, n);
  if (got < 0) return -1;  // the page let the file go
  f->position += got;
  return got;
}

int64_t Seek(FileHandle file, int64_t offset, SeekFrom from) {
  PageFile* f = Of(file);
  const int64_t base = from == SeekFrom::Begin ? 0 : from == SeekFrom::Current ? f->position : f->size;
  const int64_t to = base + offset;
  if (to < 0) return -1;
  f->position = to;
  return to;
}

int64_t Size(FileHandle file) { return Of(file)->size; }

void Close(FileHandle file) { delete Of(file); }

}  // namespace

const FileOps kPageFiles = {Open, Read, Seek, Size, Close};

std::string PageFileName(int id) { return "/page/" + std::to_string(id); }

}  // namespace plat::web
