// Requests that another thread makes of the UI thread and waits for (the
// monitors, the clipboard, the windows). The UI thread answers them in turn;
// once the program quits they are refused, those waiting included, so nothing
// the UI thread waits for while it quits can be waiting for it in turn.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "os/os.hpp"

namespace pelk::shell {

class UiRequests {
 public:
  // Runs `fn` through `post`, which must run what it is given once, on the UI
  // thread, and waits for its result; `refused` instead when requests are
  // refused already, when they are refused while this waits, or at `until`.
  // `fn` may run after a refusal: it must own what it uses.
  template <class T, class Post>
  T call(Post&& post, std::function<T()> fn, T refused, std::optional<os::Instant> until = std::nullopt) {
    auto shared = state_;
    auto slot = std::make_shared<Slot<T>>();
    {
      std::lock_guard g(shared->m);
      if (shared->refused) return refused;
    }
    post([shared, slot, fn = std::move(fn)] {
      std::optional<T> value;
      std::exception_ptr thrown;
      try {
        value.emplace(fn());
      } catch (...) {
        thrown = std::current_exception();
      }
      std::lock_guard g(shared->m);
      slot->value = std::move(value);
      slot->thrown = thrown;
      slot->done = true;
      shared->cv.notify_all();
    });
    std::unique_lock l(shared->m);
    auto answered = [&] { return slot->done || shared->refused; };
    if (until)
      shared->cv.wait_until(l, *until, answered);
    else
      shared->cv.wait(l, answered);
    if (!slot->done) return refused;
    if (slot->thrown) std::rethrow_exception(slot->thrown);
    return std::move(*slot->value);
  }

  // From now on every request is refused; those waiting are refused now.
  void refuse() {
    {
      std::lock_guard g(state_->m);
      state_->refused = true;
    }
    state_->cv.notify_all();
  }

  bool refusing() const {
    std::lock_guard g(state_->m);
    return state_->refused;
  }

 private:
  template <class T>
  struct Slot {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr thrown;
  };
  // Shared with the requests in flight, which may outlive this.
  struct State {
    std::mutex m;
    std::condition_variable cv;
    bool refused = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace pelk::shell
