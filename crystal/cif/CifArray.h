#pragma once
// The CIF library's one container: elements held by value in one block of
// storage that grows geometrically, subscripts checked through the
// range-error hook (CifString.h) against the number of elements. Elements
// move inside the storage as bytes, so an element type must not point into
// its own object.
//
// Also the three records kept only in such arrays: CifCategoryIndex,
// CifRelatedItem and CifAlias.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "core/Platform.h"
#include "crystal/cif/CifString.h"

// A large table's storage is asked to be backed by huge pages where the
// system offers them on request: filling fresh memory of a few hundred
// megabytes (the columns of a large mmCIF file) otherwise spends most of
// its time in the kernel, one fault and one zeroed page every 4 KB. Only
// the whole huge pages inside the block are advised; the call is a hint,
// and failing it changes nothing.
inline void CifAdviseLargeBlock(void* block, size_t bytes) { AdviseHugePages(block, bytes, size_t(4) << 20); }

// How an array's elements end when many end together (a range destroyed);
// an element type may give a faster way than one destructor after another
// (the table's values do, CifTables.h).
template <class T>
struct CifElementsEnd {
  static void Destroy(T* elements, unsigned n) {
    for (unsigned i = 0; i < n; ++i) elements[i].~T();
  }
};

template <class T>
class CifArray {
public:
  virtual ~CifArray() = default;
  virtual unsigned Set(const T* source, unsigned n) = 0;
  virtual unsigned Size() const = 0;
  virtual unsigned Insert(unsigned at, const T* source, unsigned n) = 0;

  unsigned Count() const { return _count; }
  // The element at i; a subscript at or beyond Count goes to the hook, whose
  // answer is used instead.
  T& operator[](unsigned i) {
    if (i >= _count) i = HandleRangeError("CifArray", i, _count);
    return _elements[i];
  }
  const T& operator[](unsigned i) const {
    if (i >= _count) i = HandleRangeError("CifArray", i, _count);
    return _elements[i];
  }
  // Unchecked access for loops bounded by Count.
  T* Data() { return _elements; }
  const T* Data() const { return _elements; }

protected:
  CifArray() = default;
  CifArray(const CifArray&) = delete;
  CifArray& operator=(const CifArray&) = delete;

  T* _elements = nullptr;
  uint32_t _count = 0;
  uint32_t _allocated = 0;
};

template <class T>
class VarCifArray : public CifArray<T> {};

template <class T>
class DymVarCifArray : public VarCifArray<T> {
public:
  explicit DymVarCifArray(unsigned slotCount = 1) {
    this->_elements = Storage(slotCount);
    this->_allocated = this->_elements ? slotCount : 0;
  }
  ~DymVarCifArray() override {
    Destroy(0, this->_count);
    std::free(this->_elements);
    this->_elements = nullptr;
  }

  unsigned Set(const T* source, unsigned n) override {
    if (n < this->_count) DeleteAt(n, this->_count - n);
    const unsigned common = this->_count < n ? this->_count : n;
    for (unsigned i = 0; i < common; ++i) this->_elements[i] = source[i];
    if (n > this->_count) return this->Insert(this->_count, source + this->_count, n - this->_count);
    return n;
  }
  unsigned Size() const override { return this->_allocated; }
  unsigned Insert(unsigned at, const T* source, unsigned n) override {
    const unsigned freeSlots = this->_allocated - this->_count;
    const unsigned k = n < freeSlots ? n : freeSlots;
    if (k == 0) return 0;
    if (at < this->_count) {
      std::memmove(static_cast<void*>(this->_elements + at + k), static_cast<const void*>(this->_elements + at),
                   size_t(this->_count - at) * sizeof(T));
    } else {
      at = this->_count;
    }
    // The slotCount are raw until each copy is made; a throwing copy leaves the
    // count at what was constructed.
    unsigned made = 0;
    try {
      for (; made < k; ++made) new (static_cast<void*>(this->_elements + at + made)) T(source[made]);
    } catch (...) {
      std::memmove(static_cast<void*>(this->_elements + at + made), static_cast<const void*>(this->_elements + at + k),
                   size_t(this->_count - at) * sizeof(T));
      this->_count += made;
      throw;
    }
    this->_count += k;
    return k;
  }
  unsigned DeleteAt(unsigned at, unsigned n) {
    if (at >= this->_count || n == 0) return 0;
    const unsigned end = n > this->_count - at ? this->_count : at + n;
    Destroy(at, end);
    std::memmove(static_cast<void*>(this->_elements + at), static_cast<const void*>(this->_elements + end),
                 size_t(this->_count - end) * sizeof(T));
    this->_count -= end - at;
    return end - at;
  }

protected:
  static T* Storage(unsigned slotCount) {
    if (slotCount == 0) return nullptr;
    void* block = std::malloc(size_t(slotCount) * sizeof(T));
    if (!block) throw std::bad_alloc();
    CifAdviseLargeBlock(block, size_t(slotCount) * sizeof(T));
    return static_cast<T*>(block);
  }
  void Destroy(unsigned from, unsigned to) {
    if (to > from) CifElementsEnd<T>::Destroy(this->_elements + from, to - from);
  }
};

