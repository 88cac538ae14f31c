// The permanent cache of parsed files: a text dump of the blocks read from
// one file, with everything the reader and the dictionary layer computed,
// so that a dictionary is read again in a fraction of its parsing time.
//
// Caches live in the user's cache folder ("ciflib" in Qt's cache
// location), named from the file's and the dictionary's base names and a
// hash of both absolute paths; the folder keeps the 100 most recent, and
// no more of them than take 256 MB together. A
// cache begins with a line of its own: the format version, whether the
// file was validated, then the path, size and modification time in
// nanoseconds of the file and of every dictionary file it depends on, and
// last "body" and a checksum of every byte after the line (CacheBodySum). It
// is current only when all of these match. The reader checks the body's
// sum before reading it and every count and length against the bytes
// left; a cache that does not read (damaged, cut short) is removed and the
// file is read from its text. Caches are written to a temporary file and
// renamed.

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/Platform.h"
#include "crystal/cif/CifFile.h"

namespace {

constexpr const char* kCifCacheMagic = "QUORIN-CIFLIB-CACHE 2";
// What ends the first line: the body's checksum in 16 hexadecimal digits.
constexpr const char* kCifCacheSumMark = " body ";
constexpr size_t kCifCacheSumDigits = 16;

// A 64-bit checksum of a byte stream given in pieces of any size. The
// bytes go as 8-byte words, in turn, to four lanes, each of which takes a
// word w as h = rotl((h ^ w) * K, 31): for the words around it fixed, that
// is one-to-one in w and in h, so a change of the bytes of one lane always
// changes the lane's sum, and the lanes' sums are mixed one-to-one too. The
// four lanes are independent chains, so a pass runs at the speed of memory
// rather than of one chain of multiplications.
class CacheBodySum {
public:
  void Add(const char* p, size_t n) {
    total_ += n;
    if (tailLength_) {
      const size_t take = std::min(n, kStripe - tailLength_);
      std::memcpy(tail_ + tailLength_, p, take);
      tailLength_ += take;
      p += take;
      n -= take;
      if (tailLength_ < kStripe) return;
      Stripe(tail_);
      tailLength_ = 0;
    }
    for (; n >= kStripe; p += kStripe, n -= kStripe) Stripe(p);
    std::memcpy(tail_, p, n);
    tailLength_ = n;
  }
  uint64_t Value() const {
    uint64_t lanes[4] = {lanes_[0], lanes_[1], lanes_[2], lanes_[3]};
    char last[kStripe] = {};
    std::memcpy(last, tail_, tailLength_);
    for (int k = 0; k < 4; ++k) lanes[k] = Step(lanes[k], Word(last + 8 * k));
    uint64_t h = total_ * kMix;
    for (uint64_t lane : lanes) h = Step(h, lane);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
  }

private:
  static constexpr size_t kStripe = 32;
  static constexpr uint64_t kMix = 0x9e3779b97f4a7c15ULL;
  static uint64_t Word(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  }
  static uint64_t Step(uint64_t h, uint64_t w) {
    h = (h ^ w) * kMix;
    return h << 31 | h >> 33;
  }
  void Stripe(const char* p) {
    for (int k = 0; k < 4; ++k) lanes_[k] = Step(lanes_[k], Word(p + 8 * k));
  }
  uint64_t lanes_[4] = {1, 2, 3, 4};
  char tail_[kStripe] = {};
  size_t tailLength_ = 0;
  uint64_t total_ = 0;
};

// The sum's digits as the first line writes them.
std::string CacheSumDigits(uint64_t sum) {
  char digits[kCifCacheSumDigits + 1];
  std::snprintf(digits, sizeof digits, "%016llx", (unsigned long long)sum);
  return std::string(digits, kCifCacheSumDigits);
}
// The end of the name of a cache being written.
constexpr const char* kCifCachePartSuffix = ".part";

// ---- writing ----

// The first line of a value record: its flags, type, structure and
// status. The values of a column mostly share it, so the line last made is
// kept and copied while they do.
struct CifCacheValueHeader {
  uint32_t flags = UINT32_MAX, type = 0, structure = 0, status = 0;
  bool operator==(const CifCacheValueHeader&) const = default;
};
struct CifCacheHeaderLine {
  static constexpr size_t kRoom = 48;
  CifCacheValueHeader key;
  char text[kRoom];
  size_t length = 0;
};

// The cache text goes to its file through a buffer of a fixed size, so that
// a large cache is never held in memory whole.
struct CifCacheOut {
  static constexpr size_t kBuffer = size_t(1) << 20;
  QFile* file = nullptr;
  std::unique_ptr<char[]> buffer{new char[kBuffer]};
  size_t used = 0;
  bool ok = true;
  CifCacheHeaderLine header;
  // The sum of what is written while summing (the body).
  CacheBodySum sum;
  bool summing = false;

