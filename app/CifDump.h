#pragma once
// The listing of a CIF file as the CIF library sees it after reading it
// against the shipped dictionaries ("ddl_core", then "cif_mm.dic" read
// against it): every data block of the file with its name, its categories,
// and each item with its name, its keyword and its values, written as the
// dictionary types them (text, 64-bit integer, real with six decimals; an
// item of another type gets no value lines). File > Dump CIF File... shows it
// in the log window.

#include <QString>

#include <cstddef>
#include <functional>
#include <string>

class CifFile;

// Appends the listing of the blocks from firstBlock on: the number of data
// blocks, then each block's name, categories, items and values. With flush,
// it is called whenever out holds a piece of about a megabyte, and is to
// empty it.
void AppendCifListing(CifFile& file, unsigned firstBlock, std::string* out,
                      const std::function<void(std::string*)>& flush = {});

// Appends the errors and warnings the library found in the blocks from
// firstBlock on (and in the text before the first block), block by block.
void AppendCifDiagnostics(CifFile& file, unsigned firstBlock, std::string* out);

// Reads the dictionaries of dictionaryFolder and the file at path and writes
// the listing to the log (Report), in pieces as it grows. Each failure ends
// the dump with one message (PutMessage): "The CIF Dictionary File is not
// installed!" (before openLog is called, so that nothing else happens),
// "Missing CIF Core Dictionary file ddl_core", "Missing CIF Dictionary file
// cif_mm.dic", "The file %s is not found", "Parse error in file %s" (with
// the library's diagnostics in the log) or the text the library threw. True
// when the listing was written.
//
// The log takes at most logLimit bytes of the listing (whole lines); a longer
// listing is written whole to a file of the temporary folder, and the log
// ends with a line that gives the listing's size and names that file (or
// says that it could not be made).
inline constexpr size_t kCifDumpLogBytes = 4u << 20;
bool DumpCifFile(const QString& path, const QString& dictionaryFolder, const std::function<void()>& openLog,
                 size_t logLimit = kCifDumpLogBytes);
