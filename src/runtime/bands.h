#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace norvu {

// Runs work(first, end) over `rows` rows split into contiguous bands, one per core, when there is work
// enough (`row_cost` units a row, about one a pixel) to be worth the threads: a 4K frame takes hundreds
// of milliseconds on one core. For work whose rows are independent, the result is the same as on one
// thread.
template <typename Work>
void by_bands(std::uint32_t rows, std::size_t row_cost, const Work& work) {
  constexpr std::size_t kCostPerBand = 512 * 1024;
  const std::size_t wanted = std::max<std::size_t>(1, rows * row_cost / kCostPerBand);
  const auto bands = static_cast<std::uint32_t>(
      std::min<std::size_t>({wanted, std::max(1u, std::thread::hardware_concurrency()), rows}));
  if (bands <= 1) return work(0u, rows);
  std::vector<std::jthread> threads;
  threads.reserve(bands - 1);
  const std::uint32_t step = (rows + bands - 1) / bands;
  for (std::uint32_t first = step; first < rows; first += step)
    threads.emplace_back([&work, first, end = std::min(rows, first + step)] { work(first, end); });
  work(0u, std::min(rows, step));
}

}  // namespace norvu
