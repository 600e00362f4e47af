// A sorted sequence that answers "where is this item" and "which item is at place n" in a few
// microseconds at millions of items, and takes an insert or a removal in about as long: the
// items in order, cut into blocks of at most kMaxBlock, with each block's size kept apart so
// that the places before a block are a sum over a small contiguous array. An insert or a
// removal moves at most a block's items.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace scores::web {

template <typename T, typename Less>
class OrderedBlocks {
 public:
  static constexpr size_t kMaxBlock = 1024;  // a full block is split in two halves
  static constexpr size_t kNone = SIZE_MAX;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // For a fill in order: `item` goes after every item there. The caller keeps the order.
  void Append(T item) {
    if (blocks_.empty() || blocks_.back().size() >= kMaxBlock / 2) {
      blocks_.emplace_back();
      blocks_.back().reserve(kMaxBlock);
      sizes_.push_back(0);
    }
    blocks_.back().push_back(std::move(item));
    ++sizes_.back();
    ++size_;
  }

  // Inserts `item` at its place; an equal item already there is left and false returned.
  bool Insert(T item) {
    if (blocks_.empty()) {
      Append(std::move(item));
      return true;
    }
    const size_t b = BlockFor(item);
    std::vector<T>& block = blocks_[b];
    const auto at = std::lower_bound(block.begin(), block.end(), item, less_);
    if (at != block.end() && !less_(item, *at)) return false;
    block.insert(at, std::move(item));
    ++sizes_[b];
    ++size_;
    if (block.size() >= kMaxBlock) Split(b);
    return true;
  }

  // Removes the item equal to `item`; false when there is none.
  bool Erase(const T& item) {
    if (blocks_.empty()) return false;
    const size_t b = BlockFor(item);
    std::vector<T>& block = blocks_[b];
    const auto at = std::lower_bound(block.begin(), block.end(), item, less_);
    if (at == block.end() || less_(item, *at)) return false;
    block.erase(at);
    --sizes_[b];
    --size_;
    if (block.empty()) {
      blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
      sizes_.erase(sizes_.begin() + static_cast<std::ptrdiff_t>(b));
    }
    return true;
  }

  // The place (0 first) of the first item not before `item`: size() when every item is.
  size_t LowerBound(const T& item) const {
    if (blocks_.empty()) return 0;
    const size_t b = BlockFor(item);
    const std::vector<T>& block = blocks_[b];
    const auto at = std::lower_bound(block.begin(), block.end(), item, less_);
    return Before(b) + static_cast<size_t>(at - block.begin());
  }

  // The place of the item equal to `item`, or kNone.
  size_t PlaceOf(const T& item) const {
    const size_t place = LowerBound(item);
    if (place >= size_) return kNone;
    const T& found = At(place);
    return less_(item, found) ? kNone : place;
  }

  // The item at `place` (< size()).
  const T& At(size_t place) const {
    size_t b = 0;
    while (place >= sizes_[b]) place -= sizes_[b++];
    return blocks_[b][place];
  }

  // Calls f(place, item) for the items at places first .. first + count - 1 that exist.
  template <typename F>
  void ForEach(size_t first, size_t count, F&& f) const {
    if (first >= size_ || count == 0) return;
    size_t b = 0, in = first;
    while (in >= sizes_[b]) in -= sizes_[b++];
    const size_t end = std::min(size_, first + count);
    for (size_t place = first; place < end; ++place) {
      f(place, blocks_[b][in]);
      if (++in == sizes_[b]) ++b, in = 0;
    }
  }

 private:
  // The block an item belongs in: the first whose last item is not before it, else the last.
  size_t BlockFor(const T& item) const {
    size_t low = 0, high = blocks_.size() - 1;
    while (low < high) {
      const size_t mid = (low + high) / 2;
      if (less_(blocks_[mid].back(), item)) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    return low;
  }

  size_t Before(size_t b) const {
    size_t n = 0;
    for (size_t i = 0; i < b; ++i) n += sizes_[i];
    return n;
  }

  void Split(size_t b) {
    std::vector<T>& full = blocks_[b];
    std::vector<T> upper;
    upper.reserve(kMaxBlock);
    const auto half = full.begin() + static_cast<std::ptrdiff_t>(full.size() / 2);
    std::move(half, full.end(), std::back_inserter(upper));
    full.erase(half, full.end());
    sizes_[b] = static_cast<uint32_t>(full.size());
    const auto upper_size = static_cast<uint32_t>(upper.size());
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(upper));
    sizes_.insert(sizes_.begin() + static_cast<std::ptrdiff_t>(b) + 1, upper_size);
  }

  std::vector<std::vector<T>> blocks_;  // each non-empty, in order
  std::vector<uint32_t> sizes_;         // [i] = blocks_[i].size()
  size_t size_ = 0;
  [[no_unique_address]] Less less_;
};

}  // namespace scores::web