  void Write(const char* s, size_t n) {
    if (summing) sum.Add(s, n);
    if (ok) ok = file->write(s, qint64(n)) == qint64(n);
  }
  void Flush() {
    if (used) Write(buffer.get(), used);
    used = 0;
  }
  // Room for n more bytes (a longer piece is written past the buffer).
  char* Room(size_t n) {
    if (used + n > kBuffer) Flush();
    return buffer.get() + used;
  }
  void Bytes(const char* s, size_t n) {
    if (n > kBuffer / 2) {
      Flush();
      Write(s, n);
      return;
    }
    std::memcpy(Room(n), s, n);
    used += n;
  }
  void Int(long long v, char end = '\n') {
    char* p = Room(24);
    p = std::to_chars(p, p + 22, v).ptr;
    *p++ = end;
    used = size_t(p - buffer.get());
  }
  void Double(double v) {
    char* p = Room(40);
    p = std::to_chars(p, p + 38, v).ptr;
    *p++ = '\n';
    used = size_t(p - buffer.get());
  }
  void Str(const char* s, unsigned n) {
    char* p = Room(16);
    *p++ = ' ';
    p = std::to_chars(p, p + 12, n).ptr;
    *p++ = ' ';
    used = size_t(p - buffer.get());
    Bytes(s ? s : "", n);
    *Room(1) = '\n';
    ++used;
  }
  void Str(const CifString& s) { Str(s.Text(), s.Length()); }
};

// The header line's key for v.
inline CifCacheValueHeader CacheHeaderKey(const CifItemValue& v) {
  return {uint32_t(v.case_sensitive | v.construct_ok << 1 | v.range_ok << 2 | v.spare_flag << 3), uint32_t(v._dataType),
          v._structureNumValue, v._status};
}

// Makes the header line of v in last.
void CacheMakeHeaderLine(CifCacheHeaderLine& last, const CifItemValue& v) {
  char* q = last.text;
  *q++ = char('0' + v.case_sensitive);
  *q++ = ' ';
  *q++ = char('0' + v.construct_ok);
  *q++ = ' ';
  *q++ = char('0' + v.range_ok);
  *q++ = ' ';
  *q++ = char('0' + v.spare_flag);
  *q++ = ' ';
  q = std::to_chars(q, q + 12, v._dataType).ptr;
  *q++ = ' ';
  q = std::to_chars(q, q + 12, v._structureNumValue).ptr;
  *q++ = ' ';
  q = std::to_chars(q, q + 12, v._status).ptr;
  *q++ = '\n';
  last.length = size_t(q - last.text);
  last.key = CacheHeaderKey(v);
}

// Writes the header line of v at p, which has room for kRoom bytes, and
// gives the end of what was written.
char* CacheWriteValueHeader(CifCacheHeaderLine& last, const CifItemValue& v, char* p) {
  if (!(CacheHeaderKey(v) == last.key)) CacheMakeHeaderLine(last, v);
  std::memcpy(p, last.text, CifCacheHeaderLine::kRoom);
  return p + last.length;
}

// What the record of a value holds for its one-piece form, taken into
// locals before anything is written: the bytes written may alias any
// record, to the compiler, and would force each field to be loaded again.
struct CacheValueFields {
  explicit CacheValueFields(const CifItemValue& v)
      : key(CacheHeaderKey(v)), text(v._text.Text()), length(v._text.Length()), content(v.longVal),
        onePiece(!v.IsStructured() && length <= 256 && (v._dataType != CifTypeString || !v.strVal)) {}
  CifCacheValueHeader key;
  const char* text;
  unsigned length;
  int64_t content;
  // The common value of a table, written in one piece: plain content (not
  // structured, no string of its own) and a short text.
  bool onePiece;
};

// The room the one-piece form of a value takes at the most.
constexpr size_t kCacheOnePieceRoom = CifCacheHeaderLine::kRoom + 256 + 64;

// The one-piece form of v (f.onePiece) at p, which has room for
// kCacheOnePieceRoom bytes: its header line, its string record, then its
// number or the mark of no string; gives the end.
inline char* CacheWriteOnePiece(CifCacheHeaderLine& header, const CifItemValue& v, const CacheValueFields& f,
                               char* p) {
  if (!(f.key == header.key)) CacheMakeHeaderLine(header, v);
  std::memcpy(p, header.text, CifCacheHeaderLine::kRoom);
  p += header.length;
  *p++ = ' ';
  if (f.length < 10)
    *p++ = char('0' + f.length);
  else
    p = std::to_chars(p, p + 12, f.length).ptr;
  *p++ = ' ';
  std::memcpy(p, f.text, f.length);
  p += f.length;
  *p++ = '\n';
  if (f.key.type == CifTypeString) {
    p[0] = '0';
    p[1] = '\n';
    p += 2;
  } else if (f.key.type == CifTypeDouble) {
    double number;
    std::memcpy(&number, &f.content, sizeof number);
    p = std::to_chars(p, p + 38, number).ptr;
    *p++ = '\n';
  } else if (f.key.type == CifTypeInteger) {
    p = std::to_chars(p, p + 22, (long long)f.content).ptr;
    *p++ = '\n';
  }
  return p;
}

void CacheWriteValue(CifCacheOut& out, const CifItemValue& v, int depth) {
  const CacheValueFields fields(v);
  if (fields.onePiece) {
    char* p = out.Room(kCacheOnePieceRoom);
    out.used = size_t(CacheWriteOnePiece(out.header, v, fields, p) - out.buffer.get());
    return;
  }
  char* p = out.Room(CifCacheHeaderLine::kRoom);
  p = CacheWriteValueHeader(out.header, v, p);
  out.used = size_t(p - out.buffer.get());
  out.Str(v._text);
  if (v.IsStructured()) {
    // Sub-values one level deep.
    if (!v.arrayVal || depth > 0) {
      out.Int(-1);
      return;
    }
    out.Int(v.arrayVal->Count());
    for (unsigned i = 0; i < v.arrayVal->Count(); ++i) CacheWriteValue(out, v.arrayVal->Data()[i], depth + 1);
  } else if (v._dataType == CifTypeDouble) {
    out.Double(v.doubleVal);
  } else if (v._dataType == CifTypeInteger) {
    out.Int(v.longVal);
  } else if (v._dataType == CifTypeString) {
    out.Int(v.strVal ? 1 : 0);
    if (v.strVal) out.Str(*v.strVal);
  }
}

// The values of a column, the buffer's end kept here. With LettingGo each value is let go of as it is written, while
// its record is at hand: the texts of consecutive values of plain content
// that share an arena's block are given back together (CifStringRun), the
// other values end by CifDestroyItemValues, and the column is left
// without values.
template <bool LettingGo>
void CacheWriteColumn(CifCacheOut& out, ReVarCifArray<CifItemValue>& column) {
  ReVarCifArray<CifItemValue> gone;
  if (LettingGo) gone.Swap(column);
  CifItemValue* const values = LettingGo ? gone.Data() : column.Data();
  const unsigned n = LettingGo ? gone.Count() : column.Count();
  // The values from `kept` on are neither freed nor counted in `run`: they
  // end with the column should a write throw.
  CifStringRun run;
  unsigned kept = 0;
  struct Rest {
    ReVarCifArray<CifItemValue>& gone;
    CifItemValue* values;
    const unsigned& kept;
    unsigned n;
    ~Rest() {
      if (!LettingGo) return;
      CifDestroyItemValues(values + kept, n - kept);
      gone.ForgetElements();
    }
  } rest{gone, values, kept, n};
  // The values from `kept` to the one written share the text of the
  // first of them.
  const CifString* first = nullptr;
  int32_t count = 0;
  char* const base = out.buffer.get();
  char* const last = base + CifCacheOut::kBuffer - kCacheOnePieceRoom;
  char* p = base + out.used;
  CifCacheHeaderLine& header = out.header;
  for (unsigned i = 0; i < n; ++i) {
    CifItemValue& v = values[i];
    const CacheValueFields fields(v);
    if (!fields.onePiece) {
      if (LettingGo && first) {
        run.Take(*first, count);
        first = nullptr;
        kept = i;
      }
      out.used = size_t(p - base);
      CacheWriteValue(out, v, 0);
      p = base + out.used;
      if (LettingGo) {
        CifDestroyItemValues(&v, 1);
        kept = i + 1;
      }
      continue;
    }
    if (LettingGo) {
      if (first && v._text.SharesWith(*first)) {
        ++count;
      } else {
        if (first) run.Take(*first, count);
        first = &v._text;
        count = 1;
        kept = i;
      }
    }
    if (p > last) {
      out.used = size_t(p - base);
      out.Flush();
      p = base;
    }
    p = CacheWriteOnePiece(header, v, fields, p);
  }
  out.used = size_t(p - base);
  if (LettingGo && first) run.Take(*first, count);
  kept = n;
}

void CacheWriteAttribute(CifCacheOut& out, const CifNameAttribute& a) {
  out.Str(a._name);
  out.Str(a._primitiveCode);
  out.Str(a._dataTypeCode);
  out.Int(a._case, ' ');
  out.Int(a._dataType, ' ');
  out.Int(a._structureNumValue, ' ');
  out.Int(a._structureDimension, ' ');
  out.Int(a._structureIndex, ' ');
  out.Int(a._structureOrganization, ' ');
  out.Int(a._constructIndex, ' ');
  out.Int(a._fileOffset, ' ');
  out.Int(a._defaultValue ? 1 : 0, ' ');
  out.Int(a.aliasNames ? 1 : 0);
  if (a._defaultValue) CacheWriteValue(out, *a._defaultValue, 0);
  if (a.aliasNames) {
    out.Int(a.aliasNames->Count());
    for (unsigned i = 0; i < a.aliasNames->Count(); ++i) {
      const CifAlias& alias = a.aliasNames->Data()[i];
      out.Str(alias.aliasName);
      out.Str(alias.dictionary);
      out.Str(alias.version);
    }
  }
}

void CacheWriteLinks(CifCacheOut& out, const ReVarCifArray<CifCategoryIndex>& links) {
  out.Int(links.Count());
  for (unsigned i = 0; i < links.Count(); ++i) {
    out.Int(links.Data()[i]._categoryIndex, ' ');
    out.Int(links.Data()[i]._itemIndex);
    out.Str(links.Data()[i]._name);
  }
}

void CacheWriteItem(CifCacheOut& out, CifDataItem& item, bool lettingValuesGo) {
  CacheWriteAttribute(out, item);
  out.Str(item._keyword);
  out.Int(item._alias ? 1 : 0);
  if (item._alias) {
    out.Str(item._alias->aliasName);
    out.Str(item._alias->dictionary);
    out.Str(item._alias->version);
  }
  out.Int(item._itemValues.Count());
  if (lettingValuesGo)
    CacheWriteColumn<true>(out, item._itemValues);
  else
    CacheWriteColumn<false>(out, item._itemValues);
  CacheWriteLinks(out, item._linkParents);
  CacheWriteLinks(out, item._linkChildren);
  CacheWriteLinks(out, item._itemDependents);
  out.Int(item._itemRelated.Count());
  for (unsigned i = 0; i < item._itemRelated.Count(); ++i) {
    const CifRelatedItem& r = item._itemRelated.Data()[i];
    out.Int(r._categoryIndex, ' ');
    out.Int(r._itemIndex);
    out.Str(r._name);
    out.Str(r._functionCode);
  }
}

// lettingValuesGo: each item's values are freed as they are written.
void CacheWriteCategory(CifCacheOut& out, CifCategory& c, bool lettingValuesGo) {
  out.Int(c._order, ' ');
  out.Int(c._readErrors, ' ');
  out.Int(c._droppedRows);
  out.Str(c._name);
  out.Int(c.keys.Count());
  for (unsigned i = 0; i < c.keys.Count(); ++i) out.Str(c.keys.Data()[i]);
  out.Int(c._items.Count());
  for (unsigned i = 0; i < c._items.Count(); ++i) {
    CacheWriteItem(out, c._items.Data()[i], lettingValuesGo);
  }
}

void CacheWriteTexts(CifCacheOut& out, const ReVarCifArray<CifString>& texts) {
  out.Int(texts.Count());
  for (unsigned i = 0; i < texts.Count(); ++i) out.Str(texts.Data()[i]);
}

void CacheWriteBlock(CifCacheOut& out, CifDataBlock& b, bool ownDictionary, bool lettingValuesGo) {
  out.Str(b._dictionaryTitle);
  out.Str(b._dictionaryVersion);
  out.Str(b._name);
  out.Str(b._fileName);
  out.Int(b._fileOffset, ' ');
  out.Int(b._describesItself, ' ');
  out.Int(ownDictionary ? 1 : 0);
  out.Int(b._nameAttributes.Count());
  for (unsigned i = 0; i < b._nameAttributes.Count(); ++i) CacheWriteAttribute(out, b._nameAttributes[i]);
  out.Int(b._categories.Count());
  for (unsigned i = 0; i < b._categories.Count(); ++i)
    CacheWriteCategory(out, b._categories.Data()[i], lettingValuesGo);
  CacheWriteTexts(out, b._errors);
  CacheWriteTexts(out, b._warnings);
}

// ---- reading ----

// A cursor over the cache's bytes; every read checks what is left, and
// the first failure makes the whole cache unreadable.
struct CifCacheIn {
  const char* p;
  const char* end;
  CifStringArena* arena;
  bool ok = true;
  // The first line of the value record read last, as it was written and
  // as read: the values of a column mostly share it, and a line of the
  // same bytes reads the same.
  struct ValueHeader {
    const char* text = nullptr;
    size_t length = 0;
    int flags[4] = {0, 0, 0, 0};
    int type = 0, structure = 0, status = 0;
  } last;

