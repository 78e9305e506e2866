/*
 * Passes buffers from the caller to one writing thread through a queue guarded by a single mutex.
 * host_write_behind_put adds jobs, run takes them from the front and writes them unlocked, and
 * host_write_behind_wait sleeps until none is left. All three wait on the same condition variable,
 * each with its own predicate. The first error is never cleared, so every later put and wait
 * reports it.
 */
#include "host/write_behind.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "host/file.h"
#include "host/file_sync.h"

namespace {

constexpr size_t WAITING_MOST = 2;

struct Job {
  int fd;
  int64_t offset;
  std::string bytes;
};

}  // namespace

struct HostWriteBehindQueue {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Job> jobs;
  std::string spare;  // a written buffer's room, for the next hand-over
  bool busy = false;  // the thread is writing a job it took
  bool ending = false;
  int error = 0;  // errno of the first failed write
  std::thread thread;

  void run() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return ending || !jobs.empty(); });
      // The queue is empty here only when ending is set, so jobs still queued are dealt with
      // before the thread ends.
      if (jobs.empty()) return;
      Job job = std::move(jobs.front());
      jobs.pop_front();
      busy = true;
      // After a failure later jobs are still taken but dropped, so the queue empties and a waiter
      // wakes.
      const bool write = error == 0;
      lock.unlock();
      int failed = 0;
      if (write) {
        const long n = static_cast<long>(job.bytes.size());
        if (host_file_seek(job.fd, job.offset, SEEK_SET) != job.offset) {
          failed = errno ? errno : EIO;
        } else {
          const long put = host_file_write(job.fd, job.bytes.data(), n);
          if (put != n) failed = put < 0 && errno ? errno : ENOSPC;
        }
        if (failed == 0) host_file_start_writeback(job.fd, job.offset, n);
      }
      job.bytes.clear();
      lock.lock();
      if (failed != 0 && error == 0) error = failed;
      // The larger buffer is kept, so the room of spare only grows until a put takes it.
      if (spare.capacity() < job.bytes.capacity()) spare = std::move(job.bytes);
      busy = false;
      changed.notify_all();
    }
  }
};

HostWriteBehind::HostWriteBehind() : queue(std::make_unique<HostWriteBehindQueue>()) {
  queue->thread = std::thread([q = queue.get()] { q->run(); });
}

HostWriteBehind::~HostWriteBehind() {
  host_write_behind_wait(this);
  {
    std::lock_guard<std::mutex> lock(queue->mutex);
    queue->ending = true;
  }
  queue->changed.notify_all();
  queue->thread.join();
}

bool host_write_behind_put(HostWriteBehind* w, int fd, int64_t offset, std::string* bytes) {
  HostWriteBehindQueue& q = *w->queue;
  std::unique_lock<std::mutex> lock(q.mutex);
  q.changed.wait(lock, [&] { return q.jobs.size() < WAITING_MOST || q.error != 0; });
  if (q.error != 0) {
    errno = q.error;
    return false;
  }
  q.jobs.push_back(Job{fd, offset, std::move(*bytes)});
  // The room of a written buffer, so that the caller allocates no more.
  *bytes = std::move(q.spare);
  // A moved-from string has an unspecified value, so spare is set to a known empty one.
  q.spare = std::string();
  bytes->clear();
  q.changed.notify_all();
  return true;
}

int host_write_behind_wait(HostWriteBehind* w) {
  HostWriteBehindQueue& q = *w->queue;
  std::unique_lock<std::mutex> lock(q.mutex);
  // busy counts too, as a job being written has already left the queue.
  q.changed.wait(lock, [&] { return q.jobs.empty() && !q.busy; });
  if (q.error == 0) return 0;
  errno = q.error;
  return -1;
}
