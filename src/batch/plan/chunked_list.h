// A list grown one item at a time in chunks of a fixed count, each chunk a
// block of its own: it grows with no copy of what it holds (a vector's
// growth holds the old block and a new one twice its size at once), and
// the chunks of the items already taken from its front are let go of one
// at a time, each a block large enough to go back to the system.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace grid2asc::batch {

template <typename T, std::size_t CHUNK>
class ChunkedList {
  static_assert((CHUNK & (CHUNK - 1)) == 0, "a power of two: a chunk's growth ends at its count");

 public:
  std::size_t size() const { return size_; }

  void push_back(T&& item) {
    // A chunk grows as a vector does, up to its count: a short list takes
    // no more than it holds.
    if (size_ % CHUNK == 0) chunks_.emplace_back();
    chunks_.back().push_back(std::move(item));
    ++size_;
  }

  T& operator[](std::size_t i) { return chunks_[i / CHUNK][i % CHUNK]; }
  const T& operator[](std::size_t i) const { return chunks_[i / CHUNK][i % CHUNK]; }

  // The first `count` items kept, the rest let go of.
  void truncate(std::size_t count) {
    while (size_ > count) {
      chunks_.back().pop_back();
      if (--size_ % CHUNK == 0) chunks_.pop_back();
    }
  }

  // Lets go of the chunk that holds item `i`, no item of which is looked
  // at again (their places stay, empty).
  void release_chunk_of(std::size_t i) { std::vector<T>().swap(chunks_[i / CHUNK]); }

  static constexpr bool ends_chunk(std::size_t i) { return (i + 1) % CHUNK == 0; }

 private:
  std::vector<std::vector<T>> chunks_;
  std::size_t size_ = 0;
};

}  // namespace grid2asc::batch