  void SkipBlanks() {
    while (p < end && (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r')) ++p;
  }
  bool Int(long long* v) {
    SkipBlanks();
    // Most numbers of a cache are a digit or two (flags, types, lengths):
    // those are read here, the rest (signs, long numbers) by from_chars.
    if (p + 2 < end && unsigned(p[0] - '0') < 10u && unsigned(p[1] - '0') >= 10u) {
      *v = p[0] - '0';
      ++p;
      return true;
    }
    const auto r = std::from_chars(p, end, *v);
    if (r.ec != std::errc() || r.ptr == p) return ok = false;
    p = r.ptr;
    return true;
  }
  bool Int(int* v, long long lo = INT32_MIN, long long hi = INT32_MAX) {
    long long x = 0;
    if (!Int(&x) || x < lo || x > hi) return ok = false;
    *v = int(x);
    return true;
  }
  // A count of elements that each take at least two bytes.
  bool Count(unsigned* n) {
    long long x = 0;
    if (!Int(&x) || x < 0 || x > (end - p) / 2 || x > INT32_MAX) return ok = false;
    *n = unsigned(x);
    return true;
  }
  bool Double(double* v) {
    SkipBlanks();
    const auto r = std::from_chars(p, end, *v);
    if (r.ec != std::errc() || r.ptr == p) return ok = false;
    p = r.ptr;
    return true;
  }
  // A mapped cache's pages the read has passed are handed back as it goes,
  // so that the cache and the values made from it are not resident
  // together; a page read again comes back from the file.
  const char* mappedStart = nullptr;
  const char* givenBackTo = nullptr;
  void GiveBackReadPages() {
    constexpr uintptr_t kPage = 4096;
    constexpr ptrdiff_t kStep = ptrdiff_t(4) << 20;
    if (!mappedStart || p - givenBackTo < 2 * kStep) return;
    // The pages up to a step behind the read, whole ones of the mapping.
    const uintptr_t upTo = uintptr_t(p - kStep) & ~(kPage - 1);
    const uintptr_t from = uintptr_t(givenBackTo);
    if (upTo <= from) return;
    DropMappedFilePages(reinterpret_cast<const void*>(from), size_t(upTo - from));
    givenBackTo = reinterpret_cast<const char*>(upTo);
  }
  bool Str(CifString* out) {
    long long n = 0;
    if (!Int(&n) || n < 0 || n >= end - p) return ok = false;
    ++p;  // the blank after the length
    if (n > end - p) return ok = false;
    // Exchanged in rather than assigned: the text read goes to out, and out's
    // old text is let go with the temporary.
    CifString made = arena->Make(p, unsigned(n));
    out->Swap(made);
    p += n;
    return true;
  }
};

// The first line of a value record: the line of the record before when
// it has the same bytes, else read number by number.
bool CacheReadValueHeader(CifCacheIn& in) {
  CifCacheIn::ValueHeader& h = in.last;
  in.SkipBlanks();
  if (h.length && size_t(in.end - in.p) > h.length && std::memcmp(in.p, h.text, h.length) == 0 &&
      (in.p[h.length] == '\n' || in.p[h.length] == ' ')) {
    in.p += h.length;
    return true;
  }
  const char* start = in.p;
  h.length = 0;
  for (int& f : h.flags)
    if (!in.Int(&f, 0, 1)) return false;
  if (!in.Int(&h.type) || !in.Int(&h.structure, 0, INT32_MAX) || !in.Int(&h.status, 0, INT32_MAX)) return false;
  h.text = start;
  h.length = size_t(in.p - start);
  return true;
}

bool CacheReadValue(CifCacheIn& in, CifItemValue* v, int depth) {
  if (!CacheReadValueHeader(in)) return false;
  // Copied: the sub-values of a structured value read lines of their own.
  const CifCacheIn::ValueHeader h = in.last;
  const int* flags = h.flags;
  const int type = h.type, structure = h.structure, status = h.status;
  v->case_sensitive = unsigned(flags[0]);
  v->construct_ok = unsigned(flags[1]);
  v->range_ok = unsigned(flags[2]);
  v->spare_flag = unsigned(flags[3]);
  if (!in.Str(&v->_text)) return false;
  // The content is set only once its type is known to fit it.
  v->_dataType = CifTypeInteger;
  v->longVal = 0;
  v->_structureNumValue = 1;
  v->_status = uint32_t(status);
  if (structure >= 2) {
    int count = 0;
    if (!in.Int(&count, -1, INT32_MAX)) return false;
    if (count >= 0 && depth > 0) return in.ok = false;
    v->_dataType = type;
    v->_structureNumValue = uint32_t(structure);
    v->arrayVal = nullptr;
    if (count < 0) return true;
    if (count > (in.end - in.p) / 2) return in.ok = false;
    v->arrayVal = new ReVarCifArray<CifItemValue>;
    v->arrayVal->ReserveTotal(unsigned(count));
    for (int i = 0; i < count; ++i)
      if (!CacheReadValue(in, &v->arrayVal->AppendDefault(), depth + 1)) return false;
    return true;
  }
  if (type == CifTypeDouble) {
    double x = 0;
    if (!in.Double(&x)) return false;
    v->_dataType = type;
    v->doubleVal = x;
  } else if (type == CifTypeInteger) {
    long long x = 0;
    if (!in.Int(&x)) return false;
    v->longVal = x;
  } else if (type == CifTypeString) {
    int hasString = 0;
    if (!in.Int(&hasString, 0, 1)) return false;
    v->_dataType = type;
    v->strVal = nullptr;
    if (hasString) {
      CifString s;
      if (!in.Str(&s)) return false;
      v->strVal = new CifString(s.Clone());
    }
  } else {
    v->_dataType = type;
  }
  return true;
}

// Whether the n bytes at a and at b are the same; a value's first line
// (about 13 bytes) is two overlapping words.
inline bool SameBytes(const char* a, const char* b, size_t n) {
  if (n >= 8 && n <= 16) {
    uint64_t a0, b0, a1, b1;
    std::memcpy(&a0, a, 8);
    std::memcpy(&b0, b, 8);
    std::memcpy(&a1, a + n - 8, 8);
    std::memcpy(&b1, b + n - 8, 8);
    return a0 == b0 && a1 == b1;
  }
  return std::memcmp(a, b, n) == 0;
}

// The common record of a table: a string value of plain content (no copy
// of its own) whose first line has the bytes of the record read before.
// Where such a record at the cursor holds its text (*text, *n), and where
// it ends; null for any other record.
inline const char* PlainStringRecord(const CifCacheIn& in, const char** text, unsigned* n) {
  const CifCacheIn::ValueHeader& h = in.last;
  if (!h.length || h.type != CifTypeString || h.structure >= 2) return nullptr;
  const char* p = in.p;
  const char* const end = in.end;
  while (p < end && *p == '\n') ++p;
  if (size_t(end - p) <= h.length + 2 || !SameBytes(p, h.text, h.length) || p[h.length] != '\n' ||
      p[h.length + 1] != ' ')
    return nullptr;
  p += h.length + 2;
  const char* const digits = p;
  unsigned length = 0;
  while (p < end && unsigned(*p - '0') < 10u && p - digits < 9) length = length * 10 + unsigned(*p++ - '0');
  if (p == digits || p == end || *p != ' ') return nullptr;
  ++p;
  // The text, its newline and the mark of no string ("0" and a newline).
  if (size_t(end - p) < size_t(length) + 3 || p[length] != '\n' || p[length + 1] != '0' || p[length + 2] != '\n')
    return nullptr;
  *text = p;
  *n = length;
  return p + length + 2;
}

// The common record read at once, straight into a new value at the end of
// values. False, with nothing read, for any other record, which
// CacheReadValue then reads.
bool CacheReadPlainString(CifCacheIn& in, ReVarCifArray<CifItemValue>* values) {
  const char* text = nullptr;
  unsigned n = 0;
  const char* const next = PlainStringRecord(in, &text, &n);
  if (!next) return false;
  const CifCacheIn::ValueHeader& h = in.last;
  CifItemValue& v = values->AppendNew(unsigned(CifTypeString), 0, text, n, in.arena);
  v.case_sensitive = unsigned(h.flags[0]);
  v.construct_ok = unsigned(h.flags[1]);
  v.range_ok = unsigned(h.flags[2]);
  v.spare_flag = unsigned(h.flags[3]);
  v._status = uint32_t(h.status);
  in.p = next;
  return true;
}

bool CacheReadAttribute(CifCacheIn& in, CifNameAttribute* a) {
  int caseRule = 0, hasDefault = 0, hasAliases = 0;
  long long offset = 0;
  if (!in.Str(&a->_name) || !in.Str(&a->_primitiveCode) || !in.Str(&a->_dataTypeCode)) return false;
  if (!in.Int(&caseRule, 0, 1) || !in.Int(&a->_dataType) || !in.Int(&a->_structureNumValue) ||
      !in.Int(&a->_structureDimension) || !in.Int(&a->_structureIndex) || !in.Int(&a->_structureOrganization) ||
      !in.Int(&a->_constructIndex) || !in.Int(&offset) || !in.Int(&hasDefault, 0, 1) || !in.Int(&hasAliases, 0, 1))
    return false;
  a->_case = unsigned(caseRule);
  a->_fileOffset = offset;
  if (hasDefault) {
    a->_defaultValue = new CifItemValue;
    if (!CacheReadValue(in, a->_defaultValue, 0)) return false;
  }
  if (hasAliases) {
    unsigned n = 0;
    if (!in.Count(&n)) return false;
    a->aliasNames = new ReVarCifArray<CifAlias>;
    a->aliasNames->ReserveTotal(n);
    for (unsigned i = 0; i < n; ++i) {
      CifAlias& alias = a->aliasNames->AppendDefault();
      if (!in.Str(&alias.aliasName) || !in.Str(&alias.dictionary) || !in.Str(&alias.version)) return false;
    }
  }
  return true;
}

bool CacheReadLinks(CifCacheIn& in, ReVarCifArray<CifCategoryIndex>* links) {
  unsigned n = 0;
  if (!in.Count(&n)) return false;
  links->ReserveTotal(n);
  for (unsigned i = 0; i < n; ++i) {
    CifCategoryIndex& link = links->AppendDefault();
    if (!in.Int(&link._categoryIndex) || !in.Int(&link._itemIndex) || !in.Str(&link._name)) return false;
  }
  return true;
}

// A column's n values, into the room reserved for them.
bool CacheReadValues(CifCacheIn& in, ReVarCifArray<CifItemValue>* values, unsigned n) {
  for (unsigned i = 0; i < n; ++i) {
    if (!CacheReadPlainString(in, values) && !CacheReadValue(in, &values->AppendDefault(), 0)) return false;
    if ((i & 8191u) == 8191u) in.GiveBackReadPages();
  }
  return true;
}

bool CacheReadItem(CifCacheIn& in, CifDataItem* item) {
  int hasAlias = 0;
  if (!CacheReadAttribute(in, item) || !in.Str(&item->_keyword) || !in.Int(&hasAlias, 0, 1)) return false;
  if (hasAlias) {
    item->_alias = new CifAlias;
    if (!in.Str(&item->_alias->aliasName) || !in.Str(&item->_alias->dictionary) || !in.Str(&item->_alias->version))
      return false;
  }
  unsigned n = 0;
  if (!in.Count(&n)) return false;
  item->_itemValues.ReserveTotal(n);
  if (!CacheReadValues(in, &item->_itemValues, n)) return false;
  if (!CacheReadLinks(in, &item->_linkParents) || !CacheReadLinks(in, &item->_linkChildren) ||
      !CacheReadLinks(in, &item->_itemDependents) || !in.Count(&n))
    return false;
  item->_itemRelated.ReserveTotal(n);
  for (unsigned i = 0; i < n; ++i) {
    CifRelatedItem& r = item->_itemRelated.AppendDefault();
    if (!in.Int(&r._categoryIndex) || !in.Int(&r._itemIndex) || !in.Str(&r._name) || !in.Str(&r._functionCode))
      return false;
  }
  return true;
}

bool CacheReadCategory(CifCacheIn& in, CifCategory* c) {
  unsigned n = 0;
  if (!in.Int(&c->_order) || !in.Int(&c->_readErrors) || !in.Int(&c->_droppedRows) || !in.Str(&c->_name) ||
      !in.Count(&n))
    return false;
  c->keys.ReserveTotal(n);
  for (unsigned i = 0; i < n; ++i)
    if (!in.Str(&c->keys.AppendDefault())) return false;
  if (!in.Count(&n)) return false;
  c->_items.ReserveTotal(n);
  for (unsigned i = 0; i < n; ++i) {
    if (!CacheReadItem(in, &c->_items.AppendDefault())) return false;
    in.GiveBackReadPages();
  }
  return true;
}

bool CacheReadTexts(CifCacheIn& in, ReVarCifArray<CifString>* texts) {
  unsigned n = 0;
  if (!in.Count(&n)) return false;
  texts->ReserveTotal(n);
  for (unsigned i = 0; i < n; ++i)
    if (!in.Str(&texts->AppendDefault())) return false;
  return true;
}

bool CacheReadBlock(CifCacheIn& in, CifDataBlock* b, int* ownDictionary) {
  long long offset = 0;
  unsigned n = 0;
  if (!in.Str(&b->_dictionaryTitle) || !in.Str(&b->_dictionaryVersion) || !in.Str(&b->_name) ||
      !in.Str(&b->_fileName) || !in.Int(&offset) || !in.Int(&b->_describesItself, 0, 1) ||
      !in.Int(ownDictionary, 0, 1) || !in.Count(&n))
    return false;
  b->_fileOffset = offset;
  b->_nameAttributes.List().ReserveTotal(n);
  for (unsigned i = 0; i < n; ++i)
    if (!CacheReadAttribute(in, &b->_nameAttributes.List().AppendDefault())) return false;
  if (!in.Count(&n)) return false;
  b->_categories.ReserveTotal(n);
  for (unsigned i = 0; i < n; ++i)
    if (!CacheReadCategory(in, &b->_categories.AppendDefault())) return false;
  return CacheReadTexts(in, &b->_errors) && CacheReadTexts(in, &b->_warnings);
}

// ---- currency ----

// The first line of a cache up to its body's sum: what the cached blocks
// were read from.
std::string CacheStamp(const std::vector<std::string>& files, int validate, bool* ok) {
  std::string line = kCifCacheMagic;
  line += validate ? " validated" : " unvalidated";
  *ok = true;
  for (const std::string& file : files) {
    struct stat s {};
    if (::stat(file.c_str(), &s) != 0) {
      *ok = false;
      return {};
    }
    const long long ns = (long long)s.st_mtim.tv_sec * 1000000000LL + s.st_mtim.tv_nsec;
    line += " " + std::to_string(file.size()) + " " + file + " " + std::to_string((long long)s.st_size) + " " +
            std::to_string(ns);
  }
  line += kCifCacheSumMark;
  return line;
}

std::string CacheAbsolutePath(const char* path) {
  return QFileInfo(QFile::decodeName(path)).absoluteFilePath().toLocal8Bit().toStdString();
}

// The files the blocks of a read depend on: the file, then its dictionary's
// file and that dictionary's own dictionaries, outward.
std::vector<std::string> CacheDependencies(ReVarCifArray<CifDataBlock>& blocks, const char* path, int dictionary) {
  std::vector<std::string> files{CacheAbsolutePath(path)};
  std::vector<int> seen;
  for (int d = dictionary; d >= 0 && unsigned(d) < blocks.Count();) {
    if (std::find(seen.begin(), seen.end(), d) != seen.end()) break;
    seen.push_back(d);
    CifDataBlock& block = blocks.Data()[d];
    files.push_back(CacheAbsolutePath(block._fileName.Text()));
    if (block._dictionaryIndex == d) break;
    d = block._dictionaryIndex;
  }
  return files;
}

}  // namespace

std::string CifCacheBodySum(const char* body, size_t size) {
  CacheBodySum sum;
  sum.Add(body, size);
  return CacheSumDigits(sum.Value());
}

void TrimCifCacheFolder(const QString& folder, int keep, long long bytes) {
  QDir dir(folder);
  // Caches a writer did not finish (it was stopped before renaming them).
  const QDateTime stale = QDateTime::currentDateTimeUtc().addSecs(-3600);
  for (const QFileInfo& part : dir.entryInfoList({QString("*") + kCifCachePartSuffix}, QDir::Files))
    if (part.lastModified().toUTC() < stale) QFile::remove(part.absoluteFilePath());
  const QFileInfoList caches = dir.entryInfoList({"*.cifsav"}, QDir::Files, QDir::Time);
  long long total = 0;
  for (int i = 0; i < caches.size(); ++i) {
    total += caches[i].size();
    if (i >= keep || total > bytes) QFile::remove(caches[i].absoluteFilePath());
  }
}

void GetPermanentFileName(CifString file, CifString dictionaryFile, CifString* cacheFile, CifString* cacheFolder) {
  if (!cacheFile || !cacheFolder) return;
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/ciflib";
  const QFileInfo info(QFile::decodeName(file.Text()));
  QString dictionaryBase = info.fileName();
  QByteArray key = info.absoluteFilePath().toUtf8();
  if (dictionaryFile.Length()) {
    const QFileInfo dictionary(QFile::decodeName(dictionaryFile.Text()));
    dictionaryBase = dictionary.fileName();
    key += '\n' + dictionary.absoluteFilePath().toUtf8();
  }
  const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16);
  const QString name = folder + "/" + info.fileName() + "-" + dictionaryBase + "-" + QString::fromLatin1(hash) +
                       ".cifsav";
  *cacheFolder = CifString(QFile::encodeName(folder).constData());
  *cacheFile = CifString(QFile::encodeName(name).constData());
}

int CifFile::PermanentRead(const char* path, const char* dictionaryFile, const char* dictionaryName) {
  const int d = dictionaryName ? GetIndex(dictionaryName) : -1;
  if (dictionaryName && d < 0) return 0;
  (void)dictionaryFile;
  return ReadCache(path, d, 0);
}

void CifFile::PermanentWrite(const char* path) {
  for (unsigned b = 0; b < _datablocks.Count(); ++b) {
    CifDataBlock& block = _datablocks.Data()[b];
    if (std::strcmp(block._fileName.Text(), path ? path : "") != 0) continue;
    const int d = block._dictionaryIndex == int(b) ? -1 : block._dictionaryIndex;
    WriteCache(path, d, 0);
    return;
  }
}

int CifFile::ReadCache(const char* path, int dictionary, int validate) {
  if (!path || !*path) return 0;
  if (dictionary >= int(_datablocks.Count())) return 0;
  CifString cacheFile, cacheFolder;
  GetPermanentFileName(CifString(path), dictionary >= 0 ? _datablocks.Data()[dictionary]._fileName : CifString(""),
                       &cacheFile, &cacheFolder);
  QFile file(QFile::decodeName(cacheFile.Text()));
  if (!file.open(QIODevice::ReadOnly)) return 0;
  // A large cache is mapped, a small one read (mapping costs more there).
  const qint64 size = file.size();
  QByteArray small;
  const char* bytes = nullptr;
  void* populated = nullptr;
  struct Unmap {
    void*& block;
    size_t bytes;
    ~Unmap() {
      if (block) ::munmap(block, bytes);
    }
  } unmap{populated, size_t(size > 0 ? size : 0)};
  if (size > (qint64(4) << 20)) {
    // Mapped with its pages entered at once (the cache is read through
    // once, from the start): one call instead of a fault per few pages.
    void* mapped = ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE | kMapPagesAtOnce, file.handle(), 0);
    if (mapped != MAP_FAILED) {
      populated = mapped;
      bytes = static_cast<const char*>(mapped);
    }
  } else {
    small = file.readAll();
    if (small.size() == size) bytes = small.constData();
  }
  if (!bytes || size <= 0) return 0;
  bool stampOk = false;
  const std::string stamp = CacheStamp(CacheDependencies(_datablocks, path, dictionary), validate, &stampOk);
  if (!stampOk || size_t(size) < stamp.size() || std::memcmp(bytes, stamp.data(), stamp.size()) != 0) return 0;
  const char* body = bytes + stamp.size() + kCifCacheSumDigits + 1;
  bool ok = size_t(size) >= stamp.size() + kCifCacheSumDigits + 1 && body[-1] == '\n';
  if (ok) {
    CacheBodySum sum;
    sum.Add(body, size_t(bytes + size - body));
    ok = std::memcmp(bytes + stamp.size(), CacheSumDigits(sum.Value()).data(), kCifCacheSumDigits) == 0;
  }
  if (!ok) {
    // Cut short or damaged: the cache goes.
    file.close();
    QFile::remove(QFile::decodeName(cacheFile.Text()));
    return 0;
  }
  CifStringArena arena;
  CifCacheIn in{body, bytes + size, &arena, true, {}};
  if (populated) in.mappedStart = in.givenBackTo = bytes;
  const unsigned before = _datablocks.Count();
  // Each block is read in its place among the file's blocks; what a read
  // that fails or throws (room asked for by a count it holds) gave goes.
  try {
    unsigned n = 0;
    ok = in.Count(&n);
    if (ok) _datablocks.ReserveTotal(before + n);
    for (unsigned i = 0; ok && i < n; ++i) {
      CifDataBlock& appended = _datablocks.AppendDefault();
      int ownDictionary = 0;
      ok = CacheReadBlock(in, &appended, &ownDictionary) && (ownDictionary || dictionary >= 0);
      if (!ok) break;
      appended._dictionaryIndex = ownDictionary ? int(_datablocks.Count()) - 1 : dictionary;
      // The file as named by this read.
      appended._fileName = CifString(path);
    }
    in.SkipBlanks();
    if (ok && in.p != in.end) ok = false;
  } catch (...) {
    _datablocks.DeleteAt(before, _datablocks.Count() - before);
    throw;
  }
  if (ok)
    for (unsigned b = before; b < _datablocks.Count(); ++b) _datablocks.Data()[b].BuildItemTypeListConstruct();
  file.close();
  if (!ok) {
    // A damaged cache: what it gave goes, and so does the cache.
    _datablocks.DeleteAt(before, _datablocks.Count() - before);
    QFile::remove(QFile::decodeName(cacheFile.Text()));
    return 0;
  }
  return 1;
}

