#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "core/Platform.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/TArray.h"
#include "tests/core/ArrayTestSupport.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/MachineMemoryLeft.h"

namespace {

std::unique_ptr<TArray> ramp(int w, int h) {
  auto a = std::make_unique<TArray>(w, h, RealArraySpace);
  for (int i = 0; i < w * h; ++i) a->data[i] = float(i);
  return a;
}

} // namespace

TEST(TArray, ByteCounterFollowsEveryBuffer) {
  const int64_t start = allocatedArrayBytes();
  {
    TArray a(4, 3, ComplexArraySpace);
    EXPECT_EQ(allocatedArrayBytes() - start, 96);
    EXPECT_EQ(a.count, 12);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(a.data[i], 0.0f);
    a.MakeReal();
    EXPECT_EQ(allocatedArrayBytes() - start, 48);
    a.MakeComplex();
    EXPECT_EQ(allocatedArrayBytes() - start, 96);
    a.ConvertToFloat();
    EXPECT_EQ(allocatedArrayBytes() - start, 48);
    a.ConvertToReciprocalSpaceStorage();
    EXPECT_EQ(allocatedArrayBytes() - start, 48);
    a.SetData(nullptr, 8, 2);
    EXPECT_EQ(allocatedArrayBytes() - start, 64);
    TArray copy(a);
    EXPECT_EQ(allocatedArrayBytes() - start, 128);
  }
  EXPECT_EQ(allocatedArrayBytes(), start);

  auto* empty = new TArray(0, 0, RealArraySpace);
  EXPECT_FALSE(TArray::AssertArray(&empty));
  EXPECT_EQ(empty, nullptr);
  EXPECT_EQ(allocatedArrayBytes(), start);
}

TEST(TArray, ConstructorsFromVectorsAndPairs) {
  const TArray row(std::vector<double>{1.5, 2.5});
  EXPECT_EQ(row.width, 2);
  EXPECT_EQ(row.height, 1);
  EXPECT_FALSE(row.isComplex);

  const TArray grid(std::vector<std::vector<std::complex<double>>>{{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}});
  EXPECT_TRUE(grid.isComplex);
  EXPECT_EQ(grid.width, 2);
  EXPECT_EQ(grid.data[2 * 3 + 1], 8.0f);

  TArray re(2, 1, RealArraySpace), im(2, 1, RealArraySpace);
  re.data[0] = 1; re.data[1] = 2; im.data[0] = 3; im.data[1] = 4;
  re.storageMode = ReciprocalSpaceStorage;
  const TArray pair(re, im);
  EXPECT_TRUE(pair.isComplex);
  EXPECT_EQ(pair.storageMode, ReciprocalSpaceStorage);
  EXPECT_EQ(pair.data[2], 2.0f);
  EXPECT_EQ(pair.data[3], 4.0f);

  const double doubles[] = {1.25, -2.5, 3.0, 4.0};
  const TArray fromDoubles(2, 2, doubles, DoubleData);
  EXPECT_EQ(fromDoubles.data[1], -2.5f);
}

TEST(TArray, CopiesWholeOrRectangle) {
  auto a = ramp(4, 4);
  a->storageMode = ReciprocalSpaceStorage;
  a->cachedMean = 7.5;
  const TArray whole(*a);
  EXPECT_EQ(whole.storageMode, ReciprocalSpaceStorage);
  EXPECT_EQ(whole.cachedMean, 7.5);

  const TRect r(1, 1, 3, 3);
  const TArray part(a.get(), &r);
  EXPECT_EQ(part.width, 2);
  EXPECT_EQ(part.height, 2);
  EXPECT_EQ(part.storageMode, RealSpaceStorage);
  EXPECT_EQ(part.cachedMean, kStatisticNotComputed);
  EXPECT_EQ(part.data[0], 5.0f);
  EXPECT_EQ(part.data[3], 10.0f);

  // A rectangle of no column or no row gives an array of no element, and no
  // row is copied into the buffer it does not have (the sanitizer steps run
  // this).
  for (const TRect& empty : {TRect(4, 0, 4, 4), TRect(0, 2, 4, 2)}) {
    const TArray none(a.get(), &empty);
    EXPECT_EQ(none.width * none.height, 0);
    EXPECT_EQ(none.count, 0);
  }
}

