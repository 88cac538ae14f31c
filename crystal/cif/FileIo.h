#pragma once
// FileIo: a file's whole text in memory with a position and a line counter.
// Reading loads the file once (a carriage return before a line feed reads as
// a blank); writing goes into the text and reaches the disk when the file is
// closed. Bytes are unsigned: GetChar gives 0..255, and -1 at the end.
//
// Only regular files below 2 GiB are read.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "crystal/cif/CifString.h"

class FileIo {
public:
  FileIo();
  FileIo(const FileIo& other, char mode);
  FileIo(const FileIo&) = delete;
  FileIo& operator=(const FileIo&) = delete;
  virtual ~FileIo();

  // 1 when opened; 10003 for no path or (reading) no such file; 10002 when
  // the file cannot be read (also: not a regular file, or 2 GiB or more).
  int OpenFile(const char* path, char mode);
  int CloseFile();

  int GetChar();
  CifString* GetWord();
  CifString* GetLine();
  // Conversions %c %d %ld %f %lf, "%s" with the buffer's size passed before
  // the buffer, and %S into a CifString*.
  int ScanF(const char* format, ...);

  int PutChar(char ch);
  int PutWord(const char* text);
  int PutWord(CifString text);
  int PutLine(const char* text);
  int PutLine(CifString text);
  int PrintF(const char* format, ...);

  void Seek(long offset, int whence);
  int Rewind();
  int CountCurrLineChar();
  int GetTotalLineNo();

  int64_t GetInMemoryOffset() const { return _inMemoryOffset; }
  unsigned GetCurrLineNo() const { return _currLineNo; }
  CifString* GetFileName() const { return _fileName.get(); }
  int64_t GetModifiedTime() const { return _modifiedTime; }
  char GetFileType() const { return _fileType; }
  // The text in memory and its length.
  const unsigned char* Bytes() const { return reinterpret_cast<const unsigned char*>(_buffer->Text()); }
  unsigned TextLength() const { return _buffer->Length(); }

  // NUL bytes of the text read (they read as blanks): offset and line of
  // the first ones, and how many there were in all.
  const std::vector<std::pair<int64_t, uint32_t>>& NulBytes() const { return _nulBytes; }
  size_t NulByteCount() const { return _nulByteCount; }

protected:
  std::vector<std::pair<int64_t, uint32_t>> _nulBytes;
  size_t _nulByteCount = 0;
  int64_t _inMemoryOffset = 0;
  uint32_t _currLineNo = 1;
  std::unique_ptr<CifString> _buffer;
  char _fileType = 0;
  int32_t _totalLineNo = 0;
  FILE* _file = nullptr;
  int64_t _modifiedTime = 0;
  std::unique_ptr<CifString> _fileName;
};

int FilePermission(const char* path, char mode);
int FilePermission(const FileIo& file, char mode);
void ConvertFromWindowsLineEndingsUnixEndings(char* text, unsigned long length);
