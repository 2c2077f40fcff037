#include "shell/latest_delivery.hpp"

#include "os/log.hpp"

namespace pelk::shell {

LatestDelivery::LatestDelivery(Post post_soon, Post post_next_frame, std::function<void(const std::string&)> deliver)
    : post_soon_(std::move(post_soon)), post_next_frame_(std::move(post_next_frame)), deliver_(std::move(deliver)) {}

void LatestDelivery::offer(Maker make_payload) {
  std::shared_ptr<Waiting> fresh;
  {
    std::lock_guard g(lock_);
    if (waiting_ && !waiting_->taken) {
      waiting_->make_payload = std::move(make_payload);
      return;
    }
    waiting_ = fresh = std::make_shared<Waiting>(Waiting{std::move(make_payload)});
  }
  post_next_frame_([this, fresh] { deliver_if_waiting(*fresh); });
}

void LatestDelivery::post_other(Task deliver_other) {
  std::shared_ptr<Waiting> before;
  {
    std::lock_guard g(lock_);
    before = std::move(waiting_);
    waiting_.reset();
  }
  post_soon_([this, before, deliver_other = std::move(deliver_other)] {
    if (before) deliver_if_waiting(*before);
    deliver_other();
  });
}

void LatestDelivery::deliver_if_waiting(Waiting& w) {
  Maker make;
  {
    std::lock_guard g(lock_);
    if (w.taken) return;
    w.taken = true;
    make = std::move(w.make_payload);
  }
  std::string payload;
  try {
    payload = make();
  } catch (...) {
    os::caught_exception("jobs event");
    return;  // a page that misses one fetches again on the next
  }
  deliver_(payload);
}

}  // namespace pelk::shell
