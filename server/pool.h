// The connections of a store used by many threads at once, and the store built on them: each
// call borrows one for its duration, an idle one when there is one, else a new one. Connections are
// kept for the next calls, so there are at most as many as threads that used the store at the same
// moment; one that broke (its server restarted, say) is dropped instead, and a later call opens
// another.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "server/store.h"

namespace scores {

// Connection has `bool Broken() const`.
template <typename Connection>
class ConnectionPool {
 public:
  using Open = std::function<std::unique_ptr<Connection>()>;
  explicit ConnectionPool(Open open) : open_(std::move(open)) {}

  void Add(std::unique_ptr<Connection> c) {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(c));
  }

  class Lease {
   public:
    explicit Lease(ConnectionPool& pool) : pool_(pool) {
      {
        std::lock_guard lock(pool_.mutex_);
        if (!pool_.idle_.empty()) {
          c_ = std::move(pool_.idle_.back());
          pool_.idle_.pop_back();
        }
      }
      if (!c_) c_ = pool_.open_();
    }
    ~Lease() {
      if (!c_->Broken()) pool_.Add(std::move(c_));
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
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

// A store whose every call runs on a borrowed connection. Connection is made from the store's
// address, and has PrepareStatements(), Submit(), Tables() and Broken().
template <typename Connection>
class PooledStore : public Store {
 public:
  SubmitResult Submit(const Submission& submission) override {
    typename ConnectionPool<Connection>::Lease c(pool_);
    c->Submit(submission);
    return SubmitResult::kChanged;
  }
  std::vector<BoardTable> Tables() override {
    typename ConnectionPool<Connection>::Lease c(pool_);
    return c->Tables();
  }
  bool Healthy() override {
    try {
      typename ConnectionPool<Connection>::Lease c(pool_);
      c->Exec("SELECT 1");
      return true;
    } catch (const StoreError&) {
      return false;
    }
  }
  std::string Lost() override { return {}; }
  // The operator's commands come with the next schema.
  int Remove(const std::string&, int) override { throw NotYet(); }
  int Ban(const std::string&) override { throw NotYet(); }
  std::vector<Entry> List(int, int) override { throw NotYet(); }
  void Backup(const std::string&) override { throw NotYet(); }

 protected:
  static StoreError NotYet() { return StoreError("this store does not support that yet"); }
  explicit PooledStore(std::string address) : address_(std::move(address)) {}
  // Once the schema is there: the connection that made or checked it becomes the first one
  // the calls borrow.
  void Ready(std::unique_ptr<Connection> first) {
    first->PrepareStatements();
    pool_.Add(std::move(first));
  }

  const std::string address_;  // a file's path or a connection URL

 private:
  ConnectionPool<Connection> pool_{[this] {
    auto c = std::make_unique<Connection>(address_);
    c->PrepareStatements();
    return c;
  }};
};

}  // namespace scores
