// The group committer alone, with a commit of the test's own that it can hold: callers queued
// behind a running commit go in the next one together, each with its own result; a failed
// commit fails exactly its members, with its reason; groups keep to their size.
#include "server/store/group_commit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using scores::StoreError;

// Commits of ints whose result is ten times the item. The first commit waits until Release();
// an item of 13 fails its commit.
class HeldCommits {
 public:
  explicit HeldCommits(size_t max_group)
      : committer_([this](auto items, auto results) { Commit(items, results); }, max_group) {}

  // Runs `item` on a thread of its own, recording its result or error.
  void Start(int item) {
    threads_.emplace_back([this, item] {
      try {
        const int result = committer_.Run(item);
        std::lock_guard lock(mutex_);
        results_.push_back(item * 1000 + result);
      } catch (const StoreError& e) {
        std::lock_guard lock(mutex_);
        failures_.push_back(std::to_string(item) + ": " + e.what());
      }
    });
  }
  // Waits (at most 10 s) until the first commit runs and `queued` callers wait behind it.
  void AwaitQueued(size_t queued) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((!holding_ || committer_.Waiting() < queued) &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(committer_.Waiting(), queued);
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    release_.notify_all();
  }
  void Join() {
    for (std::thread& t : threads_) t.join();
  }

  // Each group as its items in ascending order.
  std::vector<std::set<int>> groups() const { return groups_; }
  std::vector<int> results() const {
    std::vector<int> sorted = results_;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }
  std::vector<std::string> failures() const {
    std::vector<std::string> sorted = failures_;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }

 private:
  void Commit(std::span<const int* const> items, std::span<int> results) {
    std::unique_lock lock(mutex_);
    std::set<int> group;
    for (const int* i : items) group.insert(*i);
    groups_.push_back(group);
    if (groups_.size() == 1) {
      holding_ = true;
      release_.wait(lock, [this] { return released_; });
    }
    if (group.count(13)) throw StoreError("the disk is full");
    for (size_t i = 0; i < items.size(); ++i) results[i] = *items[i] * 10;
  }

  scores::GroupCommitter<int, int> committer_;
  std::mutex mutex_;
  std::condition_variable release_;
  std::atomic<bool> holding_{false};
  bool released_ = false;
  std::vector<std::set<int>> groups_;
  std::vector<int> results_;  // item * 1000 + its result
  std::vector<std::string> failures_;
  std::vector<std::thread> threads_;
};

TEST(GroupCommit, CallersQueuedBehindACommitAreCommittedTogetherEachWithItsResult) {
  HeldCommits commits(64);
  commits.Start(1);
  commits.AwaitQueued(0);
  for (int item = 2; item <= 6; ++item) commits.Start(item);
  commits.AwaitQueued(5);
  commits.Release();
  commits.Join();
  EXPECT_EQ(commits.groups(), (std::vector<std::set<int>>{{1}, {2, 3, 4, 5, 6}}));
  EXPECT_EQ(commits.results(), (std::vector<int>{1010, 2020, 3030, 4040, 5050, 6060}));
  EXPECT_TRUE(commits.failures().empty());
}

TEST(GroupCommit, AFailedCommitFailsExactlyItsMembersWithItsReason) {
  HeldCommits commits(64);
  commits.Start(1);
  commits.AwaitQueued(0);
  for (int item : {12, 13, 14}) commits.Start(item);
  commits.AwaitQueued(3);
  commits.Release();
  commits.Join();
  EXPECT_EQ(commits.groups(), (std::vector<std::set<int>>{{1}, {12, 13, 14}}));
  EXPECT_EQ(commits.results(), (std::vector<int>{1010}));
  EXPECT_EQ(commits.failures(),
            (std::vector<std::string>{"12: the disk is full", "13: the disk is full",
                                      "14: the disk is full"}));
}

TEST(GroupCommit, GroupsKeepToTheirSizeAndTheOldestGoFirst) {
  HeldCommits commits(2);
  commits.Start(1);
  commits.AwaitQueued(0);
  // One at a time, so that the queue's order is known.
  for (int item = 2; item <= 6; ++item) {
    commits.Start(item);
    commits.AwaitQueued(static_cast<size_t>(item - 1));
  }
  commits.Release();
  commits.Join();
  EXPECT_EQ(commits.groups(), (std::vector<std::set<int>>{{1}, {2, 3}, {4, 5}, {6}}));
  EXPECT_EQ(commits.results().size(), 6u);
}

}  // namespace
