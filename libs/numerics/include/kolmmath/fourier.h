// Fast Fourier transforms of complex and real data, convolution and
// correlation. Lengths are powers of 2; a routine given another length
// returns false and changes nothing.
#pragma once

#include <complex>
#include <span>

namespace kolmmath {

// In-place complex transform of data.size() points; isign = 1 uses the
// kernel exp(+2 pi i jk / n), -1 the inverse one. Not normalised.
bool fft(std::span<std::complex<double>> data, int isign);
// The same on interleaved doubles (real, imaginary), data.size() / 2 points.
bool fft(std::span<double> data, int isign);

// Transform of data.size() real samples (at least 2) in place. Afterwards
// data[0] holds the zero-frequency term, data[1] the term at n/2, then the
// real and imaginary parts of the positive frequencies. The inverse takes
// that layout and gives n/2 times the samples.
bool Realfft(std::span<double> data, bool inverse);
// The same transform with a normalised inverse: a forward and an inverse
// transform give back the samples.
bool OnefftReal(std::span<double> data, bool inverse);

// The transforms of two real arrays of n samples at once, each as n complex
// values (2n doubles) in fft1 and fft2.
bool Twofft(std::span<const double> d1, std::span<const double> d2, std::span<double> fft1, std::span<double> fft2);
// The first n/2 samples of data (n = data.size()) taken as both the real and
// the imaginary part of one complex sequence of n/2 points, transformed and
// unpacked as Twofft does into two spectra of n/2 complex values, one left
// in data and one in out (n doubles).
bool TwofftReal(std::span<double> data, std::span<double> out);

// Convolution (or, with deconvolve, deconvolution) of data with a response
// of the same length given in wrap-around order (response at lag 0 first,
// negative lags from the end). ans holds 2n doubles and receives the n
// results in its first n places. False when deconvolving at a frequency
// where the response's transform is exactly 0 (ans is then unusable).
[[nodiscard]] bool Convolution(std::span<const double> data, std::span<const double> respns, bool deconvolve,
                               std::span<double> ans);
// Only the transforms of a convolution: the response's transform in ans
// (2n doubles) with its term at n/2 moved into ans[2] and ans[3]; the
// transform of data is not kept. deconvolve is not used.
bool TestConvolve(std::span<const double> data, std::span<const double> respns, bool deconvolve,
                  std::span<double> ans);
// Correlation of d1 with d2; ans holds 2n doubles and receives the n lags in
// wrap-around order (positive lags first, negative lags from the end).
bool Correlation(std::span<const double> d1, std::span<const double> d2, std::span<double> ans);

}  // namespace kolmmath