TEST(TArray, StorageConversions) {
  auto a = ramp(4, 4);
  a->ConvertToReciprocalSpaceStorage();
  EXPECT_EQ(a->storageMode, ReciprocalSpaceStorage);
  EXPECT_EQ(a->data[0], 10.0f);            // (2, 2) moved to (0, 0)
  EXPECT_EQ(a->data[2 * 4 + 2], 0.0f);     // and (0, 0) to (2, 2)
  a->ConvertToRealSpaceStorage();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(a->data[y * 4 + x], (x == 0 || y == 0) ? 0.0f : float(y * 4 + x));

  // Odd sizes, complex data: back and forth is exact away from row and column 0.
  TArray c(5, 3, ComplexArraySpace);
  for (int i = 0; i < 30; ++i) c.data[i] = float(i + 1);
  c.ConvertToReciprocalSpaceStorage();
  EXPECT_EQ(c.data[0], float(2 * (1 * 5 + 2) + 1));  // (2, 1) moved to (0, 0)
  c.ConvertToRealSpaceStorage();
  EXPECT_EQ(c.data[2 * (2 * 5 + 3) + 1], float(2 * (2 * 5 + 3) + 2));

  // A single row or column keeps its data: the plain cyclic exchange.
  for (auto [w, h] : {std::pair{5, 1}, std::pair{1, 6}}) {
    auto line = ramp(w, h);
    line->ConvertToReciprocalSpaceStorage();
    line->ConvertToRealSpaceStorage();
    for (int i = 0; i < w * h; ++i) EXPECT_EQ(line->data[i], float(i)) << w << "x" << h;
  }
}

TEST(TArray, ConvertStorageIsExactlyInvertible) {
  for (auto [w, h] : {std::pair{4, 4}, std::pair{5, 3}, std::pair{6, 7}}) {
    auto a = ramp(w, h);
    a->storageMode = ReciprocalSpaceStorage;
    a->ConvertStorage(RealSpaceStorage);
    EXPECT_EQ(a->storageMode, RealSpaceStorage);
    // new((x - w/2) mod w, (y - h/2) mod h) = old(x, y), both axes as they run
    for (auto [x, y] : {std::pair{0, 1}, std::pair{w - 1, 0}, std::pair{1, h - 1}}) {
      const int nx = ((x - w / 2) % w + w) % w, ny = ((y - h / 2) % h + h) % h;
      EXPECT_EQ(a->data[ny * w + nx], float(y * w + x)) << w << "x" << h << " at " << x << ", " << y;
    }
    a->ConvertStorage(ReciprocalSpaceStorage);
    for (int i = 0; i < w * h; ++i) EXPECT_EQ(a->data[i], float(i));
  }
}

TEST(TArray, SetDataConvertsEachType) {
  const int8_t i8[] = {-3, 4};
  const uint16_t u16[] = {65535, 2};
  const int32_t i32[] = {-100000, 7};
  const uint32_t u32[] = {4000000000u, 1};
  const float f32[] = {1.5f, -2.0f};
  const double f64[] = {0.1, 1e10};
  struct { ImageDataType type; const void* src; float first; } cases[] = {
      {Int8Data, i8, -3.0f},        {UInt16Data, u16, 65535.0f}, {Int32Data, i32, -100000.0f},
      {UInt32Data, u32, 4.0e9f},    {FloatData, f32, 1.5f},      {DoubleData, f64, 0.1f}};
  for (const auto& c : cases) {
    TArray a(2, 1, ComplexArraySpace);
    a.SetData(c.src, c.type, false);
    EXPECT_FALSE(a.isComplex) << c.type;
    EXPECT_EQ(a.data[0], c.first) << c.type;
  }

  const double pairs[] = {1, 2, 3, 4};
  TArray z(2, 1, RealArraySpace);
  z.SetData(pairs, ComplexDoubleData, false);
  EXPECT_TRUE(z.isComplex);
  EXPECT_EQ(z.data[3], 4.0f);

  const unsigned char colour[] = {0, 100, 200, 50};
  TArray grey(1, 1, RealArraySpace);
  grey.SetData(colour, ColorData, false);
  EXPECT_FLOAT_EQ(grey.data[0], 153.5f);

  const float columns[] = {1, 2, 3, 4, 5, 6};
  TArray byColumn(3, 2, RealArraySpace);
  byColumn.SetData(columns, FloatData, true);
  const float expected[] = {1, 3, 5, 2, 4, 6};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(byColumn.data[i], expected[i]);

  TArray kept(2, 1, RealArraySpace);
  kept.data[0] = 9;
  kept.SetData(f32, ImageDataType(11), false);
  EXPECT_EQ(kept.data[0], 9.0f);
}

