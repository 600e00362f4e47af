// The connections of a store used by many threads at once: each call borrows one for its
// duration, an idle one when there is one, else a new one. Connections are kept for the next
// calls, so there are at most as many as threads that used the store at the same moment; one
// that broke (its server restarted, say) is dropped instead, and a later call opens another.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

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

}  // namespace scores
