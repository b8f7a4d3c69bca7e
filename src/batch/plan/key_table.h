// Keys of names over the whole list, held as their hashes beside the place
// of the file each came from, sorted: 16 bytes an entry in one block, in
// place of a string and a tree node for each. A hash names no file by
// itself: the entries sharing one are candidates, each told apart by its
// key made again (few are, but two names may share a hash).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace grid2asc::batch {

class KeyTable {
 public:
  struct Entry {
    std::uint64_t hash = 0;
    std::size_t index = 0;
    friend auto operator<=>(const Entry&, const Entry&) = default;
  };

  static std::uint64_t hash_of(std::string_view key);

  void reserve(std::size_t count) { entries_.reserve(count); }
  void add(std::string_view key, std::size_t index) { entries_.push_back(Entry{hash_of(key), index}); }
  // Once every key is added, before any lookup: by hash, then by index.
  void sort();

  // The entries whose hash is `key`'s, the first added first.
  std::span<const Entry> candidates(std::string_view key) const;
  // All the entries, sorted: those of one hash stand together.
  std::span<const Entry> entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

}  // namespace grid2asc::batch