void CifFile::WriteCache(const char* path, int dictionary, int validate) {
  PreparedCache cache;
  if (PrepareCache(path, dictionary, validate, &cache)) WritePreparedCache(cache);
}

int CifFile::ReadFileLeavingCache(const char* path, const char* dictionaryName, int validate, PreparedCache* cache) {
  *cache = PreparedCache();
  _cacheLeftTo = cache;
  struct Restore {
    PreparedCache*& leftTo;
    ~Restore() { leftTo = nullptr; }
  } restore{_cacheLeftTo};
  return ReadFile(path, dictionaryName, validate);
}

bool CifFile::PrepareCache(const char* path, int dictionary, int validate, PreparedCache* cache) {
  if (!path || !*path) return false;
  // One dictionary for all the blocks of a file read against one (a file
  // read without one has each block as its own).
  CifString title;
  bool titled = false;
  for (unsigned b = 0; dictionary >= 0 && b < _datablocks.Count(); ++b) {
    CifDataBlock& block = _datablocks.Data()[b];
    if (std::strcmp(block._fileName.Text(), path) != 0 || block._dictionaryTitle.Length() == 0) continue;
    if (!titled) {
      title = block._dictionaryTitle;
      titled = true;
    } else if (CompareNoCase(title, block._dictionaryTitle) != 0) {
      block.ErrorMessage(1, -1, "Different dictionary name from the other datablock with the same file name");
      return false;
    }
  }
  bool stampOk = false;
  cache->stamp = CacheStamp(CacheDependencies(_datablocks, path, dictionary), validate, &stampOk);
  if (!stampOk) return false;
  CifString cacheFile, cacheFolder;
  GetPermanentFileName(CifString(path), dictionary >= 0 ? _datablocks.Data()[dictionary]._fileName : CifString(""),
                       &cacheFile, &cacheFolder);
  cache->path = path;
  cache->cacheFile = cacheFile.Text();
  cache->cacheFolder = cacheFolder.Text();
  cache->ready = true;
  return true;
}

