// The buffered text file of the CIF library.

#include "crystal/cif/FileIo.h"

#include <QDateTime>
#include <QFileInfo>

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "crystal/cif/CifArray.h"

namespace {

constexpr int64_t kMaxFileBytes = (int64_t(1) << 31) - 1;

int64_t ModificationTime(const char* path) {
  const QFileInfo info(QString::fromLocal8Bit(path));
  return info.exists() ? info.lastModified().toSecsSinceEpoch() : 0;
}

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

FileIo::FileIo() : _buffer(new CifString), _fileName(new CifString) {}

FileIo::FileIo(const FileIo& other, char mode)
    : _inMemoryOffset(other._inMemoryOffset), _currLineNo(other._currLineNo),
      _buffer(new CifString(other._buffer->Clone())), _fileType(mode ? mode : other._fileType),
      _totalLineNo(other._totalLineNo), _modifiedTime(other._modifiedTime),
      _fileName(new CifString(other._fileName->Clone())) {
  if (_fileType == 'r' || _fileType == 'R') _file = std::fopen(_fileName->Text(), "rb");
}

FileIo::~FileIo() {
  if (_file) std::fclose(_file);
}

int FileIo::OpenFile(const char* path, char mode) {
  if (!path) return 10003;
  if (_file) std::fclose(_file);
  _file = nullptr;
  _inMemoryOffset = 0;
  _currLineNo = 1;
  *_fileName = CifString(path);
  const char m = char(std::tolower((unsigned char)mode));
  if (m == 'a' || m == 'w') {
    _fileType = m;
    _modifiedTime = ModificationTime(path);
    return 1;
  }
  _fileType = 'r';
  const QFileInfo info(QString::fromLocal8Bit(path));
  if (!info.exists()) return 10003;
  // Sizes are checked before anything is loaded: only regular files whose
  // length fits the 32-bit text.
  if (!info.isFile() || info.size() > kMaxFileBytes) return 10002;
  FILE* file = std::fopen(path, "rb");
  if (!file) return 10002;
  const int64_t size = info.size();
  // The file is read straight into the text (a fresh, zero-filled buffer,
  // so the terminator is in place whatever the read gives).
  CifString text(size > 0 ? unsigned(size) + 1 : 1u, 1);
  char* bytes = size > 0 ? text._text : nullptr;
  // A large file's text is taken in huge pages, like large columns.
  CifAdviseLargeBlock(bytes, size_t(size));
  size_t read = 0;
  while (read < size_t(size)) {
    const size_t got = std::fread(bytes + read, 1, size_t(size) - read, file);
    if (got == 0) break;
    read += got;
  }
  ConvertFromWindowsLineEndingsUnixEndings(bytes, read);
  // A NUL byte does not end the text: it reads as a blank, and the reader
  // reports it at its line.
  _nulBytes.clear();
  _nulByteCount = 0;
  if (read && std::memchr(bytes, 0, read)) {
    uint32_t line = 1;
    for (size_t i = 0; i < read; ++i) {
      if (bytes[i] == '\n') ++line;
      if (bytes[i] != 0) continue;
      bytes[i] = ' ';
      if (_nulBytes.size() < 100) _nulBytes.emplace_back(int64_t(i), line);
      ++_nulByteCount;
    }
  }
  if (size > 0) {
    text._length = unsigned(read);
    text._maxLength = unsigned(read);
  }
  *_buffer = text;
  _totalLineNo = int32_t(_buffer->LineCount());
  _modifiedTime = ModificationTime(path);
  _file = file;
  return 1;
}

int FileIo::CloseFile() {
  if (_fileType == 'w' || _fileType == 'a') {
    if (_file) std::fclose(_file);
    _file = std::fopen(_fileName->Text(), _fileType == 'w' ? "wb" : "ab");
    if (!_file) return 0;
    std::fwrite(_buffer->Text(), 1, _buffer->Length(), _file);
    std::fclose(_file);
    _file = nullptr;
    _modifiedTime = ModificationTime(_fileName->Text());
    return 1;
  }
  if (!_file) return 0;
  std::fclose(_file);
  _file = nullptr;
  return 1;
}

int FileIo::GetChar() {
  if (_inMemoryOffset >= int64_t(_buffer->Length())) return -1;
  const int c = (unsigned char)_buffer->Text()[_inMemoryOffset++];
  if (c == '\n') ++_currLineNo;
  return c;
}

CifString* FileIo::GetWord() {
  const unsigned char* text = Bytes();
  const int64_t end = TextLength();
  while (_inMemoryOffset < end && IsBlank(text[_inMemoryOffset])) {
    if (text[_inMemoryOffset] == '\n') ++_currLineNo;
    ++_inMemoryOffset;
  }
  if (_inMemoryOffset >= end) return nullptr;
  const int64_t start = _inMemoryOffset;
  while (_inMemoryOffset < end && !IsBlank(text[_inMemoryOffset])) ++_inMemoryOffset;
  auto* word = new CifString(reinterpret_cast<const char*>(text + start), unsigned(_inMemoryOffset - start), 1);
  if (_inMemoryOffset < end) {
    if (text[_inMemoryOffset] == '\n') ++_currLineNo;
    ++_inMemoryOffset;
  }
  return word;
}

CifString* FileIo::GetLine() {
  const unsigned char* text = Bytes();
  const int64_t end = TextLength();
  if (_inMemoryOffset >= end) return nullptr;
  const int64_t start = _inMemoryOffset;
  while (_inMemoryOffset < end) {
    const unsigned char c = text[_inMemoryOffset++];
    if (c == '\n') {
      ++_currLineNo;
      break;
    }
  }
  return new CifString(reinterpret_cast<const char*>(text + start), unsigned(_inMemoryOffset - start), 1);
}

int FileIo::ScanF(const char* format, ...) {
  if (!format || _inMemoryOffset >= int64_t(TextLength())) return 0;
  va_list args;
  va_start(args, format);
  const unsigned char* text = Bytes();
  const int64_t end = TextLength();
  int converted = 0;
  for (const char* f = format; *f; ++f) {
    if (*f != '%') {
      if (_inMemoryOffset < end && text[_inMemoryOffset] == (unsigned char)*f) {
        if (*f == '\n') ++_currLineNo;
        ++_inMemoryOffset;
      }
      continue;
    }
    ++f;
    if (!*f) break;
    while (_inMemoryOffset < end && IsBlank(text[_inMemoryOffset])) {
      if (text[_inMemoryOffset] == '\n') ++_currLineNo;
      ++_inMemoryOffset;
    }
    if (_inMemoryOffset >= end) break;
    bool isLong = false;
    if (*f == 'l') {
      isLong = true;
      ++f;
      if (!*f) break;
    }
    const int64_t start = _inMemoryOffset;
    auto numberEnd = [&](bool point) {
      int64_t p = _inMemoryOffset;
      if (p < end && (text[p] == '+' || text[p] == '-')) ++p;
      while (p < end && std::isdigit(text[p])) ++p;
      if (point && p < end && text[p] == '.') {
        ++p;
        while (p < end && std::isdigit(text[p])) ++p;
      }
      return p;
    };
    switch (*f) {
      case 'c': {
        char* out = va_arg(args, char*);
        const int c = GetChar();
        *out = char(c);
        ++converted;
        break;
      }
      case 'd': {
        const int64_t stop = numberEnd(false);
        const std::string digits(reinterpret_cast<const char*>(text + start), size_t(stop - start));
        const long long value = std::strtoll(digits.c_str(), nullptr, 10);
        if (isLong)
          *va_arg(args, long*) = long(value);
        else
          *va_arg(args, int*) = int(value);
        _inMemoryOffset = stop;
        ++converted;
        break;
      }
      case 'f': {
        const int64_t stop = numberEnd(true);
        const std::string digits(reinterpret_cast<const char*>(text + start), size_t(stop - start));
        *va_arg(args, double*) = std::atof(digits.c_str());
        _inMemoryOffset = stop;
        ++converted;
        break;
      }
      case 's': {
        // The buffer's size comes first, so the word is cut to fit.
        const size_t size = va_arg(args, size_t);
        char* out = va_arg(args, char*);
        int64_t p = _inMemoryOffset;
        while (p < end && !IsBlank(text[p])) ++p;
        if (out && size > 0) {
          const size_t n = size_t(p - start) < size - 1 ? size_t(p - start) : size - 1;
          std::memcpy(out, text + start, n);
          out[n] = 0;
        }
        _inMemoryOffset = p;
        ++converted;
        break;
      }
      case 'S': {
        CifString* out = va_arg(args, CifString*);
        int64_t p = _inMemoryOffset;
        while (p < end && !IsBlank(text[p])) ++p;
        if (out) out->InsReplAt(out->Length(), reinterpret_cast<const char*>(text + start), unsigned(p - start), 1);
        _inMemoryOffset = p;
        ++converted;
        break;
      }
      default: break;
    }
  }
  va_end(args);
  return converted;
}

int FileIo::PutChar(char ch) {
  const uint64_t position = uint64_t(_inMemoryOffset);
  if (position >= _buffer->MaxLength()) {
    const uint64_t size = uint64_t(_buffer->MaxLength()) * 2 + 2;
    if (size >= UINT32_MAX || !_buffer->Realloc(unsigned(size), 1)) return -1;
  }
  // The text ends right after the written character.
  if (position < _buffer->Length()) _buffer->DeleteAt(unsigned(position), _buffer->Length() - unsigned(position));
  _buffer->InsReplAt(unsigned(position), &ch, 1, 1);
  ++_inMemoryOffset;
  if (ch == '\n') ++_currLineNo;
  return (unsigned char)ch;
}

int FileIo::PutWord(const char* text) {
  if (!text || !*text) return 0;
  for (const char* p = text; *p; ++p) PutChar(*p);
  return 1;
}

int FileIo::PutWord(CifString text) { return PutWord(text.Text()); }

int FileIo::PutLine(const char* text) {
  const size_t n = text ? std::strlen(text) : 0;
  for (size_t i = 0; i < n; ++i) PutChar(text[i]);
  if (n == 0 || text[n - 1] != '\n') PutChar('\n');
  return 1;
}

int FileIo::PutLine(CifString text) { return PutLine(text.Text()); }

int FileIo::PrintF(const char* format, ...) {
  if (!format) return 0;
  va_list args;
  va_start(args, format);
  int produced = 0;
  char number[80];
  for (const char* f = format; *f; ++f) {
    if (*f != '%') {
      PutChar(*f);
      continue;
    }
    ++f;
    if (!*f) break;
    bool isLong = false;
    if (*f == 'l' && (f[1] == 'd' || f[1] == 'f')) {
      isLong = true;
      ++f;
    }
    switch (*f) {
      case 'c': {
        const char c = char(va_arg(args, int));
        if (c == 0) {
          va_end(args);
          return produced;
        }
        PutChar(c);
        ++produced;
        break;
      }
      case 'd': {
        const long value = isLong ? va_arg(args, long) : long(va_arg(args, int));
        std::snprintf(number, sizeof number, "%d", int(value));
        for (const char* p = number; *p; ++p) PutChar(*p);
        ++produced;
        break;
      }
      case 'f': {
        std::snprintf(number, sizeof number, "%f", va_arg(args, double));
        for (const char* p = number; *p; ++p) PutChar(*p);
        ++produced;
        break;
      }
      case 's': {
        const char* s = va_arg(args, const char*);
        for (const char* p = s; p && *p; ++p) PutChar(*p);
        break;
      }
      default: PutChar(*f); break;
    }
  }
  va_end(args);
  return produced;
}

void FileIo::Seek(long offset, int whence) {
  const int64_t length = TextLength();
  const unsigned char* text = Bytes();
  const int64_t last = length > 0 ? length - 1 : 0;
  auto countLines = [&](int64_t to) {
    uint32_t lines = 1;
    for (int64_t i = 0; i < to; ++i) lines += text[i] == '\n';
    return lines;
  };
  if (whence == 0) {
    int64_t p = offset;
    if (p >= length) p = last;
    if (p < 0) p = 0;
    _inMemoryOffset = p;
    _currLineNo = countLines(p);
  } else if (whence == 1) {
    int64_t p = _inMemoryOffset + offset;
    if (p < 0) p = 0;
    if (p > length) p = last;
    if (p > _inMemoryOffset)
      for (int64_t i = _inMemoryOffset; i < p; ++i) _currLineNo += text[i] == '\n';
    else
      for (int64_t i = p; i < _inMemoryOffset; ++i) _currLineNo -= text[i] == '\n';
    _inMemoryOffset = p;
  } else if (whence == 2) {
    int64_t p = length - 1 - offset;
    if (p > last) p = last;
    if (p < 0) p = 0;
    _inMemoryOffset = p;
    _currLineNo = countLines(p);
  }
}

int FileIo::Rewind() {
  _inMemoryOffset = 0;
  _currLineNo = 1;
  return 1;
}

int FileIo::CountCurrLineChar() {
  const unsigned char* text = Bytes();
  int64_t start = _inMemoryOffset;
  while (start > 0 && text[start - 1] != '\n') --start;
  int column = 0;
  for (int64_t i = start; i < _inMemoryOffset; ++i) column = text[i] == '\t' ? (column / 8 + 1) * 8 : column + 1;
  return column;
}

int FileIo::GetTotalLineNo() {
  _totalLineNo = int32_t(_buffer->LineCount());
  return _totalLineNo;
}

int FilePermission(const char* path, char mode) {
  if (!path) return 10003;
  const char m = char(std::tolower((unsigned char)mode));
  if (m != 'a' && m != 'r' && m != 'w') return 10001;
  const QFileInfo info(QString::fromLocal8Bit(path));
  if (m == 'r') {
    if (!info.exists()) return 10003;
    return info.isReadable() ? 1 : 10002;
  }
  if (!info.exists()) return QFileInfo(info.absolutePath()).isWritable() ? 1 : 10002;
  return info.isWritable() ? 1 : 10002;
}

int FilePermission(const FileIo& file, char mode) {
  return FilePermission(file.GetFileName()->Text(), mode ? mode : file.GetFileType());
}

void ConvertFromWindowsLineEndingsUnixEndings(char* text, unsigned long length) {
  if (!text || length < 2) return;
  // Most files hold no carriage return: they are looked for a block at a
  // time.
  char* const last = text + length - 1;
  for (char* p = text; p < last;) {
    p = static_cast<char*>(std::memchr(p, '\r', size_t(last - p)));
    if (!p) return;
    if (p[1] == '\n') *p = ' ';
    ++p;
  }
}
