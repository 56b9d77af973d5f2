/*
 * Checks the complex and real transforms, convolution and correlation against sums written out
 * directly. Dft is the slow reference, with the exponent's sign as a parameter, and DftReal fixes
 * that sign at +1, the forward direction of the real transforms. Inputs are mostly seeded random
 * samples, with different seeds where two independent arrays are needed. The in-place transforms
 * overwrite their input, so expected values are computed or copies taken beforehand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "kolmmath/fourier.h"

using namespace kolmmath;
using cd = std::complex<double>;

namespace {

std::vector<double> RandomSamples(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> v(n);
  for (double& x : v) x = dist(gen);
  return v;
}

// sum_j z_j exp(isign 2 pi i j k / n)
std::vector<cd> Dft(const std::vector<cd>& z, int isign) {
  const std::size_t n = z.size();
  std::vector<cd> out(n);
  // Reducing j * k modulo n keeps the angle within one turn, so large products do not cost
  // precision.
  for (std::size_t k = 0; k < n; ++k)
    for (std::size_t j = 0; j < n; ++j)
      out[k] += z[j] * std::polar(1.0, isign * 2.0 * std::numbers::pi * double(j * k % n) / double(n));
  return out;
}

std::vector<cd> DftReal(const std::vector<double>& x) { return Dft(std::vector<cd>(x.begin(), x.end()), 1); }

}  // namespace

TEST(FftTest, ComplexTransformMatchesDft) {
  for (std::size_t n : {1u, 2u, 8u, 64u}) {
    for (int isign : {1, -1}) {
      const auto re = RandomSamples(n, 1), im = RandomSamples(n, 2);
      std::vector<cd> z(n);
      for (std::size_t i = 0; i < n; ++i) z[i] = {re[i], im[i]};
      const auto expected = Dft(z, isign);
      ASSERT_TRUE(fft(std::span<cd>(z), isign));
      for (std::size_t k = 0; k < n; ++k) EXPECT_LT(std::abs(z[k] - expected[k]), 1e-12) << n << " " << k;
    }
  }
}

// For real input, terms 0 and n/2 are purely real, so they share the first two slots; term k
// between them sits at 2k and 2k + 1, such as term 5 at x[10] and x[11].
TEST(FftTest, RealTransformLayout) {
  const std::size_t n = 32;
  auto x = RandomSamples(n, 3);
  const auto expected = DftReal(x);
  ASSERT_TRUE(Realfft(x, false));
  EXPECT_NEAR(x[0], expected[0].real(), 1e-12);
  EXPECT_NEAR(x[1], expected[n / 2].real(), 1e-12);
  for (std::size_t k = 1; k < n / 2; ++k) {
    EXPECT_NEAR(x[2 * k], expected[k].real(), 1e-12) << k;
    EXPECT_NEAR(x[2 * k + 1], expected[k].imag(), 1e-12) << k;
  }
}

TEST(FftTest, ForwardThenInverseGivesSamplesBack) {
  for (std::size_t n : {2u, 4u, 16u, 1024u}) {
    const auto original = RandomSamples(n, 4);
    auto x = original;
    // OnefftReal includes the scale that Realfft leaves out, so the round trip returns the samples
    // themselves.
    ASSERT_TRUE(OnefftReal(x, false));
    ASSERT_TRUE(OnefftReal(x, true));
    for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(x[i], original[i], 1e-13) << n << " " << i;
    // The plain inverse gives n/2 times the samples.
    x = original;
    ASSERT_TRUE(Realfft(x, false));
    ASSERT_TRUE(Realfft(x, true));
    for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(x[i], original[i] * double(n / 2), 1e-10) << n << " " << i;
  }
}

TEST(FftTest, BadLengthsAreRefused) {
  std::vector<double> x = {1, 2, 3};
  EXPECT_FALSE(Realfft(x, false));
  EXPECT_FALSE(OnefftReal(x, false));
  EXPECT_EQ(x, (std::vector<double>{1, 2, 3}));
  std::vector<double> one = {1};
  EXPECT_FALSE(Realfft(one, false));
  // Six doubles are three complex values, and three is not a power of two.
  std::vector<double> odd(6);
  EXPECT_FALSE(fft(std::span<double>(odd), 1));
  std::vector<double> ans(5);
  EXPECT_FALSE(Convolution(x, x, false, ans));
}

TEST(FftTest, TwoRealTransformsAtOnce) {
  const std::size_t n = 16;
  const auto a = RandomSamples(n, 5), b = RandomSamples(n, 6);
  std::vector<double> fa(2 * n), fb(2 * n);
  ASSERT_TRUE(Twofft(a, b, fa, fb));
  const auto ea = DftReal(a), eb = DftReal(b);
  for (std::size_t k = 0; k < n; ++k) {
    EXPECT_LT(std::abs(cd(fa[2 * k], fa[2 * k + 1]) - ea[k]), 1e-12) << k;
    EXPECT_LT(std::abs(cd(fb[2 * k], fb[2 * k + 1]) - eb[k]), 1e-12) << k;
  }
  // The one-array form takes the first half of the samples as both parts.
  std::vector<double> d(2 * n), out(2 * n);
  std::copy(a.begin(), a.end(), d.begin());
  // d is both input and first output, so only its first n values are samples and it needs room for
  // n complex terms.
  ASSERT_TRUE(TwofftReal(d, out));
  for (std::size_t k = 0; k < n; ++k) {
    EXPECT_LT(std::abs(cd(d[2 * k], d[2 * k + 1]) - ea[k]), 1e-12) << k;
    EXPECT_LT(std::abs(cd(out[2 * k], out[2 * k + 1]) - ea[k]), 1e-12) << k;
  }
  // The transforms of a convolution, with the n/2 term moved forward.
  std::vector<double> ans(2 * n);
  ASSERT_TRUE(TestConvolve(a, b, false, ans));
  EXPECT_NEAR(ans[0], eb[0].real(), 1e-12);
  EXPECT_NEAR(ans[2], eb[n / 2].real(), 1e-12);
  EXPECT_NEAR(ans[3], eb[n / 2].imag(), 1e-12);
}

TEST(ConvolutionTest, DeltaResponsesShiftOrKeepTheData) {
  const std::size_t n = 32;
  const auto data = RandomSamples(n, 7);
  for (std::size_t lag : {0u, 1u, 5u, 31u}) {
    std::vector<double> delta(n, 0.0), ans(2 * n);
    // A single 1 at lag delays the data by that many places: with lag 5, ans[5] is data[0].
    // Deconvolution shifts the opposite way.
    delta[lag] = 1.0;
    ASSERT_TRUE(Convolution(data, delta, false, ans));
    for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(ans[i], data[(i + n - lag) % n], 1e-13) << lag << " " << i;
    ASSERT_TRUE(Convolution(data, delta, true, ans));
    for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(ans[i], data[(i + lag) % n], 1e-13) << lag << " " << i;
  }
}

TEST(ConvolutionTest, MatchesCircularSumsAndInverts) {
  const std::size_t n = 16;
  const auto data = RandomSamples(n, 8);
  std::vector<double> resp(n, 0.0);
  // The centre weight exceeds the other two together, 0.6 against 0.4, so the transform's
  // magnitude stays at 0.2 or more and the deconvolution below can divide by it.
  resp[0] = 0.6;
  resp[1] = 0.25;
  resp[n - 1] = 0.15;  // a small kernel in wrap-around order
  std::vector<double> ans(2 * n);
  ASSERT_TRUE(Convolution(data, resp, false, ans));
  // ans is written again below, and Convolution is given n data values although ans holds 2n.
  std::vector<double> conv(ans.begin(), ans.begin() + n);
  for (std::size_t i = 0; i < n; ++i) {
    double sum = 0;
    for (std::size_t j = 0; j < n; ++j) sum += data[(i + n - j) % n] * resp[j];
    EXPECT_NEAR(conv[i], sum, 1e-13) << i;
  }
  ASSERT_TRUE(Convolution(conv, resp, true, ans));
  for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(ans[i], data[i], 1e-12) << i;

  // Correlation: ans[k] = sum_j d1[j + k] d2[j], lags wrapped.
  const auto other = RandomSamples(n, 9);
  ASSERT_TRUE(Correlation(data, other, ans));
  for (std::size_t k = 0; k < n; ++k) {
    double sum = 0;
    for (std::size_t j = 0; j < n; ++j) sum += data[(j + k) % n] * other[j];
    EXPECT_NEAR(ans[k], sum, 1e-12) << k;
  }
}

TEST(ConvolutionTest, DeconvolvingAtAResponseZeroFails) {
  const std::size_t n = 8;
  const auto data = RandomSamples(n, 10);
  const std::vector<double> flat(n, 1.0);  // transform zero at every frequency but 0
  std::vector<double> ans(2 * n);
  // Deconvolution divides by the response's transform and has to refuse a zero; convolution
  // multiplies, so the same response is accepted.
  EXPECT_FALSE(Convolution(data, flat, true, ans));
  EXPECT_TRUE(Convolution(data, flat, false, ans));
}
