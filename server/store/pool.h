// The connections of a store used by many threads at once, and the store built on them: each
// call borrows one for its duration, an idle one when there is one, else a new one. Connections
// are kept for the next calls, so there are at most as many as threads that used the store at
// the same moment. One found broken (its server restarted, or ended it) is dropped, never lent
// again, and the call is made once more on another, so a database that went away and came back
// costs no call made after its return. Concurrent submissions are committed in groups.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "server/store/group_commit.h"
#include "server/store/store.h"
#include "server/store/store_tuning.h"

namespace scores {

// Connection has `bool Broken() const` (lost for good: never used again) and `bool Usable()`
// (an idle one still works, as far as can be told without a round trip).
template <typename Connection>
class ConnectionPool {
 public:
  using Open = std::function<std::unique_ptr<Connection>()>;
  explicit ConnectionPool(Open open) : open_(std::move(open)) {}

  void Add(std::unique_ptr<Connection> c) {
    if (c->Broken()) return;
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(c));
  }

  // Closes the idle connections (those lent out are closed when they come back to a pool that
  // is gone: callers are done by then).
  void Clear() {
    std::vector<std::unique_ptr<Connection>> closing;
    std::lock_guard lock(mutex_);
    closing.swap(idle_);
  }

  class Lease {
   public:
    explicit Lease(ConnectionPool& pool) : pool_(pool) {
      while (!c_) {
        {
          std::lock_guard lock(pool_.mutex_);
          if (pool_.idle_.empty()) break;
          c_ = std::move(pool_.idle_.back());
          pool_.idle_.pop_back();
        }
        if (!c_->Usable()) c_.reset();  // closed outside the lock
      }
      if (!c_) c_ = pool_.open_();
    }
    ~Lease() { pool_.Add(std::move(c_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Connection& operator*() { return *c_; }
    Connection* operator->() { return c_.get(); }

   private:
    ConnectionPool& pool_;
    std::unique_ptr<Connection> c_;
  };

 private:
  const Open open_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

// A store whose every call runs on a borrowed connection. Writes borrow from a pool of their
// own: with grouped submissions one commit runs at a time, so they reuse one connection, whose
// cache of the file's pages is never thrown away for another connection's write. Connection
// has, beside the above, SubmitGroup() (the submissions in one transaction), Tables(), Ping(),
// Remove(), Ban(), List(), the verification's calls, and for the web's ranks ReadBoard(),
// ChangeNumbers(), Changes(), ForgetChanges() and SharedKey(), each throwing StoreError.
template <typename Connection>
class PooledStore : public Store {
 public:
  SubmitResult Submit(const Submission& submission) override {
    if (committer_) return committer_->Run(submission);
    const Submission* one[] = {&submission};
    SubmitResult result{};
    Commit(one, {&result, 1});
    return result;
  }
  std::vector<SubmitResult> SubmitAll(std::span<const Submission> batch) override {
    std::vector<const Submission*> group;
    group.reserve(batch.size());
    for (const Submission& s : batch) group.push_back(&s);
    std::vector<SubmitResult> results(batch.size());
    if (!group.empty()) Commit(group, results);
    return results;
  }
  std::vector<BoardTable> Tables() override {
    return WithConnection([](Connection& c) { return c.Tables(); });
  }
  bool Healthy() override {
    try {
      WithConnection([](Connection& c) { c.Ping(); });
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
  std::string Lost() override { return {}; }

  int Remove(const std::string& player, int board) override {
    if (board < 0 || board > kBoards) {
      throw StoreError("there is no board " + std::to_string(board) + " (1.." +
                       std::to_string(kBoards) + ", or 0 for every board)");
    }
    BeforeWrite();
    const int removed =
        WithConnection(writers_, [&](Connection& c) { return c.Remove(player, board); });
    AfterWrite();
    return removed;
  }
  int Ban(const std::string& player) override {
    BeforeWrite();
    const int removed = WithConnection(writers_, [&](Connection& c) { return c.Ban(player); });
    AfterWrite();
    return removed;
  }
  int64_t ReadBoard(int board, const std::function<void(Entry&&)>& each) override {
    CheckBoard(board);
    // Not made again on another connection: `each` has seen part of the board by then.
    typename ConnectionPool<Connection>::Lease c(pool_);
    return c->ReadBoard(board, each);
  }
  std::vector<int64_t> ChangeNumbers() override {
    return WithConnection([](Connection& c) { return c.ChangeNumbers(); });
  }
  std::vector<BoardChange> Changes(int board, int64_t after, int limit) override {
    CheckBoard(board);
    return WithConnection([&](Connection& c) { return c.Changes(board, after, limit); });
  }
  int ForgetChanges(int board, int64_t through, int most) override {
    CheckBoard(board);
    BeforeWrite();
    return WithConnection(writers_,
                          [&](Connection& c) { return c.ForgetChanges(board, through, most); });
  }
  std::string SharedKey(const std::string& fresh) override {
    BeforeWrite();
    return WithConnection(writers_, [&](Connection& c) { return c.SharedKey(fresh); });
  }
  std::vector<BoardTable> VerifiedTables() override {
    return WithConnection([](Connection& c) { return c.VerifiedTables(); });
  }
  QueueResult QueueReplay(const QueuedReplay& replay, const QueueCaps& caps) override {
    BeforeWrite();
    const QueueResult result =
        WithConnection(writers_, [&](Connection& c) { return c.QueueReplay(replay, caps); });
    AfterWrite();
    return result;
  }
  bool VerifyNext(const VerifyFunction& verify) override {
    BeforeWrite();
    bool took = false;
    {
      // Tried once: another attempt would run the verifier again.
      typename ConnectionPool<Connection>::Lease c(pool_);
      took = c->VerifyNext(verify);
    }
    if (took) AfterWrite();
    return took;
  }
  std::optional<std::vector<uint8_t>> VerifiedReplay(const std::string& player,
                                                     int board) override {
    return WithConnection([&](Connection& c) { return c.VerifiedReplay(player, board); });
  }

  std::vector<Entry> List(int board, int top) override {
    CheckBoard(board);
    if (top <= 0) return {};
    return WithConnection([&](Connection& c) { return c.List(board, top); });
  }

 protected:
  using Open = typename ConnectionPool<Connection>::Open;
  PooledStore(std::string address, const StoreTuning& tuning, Open open)
      : address_(std::move(address)), pool_(open), writers_(open) {
    if (tuning.group_commit) {
      committer_.emplace([this](std::span<const Submission* const> group,
                                std::span<SubmitResult> results) { Commit(group, results); },
                         tuning.max_group);
    }
  }

  // Once the schema is there: the connection that made or checked it becomes the first one
  // the calls borrow.
  void Ready(std::unique_ptr<Connection> first) {
    first->PrepareStatements();
    pool_.Add(std::move(first));
  }

  // Called before each write and after it has committed; throw StoreError when the database
  // can no longer be written to, or the write counted on (an SQLite file removed under it).
  virtual void BeforeWrite() {}
  virtual void AfterWrite() {}

  // Runs f(connection) on a borrowed connection, once more on another when the first was
  // found broken; any other failure goes to the caller.
  template <typename F>
  decltype(auto) WithConnection(F&& f) {
    return WithConnection(pool_, std::forward<F>(f));
  }
  template <typename F>
  decltype(auto) WithConnection(ConnectionPool<Connection>& pool, F&& f) {
    for (int attempt = 1;; ++attempt) {
      typename ConnectionPool<Connection>::Lease c(pool);
      try {
        return f(*c);
      } catch (const StoreError&) {
        if (attempt > 1 || !c->Broken()) throw;
      }
    }
  }

  static void CheckBoard(int board) {
    if (board < 1 || board > kBoards) {
      throw StoreError("there is no board " + std::to_string(board) + " (1.." +
                       std::to_string(kBoards) + ")");
    }
  }

  void CloseConnections() {
    pool_.Clear();
    writers_.Clear();
  }

  const std::string address_;  // a file's path or a connection URL

 private:
  void Commit(std::span<const Submission* const> group, std::span<SubmitResult> results) {
    BeforeWrite();
    WithConnection(writers_, [&](Connection& c) { c.SubmitGroup(group, results); });
    AfterWrite();
  }

  ConnectionPool<Connection> pool_;     // for reads
  ConnectionPool<Connection> writers_;  // for submissions and the operator's removals
  std::optional<GroupCommitter<Submission, SubmitResult>> committer_;
};

}  // namespace scores
