// Threads with a stack size and a name of their own, and ending the process
// at once.
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "os/os.hpp"

namespace pelk::os {

namespace {

struct Start {
  std::string name;
  std::function<void()> body;
};

// The thread names itself before its body runs, so the body never sees it
// unnamed.
void* thread_main(void* arg) {
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  ::pthread_setname_np(::pthread_self(), start->name.c_str());
  start->body();
  return nullptr;
}

}  // namespace

Thread::Thread(Thread&& other) noexcept : handle_(other.handle_), started_(other.started_) { other.started_ = false; }

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    join();
    handle_ = other.handle_;
    started_ = other.started_;
    other.started_ = false;
  }
  return *this;
}

Thread::~Thread() { join(); }

void Thread::join() {
  if (!started_) return;
  auto handle = static_cast<pthread_t>(handle_);
  // A thread that lets go of its own handle (its body held the last owner)
  // cannot wait for itself: it is left to end on its own.
  if (::pthread_equal(handle, ::pthread_self()))
    ::pthread_detach(handle);
  else
    ::pthread_join(handle, nullptr);
  started_ = false;
}

Result<Thread> start_thread(std::string_view name, std::size_t stack_bytes, std::function<void()> body) {
  // The system keeps 15 bytes of a name; a longer one is cut, never refused.
  auto owned = std::make_unique<Start>(Start{std::string(name.substr(0, 15)), std::move(body)});
  pthread_attr_t attr;
  ::pthread_attr_init(&attr);
  ::pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t handle;
  int rc = ::pthread_create(&handle, &attr, thread_main, owned.get());
  ::pthread_attr_destroy(&attr);
  if (rc != 0) return fail(std::strerror(rc));
  static_cast<void>(owned.release());  // the thread owns its body now
  Thread t;
  t.handle_ = static_cast<unsigned long>(handle);
  t.started_ = true;
  return t;
}

void exit_now(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(code);
}

}  // namespace pelk::os
