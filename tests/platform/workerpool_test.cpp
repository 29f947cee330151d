#include "platform/workerpool.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Tally {
  std::vector<int32_t> runs;  // written by the job of each index only
  std::mutex mutex;
  std::set<std::thread::id> threads;
};

void Count(void* context, int32_t index) {
  Tally& t = *static_cast<Tally*>(context);
  t.runs[static_cast<size_t>(index)] += 1;
  std::lock_guard<std::mutex> lock(t.mutex);
  t.threads.insert(std::this_thread::get_id());
}

// Every index runs once per batch whatever the thread count, batch after
// batch on the same workers, and never on more threads than asked for.
TEST(WorkerPool, RunsEveryIndexOnceOnAtMostTheThreadsAsked) {
  plat::WorkerPool pool;
  struct Case {
    int32_t threads, count;
  };
  const Case cases[] = {{1, 7}, {2, 7}, {4, 3}, {8, 20}, {3, 1}, {16, 40}, {2, 0}};
  for (int round = 0; round < 3; ++round) {
    for (const Case& c : cases) {
      Tally t;
      t.runs.assign(static_cast<size_t>(c.count), 0);
      pool.Run(c.threads, c.count, Count, &t);
      for (int32_t i = 0; i < c.count; ++i) EXPECT_EQ(t.runs[static_cast<size_t>(i)], 1) << c.threads << "/" << c.count;
      EXPECT_LE(static_cast<int32_t>(t.threads.size()), c.threads);
      if (c.threads <= 1 || c.count <= 1) {
        ASSERT_LE(t.threads.size(), 1u);
        if (c.count > 0) EXPECT_EQ(*t.threads.begin(), std::this_thread::get_id());
      }
    }
  }
  EXPECT_EQ(pool.WorkerCount(), 15);
}

void Sum(void* context, int32_t index) {
  static_cast<std::atomic<int64_t>*>(context)->fetch_add(index + 1);
}

// A forked copy has none of its parent's workers: its first batch starts its
// own and finishes.
TEST(WorkerPool, AForkedCopyStartsWorkersOfItsOwn) {
#ifdef __SANITIZE_THREAD__
  GTEST_SKIP() << "ThreadSanitizer ends a forked copy that starts threads";
#endif
  plat::WorkerPool pool;
  std::atomic<int64_t> sum{0};
  pool.Run(4, 100, Sum, &sum);
  ASSERT_EQ(sum.load(), 5050);
  std::fflush(stdout);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::atomic<int64_t> s{0};
    pool.Run(4, 100, Sum, &s);
    ::_exit(s.load() == 5050 && pool.WorkerCount() == 3 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  pool.Run(4, 100, Sum, &sum);
  EXPECT_EQ(sum.load(), 10100);
}

}  // namespace
