// Small owning containers on which the numerical methods of kolmmath work.
#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace kolmmath {

// An owning array of numbers with a fixed count. Resizing to the current
// count keeps the contents; any other count discards them (new elements are
// zero). Copies are deep.
template <class T>
class NumArray {
 public:
  NumArray() = default;
  explicit NumArray(unsigned n) : m_data(n) {}

  void SetSz(unsigned n) {
    if (n != m_data.size()) m_data.assign(n, T{});
  }
  unsigned GetSz() const { return static_cast<unsigned>(m_data.size()); }

  T& operator[](std::size_t i) { return m_data[i]; }
  const T& operator[](std::size_t i) const { return m_data[i]; }

  T* data() { return m_data.data(); }
  const T* data() const { return m_data.data(); }
  std::size_t size() const { return m_data.size(); }
  T* begin() { return m_data.data(); }
  T* end() { return m_data.data() + m_data.size(); }
  const T* begin() const { return m_data.data(); }
  const T* end() const { return m_data.data() + m_data.size(); }

  operator std::span<T>() { return m_data; }
  operator std::span<const T>() const { return m_data; }

  void swap(NumArray& other) noexcept { m_data.swap(other.m_data); }

 private:
  std::vector<T> m_data;
};

using DoubleArray = NumArray<double>;
using UINTArray = NumArray<unsigned>;

// A matrix stored as rows; m[i][j] is element j of row i. After any sizing
// every row has GetCols() elements.
class DoubleMatrix {
 public:
  DoubleMatrix() = default;
  DoubleMatrix(unsigned rows, unsigned cols) { SetSz(rows, cols); }

  // Rows that already have cols elements keep their contents; when the row
  // count changes all rows are rebuilt.
  void SetSz(unsigned rows, unsigned cols) {
    if (rows != m_rows.size()) {
      m_rows.clear();
      m_rows.resize(rows);
    }
    for (auto& r : m_rows) r.SetSz(cols);
    m_cols = cols;
  }
  unsigned GetRows() const { return static_cast<unsigned>(m_rows.size()); }
  unsigned GetCols() const { return m_cols; }

  DoubleArray& operator[](std::size_t i) { return m_rows[i]; }
  const DoubleArray& operator[](std::size_t i) const { return m_rows[i]; }

  DoubleArray* data() { return m_rows.data(); }
  const DoubleArray* data() const { return m_rows.data(); }

  void swap(DoubleMatrix& other) noexcept {
    m_rows.swap(other.m_rows);
    std::swap(m_cols, other.m_cols);
  }

 private:
  std::vector<DoubleArray> m_rows;
  unsigned m_cols = 0;
};

}  // namespace kolmmath
