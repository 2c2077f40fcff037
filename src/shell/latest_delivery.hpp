// Deliveries of an event whose payload only says "something changed" (the jobs
// list, sent on every read of a job's output): at most one delivery waits for
// the UI thread at a time and it carries the newest payload, so a flood of
// them costs one queued call, not one per event. The waiting delivery keeps
// its place among the other events: an event posted after it is delivered
// after it, and a payload that arrives after that event starts a new delivery.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace pelk::shell {

class LatestDelivery {
 public:
  using Task = std::function<void()>;
  using Post = std::function<void(Task)>;
  using Maker = std::function<std::string()>;

  // `post_soon` queues a task on the UI thread at once, `post_next_frame` one
  // frame from now; `deliver` hands a payload to the pages (UI thread).
  LatestDelivery(Post post_soon, Post post_next_frame, std::function<void(const std::string&)> deliver);

  // A new payload (any thread), made only if it is the one delivered.
  void offer(Maker make_payload);

  // Posts another event's delivery (any thread), behind the waiting one.
  void post_other(Task deliver_other);

 private:
  struct Waiting {
    Maker make_payload;
    bool taken = false;
  };
  void deliver_if_waiting(Waiting& w);

  Post post_soon_, post_next_frame_;
  std::function<void(const std::string&)> deliver_;
  std::mutex lock_;
  std::shared_ptr<Waiting> waiting_;
};

}  // namespace pelk::shell
