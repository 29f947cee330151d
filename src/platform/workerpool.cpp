#include "platform/workerpool.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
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

// The workers of one process and what they share. A batch is handed out by
// raising `batch`; a worker that finished one spins a little while for the
// next (the batches of a step follow each other closely) before it sleeps,
// and the caller spins a little while for the last worker before it sleeps.
struct WorkerPool::Crew {
  pid_t process = getpid();
  std::vector<std::thread> workers;
  std::mutex mutex;
  std::condition_variable wake, done;
  // The batch number (above bit 16) and the workers that take part in it
  // (the low 16 bits), read together.
  std::atomic<uint64_t> batch{0};
  std::atomic<int32_t> running{0};  // workers of the current batch not yet finished
  std::atomic<int32_t> next{0};     // the next index to hand out
  int32_t count = 0;
  Job job = nullptr;
  void* context = nullptr;
  bool stop = false;  // under the lock

  static constexpr auto kSpin = std::chrono::microseconds(100);

  // Takes and runs indices of the current batch until none are left.
  void Drain(Job j, void* c, int32_t n) {
    for (int32_t index; (index = next.fetch_add(1, std::memory_order_relaxed)) < n;) j(c, index);
  }

  // Spins until `ready` holds or the spin time is over: true when it holds.
  template <typename Ready>
  static bool SpinFor(Ready ready) {
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (int i = 0;; ++i) {
      if (ready()) return true;
      if ((i & 63) == 63 && std::chrono::steady_clock::now() >= until) return false;
      // Keeps the processor: a yield on a busy machine gives it away for a
      // whole time slice.
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
  }

  void Work(int32_t id) {
    uint64_t seen = 0;
    const auto handedOut = [&] { return batch.load(std::memory_order_acquire) >> 16 != seen; };
    for (;;) {
      if (!SpinFor(handedOut)) {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [&] { return stop || handedOut(); });
        if (stop) return;
      }
      const uint64_t word = batch.load(std::memory_order_acquire);
      seen = word >> 16;
      if (id >= static_cast<int32_t>(word & 0xFFFFu)) continue;  // a batch for fewer workers
      Drain(job, context, count);
      if (running.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        std::lock_guard<std::mutex> lock(mutex);
        done.notify_one();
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
  crew.job = job;
  crew.context = context;
  crew.count = count;
  crew.next.store(0, std::memory_order_relaxed);
  crew.running.store(taking, std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> lock(crew.mutex);
    const uint64_t number = (crew.batch.load(std::memory_order_relaxed) >> 16) + 1;
    crew.batch.store(number << 16 | static_cast<uint64_t>(taking), std::memory_order_release);
  }
  crew.wake.notify_all();
  crew.Drain(job, context, count);
  const auto finished = [&] { return crew.running.load(std::memory_order_acquire) == 0; };
  if (Crew::SpinFor(finished)) return;
  std::unique_lock<std::mutex> lock(crew.mutex);
  crew.done.wait(lock, finished);
}

}  // namespace plat
