// The player's tests: a folder of movies written by our encoder, the
// headless desktop made afresh, and the player run in this process.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tools/writer/writer.h"

namespace playertest {

/// A folder that goes when the test ends.
class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/vexla-player-XXXXXX";
    if (!::mkdtemp(name)) std::abort();
    path_ = name;
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace playertest
