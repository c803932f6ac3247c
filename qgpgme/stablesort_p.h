#pragma once

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <utility>
#include <vector>

namespace QGpgME {

// std::stable_sort for vectors of class types. libstdc++ 12's std::stable_sort over a class type
// instantiates the deprecated std::get_temporary_buffer, which newer compilers warn about; this
// sorts the positions instead (ties keep their order) and moves the elements once. Shared by the
// library, which may include the layers.
template<typename T, typename Less>
void stableSort(std::vector<T> &values, Less less)
{
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::sort(order.begin(), order.end(), [&values, &less](std::size_t a, std::size_t b) {
        if (less(values[a], values[b])) {
            return true;
        }
        if (less(values[b], values[a])) {
            return false;
        }
        return a < b;
    });
    std::vector<T> sorted;
    sorted.reserve(values.size());
    for (const std::size_t i : order) {
        sorted.push_back(std::move(values[i]));
    }
    values = std::move(sorted);
}

} // namespace QGpgME
