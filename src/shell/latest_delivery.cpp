// Coalesced event deliveries: see latest_delivery.hpp.
#include "shell/latest_delivery.hpp"

#include <utility>

#include "os/log.hpp"

namespace pelk::shell {

// Stores the two posting functions and the deliver sink; offer and post_other call them later,
// from any thread.
LatestDelivery::LatestDelivery(Post post_soon, Post post_next_frame, Deliver deliver)
    : post_soon_(std::move(post_soon)), post_next_frame_(std::move(post_next_frame)), deliver_(std::move(deliver)) {}

void LatestDelivery::offer(const std::string& name, Maker make_payload) {
  std::shared_ptr<Waiting> fresh;
  {
    std::lock_guard g(lock_);
    // Taken entries are pruned here, so an offer after its name's delivery has begun starts a new
    // entry instead of updating one that is never read again.
    std::erase_if(waiting_, [](const auto& w) { return w->taken; });
    for (auto& w : waiting_) {
      if (w->name == name) {
        // Swapping the maker keeps the entry's place and its one posted frame task, so many offers
        // within a frame build only the newest payload.
        w->make_payload = std::move(make_payload);
        return;
      }
    }
    fresh = std::make_shared<Waiting>(Waiting{name, std::move(make_payload)});
    waiting_.push_back(fresh);
  }
  // The shared_ptr keeps the entry alive after post_other or erase_if removes it from waiting_.
  post_next_frame_([this, fresh] { deliver_if_waiting(*fresh); });
}

void LatestDelivery::post_other(Task deliver_other) {
  std::vector<std::shared_ptr<Waiting>> before;
  {
    std::lock_guard g(lock_);
    // Later offers start new entries behind deliver_other; each moved entry's frame task later
    // finds it taken.
    before = std::exchange(waiting_, {});
  }
  post_soon_([this, before = std::move(before), deliver_other = std::move(deliver_other)] {
    for (const auto& w : before) deliver_if_waiting(*w);
    deliver_other();
  });
}

void LatestDelivery::deliver_if_waiting(Waiting& w) {
  Maker make;
  {
    std::lock_guard g(lock_);
    // Each entry is delivered once, whichever of its posted tasks runs first.
    if (w.taken) return;
    w.taken = true;
    make = std::move(w.make_payload);
  }
  std::optional<std::string> payload;
  try {
    payload = make();
  } catch (...) {
    os::caught_exception("event", w.name);
    return;  // a page that misses one fetches again on the next
  }
  if (payload) deliver_(w.name, *payload);
}

}  // namespace pelk::shell
