/*
 * Worker threads claim indexes from a shared counter and mark each finished one under a lock,
 * while the calling thread waits for the marks in ascending order and reports them. Without worker
 * threads, the caller alternates work and report itself.
 */
#include "tools/trvtool/ordered_jobs.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

struct JobBoard {
  std::atomic<size_t> nextIndex{0};
  std::atomic<bool> ended{false};  // the report asked to stop
  std::mutex lock;
  std::condition_variable finished;
  std::vector<char> done;  // by index, under `lock`
};

void WorkThrough(JobBoard *board, size_t count, int thread, const std::function<void(size_t, int)> *work) {
  // `ended` is tested before an index is claimed, so a claimed index below `count` is still worked
  // and marked.
  for (size_t index; !board->ended && (index = board->nextIndex.fetch_add(1)) < count;) {
    (*work)(index, thread);
    std::lock_guard<std::mutex> hold(board->lock);
    board->done[index] = 1;
    // One wake-up is enough, as only the calling thread waits.
    board->finished.notify_one();
  }
}

}  // namespace

void RunInInputOrder(size_t count, int jobs, const std::function<void(size_t, int)> &work,
                     const std::function<bool(size_t)> &report) {
  auto board = std::make_unique<JobBoard>();
  board->done.assign(count, 0);
  // 8 jobs for 3 files give 3 threads; a result of 0 or 1 starts none.
  size_t threadCount = static_cast<size_t>(jobs) < count ? static_cast<size_t>(jobs) : count;
  std::vector<std::thread> threads;
  for (size_t thread = 0; thread < threadCount && threadCount > 1; ++thread) {
    try {
      threads.emplace_back(WorkThrough, board.get(), count, static_cast<int>(thread), &work);
    } catch (const std::system_error &) {
      break;  // fewer threads than asked for still do all the work
    }
  }
  if (threads.empty()) {
    for (size_t index = 0; index < count; ++index) {
      work(index, 0);
      if (!report(index)) break;
    }
    return;
  }
  for (size_t index = 0; index < count; ++index) {
    {
      std::unique_lock<std::mutex> hold(board->lock);
      // The mark is tested before sleeping, so work finished earlier is not missed.
      board->finished.wait(hold, [&] { return board->done[index] != 0; });
    }
    // Runs with the lock released, so a slow report does not hold up workers.
    if (!report(index)) {
      board->ended = true;
      break;
    }
  }
  // The threads use `board` and `work` by pointer, so both must outlive them.
  for (std::thread &thread : threads) thread.join();
}
