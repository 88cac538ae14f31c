#pragma once
// CifString: the CIF library's reference-counted, copy-on-write string, the
// comparisons behind every lookup (Compare, CompareNoCase, Match) and the
// subscript range-error hook shared with the arrays (CifArray.h).
//
// A string is bound to one StrRep (a count and the character buffer); copies
// share it, and the first change of a shared string gives it a private copy.
// Lengths and sizes are unsigned 32-bit. The counts are plain integers:
// strings that share a representation stay on one thread. The empty
// representation is shared by all and never counted, so a file's values
// may be freed on another thread once nothing else refers to them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

// The shared representation: a count followed by the buffer, one block.
struct StrRep {
  int32_t _refCount;
  char _chars[1];

  // One zero-filled block of the header and `extra` buffer bytes.
  static void* operator new(size_t header, unsigned extra);
  static void operator delete(void* block);
  static void operator delete(void* block, unsigned extra);
  // The representation of the empty text shared by everyone; never freed
  // and never counted.
  static StrRep null_rep;
};

// Called with a description, the bad subscript and the bound; returns the
// subscript to use instead. The default handler prints a line and throws the
// text "Index out of range in reading CIF file".
using RangeErrorHandler = unsigned (*)(const char* what, unsigned index, unsigned bound);
extern RangeErrorHandler HandleRangeError;
[[noreturn]] unsigned DefaultRangeErrorHandler(const char* what, unsigned index, unsigned bound);

class CifString {
public:
  // A string of `size` buffer bytes (the terminator included; 0 counts as 1).
  explicit CifString(unsigned size = 1, int grow = 1);
  CifString(const char* s, int grow = 1);
  CifString(const char* s, unsigned n, int grow);
  CifString(const CifString& other);
  // A view of n characters of other from start, sharing its buffer. The view
  // is not terminated; its first change gives it a private copy.
  CifString(const CifString& other, unsigned start, unsigned n, int grow);
  ~CifString();

  int Alloc(unsigned size, int grow);
  void Bind(const CifString& other);
  void Unbind();
  void NewBinding(const CifString& other);
  CifString& operator=(const CifString& other);
  CifString Clone() const;
  void Copy(const CifString* source);

  unsigned Length() const { return _length; }
  const char* Text() const { return _text; }
  unsigned MaxLength() const { return _maxLength; }
  unsigned GrowStep() const { return _growStep; }
  bool SharesWith(const CifString& other) const { return _rep == other._rep; }
  char& operator[](unsigned i);
  unsigned CheckIndex(unsigned i) const;
  unsigned LineCount() const;

  int EnsureUnique();
  unsigned InsReplAt(unsigned pos, const char* source, unsigned n, int insert = 1);
  unsigned DeleteAt(unsigned pos, unsigned n);
  void Clear() {
    if (_length == 0) return;
    if (OwnsBuffer()) {
      _length = 0;
      _text[0] = 0;
      return;
    }
    ClearShared();
  }
  void Fill(const char* pattern, unsigned patternLength, unsigned start, unsigned count);
  int Realloc(unsigned size, int keep);
  void RemoveBlanks();
  void ToLower();
  void ToUpper();

  CifString& operator+=(long value);
  CifString& operator+=(int value);
  CifString& operator+=(double value);
  CifString& operator+=(const char* s);
  CifString& operator+=(const CifString& s) { InsReplAt(_length, s._text, s._length, 1); return *this; }

  void Swap(CifString& other) {
    std::swap(_rep, other._rep);
    std::swap(_text, other._text);
    std::swap(_maxLength, other._maxLength);
    std::swap(_length, other._length);
    std::swap(_growStep, other._growStep);
  }

  // Replaces the text by n bytes of s (a reader's fast path of Copy). A
  // shared buffer or a view is given up for a private one first.
  void Assign(const char* s, unsigned n) {
    if (s && OwnsBuffer() && n <= _maxLength) {
      // The text fits the private buffer (s may lie inside it, at or after
      // its start, so a forward copy is safe). A short text, the common
      // token, is copied here rather than by a call.
      if (n <= 16)
        for (unsigned i = 0; i < n; ++i) _text[i] = s[i];
      else
        std::memmove(_text, s, n);
      _text[n] = 0;
      _length = n;
      return;
    }
    AssignElsewhere(s, n);
  }

