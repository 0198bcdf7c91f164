// For tests of code that must not open a FIFO found where a file belongs: such an open waits for a
// writer, for ever. The helper plays that writer, late enough that only a real wait needs it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// Runs `body`. Should it still be running after ten seconds, a writer opens the FIFO at `fifo` to
// end the wait. Answers whether that was needed.
template <typename Body>
bool NeededAWriterFor(const std::string& fifo, Body body) {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool needed = false;
  std::thread writer([&] {
    std::unique_lock lock(mutex);
    if (finished.wait_for(lock, std::chrono::seconds(10), [&] { return done; })) return;
    needed = true;
    lock.unlock();
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  });
  body();
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  finished.notify_all();
  writer.join();
  return needed;
}