template <class T>
class ReVarCifArray final : public DymVarCifArray<T> {
public:
  ReVarCifArray() : DymVarCifArray<T>(1) {}
  ~ReVarCifArray() override = default;

  unsigned Set(const T* source, unsigned n) override {
    if (n > this->_allocated) {
      const uint64_t target = uint64_t(this->_allocated) + 2ull * _growStep;
      if (n < target) {
        _growStep = 2 * _growStep;
        Move(unsigned(target));
      } else {
        _growStep = n - this->_allocated;
        Move(n);
      }
    }
    return DymVarCifArray<T>::Set(source, n);
  }
  unsigned Insert(unsigned at, const T* source, unsigned n) override {
    Reserve(n);
    return DymVarCifArray<T>::Insert(at, source, n);
  }
  unsigned Append(const T& element) {
    if (this->_count == this->_allocated) Reserve(1);
    if (this->_count == this->_allocated) return 0;
    new (static_cast<void*>(this->_elements + this->_count)) T(element);
    ++this->_count;
    return 1;
  }
  // A default element added at the end, for callers that fill it in place.
  T& AppendDefault() {
    if (this->_count == this->_allocated) Reserve(1);
    if (this->_count == this->_allocated) HandleRangeError("CifArray", this->_count, this->_count);
    new (static_cast<void*>(this->_elements + this->_count)) T();
    return this->_elements[this->_count++];
  }
  // An element made at the end from the arguments of one of its
  // constructors.
  template <class... Args>
  T& AppendNew(Args&&... args) {
    if (this->_count == this->_allocated) Reserve(1);
    if (this->_count == this->_allocated) HandleRangeError("CifArray", this->_count, this->_count);
    new (static_cast<void*>(this->_elements + this->_count)) T(std::forward<Args>(args)...);
    return this->_elements[this->_count++];
  }
  // A default element made at position at (at the end when beyond it).
  T& InsertDefault(unsigned at) {
    if (this->_count == this->_allocated) Reserve(1);
    if (this->_count == this->_allocated) HandleRangeError("CifArray", this->_count, this->_count);
    if (at > this->_count) at = this->_count;
    std::memmove(static_cast<void*>(this->_elements + at + 1), static_cast<const void*>(this->_elements + at),
                 size_t(this->_count - at) * sizeof(T));
    try {
      new (static_cast<void*>(this->_elements + at)) T();
    } catch (...) {
      // A constructor that throws (its own storage not given) leaves the
      // elements as they were.
      std::memmove(static_cast<void*>(this->_elements + at), static_cast<const void*>(this->_elements + at + 1),
                   size_t(this->_count - at) * sizeof(T));
      throw;
    }
    ++this->_count;
    return this->_elements[at];
  }
  // Room for at least slotCount elements in all (never less than held).
  void ReserveTotal(unsigned slotCount) {
    if (slotCount > this->_allocated) Move(slotCount);
  }
  // Storage cut to the elements held.
  void ShrinkToFit() {
    if (this->_allocated > this->_count && this->_count > 0) Move(this->_count);
  }
  int Realloc(unsigned slotCount, int keep) {
    if (_growStep == 0) return 0;
    Move(slotCount, keep);
    return 1;
  }
  // Removes the elements whose flag is false, keeping the order of the rest.
  void Compact(const bool* keep) {
    unsigned out = 0;
    for (unsigned i = 0; i < this->_count; ++i) {
      if (!keep[i]) {
        this->_elements[i].~T();
        continue;
      }
      if (out != i)
        std::memcpy(static_cast<void*>(this->_elements + out), static_cast<const void*>(this->_elements + i),
                    sizeof(T));
      ++out;
    }
    this->_count = out;
  }
  void Swap(ReVarCifArray& other) {
    std::swap(this->_elements, other._elements);
    std::swap(this->_count, other._count);
    std::swap(this->_allocated, other._allocated);
    std::swap(_growStep, other._growStep);
  }
  // The elements are left to a caller that has destroyed them itself (or
  // moved them elsewhere as bytes): the array holds none, and its storage
  // stays until the array grows again or goes.
  void ForgetElements() { this->_count = 0; }
  unsigned GrowStep() const { return _growStep; }
  void SetGrowStep(unsigned step) { _growStep = step; }

private:
  // Room for n more elements, grown by the doubling step.
  void Reserve(unsigned n) {
    const unsigned freeSlots = this->_allocated - this->_count;
    if (n <= freeSlots || _growStep == 0) return;
    const unsigned shortfall = n - freeSlots;
    const uint64_t twice = 2ull * _growStep;
    uint64_t increment = shortfall > twice ? shortfall : twice;
    if (uint64_t(this->_allocated) + increment > UINT32_MAX / 2) increment = shortfall;
    _growStep = unsigned(increment);
    Move(unsigned(this->_allocated + increment));
  }
  void Move(unsigned slotCount, int keep = 1) {
    if (keep && slotCount >= this->_count && slotCount > 0) {
      // Elements move as bytes, so the block can grow in place; a large
      // block is remapped rather than copied.
      void* grown = std::realloc(static_cast<void*>(this->_elements), size_t(slotCount) * sizeof(T));
      if (!grown) throw std::bad_alloc();
      CifAdviseLargeBlock(grown, size_t(slotCount) * sizeof(T));
      this->_elements = static_cast<T*>(grown);
      this->_allocated = slotCount;
      return;
    }
    T* storage = DymVarCifArray<T>::Storage(slotCount);
    if (keep) {
      if (slotCount < this->_count) {
        this->Destroy(slotCount, this->_count);
        this->_count = slotCount;
      }
      if (this->_count)
        std::memcpy(static_cast<void*>(storage), static_cast<const void*>(this->_elements),
                    size_t(this->_count) * sizeof(T));
    } else {
      this->Destroy(0, this->_count);
      this->_count = 0;
    }
    std::free(this->_elements);
    this->_elements = storage;
    this->_allocated = slotCount;
  }

