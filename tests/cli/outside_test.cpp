// The programs as the system meets them from outside: Ctrl-C and SIGTERM
// sent to a running player or `vexla info --play`, a pipe or a device given
// as the movie, and a disk that fails a read part way through the file (a
// shim loaded with LD_PRELOAD fails read() with EIO after N bytes of it).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/test_movies.h"
#include "player/player_fixture.h"
#include "support/run.h"

using namespace testmovies;

namespace {

/// A program started as a child, its standard output and error going to a
/// file of its own.
class Child {
 public:
  /// With an empty `output` the program runs in a terminal of its own (a
  /// pseudo-terminal), whose other side terminal() is.
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& output) {
    pid_ = output.empty() ? ::forkpty(&terminal_, nullptr, nullptr, nullptr) : ::fork();
    if (pid_ == 0) {
      for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
      if (!output.empty()) {
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
      }
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
  }
  ~Child() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (terminal_ >= 0) ::close(terminal_);
  }
  int terminal() const { return terminal_; }
  /// Waits (at most 20 s) until the program has its own handler for
  /// `signal`, which it installs first thing; false when it never does.
  bool Catches(int signal) {
    for (int i = 0; i < 2000; ++i) {
      std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
      std::string line;
      while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1)) return true;
      ::usleep(10000);
    }
    return false;
  }
  void Send(int signal) { ::kill(pid_, signal); }
  /// The exit status, or -1 when the program was ended by a signal or had
  /// not ended after 30 s.
  int Wait() {
    for (int i = 0; i < 3000; ++i) {
      char drain[4096];  // what the program writes to its terminal
      while (terminal_ >= 0 && ::read(terminal_, drain, sizeof drain) > 0) {
      }
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      ::usleep(10000);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int terminal_ = -1;
  bool waited_ = false;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string kPlayer = std::string(VEXLA_TEST_BIN_DIR) + "/player/vexlaplw";
const std::string kVexla = VEXLA_CLI;

class Outside : public ::testing::Test {
 protected:
  void SetUp() override {
    movie_ = WriteMovie(96, 64, Animation(96, 64, 60, 4));
    ASSERT_TRUE(movie_);
    path_ = std::filesystem::canonical(movie_->path()).string();
  }
  std::string Output(const char* name) const { return dir_.path() + "/" + name; }
  playertest::TempDir dir_;
  std::unique_ptr<fixtures::TempFile> movie_;
  std::string path_;
};

// Ctrl-C and SIGTERM end the player's run as Esc does, but without the
// summary or the product box, and the program exits with 128 and the
// signal's number; so does `vexla info --play`, printing no figures.  The
// player plays its movie in a loop without end, on the headless desktop and
// with SDL's dummy drivers.
TEST_F(Outside, CtrlCAndSigtermStopThePlayers) {
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    std::vector<std::string> env;
  };
  const std::vector<std::string> sdl = {"VEXLA_BACKEND=sdl", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
  const Case cases[] = {
      {"player, headless", {kPlayer, "/L", "/S", path_}, {"VEXLA_BACKEND=headless"}},
      {"player, SDL", {kPlayer, "/L", "/S", path_}, sdl},
      {"vexla info --play", {kVexla, "info", "--play", "--rate", "1", path_}, sdl},
  };
  for (const Case& c : cases) {
    for (int signal : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(std::string(c.what) + (signal == SIGINT ? ", SIGINT" : ", SIGTERM"));
      const std::string out = Output("out.txt");
      Child child(c.argv, c.env, out);
      ASSERT_TRUE(child.Catches(signal));
      child.Send(signal);
      EXPECT_EQ(child.Wait(), 128 + signal) << ReadAll(out);
      const std::string text = ReadAll(out);
      EXPECT_EQ(text.find("Summary"), std::string::npos) << text;
      EXPECT_EQ(text.find("VexlaPlay - V3.0c"), std::string::npos) << text;
      EXPECT_EQ(text.find("total time"), std::string::npos) << text;
    }
  }
}

// Ctrl-C typed in the terminal `vexla info --play` and the player run in.
TEST_F(Outside, CtrlCTypedInTheTerminalStopsThePlayers) {
  const std::vector<std::string> sdl = {"VEXLA_BACKEND=sdl", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
  for (const std::vector<std::string>& argv : {std::vector<std::string>{kVexla, "info", "--play", "--rate", "1", path_},
                                               std::vector<std::string>{kPlayer, "/L", path_}}) {
    SCOPED_TRACE(argv[0]);
    Child child(argv, sdl, "");
    ASSERT_GE(child.terminal(), 0);
    ::fcntl(child.terminal(), F_SETFL, O_NONBLOCK);
    ASSERT_TRUE(child.Catches(SIGINT));
    ASSERT_EQ(::write(child.terminal(), "\x03", 1), 1);
    EXPECT_EQ(child.Wait(), 130);
  }
}

// A pipe or a device is refused with the open-error box before it is
// opened for reading (the open of a pipe would wait for a writer for ever),
// also when it is named by a path with a leading slash, which is a file name
// like any other that names an existing file, not a switch.
TEST_F(Outside, APipeIsRefusedWithTheOpenErrorBox) {
  const std::string fifo = dir_.path() + "/pipe.vxl";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string player = "VEXLA_BACKEND=headless timeout 20 " + kPlayer + " ";
  struct Case {
    const char* what;
    std::string command;
    std::string name;  // as the box shows it
  };
  const Case cases[] = {
      {"a named pipe", player + fifo, fifo},
      {"a named pipe, without its extension", player + dir_.path() + "/pipe", dir_.path() + "/pipe.Vxl"},
      {"a pipe as standard input", "cat " + path_ + " | " + player + "/dev/fd/0", "/dev/fd/0"},
      {"a character device", player + "/dev/null", "/dev/null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fixtures::RunResult r = fixtures::Run(c.command);
    EXPECT_EQ(r.status, 1) << r.out;
    std::string name = c.name;
    for (char& ch : name)
      if (ch == '/') ch = '\\';
    EXPECT_NE(r.out.find("Error opening file: " + name + ".\r\nIt is not a regular file"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("SYNTAX"), std::string::npos) << r.out;  // not taken as switches
  }
}

// A read that fails part way (in the header, the tables, the trees or the
// frame records) is named as a read failure with the system's reason by the
// player, which then exits with 1, and by every vexla command that reads
// that far.
TEST_F(Outside, AReadErrorIsNamedWithTheSystemsReason) {
  const uint64_t size = std::filesystem::file_size(path_);
  uint32_t treeBytes = 0;  // the header's TreeDataSize
  std::ifstream(path_, std::ios::binary).seekg(52).read(reinterpret_cast<char*>(&treeBytes), 4);
  const uint64_t records = 104 + 5 * 60 + treeBytes;  // 60 frames, no ring record
  ASSERT_LT(records + 100, size / 2);
  struct Case {
    const char* where;
    uint64_t after;
    bool inOpen;  // the open fails (else the movie opens and its records fail)
  };
  const Case cases[] = {
      {"in the header", 50, true},
      {"in the size table", 110, true},
      {"in the trees", records - treeBytes / 2, true},
      {"in the first record", records + 100, false},
      {"half way", size / 2, false},
  };
  const std::string shim = "LD_PRELOAD=" + std::string(VEXLA_EIO_SHIM) + " ASAN_OPTIONS=verify_asan_link_order=0" +
                           " VEXLA_EIO_FILE=" + path_ + " VEXLA_EIO_AFTER=";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const std::string env = shim + std::to_string(c.after) + " ";
    const fixtures::RunResult played = fixtures::Run(env + "VEXLA_BACKEND=headless timeout 60 " + kPlayer + " " + path_);
    EXPECT_EQ(played.status, 1) << played.out;
    EXPECT_NE(played.out.find(c.inOpen ? "Error opening file: " : "Error reading file: "), std::string::npos)
        << played.out;
    EXPECT_NE(played.out.find("The file could not be read: Input/output error."), std::string::npos) << played.out;
    for (const std::string& command :
         {"dump " + path_ + " " + dir_.path() + "/dump" + std::to_string(c.after), "hash " + path_,
          "info --play --rate 0 " + path_}) {
      const fixtures::RunResult r = fixtures::Run(env + "VEXLA_BACKEND=sdl SDL_AUDIODRIVER=dummy " + kVexla + " " + command);
      EXPECT_EQ(r.status, 1) << command << "\n" << r.out;
      EXPECT_NE(r.out.find("could not be read: Input/output error"), std::string::npos) << command << "\n" << r.out;
      EXPECT_EQ(r.out.find("18446744"), std::string::npos) << r.out;
    }
    if (c.inOpen) {
      const fixtures::RunResult r = fixtures::Run(env + kVexla + " info " + path_);
      EXPECT_EQ(r.status, 1) << r.out;
      EXPECT_NE(r.out.find("could not be read: Input/output error"), std::string::npos) << r.out;
    }
  }
}

}  // namespace
