// A guard for a call that must not loop for ever: it ends the test program
// with a failure when the scope it guards has not ended within kHangBound. A
// doubling that never reaches its bound, say, would otherwise hold the test
// until the runner's timeout of minutes. The guarded calls take microseconds;
// the bound only tells a hang from a slow machine, and a sanitizer build on a
// machine busy with every other preset's tests can stall a thread for whole
// seconds, so it is far above any such stall.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class ReturnsInBoundedTime {
 public:
  explicit ReturnsInBoundedTime(std::string what)
      : what_(std::move(what)), watchdog_([this] { Watch(); }) {}
  ~ReturnsInBoundedTime() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    ended_.notify_one();
    watchdog_.join();
  }

 private:
  static constexpr std::chrono::seconds kHangBound{20};

  void Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (ended_.wait_for(lock, kHangBound, [this] { return done_; })) return;
    fprintf(stderr, "%s did not return within %lld s\n", what_.c_str(),
            static_cast<long long>(kHangBound.count()));
    fflush(stderr);
    _Exit(1);
  }

  std::string what_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread watchdog_;
};
