#include "image/ElectronDose.h"

#include <QList>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <unistd.h>
#include <vector>

#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/Random.h"
#include "core/progress/ParallelParts.h"
#include "image/TImage.h"

namespace {

DoseModifierKeyQuery gDoseShiftQuery = nullptr;
DoseModifierKeyQuery gDoseOptionQuery = nullptr;

bool shiftHeld() { return gDoseShiftQuery != nullptr && gDoseShiftQuery(); }
bool optionHeld() { return gDoseOptionQuery != nullptr && gDoseOptionQuery(); }

// Fewer hits than this are thrown on the calling thread.
constexpr int kParallelHits = 100000;

// A pixel's tickets: its value rounded half away from zero; negative values
// count as no dose.
// Totals beyond this never fit in memory; sums stop growing here.
constexpr int64_t kTicketLimit = int64_t(1) << 53;

int64_t ticketsOf(float v) {
  if (!(v > 0.0f)) return 0;
  const double t = double(v) + 0.5;
  return t >= double(kTicketLimit) ? kTicketLimit : int64_t(t);
}

int64_t ticketTotal(const float* values, int64_t n, int stride) {
  int64_t total = 0;
  for (int64_t k = 0; k < n && total < kTicketLimit; ++k) total += ticketsOf(values[k * stride]);
  return std::min(total, kTicketLimit);
}

int64_t physicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
  return pages > 0 && pageSize > 0 ? int64_t(pages) * pageSize : INT64_MAX;
}

// The ticket table: pixel k listed as many times as its tickets. Empty, after
// the message, when it would not fit in memory.
bool buildTicketTable(const float* values, int64_t n, int stride, int64_t total, std::vector<uint32_t>& table) {
  const int64_t bytes = total * int64_t(sizeof(uint32_t));
  const QString step = QStringLiteral("building the electron-dose ticket table");
  if (total < 0 || total > int64_t(table.max_size()) || bytes > physicalMemory() / 2) {
    PutMessage(OutOfMemoryText(step, total < 0 ? 0 : bytes));
    return false;
  }
  try {
    table.resize(size_t(total));
  } catch (const std::exception&) {
    PutOutOfMemory(step);
    return false;
  }
  size_t next = 0;
  for (int64_t k = 0; k < n; ++k)
    for (int64_t t = ticketsOf(values[k * stride]); t > 0; --t) table[next++] = uint32_t(k);
  return true;
}

void throwTicketHits(float* pixels, int w, int h, const uint32_t* tickets, uint64_t total, int64_t hits) {
  if (total == 0) return;
  PCG32& rng = Random::engine();
  for (int64_t i = 0; i < hits; ++i) {
    const uint32_t k = tickets[Random::integer(rng, 0ULL, total - 1)];
    const uint32_t row = k / uint32_t(w), column = k % uint32_t(w);
    if (row < uint32_t(h)) pixels[int64_t(row) * w + column] += 1.0f;
  }
}

// Throws count hits onto the w x h pixels: on the calling thread for small
// counts (or with Option held), else split into partial images on the part threads.
void throwHits(float* destination, int w, int h, const std::vector<uint32_t>& table, int count) {
  if (count <= 0) return;
  if (count < kParallelHits || optionHeld()) {
    throwTicketHits(destination, w, h, table.data(), table.size(), count);
    return;
  }
  const int parts = std::max(1, QThread::idealThreadCount());
  QList<TImage*> jobs;
  for (int i = 0; i < parts; ++i) {
    auto* part = new TImage(w, h, nullptr, 90.0f, FloatData);
    const int quota = (i < parts - 1) ? count / parts : count - (parts - 1) * (count / parts);
    part->mUserData = new int(quota);
    jobs.append(part);
  }
  auto* tickets = const_cast<uint32_t*>(table.data());
  const unsigned long long total = table.size();
  RunForEachIndex(parts, [&](int i) { calculatePartialSparseImage(jobs[i], tickets, total); });
  const int64_t n = int64_t(w) * h;
  for (TImage* part : jobs) {
    const float* counts = part->mArray->data;
    for (int64_t k = 0; k < n; ++k) destination[k] += counts[k];
    delete static_cast<int*>(part->mUserData);
    part->mUserData = nullptr;
    delete part;
  }
}

