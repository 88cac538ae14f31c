// The CIF library's strings: shared buffers, copy on write, geometric
// growth, the comparisons and the wildcard match, and the range-error hook.

#include "crystal/cif/CifString.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "crystal/cif/CifArray.h"

StrRep StrRep::null_rep = {1, {0}};

void* StrRep::operator new(size_t header, unsigned extra) {
  const size_t bytes = header + extra;
  void* block = std::calloc(1, bytes);
  if (!block) throw std::bad_alloc();
  return block;
}

void StrRep::operator delete(void* block) { std::free(block); }
void StrRep::operator delete(void* block, unsigned) { std::free(block); }

namespace {

// A new zero-filled representation of `size` buffer bytes, count 1.
StrRep* NewRep(unsigned size) {
  if (size == 0) size = 1;
  StrRep* rep = new (size) StrRep;
  rep->_refCount = 1;
  return rep;
}

// The empty representation is never counted (it is never freed), so that
// strings of different threads may share it.
void Release(StrRep* rep) {
  if (rep == &StrRep::null_rep) return;
  if (--rep->_refCount <= 0) delete rep;
}

// Capitals of the ASCII letters only, whatever the process's locale: names
// and codes of CIF files are compared the same everywhere.
int UpperByte(unsigned char c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

}  // namespace

unsigned DefaultRangeErrorHandler(const char* what, unsigned index, unsigned bound) {
  std::printf(" Subscript of %s %u out of range (0, %u)\n", what, index, unsigned(bound - 1u));
  std::fflush(stdout);
  throw "Index out of range in reading CIF file";
}

RangeErrorHandler HandleRangeError = DefaultRangeErrorHandler;

// ---- construction and binding ----

CifString::CifString(unsigned size, int grow) : _rep(nullptr), _text(nullptr), _maxLength(0), _length(0), _growStep(0) {
  if (size <= 1 && grow == 1) {
    // The empty default string shares the empty representation until it
    // receives text.
    Attach(&StrRep::null_rep);
    _text = StrRep::null_rep._chars;
    _growStep = 1;
    return;
  }
  Alloc(size, grow);
}

CifString::CifString(const char* s, int grow) : _rep(nullptr), _text(nullptr), _maxLength(0), _length(0), _growStep(0) {
  const size_t n = s ? std::strlen(s) : 0;
  uint64_t size = uint64_t(n) + 1;
  if (grow != 0) size = (size + unsigned(grow) - 1) / unsigned(grow) * unsigned(grow);
  Alloc(unsigned(size), grow);
  if (n) InsReplAt(0, s, unsigned(n), 1);
}

CifString::CifString(const char* s, unsigned n, int grow)
    : _rep(nullptr), _text(nullptr), _maxLength(0), _length(0), _growStep(0) {
  if (!s) n = 0;
  uint64_t size = uint64_t(n) + 1;
  if (grow != 0) size = (size + unsigned(grow) - 1) / unsigned(grow) * unsigned(grow);
  Alloc(unsigned(size), grow);
  if (n) InsReplAt(0, s, n, 1);
}

CifString::CifString(const CifString& other)
    : _rep(nullptr), _text(other._text), _maxLength(other._maxLength), _length(other._length),
      _growStep(other._growStep) {
  Attach(other._rep);
}

CifString::CifString(const CifString& other, unsigned start, unsigned n, int grow) : _rep(nullptr) {
  Attach(other._rep);
  const unsigned first = start < other._length ? start : other._length;
  const unsigned rest = other._length - first;
  _length = n < rest ? n : rest;
  _text = other._text + first;
  _maxLength = _length - 1u;  // UINT32_MAX for an empty view
  _growStep = unsigned(grow);
}

CifString::~CifString() { Unbind(); }

void CifString::AssignElsewhere(const char* s, unsigned n) {
  if (IsView() || (_rep != &StrRep::null_rep && _rep->_refCount > 1)) {
    // The new buffer is filled while this string still holds the old one,
    // which s may point into.
    CifString fresh(s, n, int(_growStep ? _growStep : 1));
    Swap(fresh);
    return;
  }
  if (s && _rep != &StrRep::null_rep && n <= _maxLength) {
    // The text fits the private buffer (s may lie inside it).
    std::memmove(_text, s, n);
    _text[n] = 0;
    _length = n;
    return;
  }
  _length = 0;
  InsReplAt(0, s, n, 1);
}

// ---- the arena ----

CifStringArena::~CifStringArena() {
  if (_block) Release(_block);
}

void CifStringArena::StartBlock(unsigned size) {
  // The new block is made before the arena lets go of the old one: when
  // there is no memory for it, the arena is left as it was.
  StrRep* block = NewRep(size);
  if (_block) Release(_block);
  _block = block;
  CifAdviseLargeBlock(_block->_chars, size);
  _size = size;
  _used = 0;
}

CifString CifStringArena::MakeInNewBlock(const char* s, unsigned n) {
  if (!s || n == 0) return CifString();
  if (n >= kLargest) return CifString(s, n, 1);
  if (!_block || _used + n + 1 > _size) {
    StartBlock(_nextSize);
    _nextSize = _nextSize < kLargestBlock / 2 ? 2 * _nextSize : kLargestBlock;
  }
  char* text = _block->_chars + _used;
  std::memcpy(text, s, n);
  text[n] = 0;
  _used += n + 1;
  return CifString(_block, text, n);
}

void CifStringRun::Flush() {
  StrRep* rep = _rep;
  const int32_t count = _count;
  _rep = nullptr;
  _count = 0;
  if (!rep || rep == &StrRep::null_rep) return;
  rep->_refCount -= count;
  if (rep->_refCount <= 0) delete rep;
}

void CifString::Attach(StrRep* rep) {
  _rep = rep;
  if (rep != &StrRep::null_rep) ++rep->_refCount;
}

int CifString::Alloc(unsigned size, int grow) {
  if (size == 0) size = 1;
  _rep = NewRep(size);
  _text = _rep->_chars;
  _maxLength = size - 1;
  _length = 0;
  _growStep = unsigned(grow);
  return 1;
}

void CifString::Bind(const CifString& other) {
  Attach(other._rep);
  _text = _rep->_chars;
}

void CifString::Unbind() {
  if (!_rep) return;
  Release(_rep);
  _rep = nullptr;
}

void CifString::NewBinding(const CifString& other) {
  if (_rep == other._rep) return;
  Unbind();
  Bind(other);
}

CifString& CifString::operator=(const CifString& other) {
  if (this == &other) return *this;
  NewBinding(other);
  _text = other._text;
  _maxLength = other._maxLength;
  _length = other._length;
  _growStep = other._growStep;
  return *this;
}

CifString CifString::Clone() const {
  const unsigned visible = IsView() ? _length : (_maxLength > _length ? _maxLength : _length);
  CifString copy(visible + 1, int(_growStep));
  copy.InsReplAt(0, _text, _length, 1);
  return copy;
}

void CifString::Copy(const CifString* source) {
  if (!source) return;
  if (source == this) return;
  const unsigned n = source->_length;
  // Hold the source's buffer while this string may give its own up.
  const CifString keep(*source);
  _length = 0;
  InsReplAt(0, keep._text, n, 1);
}

// ---- access ----

unsigned CifString::CheckIndex(unsigned i) const {
  if (IsView()) {
    if (i >= _length) return HandleRangeError("CifString", i, _length);
    return i;
  }
  if (i > _maxLength) return HandleRangeError("CifString", i, _maxLength);
  return i;
}

char& CifString::operator[](unsigned i) {
  if (!EnsureUnique()) return StrRep::null_rep._chars[0];
  return _text[CheckIndex(i)];
}

unsigned CifString::LineCount() const {
  unsigned count = 0;
  for (unsigned i = 0; i < _length; ++i) count += _text[i] == '\n';
  return count;
}

// ---- changing the text ----

int CifString::EnsureUnique() {
  if (!IsView() && (_rep == &StrRep::null_rep || _rep->_refCount == 1)) return 1;
  CifString temp;
  temp.InsReplAt(0, _text, _length, 1);
  Unbind();
  Attach(temp._rep);
  _text = temp._text;
  _maxLength = temp._maxLength;
  _length = temp._length;
  _growStep = temp._growStep;
  return 1;
}

unsigned CifString::InsReplAt(unsigned pos, const char* source, unsigned n, int insert) {
  if (n == 0 && insert) {
    if (!EnsureUnique()) return 0;
    return 0;
  }
  // A source inside this string's own buffer is copied first: growth would
  // release the buffer before the bytes are read.
  std::string own;
  if (source && _rep != &StrRep::null_rep && source >= _rep->_chars &&
      source < _rep->_chars + (IsView() ? size_t(_text - _rep->_chars) + _length : size_t(_maxLength) + 1)) {
    own.assign(source, n);
    source = own.data();
  }
  if (!source) return 0;
  if (!EnsureUnique()) return 0;
  if (!insert) {
    const unsigned at = pos < _length ? pos : _length;
    const unsigned roomAt = _maxLength - at;
    const unsigned k = n < roomAt ? n : roomAt;
    std::memmove(_text + at, source, k);
    if (at + k > _length) _length = at + k;
    _text[_length] = 0;
    return k;
  }
  unsigned room = _maxLength - _length;
  if (n > room && _growStep != 0) {
    const uint64_t need = uint64_t(n) - room;
    // The step never outgrows the buffer it extends: a small buffer given
    // a long-lived string's large step (the tokenizer's fresh word buffer
    // while its last token is still shared) would otherwise double the step
    // at every growth and soon ask for gigabytes for a line of text.
    const uint64_t g = std::min<uint64_t>(_growStep, std::max<uint64_t>(_maxLength, 1));
    uint64_t inc = need > 2 * g ? need : 2 * g;
    inc = (inc + g - 1) / g * g;
    uint64_t newMax = uint64_t(_maxLength) + inc;
    if (newMax >= UINT32_MAX) newMax = UINT32_MAX - 1;
    StrRep* rep = NewRep(unsigned(newMax + 1));
    std::memcpy(rep->_chars, _text, _length);
    Release(_rep);
    _rep = rep;
    _text = rep->_chars;
    _maxLength = unsigned(newMax);
    _growStep = unsigned(2 * g > UINT32_MAX ? UINT32_MAX : 2 * g);
    room = _maxLength - _length;
  }
  const unsigned k = n < room ? n : room;
  const unsigned at = pos < _length ? pos : _length;
  if (at < _length) std::memmove(_text + at + k, _text + at, _length - at);
  std::memcpy(_text + at, source, k);
  _length += k;
  _text[_length] = 0;
  return k;
}

unsigned CifString::DeleteAt(unsigned pos, unsigned n) {
  if (n == 0 || pos >= _length) return 0;
  if (!EnsureUnique()) return 0;
  const unsigned end = n > _length - pos ? _length : pos + n;
  std::memmove(_text + pos, _text + end, _length - end);
  _length -= end - pos;
  _text[_length] = 0;
  return end - pos;
}

void CifString::ClearShared() {
  // A shared buffer or a view is given up for the empty text rather than
  // copied first: clearing allocates nothing, so that an object ending
  // (whose destructor clears its strings) never throws.
  CifString empty;
  Swap(empty);
}

void CifString::Fill(const char* pattern, unsigned m, unsigned start, unsigned count) {
  if (m == 0 || !pattern || _maxLength == 0) return;
  if (!EnsureUnique()) return;
  if (_maxLength == 0 || _rep == &StrRep::null_rep) return;
  if (count == 0) count = _maxLength;
  const unsigned first = start < _maxLength ? start : _maxLength - 1;
  const unsigned room = _maxLength - first;
  const unsigned k = count < room ? count : room;
  _length = first + k;
  for (unsigned i = 0; i < k; ++i) _text[first + i] = pattern[i % m];
}

int CifString::Realloc(unsigned size, int keep) {
  if (_growStep == 0) return 0;
  if (size == 0) size = 1;
  StrRep* rep = NewRep(size);
  if (keep) {
    if (size <= _length) _length = size - 1;
    std::memcpy(rep->_chars, _text, _length);
  } else {
    _length = 0;
  }
  Release(_rep);
  _rep = rep;
  _text = rep->_chars;
  _maxLength = size - 1;
  _text[_length] = 0;
  return 1;
}

void CifString::RemoveBlanks() {
  if (_length == 0) return;
  if (!EnsureUnique()) return;
  unsigned out = 0;
  for (unsigned i = 0; i < _length; ++i) {
    const char c = _text[i];
    if (c == ' ' || c == '\t' || c == '\n') continue;
    _text[out++] = c;
  }
  _length = out;
  _text[_length] = 0;
}

void CifString::ToLower() {
  if (_length == 0 || !EnsureUnique()) return;
  for (unsigned i = 0; i < _length; ++i) _text[i] = char(std::tolower((unsigned char)_text[i]));
}

void CifString::ToUpper() {
  if (_length == 0 || !EnsureUnique()) return;
  for (unsigned i = 0; i < _length; ++i) _text[i] = char(std::toupper((unsigned char)_text[i]));
}

CifString& CifString::operator+=(long value) {
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "%ld", value);
  return *this += buffer;
}

