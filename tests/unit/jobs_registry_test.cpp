// The job registry as a class: its projections copy what they are asked for,
// a waiter never reaps while a stop still signals its process, and joining
// the runner's threads also joins those started while it joins.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "jobs/job.hpp"
#include "jobs/output_capture.hpp"
#include "os/os.hpp"

namespace pelk {
namespace {

Job listed_job(JobRegistry& registry, std::string output) {
  Job job = new_job("Fix", "fake", Project{}, "/", "p", AgentSpec{});
  job.output = std::move(output);
  registry.with_jobs([&](JobTable& t) { t.jobs.push_front(job); });
  return job;
}

TEST(JobsRegistry, ProjectionsReadOneJobWithoutItsOutput) {
  JobRegistry registry;
  Job job = listed_job(registry, "everything it printed");
  Uuid unknown = os::new_uuid();

  std::optional<Job> copy = registry.find(job.id);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->title, "Fix");
  EXPECT_TRUE(copy->output.text().empty()) << "a copy for its facts leaves the output out";
  EXPECT_EQ(job_output_text(registry, job.id), "everything it printed") << "and the registry keeps it";
  EXPECT_EQ(registry.with_job(job.id, [](const Job& j) { return j.title; }), "Fix");

  EXPECT_FALSE(registry.find(unknown));
  EXPECT_FALSE(job_output_text(registry, unknown));
  EXPECT_FALSE(registry.with_job(unknown, [](const Job& j) { return j.title; }));
}

TEST(JobsRegistry, AWaiterWaitsForAStopStillSignalling) {
  JobRegistry registry;
  Uuid id = os::new_uuid();
  registry.with_jobs([&](JobTable& t) { ++t.signalling[id]; });

  auto waiter = std::async(std::launch::async, [&] { registry.wait_unsignalled(id); });
  EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
      << "the process may not be reaped while its tree is being signalled";
  registry.end_signalling(id);
  EXPECT_EQ(waiter.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  registry.wait_unsignalled(os::new_uuid());  // nobody signals it: no wait
}

TEST(JobsRegistry, JoiningTakesThreadsStartedMeanwhile) {
  JobRegistry registry;
  std::atomic<int> ran{0};
  auto start = [&](std::function<void()> body) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto thread = os::start_thread("test-waiter", 1 << 20, [body, done] {
      body();
      done->store(true);
    });
    ASSERT_TRUE(thread) << thread.error();
    registry.adopt_thread(std::move(*thread), done);
  };
  // A waiter that starts a follow-up waiter before it ends, as a job's next
  // step does.
  start([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    start([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ++ran;
    });
    ++ran;
  });
  registry.join_threads();
  EXPECT_EQ(ran.load(), 2) << "join_threads returned before the follow-up's waiter ended";
}

}  // namespace
}  // namespace pelk