// A working copy of the probability image: intensities for complex data.
std::unique_ptr<TImage> workingCopy(TImage* image) {
  auto copy = std::make_unique<TImage>(image, nullptr);
  if (copy->mArray->isComplex) copy->Intensity();
  return copy;
}

// The mean that the ticket scale refers to: the pixels' mean, or, when
// negative pixels pull it to zero or below, the mean of the dose they carry
// (negative pixels count as none).
double doseMean(const TArray& a, double mean) {
  if (mean > 0.0 && std::isfinite(mean)) return mean;
  double sum = 0.0;
  for (int k = 0; k < a.count; ++k) sum += std::max(0.0f, a.data[k]);
  return a.count > 0 ? sum / a.count : 0.0;
}

// Scales the copy so that a pixel of the given mean holds `value` tickets.
void scaleToTickets(TImage& copy, double mean, double value) {
  mean = doseMean(*copy.mArray, mean);
  if (!(mean > 0.0)) {
    *copy.mArray = 0.0f;
    return;
  }
  *copy.mArray *= float(value / mean);
  copy.mArray->InvalidateStatistics();
  copy.mData = copy.mArray->data;
}

TImage* zeroImage(int w, int h) { return new TImage(w, h, nullptr, 90.0f, FloatData); }

// The exact sampler on the source's pixels (intensities for complex data).
TImage* exactSparseImage(TImage* image, int count) {
  const int w = image->mWidth, h = image->mHeight;
  const int64_t n = int64_t(w) * h;
  std::vector<float> weights(size_t(std::max<int64_t>(n, 0)));
  const TArray& a = *image->mArray;
  for (int64_t k = 0; k < n; ++k) {
    if (a.isComplex) {
      const float re = a.data[2 * k], im = a.data[2 * k + 1];
      weights[k] = re * re + im * im;
    } else {
      weights[k] = a.data[k];
    }
  }
  // Seeded from the random engine, so two runs started in the same second differ.
  PCG32& rng = Random::engine();
  const uint64_t seed = (uint64_t(rng()) << 32) | rng();
  const auto counts = simulateHitsFromPsiSquared(weights.data(), w, h, count > 0 ? uint64_t(count) : 0, seed);
  TImage* result = zeroImage(w, h);
  for (int64_t k = 0; k < n; ++k) result->mArray->data[k] = float(counts[k]);
  result->SetMeanAndStandardDeviation();
  return result;
}

} // namespace

void SetDoseModifierKeyQueries(DoseModifierKeyQuery shift, DoseModifierKeyQuery option) {
  gDoseShiftQuery = shift;
  gDoseOptionQuery = option;
}

void calculatePartialSparseImage(TImage* part, unsigned int* tickets, unsigned long long ticketCount) {
  const int quota = part->mUserData ? *static_cast<int*>(part->mUserData) : 0;
  if (quota > 0) throwTicketHits(part->mArray->data, part->mWidth, part->mHeight, tickets, ticketCount, quota);
}

TImage* CreateSparseImage(TImage* image, int count, double value) {
  if (image == nullptr || image->mArray == nullptr) return nullptr;
  if (shiftHeld()) return exactSparseImage(image, count);
  const int w = image->mWidth, h = image->mHeight;
  const int64_t n = int64_t(w) * h;
  if (n == 0) return zeroImage(w, h);
  std::unique_ptr<TImage> copy = workingCopy(image);
  scaleToTickets(*copy, copy->mArray->Mean(), value);
  const int64_t total = ticketTotal(copy->mArray->data, n, 1);
  if (total == 0) return zeroImage(w, h);
  std::vector<uint32_t> table;
  if (!buildTicketTable(copy->mArray->data, n, 1, total, table)) return nullptr;
  auto* result = new TImage(copy.get(), nullptr);
  *result->mArray = 0.0f;
  throwHits(result->mArray->data, w, h, table, count);
  result->mArray->InvalidateStatistics();
  result->SetMeanAndStandardDeviation();
  table.clear();
  copy.reset();
  if (!image->mArray->isComplex) return result;

  // A noisy wave: amplitude the square root of the counts, phase the source's.
  result->mArray->sqrt();
  TImage phase(image, nullptr);
  phase.Phase(0);
  auto* wave = new TImage(image, nullptr);
  float* z = wave->mArray->data;
  const float* amplitude = result->mArray->data;
  const float* phi = phase.mArray->data;
  for (int64_t k = 0; k < n; ++k) {
    z[2 * k] = amplitude[k] * std::cos(phi[k]);
    z[2 * k + 1] = amplitude[k] * std::sin(phi[k]);
  }
  wave->mArray->InvalidateStatistics();
  wave->SetMeanAndStandardDeviation();
  delete result;
  return wave;
}

