/*
 * Starts detached threads by handing pthreads a heap-allocated body and argument, which Run copies
 * and frees on the new thread.
 */
#include "platform/thread.h"

#include <pthread.h>

namespace plat {
namespace {

struct Start {
  void (*body)(void*);
  void* argument;
};

void* Run(void* start) {
  const Start s = *static_cast<Start*>(start);
  delete static_cast<Start*>(start);
  s.body(s.argument);
  return nullptr;
}

}  // namespace

bool StartDetachedThread(void (*body)(void*), void* argument, size_t stackBytes) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  bool ok = pthread_attr_setstacksize(&attr, stackBytes) == 0 &&
            pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0;
  if (ok) {
    auto* start = new Start{body, argument};
    pthread_t thread;
    ok = pthread_create(&thread, &attr, Run, start) == 0;
    // Run frees the block only if the thread starts; after a failed create it still belongs to
    // this function.
    if (!ok) delete start;
  }
  pthread_attr_destroy(&attr);
  return ok;
}

}  // namespace plat
