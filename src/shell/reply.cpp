// The reply handle every command answers through: a shared state that lets
// the first answer through to the shell's sink and drops the rest, and that
// answers "the command was dropped" when its last copy goes unanswered, so a
// page's call never waits forever.
#include <atomic>

#include "shell/shell.hpp"

namespace pelk::shell {

struct Reply::State {
  Sink sink;
  std::atomic<bool> done{false};

  explicit State(Sink s) : sink(std::move(s)) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  void deliver(CommandAnswer a) {
    if (done.exchange(true)) return;
    Sink s = std::move(sink);
    sink = nullptr;
    if (s) s(std::move(a));
  }

  ~State() {
    if (!done.load()) deliver(Result<std::string>(fail(kCommandDropped)));
  }
};

Reply::Reply(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

void Reply::answer(Result<std::string> a) const {
  if (state_) state_->deliver(std::move(a));
}

void Reply::not_found() const {
  if (state_) state_->deliver(std::nullopt);
}

bool Reply::answered() const { return state_ && state_->done.load(); }

}  // namespace pelk::shell