void updateSparseImage(TImage* image, TImage* target, int count, double value) {
  if (image == nullptr || image->mArray == nullptr || target == nullptr || target->mArray == nullptr) return;
  const int w = image->mWidth, h = image->mHeight;
  const int64_t n = int64_t(w) * h;
  if (target->mWidth != w || target->mHeight != h || target->mArray->isComplex) {
    PutMessage("The dose image must be a real image of the size of the probability image");
    return;
  }
  if (n < 1) return;
  const double mean = image->mArray->Mean();
  image->mMean = mean;
  std::unique_ptr<TImage> copy = workingCopy(image);
  scaleToTickets(*copy, mean, value);
  const int64_t total = ticketTotal(copy->mArray->data, n, 1);
  if (total == 0) return;
  std::vector<uint32_t> table;
  if (!buildTicketTable(copy->mArray->data, n, 1, total, table)) return;
  copy.reset();
  throwHits(target->mArray->data, w, h, table, count);
  target->mArray->InvalidateStatistics();
}

// ---- the exact sampler ------------------------------------------------------------------

void Philox4x32x10(uint32_t c[4], uint32_t k0, uint32_t k1) {
  for (int round = 0; round < 10; ++round) {
    const uint64_t p0 = uint64_t(0xD2511F53u) * c[0];
    const uint64_t p1 = uint64_t(0xCD9E8D57u) * c[2];
    const uint32_t hi0 = uint32_t(p0 >> 32), lo0 = uint32_t(p0);
    const uint32_t hi1 = uint32_t(p1 >> 32), lo1 = uint32_t(p1);
    const uint32_t n0 = hi1 ^ c[1] ^ k0, n2 = hi0 ^ c[3] ^ k1;
    c[0] = n0;
    c[1] = lo1;
    c[2] = n2;
    c[3] = lo0;
    k0 += 0x9E3779B9u;
    k1 += 0xBB67AE85u;
  }
}

namespace {

struct AliasTable {
  std::vector<float> probability;
  std::vector<uint32_t> alias;
  uint32_t size = 0;
};

AliasTable buildAliasTable(const float* weights, uint32_t n) {
  AliasTable t;
  t.size = n;
  t.probability.assign(n, 1.0f);
  t.alias.resize(n);
  for (uint32_t i = 0; i < n; ++i) t.alias[i] = i;
  std::vector<double> w(n);
  for (uint32_t i = 0; i < n; ++i) w[i] = weights[i] > 0.0f ? double(weights[i]) : 0.0;
  // Compensated summation in extended precision.
  long double sum = 0.0L, compensation = 0.0L;
  for (uint32_t i = 0; i < n; ++i) {
    const long double y = (long double)w[i] - compensation;
    const long double s = sum + y;
    compensation = (s - sum) - y;
    sum = s;
  }
  const double total = double(sum);
  if (n == 0 || !(total > 0.0)) return t;
  std::vector<double> scaled(n);
  std::vector<uint32_t> small, large;
  for (uint32_t i = 0; i < n; ++i) {
    scaled[i] = w[i] * (double(n) / total);
    (scaled[i] < 1.0 ? small : large).push_back(i);
  }
  while (!small.empty() && !large.empty()) {
    const uint32_t l = small.back();
    small.pop_back();
    const uint32_t g = large.back();
    large.pop_back();
    t.probability[l] = float(scaled[l]);
    t.alias[l] = g;
    scaled[g] = (scaled[g] + scaled[l]) - 1.0;
    (scaled[g] < 1.0 ? small : large).push_back(g);
  }
  for (auto* rest : {&large, &small})
    while (!rest->empty()) {
      const uint32_t i = rest->back();
      rest->pop_back();
      t.probability[i] = 1.0f;
      t.alias[i] = i;
    }
  return t;
}

std::vector<unsigned long long> throwExactHits(const AliasTable& table, uint64_t first, uint64_t count, uint64_t seed) {
  std::vector<unsigned long long> counts(table.size, 0);
  const uint32_t k0 = uint32_t(seed), k1 = uint32_t(seed >> 32);
  for (uint64_t j = first; j < first + count; ++j) {
    const uint64_t mixed = j ^ seed;
    uint32_t c[4] = {uint32_t(j), uint32_t(j >> 32), uint32_t(mixed), uint32_t(mixed >> 32)};
    Philox4x32x10(c, k0, k1);
    const uint64_t bits = (uint64_t(c[0]) << 32) | c[1];
    const auto column = uint32_t((static_cast<unsigned __int128>(bits) * table.size) >> 64);
    const double u = double((uint64_t(c[2]) << 21) | (c[3] >> 11)) * 0x1.0p-53;
    const uint32_t pixel = double(table.probability[column]) > u ? column : table.alias[column];
    ++counts[pixel];
  }
  return counts;
}

} // namespace

