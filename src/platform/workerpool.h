// A fixed pool of worker threads that runs one batch of jobs at a time.
//
// Run hands out the indices 0 .. count-1 to the calling thread and up to
// threads - 1 workers, each index once, and returns when every job has
// finished; what a job writes is visible to the caller afterwards. The
// workers are started on first use and kept until the pool is destroyed. A
// process forked from one with workers starts its own on its first batch
// (the parent's workers do not exist in it). One caller at a time.
#pragma once

#include <cstdint>

namespace plat {

// The processors this process may run on (at least 1).
int32_t ProcessorCount();

class WorkerPool {
 public:
  using Job = void (*)(void* context, int32_t index);

  WorkerPool() = default;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();

  // Runs job(context, i) for every i in [0, count) on at most `threads`
  // threads, the calling one among them. With one thread, or one job, the
  // jobs run on the calling thread in index order.
  void Run(int32_t threads, int32_t count, Job job, void* context);

  // Workers started so far in this process.
  int32_t WorkerCount() const;

  struct Crew;

 private:
  Crew* crew_ = nullptr;
};

}  // namespace plat
