// Radix-2 transforms on interleaved complex data (real, imaginary), the
// packed real transform, and convolution and correlation through them.
#include "kolmmath/fourier.h"

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace kolmmath {

namespace {

bool IsPowerOf2(std::size_t n) { return n != 0 && (n & (n - 1)) == 0; }

// In-place transform of nn complex points in data (2 nn doubles).
void Four1(double* data, std::size_t nn, int isign) {
  const std::size_t n = nn << 1;
  std::size_t j = 0;
  for (std::size_t i = 0; i < n; i += 2) {
    if (j > i) {
      std::swap(data[j], data[i]);
      std::swap(data[j + 1], data[i + 1]);
    }
    std::size_t m = nn;
    while (m >= 2 && j >= m) {
      j -= m;
      m >>= 1;
    }
    j += m;
  }
  std::size_t mmax = 2;
  while (n > mmax) {
    const std::size_t istep = mmax << 1;
    const double theta = isign * (2.0 * std::numbers::pi / static_cast<double>(mmax));
    double wtemp = std::sin(0.5 * theta);
    const double wpr = -2.0 * wtemp * wtemp;
    const double wpi = std::sin(theta);
    double wr = 1.0, wi = 0.0;
    for (std::size_t m = 0; m < mmax; m += 2) {
      for (std::size_t i = m; i < n; i += istep) {
        const std::size_t k = i + mmax;
        const double tempr = wr * data[k] - wi * data[k + 1];
        const double tempi = wr * data[k + 1] + wi * data[k];
        data[k] = data[i] - tempr;
        data[k + 1] = data[i + 1] - tempi;
        data[i] += tempr;
        data[i + 1] += tempi;
      }
      wtemp = wr;
      wr = wr * wpr - wi * wpi + wr;
      wi = wi * wpr + wtemp * wpi + wi;
    }
    mmax = istep;
  }
}

// The packed transform of n real samples (n a power of 2, at least 2).
void RealFT(double* data, std::size_t n, bool inverse) {
  const double c1 = 0.5;
  double c2;
  double theta = std::numbers::pi / static_cast<double>(n >> 1);
  if (!inverse) {
    c2 = -0.5;
    Four1(data, n >> 1, 1);
  } else {
    c2 = 0.5;
    theta = -theta;
  }
  double wtemp = std::sin(0.5 * theta);
  const double wpr = -2.0 * wtemp * wtemp;
  const double wpi = std::sin(theta);
  double wr = 1.0 + wpr;
  double wi = wpi;
  for (std::size_t k = 1; k < (n >> 2); ++k) {
    const std::size_t i1 = 2 * k, i2 = i1 + 1, i3 = n - 2 * k, i4 = i3 + 1;
    const double h1r = c1 * (data[i1] + data[i3]);
    const double h1i = c1 * (data[i2] - data[i4]);
    const double h2r = -c2 * (data[i2] + data[i4]);
    const double h2i = c2 * (data[i1] - data[i3]);
    data[i1] = h1r + wr * h2r - wi * h2i;
    data[i2] = h1i + wr * h2i + wi * h2r;
    data[i3] = h1r - wr * h2r + wi * h2i;
    data[i4] = -h1i + wr * h2i + wi * h2r;
    wtemp = wr;
    wr = wr * wpr - wi * wpi + wr;
    wi = wi * wpr + wtemp * wpi + wi;
  }
  const double h1r = data[0];
  if (!inverse) {
    data[0] = h1r + data[1];
    data[1] = h1r - data[1];
  } else {
    data[0] = c1 * (h1r + data[1]);
    data[1] = c1 * (h1r - data[1]);
    Four1(data, n >> 1, -1);
  }
}

// fft1 holds the transform of n complex points z = d1 + i d2; splits it into
// the transforms of d1 (left in fft1) and d2 (into fft2), n complex values each.
void SplitTwo(double* fft1, double* fft2, std::size_t n) {
  fft2[0] = fft1[1];
  fft1[1] = fft2[1] = 0.0;
  const std::size_t n2 = 2 * n;
  for (std::size_t j = 2; j <= n; j += 2) {
    const double rep = 0.5 * (fft1[j] + fft1[n2 - j]);
    const double rem = 0.5 * (fft1[j] - fft1[n2 - j]);
    const double aip = 0.5 * (fft1[j + 1] + fft1[n2 + 1 - j]);
    const double aim = 0.5 * (fft1[j + 1] - fft1[n2 + 1 - j]);
    fft1[j] = rep;
    fft1[j + 1] = aim;
    fft1[n2 - j] = rep;
    fft1[n2 + 1 - j] = -aim;
    fft2[j] = aip;
    fft2[j + 1] = -rem;
    fft2[n2 - j] = aip;
    fft2[n2 + 1 - j] = rem;
  }
}

void TwoFT(const double* d1, const double* d2, double* fft1, double* fft2, std::size_t n) {
  for (std::size_t j = 0; j < n; ++j) {
    fft1[2 * j] = d1[j];
    fft1[2 * j + 1] = d2[j];
  }
  Four1(fft1, n, 1);
  SplitTwo(fft1, fft2, n);
}

bool RealPairSizesOk(std::size_t n, std::size_t other, std::size_t ans) {
  return n >= 2 && IsPowerOf2(n) && other == n && ans >= 2 * n;
}

}  // namespace

bool fft(std::span<double> data, int isign) {
  if (data.size() % 2 != 0 || !IsPowerOf2(data.size() / 2)) return false;
  Four1(data.data(), data.size() / 2, isign);
  return true;
}

bool fft(std::span<std::complex<double>> data, int isign) {
  if (!IsPowerOf2(data.size())) return false;
  // std::complex<double> is laid out as two doubles (real, imaginary).
  Four1(reinterpret_cast<double*>(data.data()), data.size(), isign);
  return true;
}

bool Realfft(std::span<double> data, bool inverse) {
  if (data.size() < 2 || !IsPowerOf2(data.size())) return false;
  RealFT(data.data(), data.size(), inverse);
  return true;
}

bool OnefftReal(std::span<double> data, bool inverse) {
  if (!Realfft(data, inverse)) return false;
  if (inverse) {
    const double half = static_cast<double>(data.size() / 2);
    for (double& v : data) v /= half;
  }
  return true;
}

bool Twofft(std::span<const double> d1, std::span<const double> d2, std::span<double> fft1, std::span<double> fft2) {
  const std::size_t n = d1.size();
  if (!IsPowerOf2(n) || d2.size() != n || fft1.size() < 2 * n || fft2.size() < 2 * n) return false;
  TwoFT(d1.data(), d2.data(), fft1.data(), fft2.data(), n);
  return true;
}

bool TwofftReal(std::span<double> data, std::span<double> out) {
  const std::size_t n = data.size();
  if (n < 2 || !IsPowerOf2(n) || out.size() < n) return false;
  const std::size_t m = n / 2;
  // Spread sample j into both parts of complex point j, from the top down so
  // that no sample is overwritten before it is read.
  for (std::size_t j = m; j-- > 0;) {
    const double v = data[j];
    data[2 * j] = v;
    data[2 * j + 1] = v;
  }
  Four1(data.data(), m, 1);
  SplitTwo(data.data(), out.data(), m);
  return true;
}

namespace {

// Transforms a and b together, replaces each frequency k = 0 .. n/2 of b's
// transform in ans by combine(A_k, B_k) / (n/2), and transforms back into the
// first n places of ans. False when the sizes are wrong or combine refuses.
template <class Combine>
bool TransformCombineInvert(std::span<const double> a, std::span<const double> b, std::span<double> ans,
                            Combine combine) {
  const std::size_t n = a.size();
  if (!RealPairSizesOk(n, b.size(), ans.size())) return false;
  std::vector<double> work(2 * n);
  TwoFT(a.data(), b.data(), work.data(), ans.data(), n);
  const double no2 = static_cast<double>(n >> 1);
  for (std::size_t i = 0; i <= n; i += 2) {
    if (!combine(work[i], work[i + 1], ans[i], ans[i + 1], no2)) return false;
  }
  ans[1] = ans[n];  // the n/2 term's real part into the packed layout
  RealFT(ans.data(), n, true);
  return true;
}

}  // namespace

bool Convolution(std::span<const double> data, std::span<const double> respns, bool deconvolve,
                 std::span<double> ans) {
  return TransformCombineInvert(data, respns, ans, [deconvolve](double dr, double di, double& rr, double& ri, double no2) {
    const double r = rr, i = ri;
    if (!deconvolve) {
      rr = (dr * r - di * i) / no2;
      ri = (di * r + dr * i) / no2;
      return true;
    }
    const double mag2 = r * r + i * i;
    if (mag2 == 0.0) return false;
    rr = (dr * r + di * i) / mag2 / no2;
    ri = (di * r - dr * i) / mag2 / no2;
    return true;
  });
}

bool TestConvolve(std::span<const double> data, std::span<const double> respns, bool /*deconvolve*/,
                  std::span<double> ans) {
  const std::size_t n = data.size();
  if (!RealPairSizesOk(n, respns.size(), ans.size())) return false;
  std::vector<double> work(2 * n);
  TwoFT(data.data(), respns.data(), work.data(), ans.data(), n);
  ans[2] = ans[n];
  ans[3] = ans[n + 1];
  return true;
}

bool Correlation(std::span<const double> d1, std::span<const double> d2, std::span<double> ans) {
  return TransformCombineInvert(d1, d2, ans, [](double ar, double ai, double& br, double& bi, double no2) {
    const double r = br, i = bi;
    br = (ar * r + ai * i) / no2;
    bi = (ai * r - ar * i) / no2;
    return true;
  });
}

}  // namespace kolmmath
