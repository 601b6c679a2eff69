// A few threads that share out the items of one loop at a time, for the
// encoder's work that divides (the blocks of a frame).  Which thread takes
// which item must not change the result: each item writes only its own
// slot.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vexla::writer {

class Workers {
 public:
  /// `threads` in all, the calling one included (1: no thread is started).
  explicit Workers(uint32_t threads) {
    for (uint32_t t = 1; t < threads; ++t) pool_.emplace_back([this] { Serve(); });
  }
  ~Workers() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : pool_) t.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  /// Runs fn(i) for every i below n, on all the threads; returns when all
  /// are done.  Not reentrant.
  void For(size_t n, const std::function<void(size_t)>& fn) {
    if (pool_.empty() || n < 2) {
      for (size_t i = 0; i < n; ++i) fn(i);
      return;
    }
    {
      std::lock_guard<std::mutex> hold(lock_);
      fn_ = &fn;
      n_ = n;
      next_ = 0;
      busy_ = pool_.size();
      ++round_;
    }
    wake_.notify_all();
    Take(fn, n);
    std::unique_lock<std::mutex> hold(lock_);
    done_.wait(hold, [this] { return busy_ == 0; });
    fn_ = nullptr;
  }
  uint32_t Threads() const { return static_cast<uint32_t>(pool_.size() + 1); }

 private:
  void Take(const std::function<void(size_t)>& fn, size_t n) {
    for (size_t i; (i = next_.fetch_add(1)) < n;) fn(i);
  }
  void Serve() {
    uint64_t seen = 0;
    for (;;) {
      const std::function<void(size_t)>* fn;
      size_t n;
      {
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait(hold, [&] { return stop_ || round_ != seen; });
        if (stop_) return;
        seen = round_;
        fn = fn_;
        n = n_;
      }
      Take(*fn, n);
      std::lock_guard<std::mutex> hold(lock_);
      if (--busy_ == 0) done_.notify_one();
    }
  }

  std::vector<std::thread> pool_;
  std::mutex lock_;
  std::condition_variable wake_, done_;
  const std::function<void(size_t)>* fn_ = nullptr;
  size_t n_ = 0;
  std::atomic<size_t> next_{0};
  size_t busy_ = 0;
  uint64_t round_ = 0;
  bool stop_ = false;
};

}  // namespace vexla::writer
