#pragma once
// The reference the atoms' and depths' sorts are held against: the places a
// Shell sort leaves its (key, first place) pairs in when it exchanges them,
// the gaps halved from n / 2 and keys that compare equal (or unordered, as
// NaN) never exchanged.

#include <cstdint>
#include <utility>
#include <vector>

template <class Key>
std::vector<int64_t> ExchangingShellSortPlaces(const std::vector<Key>& keys, bool descending = false) {
  const int64_t n = int64_t(keys.size());
  std::vector<std::pair<Key, int64_t>> e(keys.size());
  for (int64_t i = 0; i < n; ++i) e[size_t(i)] = {keys[size_t(i)], i};
  auto outOfOrder = [descending](const Key& a, const Key& b) { return descending ? a < b : a > b; };
  for (int64_t gap = n / 2; gap > 0; gap /= 2)
    for (int64_t i = gap; i < n; ++i)
      for (int64_t j = i - gap; j >= 0 && outOfOrder(e[size_t(j)].first, e[size_t(j + gap)].first); j -= gap)
        std::swap(e[size_t(j)], e[size_t(j + gap)]);
  std::vector<int64_t> places;
  places.reserve(e.size());
  for (const auto& element : e) places.push_back(element.second);
  return places;
}
