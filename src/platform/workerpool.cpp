#include "platform/workerpool.h"

#include <sched.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace plat {

int32_t ProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int32_t>(online) : 1;
}

// The workers of one process and what they share.
struct WorkerPool::Crew {
  pid_t process = getpid();
  std::vector<std::thread> workers;
  std::mutex mutex;
  std::condition_variable wake, done;
  uint64_t batch = 0;   // counts the batches handed out
  int32_t active = 0;   // workers that take part in the current batch
  int32_t running = 0;  // workers of the current batch not yet finished
  int32_t next = 0;     // the next index to hand out
  int32_t count = 0;
  Job job = nullptr;
  void* context = nullptr;
  bool stop = false;

  // Takes and runs indices of the current batch until none are left.
  void Drain(Job j, void* c, int32_t n) {
    for (;;) {
      int32_t index;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (next >= n) return;
        index = next++;
      }
      j(c, index);
    }
  }

  void Work(int32_t id) {
    uint64_t seen = 0;
    for (;;) {
      Job j;
      void* c;
      int32_t n;
      {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [&] { return stop || (batch != seen && id < active); });
        if (stop) return;
        seen = batch;
        j = job;
        c = context;
        n = count;
      }
      Drain(j, c, n);
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (--running == 0) done.notify_one();
      }
    }
  }
};

WorkerPool::~WorkerPool() {
  // A forked copy's crew belongs to the parent: its threads are not here.
  if (!crew_ || crew_->process != getpid()) return;
  {
    std::lock_guard<std::mutex> lock(crew_->mutex);
    crew_->stop = true;
  }
  crew_->wake.notify_all();
  for (std::thread& t : crew_->workers) t.join();
  delete crew_;
}

int32_t WorkerPool::WorkerCount() const {
  return crew_ && crew_->process == getpid() ? static_cast<int32_t>(crew_->workers.size()) : 0;
}

void WorkerPool::Run(int32_t threads, int32_t count, Job job, void* context) {
  if (count <= 0 || !job) return;
  if (threads > count) threads = count;
  if (threads <= 1) {
    for (int32_t i = 0; i < count; ++i) job(context, i);
    return;
  }
  // In a forked copy the parent's crew is left as it is (its lock may have
  // been held by a worker at the fork) and a new one is made.
  if (!crew_ || crew_->process != getpid()) crew_ = new Crew;
  Crew& crew = *crew_;
  const int32_t helpers = threads - 1;
  while (static_cast<int32_t>(crew.workers.size()) < helpers) {
    const int32_t id = static_cast<int32_t>(crew.workers.size());
    try {
      crew.workers.emplace_back([&crew, id] { crew.Work(id); });
    } catch (const std::system_error&) {
      break;  // fewer workers: the calling thread takes the rest
    }
  }
  const int32_t started = static_cast<int32_t>(crew.workers.size());
  const int32_t taking = helpers < started ? helpers : started;
  {
    std::lock_guard<std::mutex> lock(crew.mutex);
    crew.job = job;
    crew.context = context;
    crew.count = count;
    crew.next = 0;
    crew.active = taking;
    crew.running = taking;
    ++crew.batch;
  }
  crew.wake.notify_all();
  crew.Drain(job, context, count);
  std::unique_lock<std::mutex> lock(crew.mutex);
  crew.done.wait(lock, [&] { return crew.running == 0; });
}

}  // namespace plat
