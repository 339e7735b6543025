#include "source/driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "image/generator.h"
#include "language/statements.h"
#include "source/compilation.h"
#include "source/diagnostics.h"
#include "source/reader.h"
#include "source/scanner.h"

namespace {

constexpr int maxCommandWords = 31;   // DOS handed the program at most 31 words after its name
constexpr int maxBaseNameWord = 11;   // a base name from the command line keeps 11 characters
constexpr int maxPromptReply = 19;    // the prompt reads one line of at most 19 characters

const char* const bannerLines =
    "PUD Menu Compiler  IBM PC Version 1.03\n"
    "Kestrix menu tools, host edition\n"
    "\n";

bool isListingOption(const std::string& word) {
  return word.size() >= 2 && (word[0] == '-' || word[0] == '/') && (word[1] == 'l' || word[1] == 'L');
}

// The command tail as DOS split it: words between blanks, at most 31 of them.
std::vector<std::string> splitCommandTail(const std::vector<std::string>& arguments) {
  std::vector<std::string> words;
  for (const std::string& argument : arguments) {
    std::size_t start = 0;
    while (start < argument.size()) {
      std::size_t end = argument.find(' ', start);
      if (end == std::string::npos) end = argument.size();
      if (end > start && words.size() < maxCommandWords) words.push_back(argument.substr(start, end - start));
      start = end + 1;
    }
  }
  return words;
}

// One reply line of at most 19 characters, its line end included; the rest
// of a longer line is left unread.
std::string readPromptReply(std::istream& input) {
  std::string reply;
  char ch;
  while (reply.size() < maxPromptReply && input.get(ch)) {
    reply += ch;
    if (ch == '\n') break;
  }
  return reply;
}

// The base name ends at the first line end, then at the first blank, then at
// the first period: a given extension is dropped.
std::string cutBaseName(std::string name) {
  for (char stop : {'\n', ' ', '.'}) {
    std::size_t at = name.find(stop);
    if (at != std::string::npos) name.resize(at);
  }
  return name;
}

// The program is written to a temporary file beside the output and takes the
// output's name only once it is complete, so a compilation that fails leaves an
// older program of that name as it was. Gives the open temporary file, or
// nullptr when the output could not be created or replaced.
std::FILE* openOutput(const std::string& outputName, std::string& temporaryName) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path output(outputName);
  if (fs::exists(output, error)) {
    if (!fs::is_regular_file(output, error)) return nullptr;
    std::FILE* existing = std::fopen(outputName.c_str(), "r+b");  // may we replace it?
    if (existing == nullptr) return nullptr;
    std::fclose(existing);
  }
  for (int attempt = 0; attempt < 1000; ++attempt) {
    temporaryName = outputName + ".tmp" + std::to_string(attempt);
    std::FILE* file = std::fopen(temporaryName.c_str(), "wbx");
    if (file != nullptr) return file;
    if (!fs::exists(temporaryName, error)) return nullptr;
  }
  return nullptr;
}

// Closes the temporary file and, when the program is complete, puts it in
// place of the output. Gives false when the program could not be written.
bool finishOutput(Compilation& c, const std::string& outputName, const std::string& temporaryName) {
  GeneratorState& g = c.generator;
  if (g.output == nullptr) return false;
  bool complete = g.generated && !g.writeFailed;
  bool closed = std::fclose(g.output) == 0;
  g.output = nullptr;
  if (complete && closed && std::rename(temporaryName.c_str(), outputName.c_str()) == 0) return true;
  std::remove(temporaryName.c_str());
  if (g.generated) {
    // The image was complete but did not reach the disk: count it, so that the
    // summary and the exit status never call a lost program written.
    c.diagnostics.recovering = false;
    reportLateError(c, "Output file %s cannot be written.", outputName.c_str());
    c.diagnostics.recovering = false;
  }
  return false;
}

