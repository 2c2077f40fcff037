// Catches the lines the program logs while it lives (os/log.hpp's test sink),
// so a test can check that a dropped error left its trace.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "os/log.hpp"

namespace pelk::testing_support {

class LogCapture {
 public:
  LogCapture() {
    os::set_log_sink([this](std::string_view line) {
      std::lock_guard g(m_);
      lines_.emplace_back(line);
    });
  }
  ~LogCapture() { os::set_log_sink(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard g(m_);
    return lines_;
  }
  // Every line caught so far, one after the other.
  std::string text() const {
    std::string all;
    for (const std::string& l : lines()) all += l;
    return all;
  }

 private:
  mutable std::mutex m_;
  std::vector<std::string> lines_;
};

}  // namespace pelk::testing_support
