#include "shell/latest_delivery.hpp"

namespace pelk::shell {

LatestDelivery::LatestDelivery(Post post_soon, Post post_next_frame, std::function<void(const std::string&)> deliver)
    : post_soon_(std::move(post_soon)), post_next_frame_(std::move(post_next_frame)), deliver_(std::move(deliver)) {}

void LatestDelivery::offer(std::string payload) {
  std::shared_ptr<Waiting> fresh;
  {
    std::lock_guard g(lock_);
    if (waiting_ && !waiting_->taken) {
      waiting_->payload = std::move(payload);
      return;
    }
    waiting_ = fresh = std::make_shared<Waiting>(Waiting{std::move(payload)});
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
  std::string payload;
  {
    std::lock_guard g(lock_);
    if (w.taken) return;
    w.taken = true;
    payload = std::move(w.payload);
  }
  deliver_(payload);
}

}  // namespace pelk::shell
