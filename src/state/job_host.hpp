// What every part of the job runner that outlives a call needs: the
// application (events, notifications) and a share of the job registry. Reader
// and waiter threads each hold their own copy, so the registry lives as long
// as the last of them.
#pragma once

#include <memory>

#include "state/app_state.hpp"

namespace pelk {

struct JobHost {
  shell::App* app = nullptr;  // lives as long as the program
  std::shared_ptr<JobRegistry> jobs;
};

inline JobHost job_host(AppState& state) { return JobHost{state.app, state.jobs}; }

}  // namespace pelk