  uint32_t _growStep = 1;
};

// The category and item indices of a column in a block, with a name.
class CifCategoryIndex {
public:
  CifCategoryIndex() = default;
  CifCategoryIndex(const CifCategoryIndex& other) { *this = other; }
  CifCategoryIndex& operator=(const CifCategoryIndex& other) {
    _categoryIndex = other._categoryIndex;
    _itemIndex = other._itemIndex;
    _name = other._name;
    return *this;
  }
  virtual ~CifCategoryIndex() {
    _categoryIndex = -1;
    _itemIndex = -1;
    _name.Clear();
  }

  int32_t _categoryIndex = -1;
  int32_t _itemIndex = -1;
  CifString _name;
};

// One row of a dictionary's item_related category.
class CifRelatedItem : public CifCategoryIndex {
public:
  CifRelatedItem() = default;
  CifRelatedItem(const CifRelatedItem& other) : CifCategoryIndex() { *this = other; }
  CifRelatedItem& operator=(const CifRelatedItem& other) {
    _categoryIndex = other._categoryIndex;
    _itemIndex = other._itemIndex;
    _functionCode = other._functionCode;
    _name = other._name;
    return *this;
  }
  ~CifRelatedItem() override {
    _categoryIndex = -1;
    _itemIndex = -1;
    _name.Clear();
    _functionCode.Clear();
  }

  CifString _functionCode;
};

// One row of a dictionary's item_aliases category; copies never share text.
class CifAlias {
public:
  CifAlias() = default;
  CifAlias(const CifAlias& other) { *this = other; }
  CifAlias& operator=(const CifAlias& other) {
    if (this == &other) return *this;
    dictionary.Copy(&other.dictionary);
    version.Copy(&other.version);
    aliasName.Copy(&other.aliasName);
    return *this;
  }
  ~CifAlias() {
    aliasName.Clear();
    dictionary.Clear();
    version.Clear();
  }

  CifString aliasName;
  CifString dictionary;
  CifString version;
};
