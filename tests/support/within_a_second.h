// A guard for a call that must return at once: it ends the test program
// with a failure when the scope it guards has not ended within a second. A
// doubling that never reaches its bound, say, would otherwise hold the test
// until the runner's timeout of minutes.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class WithinASecond {
 public:
  explicit WithinASecond(std::string what)
      : what_(std::move(what)), watchdog_([this] { Watch(); }) {}
  ~WithinASecond() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    ended_.notify_one();
    watchdog_.join();
  }

 private:
  void Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (ended_.wait_for(lock, std::chrono::seconds(1), [this] { return done_; })) return;
    fprintf(stderr, "%s did not return within a second\n", what_.c_str());
    fflush(stderr);
    _Exit(1);
  }

  std::string what_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread watchdog_;
};