CifString& CifString::operator+=(int value) {
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "%d", value);
  return *this += buffer;
}

CifString& CifString::operator+=(double value) {
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "%lf", value);
  return *this += buffer;
}

CifString& CifString::operator+=(const char* s) {
  if (s) InsReplAt(_length, s, unsigned(std::strlen(s)), 1);
  return *this;
}

// ---- comparisons ----

int Compare(const CifString& a, const CifString& b, unsigned n) {
  const unsigned la = a.Length(), lb = b.Length();
  const unsigned m = la < lb ? la : lb;
  const unsigned k = m < n ? m : n;
  const int c = std::memcmp(a.Text(), b.Text(), k);
  if (c != 0) return c < 0 ? -1 : 1;
  if (n <= m || la == lb) return 0;
  // The shorter text ends first: its terminator is the smaller byte.
  const unsigned char ca = la > m ? (unsigned char)a.Text()[m] : 0;
  const unsigned char cb = lb > m ? (unsigned char)b.Text()[m] : 0;
  return ca == cb ? 0 : (ca < cb ? -1 : 1);
}

int Compare(const CifString& a, const CifString& b) {
  const unsigned la = a.Length(), lb = b.Length();
  return Compare(a, b, la > lb ? la : lb);
}

namespace {

int CompareNoCaseBytes(const char* a, unsigned la, const char* b, unsigned lb, unsigned n) {
  const unsigned big = la > lb ? la : lb;
  const unsigned k = big < n ? big : n;
  for (unsigned i = 0; i < k; ++i) {
    const signed char ca = (signed char)UpperByte(i < la ? (unsigned char)a[i] : 0);
    const signed char cb = (signed char)UpperByte(i < lb ? (unsigned char)b[i] : 0);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

}  // namespace

int CompareNoCase(const CifString& a, const CifString& b, unsigned n) {
  return CompareNoCaseBytes(a.Text(), a.Length(), b.Text(), b.Length(), n);
}

int CompareNoCase(const CifString& a, const CifString& b) {
  return CompareNoCaseBytes(a.Text(), a.Length(), b.Text(), b.Length(), UINT32_MAX);
}

int CompareNoCase(const char* a, const char* b) {
  return CompareNoCaseBytes(a, unsigned(std::strlen(a)), b, unsigned(std::strlen(b)), UINT32_MAX);
}

int CompareNoCase(const char* a, const char* b, unsigned n) {
  return CompareNoCaseBytes(a, unsigned(std::strlen(a)), b, unsigned(std::strlen(b)), n);
}

namespace {

// The first `count` bytes of a and b are equal, unsigned, or both reach a
// zero byte together first.
bool PartialEqual(const char* a, unsigned la, const char* b, unsigned lb, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    const unsigned char ca = i < la ? (unsigned char)a[i] : 0;
    const unsigned char cb = i < lb ? (unsigned char)b[i] : 0;
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
  return true;
}

int MatchBytes(const char* text, unsigned lt, const char* pattern, unsigned lp, char w) {
  const bool leading = lp > 0 && pattern[0] == w;
  const bool trailing = lp > 0 && pattern[lp - 1] == w;
  if (leading && trailing) {
    if (lt == 0) return 0;
    // The lone wildcard: its middle length counts as the largest unsigned.
    const unsigned middle = lp >= 2 ? lp - 2 : UINT32_MAX;
    const char* mid = pattern + 1;
    const unsigned midLength = lp >= 2 ? lp - 2 : 0;
    for (unsigned i = 0; i < lt; ++i)
      if (PartialEqual(text + i, lt - i, mid, midLength, middle)) return 1;
    return 0;
  }
  if (leading) {
    if (lt == 0) return 0;
    for (unsigned i = 0; i < lt; ++i)
      if (PartialEqual(text + i, lt - i, pattern + 1, lp - 1, lp - 1)) return 1;
    return 0;
  }
  const unsigned count = trailing ? lp - 1 : lp;
  return PartialEqual(text, lt, pattern, count, count) ? 1 : 0;
}

}  // namespace

int Match(const CifString& text, const CifString& pattern, char wildcard) {
  return MatchBytes(text.Text(), text.Length(), pattern.Text(), pattern.Length(), wildcard);
}

int MatchNoCase(const CifString& text, const CifString& pattern, char wildcard) {
  CifString t = text.Clone(), p = pattern.Clone();
  t.ToLower();
  p.ToLower();
  return MatchBytes(t.Text(), t.Length(), p.Text(), p.Length(), wildcard);
}

CifString operator+(const CifString& a, const CifString& b) {
  CifString sum(a.Length() + b.Length() + 1, 1);
  sum.InsReplAt(0, a.Text(), a.Length(), 1);
  sum.InsReplAt(sum.Length(), b.Text(), b.Length(), 1);
  return sum;
}