std::vector<unsigned long long> simulateHitsFromPsiSquared(const float* weights, int w, int h,
                                                           unsigned long long hits, unsigned long long seed) {
  return simulateHitsFromPsiSquared(weights, w, h, hits, seed, QThread::idealThreadCount());
}

std::vector<unsigned long long> simulateHitsFromPsiSquared(const float* weights, int w, int h,
                                                           unsigned long long hits, unsigned long long seed,
                                                           int tasks) {
  const int64_t n64 = (w > 0 && h > 0) ? int64_t(w) * h : 0;
  const auto n = uint32_t(n64);
  std::vector<unsigned long long> result(n, 0);
  if (n == 0) return result;
  const AliasTable table = buildAliasTable(weights, n);
  const uint64_t P = uint64_t(std::max(1, tasks));
  // Task i throws the hits offset … offset + quota − 1 of the whole run.
  std::vector<std::vector<unsigned long long>> counts(P);
  RunForEachIndex(int(P), [&](int i) {
    const uint64_t task = uint64_t(i), offset = task * (hits / P) + std::min<uint64_t>(task, hits % P);
    counts[task] = throwExactHits(table, offset, hits / P + (task < hits % P ? 1 : 0), seed);
  });
  for (const std::vector<unsigned long long>& part : counts)
    for (uint32_t k = 0; k < n; ++k) result[k] += part[k];
  return result;
}

// ---- single random pixels -------------------------------------------------------------

namespace {

struct RandomPixelCache {
  const TImage* image = nullptr;
  std::vector<uint32_t> table;
};

RandomPixelCache& randomPixelCache() {
  static RandomPixelCache cache;
  return cache;
}

} // namespace

void CreateRandomPixel(TImage* image, int& x, int& y) {
  RandomPixelCache& cache = randomPixelCache();
  if (image == nullptr) {
    cache.image = nullptr;
    std::vector<uint32_t>().swap(cache.table);
    return;
  }
  if (image->mArray == nullptr || image->mWidth < 1) return;
  if (cache.image != image) {
    const TArray& a = *image->mArray;
    const int stride = a.isComplex ? 2 : 1;
    const int64_t n = int64_t(a.width) * a.height;
    std::vector<uint32_t>().swap(cache.table);
    cache.image = nullptr;
    if (!buildTicketTable(a.data, n, stride, ticketTotal(a.data, n, stride), cache.table)) return;
    cache.image = image;
  }
  if (cache.table.empty()) {
    PutMessage("The image has no positive pixel values to draw a random pixel from");
    return;
  }
  const uint32_t k = cache.table[Random::integer(Random::engine(), 0ULL, cache.table.size() - 1)];
  y = int(k / uint32_t(image->mWidth));
  x = int(k % uint32_t(image->mWidth));
}