  // The same for a text of which at least 16 bytes may be read (the
  // tokenizer's words inside the file's text): a word of up to 16 bytes is
  // moved in one piece, whatever its length, into a private buffer of at
  // least kWordBuffer bytes, which the string gets first when it lacks one.
  void AssignWord(const char* s, unsigned n) {
    if (n > kWordPiece) {
      Assign(s, n);
      return;
    }
    if (!OwnsBuffer() || _maxLength < kWordPiece) {
      CifString fresh(kWordBuffer, int(_growStep ? _growStep : 1));
      Swap(fresh);
    }
    char piece[kWordPiece];
    std::memcpy(piece, s, kWordPiece);
    std::memcpy(_text, piece, kWordPiece);
    _text[n] = 0;
    _length = n;
  }
  static constexpr unsigned kWordPiece = 16, kWordBuffer = 64;

private:
  friend class CifStringArena;
  friend class CifStringRun;
  // The file layer reads a file straight into a string's buffer.
  friend class FileIo;
  // A terminated view of n bytes at text inside rep (the arena's strings).
  CifString(StrRep* rep, char* text, unsigned n);

  // A substring view: its length is one more than its last subscript.
  bool IsView() const { return _maxLength == UINT32_MAX || _length > _maxLength; }
  // A private buffer of its own (neither shared, nor a view, nor the empty
  // representation): it may be written in place.
  bool OwnsBuffer() const { return !IsView() && _rep != &StrRep::null_rep && _rep->_refCount <= 1; }
  // Assign into a new buffer (or a grown one), Clear of a shared one.
  void AssignElsewhere(const char* s, unsigned n);
  void ClearShared();
  // One more reference to rep.
  void Attach(StrRep* rep);

  StrRep* _rep;
  char* _text;
  uint32_t _maxLength;
  uint32_t _length;
  uint32_t _growStep;
};

// Many small texts in shared blocks: each text is copied once, ended by a
// zero byte, into the current block, and the string made from it refers to
// the block like a substring view (its first change gives it a private
// copy). A block is freed with the last string that refers to it. The
// reader keeps one per file read, so that a value costs its bytes and a
// terminator instead of an allocation of its own.
class CifStringArena {
public:
  CifStringArena() = default;
  CifStringArena(const CifStringArena&) = delete;
  CifStringArena& operator=(const CifStringArena&) = delete;
  ~CifStringArena();

  // A string of n bytes of s (longer texts get a buffer of their own).
  CifString Make(const char* s, unsigned n) {
    if (s && n != 0 && n < kLargest && _block && _used + n + 1 <= _size) {
      char* text = _block->_chars + _used;
      std::memcpy(text, s, n);
      text[n] = 0;
      _used += n + 1;
      return CifString(_block, text, n);
    }
    return MakeInNewBlock(s, n);
  }

  // The size of the first block, and the length from which a text gets a
  // buffer of its own. Each later block is twice the one before, up to
  // kLargestBlock, so that a small file's values take little memory and a
  // large file's few blocks (large ones in huge pages).
  static constexpr unsigned kBlock = 256u * 1024u;
  static constexpr unsigned kLargestBlock = 8u * 1024u * 1024u;
  static constexpr unsigned kLargest = 256u;

private:
  // Make when the current block has no room (or for the texts it does not
  // take).
  CifString MakeInNewBlock(const char* s, unsigned n);
  // A new current block of size bytes.
  void StartBlock(unsigned size);
  StrRep* _block = nullptr;
  unsigned _used = 0;
  unsigned _size = 0;
  unsigned _nextSize = kBlock;
};

// Strings let go of in runs: the references of consecutive strings that
// share one representation (the texts of an arena's block, which a
// column's values mostly are) are given back in one step when the run
// ends, instead of one step per string. Used where many strings end
// together (a table's values freed); the end of the run (Flush, or the
// run's own end) frees a representation whose count comes to nothing.
class CifStringRun {
public:
  CifStringRun() = default;
  CifStringRun(const CifStringRun&) = delete;
  CifStringRun& operator=(const CifStringRun&) = delete;
  ~CifStringRun() { Flush(); }

  // Takes over the references of `count` strings that share s's
  // representation (s among them): they then end without their
  // destructors (their storage is freed or reused as it is), which would
  // give them back again. The strings are not written, so that letting go
  // of many reads them and writes nothing back.
  void Take(const CifString& s, int32_t count = 1) {
    if (s._rep != _rep) {
      Flush();
      _rep = s._rep;
    }
    _count += count;
  }
  // Gives back the references taken so far.
  void Flush();

private:
  StrRep* _rep = nullptr;
  int32_t _count = 0;
};

inline CifString::CifString(StrRep* rep, char* text, unsigned n)
    : _rep(rep), _text(text), _maxLength(n - 1u), _length(n), _growStep(1) {
  ++rep->_refCount;
}

int Compare(const CifString& a, const CifString& b);
int Compare(const CifString& a, const CifString& b, unsigned n);
int CompareNoCase(const CifString& a, const CifString& b);
int CompareNoCase(const CifString& a, const CifString& b, unsigned n);
int CompareNoCase(const char* a, const char* b);
int CompareNoCase(const char* a, const char* b, unsigned n);
int Match(const CifString& text, const CifString& pattern, char wildcard);
int MatchNoCase(const CifString& text, const CifString& pattern, char wildcard);
CifString operator+(const CifString& a, const CifString& b);