TEST(TArray, ConvertToFloatAndInverse) {
  TArray a(3, 1, ComplexArraySpace);
  for (int i = 0; i < 6; ++i) a.data[i] = float(i);
  a.ConvertToFloat();
  EXPECT_FALSE(a.isComplex);
  EXPECT_EQ(a.data[0], 0.0f);
  EXPECT_EQ(a.data[1], 2.0f);
  EXPECT_EQ(a.data[2], 4.0f);
  a.inverse();
  EXPECT_EQ(a.data[0], 0.0f);
  EXPECT_EQ(a.data[1], 0.5f);
}

TEST(TArray, MemAssertNamesTheBytes) {
  CapturingMessageSink sink;
  TArray::MemAssert(true, 10);
  TArray::MemAssert(false, 10);
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(sink.messages()[0], "Memory Failure: Failed to allocate 40 bytes");
}

TEST(TArray, RefusesSizesBeyondThirtyTwoBits) {
  const int64_t start = allocatedArrayBytes();
  EXPECT_THROW(TArray(70000, 70000, RealArraySpace), std::bad_alloc);
  EXPECT_EQ(allocatedArrayBytes(), start);
}

// A refused array tells the size it asked for (and what could be had, when
// the memory was looked at), and the one box of a step out of memory says
// the step and those; a plain bad_alloc leaves them out.
TEST(TArray, ARefusedAllocationSaysTheStepAndTheSizeAskedFor) {
  const struct {
    int w, h;
    ArraySpace space;
    int64_t bytes;
    const char* text;
  } cases[] = {
      {70000, 70000, RealArraySpace, int64_t(70000) * 70000 * 4,
       "Out of Memory while making the test array: 18.25 GB asked for"},
      {70000, 70000, ComplexArraySpace, int64_t(70000) * 70000 * 8,
       "Out of Memory while making the test array: 36.51 GB asked for"},
  };
  for (const auto& c : cases) {
    CapturingMessageSink sink;
    try {
      TArray(c.w, c.h, c.space);
      ADD_FAILURE() << "no refusal";
    } catch (const AllocationFailure& failure) {
      EXPECT_EQ(failure.Bytes(), c.bytes);
      EXPECT_EQ(failure.Room(), kRoomUnknown);  // refused by its count, before the memory is looked at
      PutOutOfMemory("making the test array");
    }
    EXPECT_EQ(sink.messages(), QStringList{c.text});
  }
  EXPECT_EQ(OutOfMemoryText("a step", 300 * 1024 * 1024 + 52429), "Out of Memory while a step: 300.1 MB asked for");
  EXPECT_EQ(OutOfMemoryText("a step", 300 * 1024 * 1024, 0), "Out of Memory while a step: 300.0 MB asked for, 0.0 KB can be had");
  EXPECT_EQ(OutOfMemoryText("a step", 0, int64_t(3) << 29), "Out of Memory while a step: 1.50 GB can be had");
  EXPECT_EQ(OutOfMemoryText("a step", 12 * 1024 + 100), "Out of Memory while a step: 12.1 KB asked for");
  EXPECT_EQ(OutOfMemoryText("", 0), "Out of Memory");
  CapturingMessageSink sink;
  try {
    throw std::bad_alloc();
  } catch (...) {
    PutOutOfMemory("a step");
  }
  EXPECT_EQ(sink.messages(), QStringList{"Out of Memory while a step"});
}

