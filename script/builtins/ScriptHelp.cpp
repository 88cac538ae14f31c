#include "script/builtins/ScriptHelp.h"

#include <QString>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/SaveFileChooser.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/BuiltinTable.h"
#include "script/builtins/Handlers.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/MemberFunctions.h"
#include "script/interpreter/ScriptWindows.h"

namespace scriptHelp {

// Collects what a member listing reports on this thread; reports of other
// threads pass on to the sink that was installed.
class ListingSink : public MessageSink {
public:
  ListingSink() : mPrevious(SetMessageSink(this)), mThread(QThread::currentThread()) {}
  ~ListingSink() override { SetMessageSink(mPrevious); }
  void putMessage(const QString& text) override {
    if (mPrevious) mPrevious->putMessage(text);
  }
  void report(const QString& text) override {
    if (QThread::currentThread() == mThread) mText += text;
    else if (mPrevious) mPrevious->report(text);
  }
  const QString& text() const { return mText; }

private:
  MessageSink* mPrevious;
  QThread* mThread;
  QString mText;
};

// A listing writes one member per line, indented by a tab, the name first;
// heading lines stand at the margin.
std::vector<std::string> NamesOfListing(const QString& listing) {
  std::vector<std::string> names;
  for (const QString& line : listing.split('\n')) {
    if (!line.startsWith('\t')) continue;
    const QString body = line.trimmed();
    qsizetype end = 0;
    while (end < body.size() && (body[end].isLetterOrNumber() || body[end] == '_')) ++end;
    if (end > 0) names.push_back(body.left(end).toStdString());
  }
  return names;
}

std::string Lowered(const char* text, size_t limit) {
  std::string s;
  for (const char* p = text; *p && s.size() < limit; ++p) s += char(std::tolower(static_cast<unsigned char>(*p)));
  return s;
}

struct KindWord {
  const char* word;
  int kind;
};

// The words that list a kind's members.
constexpr KindWord kKindWords[] = {
    {"microscope", MICROSCOPE}, {"image", IMAGE},
    {"image3d", IMAGE3D},       {"imagestack", IMAGESTACK},
    {"file", SCRIPTFILE},       {"cmplx", CMPLX},
    {"simulation", SIMULATION}, {"matrix", MATRIX},
    {"vector", VECTOR},         {"structurerefinement", STRUCTUREREFINEMENT},
};

int KindOfWord(const std::string& word, bool complexToo) {
  for (const KindWord& k : kKindWords)
    if (word == k.word) return k.kind;
  if (complexToo && word == "complex") return CMPLX;
  return -1;
}

void ReportMembers(int kind) {
  if (TMemberListing listing = MemberListing(kind)) listing();
}

void SyntaxLines() {
  Report("Syntax: help function\n");
  Report("\tUse of wild card is allowed as in  help func* or help * \n");
}

// Steps shared by the statement and the builtin: the listing of the names
// or help texts, then the member list of a kind word.
void ListHelp(const char* text, const char* fullHeading, bool complexToo) {
  std::string word = Lowered(text, 255);
  int count = 0;
  char line[1024];
  const size_t star = word.find('*');
  if (star != std::string::npos) {
    word.resize(star);
    if (word.empty()) {
      Report(fullHeading);
      for (size_t i = 0; i < BuiltinRowCount(); ++i) {
        std::snprintf(line, sizeof line, "\t%s\n", intern_func[i].name);
        Report(line);
        ++count;
      }
    } else {
      for (size_t i = 0; i < BuiltinRowCount(); ++i) {
        if (std::strncmp(intern_func[i].name, word.c_str(), word.size()) != 0) continue;
        std::snprintf(line, sizeof line, "%s\n", intern_func[i].name);
        Report(line);
        ++count;
      }
    }
  } else {
    for (size_t i = 0; i < BuiltinRowCount(); ++i) {
      if (word != intern_func[i].name) continue;
      Report(QString::fromUtf8(intern_func[i].help) + "\n");
      ++count;
    }
  }
  const int kind = KindOfWord(word, complexToo);
  if (kind >= 0) {
    Report("\n\n");
    ReportMembers(kind);
  } else if (count == 0) {
    Report("No matching Function Names\n");
  }
}

}  // namespace scriptHelp

using namespace scriptHelp;

std::vector<std::string> BuiltinNames() {
  std::vector<std::string> names;
  for (size_t i = 0; i < BuiltinRowCount(); ++i) names.push_back(intern_func[i].name);
  return names;
}

std::vector<std::string> MemberFunctionNames(int kind) {
  TMemberListing listing = MemberListing(kind);
  if (!listing) return {};
  ListingSink sink;
  listing();
  return NamesOfListing(sink.text());
}

std::vector<std::string> MemberFunctionNames(const std::vector<int>& kinds) {
  std::vector<std::string> names;
  for (int kind : kinds) {
    const std::vector<std::string> some = MemberFunctionNames(kind);
    names.insert(names.end(), some.begin(), some.end());
  }
  return names;
}

void do_script_help(const char* text) {
  if (const auto& open = GetScriptWindowHooks().openLogWindow) open();
  if (!text || !*text) {
    SyntaxLines();
    return;
  }
  ListHelp(text, "------  Available function Names ---------\n", false);
  Report("\n\n");
}

int call_help() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  const char* text = n == 1 && args[0].type == STRING ? args[0].GetText() : nullptr;
  if (!text || !*text) {
    SyntaxLines();
    return 0;
  }
  ListHelp(text, "------  Available function Names ---------\n\n", true);
  return 0;
}

std::vector<std::string> WordFileNames() {
  std::vector<std::string> names;
  std::set<std::string> written;
  auto add = [&](const std::string& name, bool anyLength) {
    if (!anyLength && name.size() <= 2) return;
    if (written.insert(name).second) names.push_back(name);
  };
  for (const std::string& name : BuiltinNames()) add(name, false);
  for (int kind : {MICROSCOPE, IMAGE, IMAGE3D, IMAGESTACK, CMPLX, SIMULATION, VECTOR, MATRIX, STRUCTUREREFINEMENT})
    for (const std::string& name : MemberFunctionNames(kind)) add(name, kind == IMAGESTACK);
  for (const char* word : {"for", "while", "continue", "break", "number", "complexnumber", "cmplx", "icol", "irow",
                           "iplane", "iradius", "itheta", "iphi", "iwidth", "iheight", "idepth", "image3d",
                           "imagestack", "vector", "matrix", "simulation", "microscope", "file"})
    add(word, true);
  return names;
}

int call_wordfile() {
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  // A script writes only where the user says: the place is asked for.
  QString path;
  if (!ChooseSaveFile("Save the word list as:", "wordlist.txt", path, FourCharCode("TEXT"))) return 0;
  std::FILE* file = std::fopen(path.toLocal8Bit().constData(), "w");
  if (!file) {
    Report("Unable to open the word output file\n");
    return 0;
  }
  bool written = true;
  for (const std::string& name : WordFileNames()) written = std::fprintf(file, "%s\n", name.c_str()) >= 0 && written;
  written = std::fclose(file) == 0 && written;
  if (!written) Report(QStringLiteral("Error writing \"%1\"\n").arg(path));
  return 0;
}