void printSummary(Compilation& c) {
  const Diagnostics& d = c.diagnostics;
  printConsole(c, "End Compilation: ");
  if (d.errorCount == 0) {
    printConsole(c, " No Errors.");
  } else if (d.errorCount == 1) {
    printConsole(c, " 1 Error.");
  } else {
    printConsole(c, " %d Errors.", d.errorCount);
  }
  if (d.warningCount == 0) {
    printConsole(c, "  No Warnings.\n");
  } else if (d.warningCount == 1) {
    printConsole(c, "  1 Warning.\n");
  } else {
    printConsole(c, "  %d Warnings.\n", d.warningCount);
  }
  if (d.errorCount != 0) {
    printConsole(c, "Menu data not generated.\n");
  } else {
    printConsole(c, "Generated Menu Data:  %d Bytes.\n", static_cast<std::int16_t>(c.generator.memoryRequirement));
  }
}

// The steps that every compilation runs once its source and its output are
// open, whether they are files or memory.
void compileAndGenerate(Compilation& c) {
  compileDefinitions(c);
  if (!c.storage.exhausted) generateProgram(c);
}

// The end of every compilation once its output is finished: the summary, and
// the exit status.
int endCompilation(Compilation& c, bool written) {
  if (c.storage.exhausted) return EXIT_NO_MEMORY;
  printSummary(c);
  return written ? EXIT_WRITTEN : EXIT_NOT_WRITTEN;
}

}  // namespace

void compileDefinitions(Compilation& c) {
  initialiseDefinitions(c);
  while (!c.reader.endOfSource) {
    if (!dispatchStatement(c)) {
      reportError(c, "Invalid statement");
      skipItem(c);
    }
    skipBlanks(c);
  }
  if (!c.storage.exhausted) finishDefinitions(c);
}

int runMenuCompiler(const std::vector<std::string>& arguments, std::istream& input, std::ostream& console,
                    const CompilerLimits& limits) {
  auto compilation = std::make_unique<Compilation>();
  Compilation& c = *compilation;
  c.console = &console;
  c.storage.budget = limits.storageBudget;

  printConsole(c, "%s", bannerLines);

  std::vector<std::string> names;
  for (const std::string& word : splitCommandTail(arguments)) {
    if (isListingOption(word)) {
      c.listing = true;
    } else if (word[0] == '-' || word[0] == '/') {
      printConsole(c, "Unknown option %s\n", word.c_str());
    } else {
      names.push_back(word);
    }
  }

  std::string baseName;
  if (!names.empty()) baseName = names.front().substr(0, maxBaseNameWord);
  if (baseName.empty()) {
    printConsole(c, "Source filename [.PUD]: ");
    console.flush();
    baseName = readPromptReply(input);
  }
  baseName = cutBaseName(baseName);
  std::string outputName = baseName + ".COM";
  std::string sourceName = baseName + ".PUD";

  if (!openSource(c, sourceName)) {
    printConsole(c, "Input file %s cannot be opened.\n", sourceName.c_str());
    return EXIT_NOT_WRITTEN;
  }
  std::string temporaryName;
  c.generator.output = openOutput(outputName, temporaryName);
  if (c.generator.output == nullptr) {
    endSource(c);
    printConsole(c, "Output file %s cannot be opened.\n", outputName.c_str());
    return EXIT_NOT_WRITTEN;
  }

  compileAndGenerate(c);
  bool written = finishOutput(c, outputName, temporaryName);
  return endCompilation(c, written);
}

MemoryCompilation compileInMemory(std::string_view source, const CompilerLimits& limits) {
  MemoryCompilation result;
  auto compilation = std::make_unique<Compilation>();
  Compilation& c = *compilation;
  std::ostringstream console;
  c.console = &console;
  c.storage.budget = limits.storageBudget;

  // The source is read by the same reader as a file, so DOS text rules
  // (CR LF, Control-Z) and line lengths apply unchanged; the program is
  // written by the same generator, into memory.
  openSourceBytes(c, source);
  c.generator.outputBytes = &result.program;
  compileAndGenerate(c);
  endSource(c);
  bool written = c.generator.generated && !c.generator.writeFailed;
  if (!written) result.program.clear();
  result.status = endCompilation(c, written);
  result.messages = console.str();
  if (written) {
    for (const LabelEntry* entry = c.definitions.labels.head; entry != nullptr; entry = entry->next) {
      if (entry->definition != nullptr) result.labels.push_back({entry->name, entry->kind, entry->imageOffset});
    }
  }
  return result;
}