// A buffer is refused where its pages could not be had when written: past
// what the machine can still give (the allocator would grant it, and the
// kernel end the program at the first write), and below an address-space
// limit, where it would take the room FFTW's own working memory needs (FFTW
// ends the program when that allocation fails). What fits is granted.
TEST(TArray, ABufferIsRefusedPastTheMemoryLeft) {
  const uint64_t left = MachineMemoryLeftBytes();
  ASSERT_GT(left, 0u);
  const int64_t tooMany = int64_t(left / sizeof(float)) + (int64_t(256) << 18);
  try {
    float* p = AllocateArrayBuffer(tooMany);
    FreeArrayBuffer(p, tooMany);
    ADD_FAILURE() << "a buffer past the " << left << " bytes left was granted";
  } catch (const AllocationFailure& failure) {
    EXPECT_EQ(failure.Bytes(), tooMany * int64_t(sizeof(float)));
  }

#if defined(QUORIN_ADDRESS_SANITIZER) || defined(QUORIN_THREAD_SANITIZER)
  GTEST_SKIP() << "the sanitizers reserve the address space themselves";
#else
  constexpr int64_t kRoom = int64_t(96) << 20, kMB = int64_t(1) << 18;  // kMB: the floats of a megabyte
  const AddressSpaceLimit limit(kRoom);
  ASSERT_TRUE(limit.Set());
  const struct {
    int64_t floats;
    bool granted;
  } cases[] = {
      {kRoom / 4 - 4 * kMB, false},  // fits the address space, not beside FFTW's room
      {kRoom / 4 - 48 * kMB, true},
      {1, true},
  };
  for (const auto& c : cases) {
    float* p = nullptr;
    try {
      p = AllocateArrayBuffer(c.floats);
    } catch (const AllocationFailure&) {
    }
    EXPECT_EQ(p != nullptr, c.granted) << c.floats << " floats";
    FreeArrayBuffer(p, c.floats);
  }
  // FFTW's working memory is still there beside the largest buffer granted.
  const int64_t most = (AddressSpaceLeftBytes() - int64_t(8 * kFFTWWorkingMemoryBytes)) / 4 - kMB;
  float* p = AllocateArrayBuffer(most);
  EXPECT_TRUE(FFTWWorkingMemoryAvailable());
  FreeArrayBuffer(p, most);
#endif
}

// Arrays far below the size that is looked at one by one are held to the
// machine's memory in sum: kept, they are refused before they take the
// memory kept for what the program takes besides them, on one thread or on
// several at once, each refusal with its own size; what is freed can be had
// again, and arrays made and freed in turn are never refused however many
// there are.
TEST(TArray, SmallBuffersAreHeldToTheMachinesMemoryInSum) {
  constexpr int64_t kLeft = int64_t(384) << 20;
  struct Case {
    int threads;
    int64_t floats;
  };
  for (const Case c : {Case{1, int64_t(1) << 18}, Case{4, int64_t(1) << 16}, Case{1, 1000}}) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads of " << c.floats << " floats");
    const int64_t bytes = c.floats * int64_t(sizeof(float));
    const MachineMemoryLeft machine(kLeft);
    std::mutex guard;
    std::vector<float*> held;
    std::vector<int64_t> refusedSizes;
    const auto fill = [&] {
      for (;;) {
        try {
          float* p = AllocateArrayBuffer(c.floats);
          const std::lock_guard<std::mutex> lock(guard);
          held.push_back(p);
        } catch (const AllocationFailure& failure) {
          const std::lock_guard<std::mutex> lock(guard);
          refusedSizes.push_back(failure.Bytes());
          return;
        }
      }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < c.threads; ++t) threads.emplace_back(fill);
    for (std::thread& t : threads) t.join();
    const int64_t total = int64_t(held.size()) * bytes;
    // Refused at the first look that finds less than the memory kept left:
    // a step at most after the last look that found it.
    EXPECT_LE(total, kLeft - kMachineMemoryKeptBytes + kMachineMemoryStepBytes + c.threads * bytes);
    EXPECT_GT(total, kLeft - kMachineMemoryKeptBytes - kMachineMemoryStepBytes - bytes);
    EXPECT_EQ(refusedSizes, std::vector<int64_t>(size_t(c.threads), bytes));
    // Half given back, the next array is granted at once.
    for (size_t i = held.size() / 2; i < held.size(); ++i) FreeArrayBuffer(held[i], c.floats);
    held.resize(held.size() / 2);
    float* again = nullptr;
    EXPECT_NO_THROW(again = AllocateArrayBuffer(c.floats));
    FreeArrayBuffer(again, c.floats);
    for (float* p : held) FreeArrayBuffer(p, c.floats);
    // Ten times the machine's memory made and freed in turn.
    for (int64_t made = 0; made < 10 * kLeft; made += bytes) FreeArrayBuffer(AllocateArrayBuffer(c.floats), c.floats);
  }
}

TEST(TArray, ConstantsAndLayout) {
  EXPECT_DOUBLE_EQ(Pi, M_PI);
  EXPECT_DOUBLE_EQ(Tau, 2 * M_PI);
  EXPECT_DOUBLE_EQ(PiHalf, M_PI / 2);
  static_assert(sizeof(Cmplx) == 2 * sizeof(float));
}
