// The pair sum split by difference rows against the sum over first
// beams: the same spectrum to the last bit for any number of parts, on a
// beam list in no particular order (as the simulation's image-beam lists
// are), with partial coherence, vibration and the pair threshold; parts of
// about equal work that never overlap.

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include "image/microscope/BeamPairSum.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TransferFunction.h"
#include "image/microscope/VibrationEnvelope.h"

namespace beam_pair_sum_test {

// The beams of a disk of radius 9 on a 40 × 36 grid, shuffled, with
// random amplitudes; a few weak enough for the pair threshold.
struct ShuffledBeams {
  static constexpr int nx = 40, ny = 36;
  std::vector<int32_t> h, k;
  std::vector<std::complex<double>> lensed;
  std::vector<double> gx, gy, intensity;
  TransferFunction lens;
  VibrationEnvelope vibration;
  BeamPairSet set;

  ShuffledBeams() : lens(Microscope()), vibration(0.4, 0.2, 35.0) {
    std::mt19937 random(11);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<std::pair<int, int>> disk;
    for (int hh = -9; hh <= 9; ++hh)
      for (int kk = -9; kk <= 9; ++kk)
        if (hh * hh + kk * kk <= 81) disk.emplace_back(hh, kk);
    std::shuffle(disk.begin(), disk.end(), random);
    for (auto [hh, kk] : disk) {
      h.push_back(hh), k.push_back(kk);
      gx.push_back(0.05 * hh), gy.push_back(0.06 * kk);
      const std::complex<double> a(normal(random), normal(random));
      lensed.push_back((hh + kk) % 7 == 0 ? 1e-4 * a : a);
      intensity.push_back(std::norm(lensed.back()));
    }
    lensed[3] = 0.0; // a beam that adds nothing
    set.nx = nx, set.ny = ny, set.beams = int(h.size());
    set.h = h.data(), set.k = k.data(), set.lensed = lensed.data();
    set.gx = gx.data(), set.gy = gy.data();
    set.lens = &lens, set.vibration = &vibration;
    set.qxPerH = 0.05, set.qxPerK = 0.01, set.qyPerK = 0.06;
    set.intensity = intensity.data();
    set.pairThreshold = 1e-6;
  }

  static TMicroscope Microscope() {
    TMicroscope m;
    m.voltage = 200.0f;
    m.Update();
    m.focus = -300.0f, m.cs = 1e7f, m.delta = 40.0f, m.divergence = 0.4e-3f;
    return m;
  }
};

} // namespace beam_pair_sum_test

using namespace beam_pair_sum_test;

TEST(BeamPairSum, RowPartsAddTheSameSpectrumAsTheFirstBeams) {
  ShuffledBeams beams;
  const size_t size = size_t(ShuffledBeams::nx) * ShuffledBeams::ny;
  std::vector<std::complex<double>> reference(size);
  AddBeamPairs(beams.set, 0, beams.set.beams, reference.data());

  // The spectrum holds 35 rows of differences (Δk from −17 to 17; pairs 18
  // rows apart add nothing): up to a part for each.
  for (int asked : {1, 3, 16, 35, 1000}) {
    SCOPED_TRACE(asked);
    const BeamPairRows rows(beams.set, asked);
    ASSERT_GE(rows.Parts(), std::min(asked, 3));
    ASSERT_LE(rows.Parts(), std::min(asked, 35));
    std::vector<std::complex<double>> sum(size);
    // Parts in reverse: the order they run in does not matter.
    for (int part = rows.Parts() - 1; part >= 0; --part) {
      // Each part writes values no other part writes.
      std::vector<std::complex<double>> alone(size);
      rows.Add(part, alone.data());
      for (size_t i = 0; i < size; ++i)
        if (alone[i] != 0.0) ASSERT_EQ(sum[i], 0.0) << "value " << i << " written twice";
      rows.Add(part, sum.data());
    }
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(sum[i], reference[i]) << "value " << i;
  }
}

TEST(BeamPairSum, RowPartsShareThePairsEvenly) {
  ShuffledBeams beams;
  beams.set.intensity = nullptr;
  beams.vibration = VibrationEnvelope(0.0, 0.0, 0.0);
  // Count the pairs each part adds: every pair adds 1 with unit amplitudes
  // and no damping.
  std::fill(beams.lensed.begin(), beams.lensed.end(), 1.0);
  const TMicroscope coherent = [] {
    TMicroscope m = ShuffledBeams::Microscope();
    m.delta = 0.0f, m.divergence = 0.0f;
    return m;
  }();
  const TransferFunction lens(coherent);
  beams.set.lens = &lens;
  beams.set.coherent = true;
  const double pairs = double(beams.set.beams) * beams.set.beams;
  const BeamPairRows rows(beams.set, 4);
  ASSERT_EQ(rows.Parts(), 4);
  const size_t size = size_t(ShuffledBeams::nx) * ShuffledBeams::ny;
  for (int part = 0; part < 4; ++part) {
    std::vector<std::complex<double>> one(size);
    rows.Add(part, one.data());
    double added = 0.0;
    for (const auto& v : one) added += v.real();
    // A quarter, give or take the central row (about 1/14 of all pairs).
    EXPECT_NEAR(added / pairs, 0.25, 0.04) << "part " << part;
  }
}

TEST(BeamPairSum, NoBeamsNoParts) {
  ShuffledBeams beams;
  beams.set.beams = 0;
  const BeamPairRows rows(beams.set, 8);
  EXPECT_EQ(rows.Parts(), 0);
  std::vector<std::complex<double>> sum(4, 2.0);
  rows.Add(0, sum.data());
  EXPECT_EQ(sum[0], 2.0);
}

// The vibration damping comes from the transfer function: a pair whose
// difference frequency reaches the exponent 9 adds exactly nothing, one just
// below adds its exp(−q).
TEST(BeamPairSum, VibrationExponentNineCutsAPairToZero) {
  const double q1 = 0.05;  // 1/Å of Δh = 1
  for (const float vx : {19.0f, 19.1f}) {
    TMicroscope m;
    m.vibrationX = m.vibrationY = vx;
    const TransferFunction lens(m);
    const double exponent = lens.Vibration().Exponent(q1, 0.0);
    std::vector<int32_t> h{0, 1}, k{0, 0};
    std::vector<std::complex<double>> lensed{1.0, 1.0};
    std::vector<double> gx{0.0, q1}, gy{0.0, 0.0};
    BeamPairSet set;
    set.nx = 8, set.ny = 8, set.beams = 2;
    set.h = h.data(), set.k = k.data(), set.lensed = lensed.data(), set.gx = gx.data(), set.gy = gy.data();
    set.lens = &lens, set.coherent = true, set.vibration = &lens.Vibration();
    set.qxPerH = q1, set.qyPerK = q1;
    std::vector<std::complex<double>> spectrum(64);
    AddBeamPairs(set, 0, 2, spectrum.data());
    if (exponent >= 9.0) {
      EXPECT_EQ(lens.VibrationDamping(q1, 0.0), 0.0);
      EXPECT_EQ(spectrum[1], 0.0);
    } else {
      EXPECT_GT(exponent, 8.9);
      EXPECT_NEAR(std::abs(spectrum[1]), std::exp(-exponent), 1e-12);
    }
    EXPECT_NEAR(spectrum[0].real(), 2.0, 1e-12);
  }
}
