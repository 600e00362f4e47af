// Group commit: callers that want to write at the same moment are committed together, in one
// transaction, by whichever of them came first while no commit was running (the leader); the
// others (followers) wait for that commit and take their own results from it. A caller returns
// only after the transaction holding its item has committed, so nothing is answered before it
// is stored, and a failed transaction fails exactly the callers whose items were in it.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "server/store/store.h"

namespace scores {

template <typename Item, typename Result>
class GroupCommitter {
 public:
  // Writes every item in one transaction and sets results[i] for items[i]; throws to fail
  // them all. Called by one caller at a time.
  using Commit = std::function<void(std::span<const Item* const> items, std::span<Result> results)>;

  GroupCommitter(Commit commit, size_t max_group)
      : commit_(std::move(commit)), max_group_(std::max<size_t>(max_group, 1)) {}

  // Blocks until `item` is committed, and returns its result; throws StoreError with the
  // transaction's reason when the transaction holding it failed.
  Result Run(const Item& item) {
    Waiter me;
    me.item = &item;
    std::unique_lock lock(mutex_);
    queue_.push_back(&me);
    while (!me.done) {
      if (leading_) {
        me.wake.wait(lock);
      } else {
        Lead(lock);
      }
    }
    if (me.failed) throw StoreError(me.error);
    return me.result;
  }

  // Callers queued behind the running commit (for tests and figures).
  size_t Waiting() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

 private:
  struct Waiter {
    const Item* item = nullptr;
    Result result{};
    bool done = false, failed = false;
    std::string error;             // why, when failed
    std::condition_variable wake;  // when done, or when first in the queue and none leads
  };

  // Commits the oldest queued callers (at most max_group_), then hands the lead on.
  void Lead(std::unique_lock<std::mutex>& lock) {
    leading_ = true;
    const auto end =
        queue_.begin() + static_cast<std::ptrdiff_t>(std::min(queue_.size(), max_group_));
    std::vector<Waiter*> group(queue_.begin(), end);
    queue_.erase(queue_.begin(), end);
    lock.unlock();

    std::vector<const Item*> items;
    items.reserve(group.size());
    for (const Waiter* w : group) items.push_back(w->item);
    std::vector<Result> results(group.size());
    bool failed = false;
    std::string error;
    try {
      commit_(items, results);
    } catch (const std::exception& e) {
      // Each member throws an error of its own: one exception object is not shared between
      // threads.
      failed = true;
      error = e.what();
    }

    lock.lock();
    for (size_t i = 0; i < group.size(); ++i) {
      group[i]->result = results[i];
      group[i]->failed = failed;
      group[i]->error = error;
      group[i]->done = true;
      group[i]->wake.notify_one();
    }
    leading_ = false;
    // Only the members and the oldest caller still queued are woken; it leads next.
    if (!queue_.empty()) queue_.front()->wake.notify_one();
  }

  const Commit commit_;
  const size_t max_group_;
  mutable std::mutex mutex_;
  std::vector<Waiter*> queue_;  // oldest first
  bool leading_ = false;        // a commit is running
};

}  // namespace scores
