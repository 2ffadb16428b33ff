// The report of a Windows test program: one line per check, then a closing
// line "N passed, N failed". No test framework, so the programs run under
// Wine with nothing but the C runtime.
#pragma once

#include <stdio.h>

#include <string>

class CheckReport {
 public:
  CheckReport() {
    // Unbuffered, so that the lines before a crash are not lost with it.
    setvbuf(stdout, nullptr, _IONBF, 0);
  }

  // What the following checks are about, printed in front of each line (the
  // plug-in file under test).
  void SetSubject(const std::string& subject) { subject_ = subject; }
  const std::string& Subject() const { return subject_; }

  // Records one check; `detail` says what was seen when it failed.
  bool Check(bool passed, const std::string& what, const std::string& detail = std::string()) {
    if (passed) {
      ++passed_;
      printf("PASS %s: %s\n", subject_.c_str(), what.c_str());
    } else {
      ++failed_;
      printf("FAIL %s: %s%s%s\n", subject_.c_str(), what.c_str(), detail.empty() ? "" : ": ",
             detail.c_str());
    }
    return passed;
  }

  // Prints the closing line and gives the program's exit code.
  int Finish() const {
    printf("%d passed, %d failed\n", passed_, failed_);
    return failed_ == 0 && passed_ > 0 ? 0 : 1;
  }

 private:
  std::string subject_;
  int passed_ = 0;
  int failed_ = 0;
};
