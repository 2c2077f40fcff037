// Deliveries of coalesced events: events whose newest payload is all a page
// needs (a list that changed again). Per event name, at most one delivery
// waits for the UI thread at a time, one frame from its first offer, and it
// carries the newest payload, so a flood of them costs one queued call per
// frame, not one per event. A waiting delivery keeps its place among the other
// events: an event posted after it is delivered after it, and a payload
// offered after that event starts a new delivery.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pelk::shell {

class LatestDelivery {
 public:
  using Task = std::function<void()>;
  using Post = std::function<void(Task)>;
  // Makes the payload when it goes out; none (or a throw) sends nothing.
  using Maker = std::function<std::optional<std::string>()>;
  using Deliver = std::function<void(const std::string& name, const std::string& payload)>;

  // `post_soon` queues a task on the UI thread at once, `post_next_frame` one
  // frame from now; `deliver` hands an event to the pages (UI thread).
  LatestDelivery(Post post_soon, Post post_next_frame, Deliver deliver);

  // A new payload for the event `name` (any thread), made only if it is the
  // one delivered.
  void offer(const std::string& name, Maker make_payload);

  // Posts another event's delivery (any thread), behind the waiting ones.
  void post_other(Task deliver_other);

 private:
  struct Waiting {
    std::string name;
    Maker make_payload;
    bool taken = false;
  };
  void deliver_if_waiting(Waiting& w);

  Post post_soon_, post_next_frame_;
  Deliver deliver_;
  std::mutex lock_;
  std::vector<std::shared_ptr<Waiting>> waiting_;  // in the order of their first offer
};

}  // namespace pelk::shell