void CifFile::WritePreparedCache(const PreparedCache& cache, bool lettingValuesGo) {
  if (!cache.ready) return;
  const char* path = cache.path.c_str();
  const std::string& stamp = cache.stamp;
  const QString folder = QFile::decodeName(cache.cacheFolder.c_str());
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "Creating directory %s failed\n", cache.cacheFolder.c_str());
    return;
  }
  // The cache is made under a name of its own and then renamed over the
  // old one, so that a reader sees the old cache or the whole new one. It
  // is not forced to the disk first: a cache is made again from its file,
  // a syncing write of a large one took longer than writing it, and one cut
  // short by a crash fails the reader's checks and is removed.
  // (A short name: the cache's own may already be as long as a name can be.)
  QTemporaryFile file(folder + "/XXXXXX" + kCifCachePartSuffix);
  CifCacheOut out;
  out.file = &file;
  out.ok = file.open();
  out.Bytes(stamp.data(), stamp.size());
  // The sum's place, filled in once the body is written.
  const qint64 sumAt = qint64(stamp.size());
  out.Bytes(std::string(kCifCacheSumDigits, '0').data(), kCifCacheSumDigits);
  out.Bytes("\n", 1);
  out.Flush();
  out.summing = true;
  unsigned count = 0;
  for (unsigned b = 0; b < _datablocks.Count(); ++b)
    if (std::strcmp(_datablocks.Data()[b]._fileName.Text(), path) == 0) ++count;
  out.Int(count);
  for (unsigned b = 0; b < _datablocks.Count() && out.ok; ++b) {
    CifDataBlock& block = _datablocks.Data()[b];
    if (std::strcmp(block._fileName.Text(), path) != 0) continue;
    CacheWriteBlock(out, block, block._dictionaryIndex == int(b), lettingValuesGo);
  }
  out.Flush();
  if (out.ok) {
    const std::string digits = CacheSumDigits(out.sum.Value());
    out.ok = file.seek(sumAt) && file.write(digits.data(), qint64(digits.size())) == qint64(digits.size());
  }
  const QByteArray partName = QFile::encodeName(file.fileName());
  if (out.ok) {
    file.close();
    out.ok = file.error() == QFileDevice::NoError &&
             std::rename(partName.constData(), cache.cacheFile.c_str()) == 0;
  }
  if (!out.ok) {
    std::fprintf(stderr, "Writing permanent file %s failed\n", cache.cacheFile.c_str());
    return;
  }
  file.setAutoRemove(false);
  TrimCifCacheFolder(folder, kCifCacheKeep, kCifCacheBytes);
}
