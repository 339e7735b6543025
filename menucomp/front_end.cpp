#include "menucomp/front_end.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <system_error>

#include "hostfile/replace.h"
#include "menucomp/image/generator.h"
#include "menucomp/language/reach.h"
#include "loader/loader_stub.h"
#include "version/project_version.h"
#include "menucomp/language/statements.h"
#include "menucomp/compilation.h"
#include "menucomp/source/current_line.h"
#include "menucomp/source/diagnostics.h"
#include "menucomp/source/reader.h"
#include "menucomp/source/scanner.h"
#include "text/escape.h"

namespace menucomp {

namespace {

constexpr int maxPromptReply = 19;         // the prompt reads one line of at most 19 characters
constexpr std::size_t maxDosBaseName = 8;  // DOS file names hold 8 characters before the period

// The DOS compiler whose words, listing and messages menucomp keeps; its
// title opens the banner.
const char* const dosCompilerTitle = "PUD Menu Compiler  IBM PC Version 1.03";

const char* const bannerNotice =
    "Kestrix menu tools, host edition\n"
    "\n";

const char* const usageText =
    "Usage: menucomp [options] [-l] [source ...]\n"
    "Compiles each menu source NAME.PUD into the DOS menu program NAME.COM beside it.\n"
    "\n"
    "  -l, /l              list every source line as it is read\n"
    "  -o FILE, -oFILE, --output FILE, --output=FILE\n"
    "                      write the program to FILE (one source only)\n"
    "  --diagnostics=gnu   also write each error and warning to standard error as\n"
    "                      FILE:LINE:COLUMN: error: MESSAGE (for editors and build tools)\n"
    "  --utf8              the source is UTF-8: quoted text is converted to code page 437\n"
    "  -h, --help          show this help and end\n"
    "  --version           show the version and end\n"
    "  --                  no host options after this word\n"
    "\n"
    "A source is a path: the extension of its last part is replaced by .PUD (found\n"
    "without regard to case), and the program is written beside it as NAME.COM,\n"
    "NAME in upper case. Without a source, menucomp asks for one.\n"
    "Exit status: 0 program written, 1 errors or file trouble, 2 bad option,\n"
    "10 out of memory.\n";

// Characters that DOS refuses in a file name (besides control characters).
const char* const dosRefusedCharacters = " \"*+,./:;<=>?[\\]|";

bool isListingOption(const std::string& word) {
    return word.size() >= 2 && (word[0] == '-' || word[0] == '/') && (word[1] == 'l' || word[1] == 'L');
}

enum WordKind { WK_LISTING, WK_UNKNOWN_OPTION, WK_SOURCE };

// A word beginning with "/" that holds another "/" is a host path such as
// /tmp/menus/edit, never an option; other words beginning with "-" or "/"
// are options as DOS read them.
WordKind kindOfWord(const std::string& word) {
    if (word[0] == '/' && word.find('/', 1) != std::string::npos) return WK_SOURCE;
    if (isListingOption(word)) return WK_LISTING;
    if (word[0] == '-' || word[0] == '/') return WK_UNKNOWN_OPTION;
    return WK_SOURCE;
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

// The reply's base name ends at the first line end, then at the first blank,
// then at the first period: a typed extension is dropped.
std::string cutBaseName(std::string name) {
    for (char stop : {'\n', ' ', '.'}) {
        std::size_t at = name.find(stop);
        if (at != std::string::npos) name.resize(at);
    }
    return name;
}

// The names of one compilation.
struct ProgramNames {
    std::string source;    // the source to read: directory, base name, ".PUD"
    std::string output;    // the program to write: directory, base name in upper case, ".COM"
    std::string baseName;  // the base name as given
};

// The directory part (up to the last "/") is kept as given; the base name is
// upper-cased for the program as DOS would write it (ASCII letters only), so
// "plain", "PLAIN" and "Plain.PUD" all write PLAIN.COM.
ProgramNames namesOf(const std::string& directory, const std::string& baseName) {
    std::string upper = baseName;
    for (char& ch : upper)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return {directory + baseName + ".PUD", directory + upper + ".COM", baseName};
}

// A source word is a host path taken whole: its directory is kept and only
// the extension of its last part (from the last period) is dropped.
ProgramNames namesOfPath(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string last = path.substr(directory.size());
    std::size_t period = last.rfind('.');
    return namesOf(directory, period == std::string::npos ? last : last.substr(0, period));
}

// What keeps DOS from holding `baseName` as a file name; empty when nothing.
std::string dosNameProblem(const std::string& baseName) {
    std::string problem;
    if (baseName.empty()) return "it is empty";
    if (baseName.size() > maxDosBaseName) {
        problem = "it has " + std::to_string(baseName.size()) + " characters, DOS names at most " +
                  std::to_string(maxDosBaseName);
    }
    for (char ch : baseName) {
        unsigned char byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7F || std::strchr(dosRefusedCharacters, ch) != nullptr) {
            if (!problem.empty()) problem += ", and ";
            problem += "DOS refuses the character '";
            problem += text::shown(std::string_view(&ch, 1), text::Encoding::utf8);
            problem += "' in names";
            break;
        }
    }
    return problem;
}

// The program is written to a new file beside the output and takes the
// output's name only once it is complete and flushed, so a compilation that
// fails leaves an older program of that name as it was. Gives whether the new
// file was made; errno, or 0 when the output is not a regular file, says why not.
bool openOutput(hostfile::Replacement& output) {
    int problem = hostfile::replaceableError(output.target());
    if (problem != 0) {
        errno = problem == hostfile::notRegularFile ? 0 : problem;
        return false;
    }
    if (output.create(".tmp") && output.keepTargetMode()) return true;
    errno = output.failedErrno();
    return false;
}

// Puts the new file in place of the output when the program is complete, or
// removes it. Gives false when the program could not be written.
bool finishOutput(Compilation& c, hostfile::Replacement& output) {
    GeneratorState& g = c.generator;
    if (g.output == nullptr) return false;
    bool complete = g.generated && !g.writeFailed;
    g.output = nullptr;
    if (complete && output.commit()) return true;
    output.abandon();
    if (g.generated) {
        // The image was complete but did not reach the disk: count it, so that the
        // summary and the exit status never call a lost program written.
        c.diagnostics.recovering = false;
        reportLateHostError(c, "Output file %s cannot be written.", output.target().c_str());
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

// A compilation set up as the host options ask, before its source is opened:
// the program from a file and a source in memory are compiled alike.
void setUpCompilation(Compilation& c, std::ostream& console, bool listing, const CompilerLimits& limits,
                      const CompilerHostOptions& host) {
    c.console = &console;
    c.errors = host.errors;
    c.gnuDiagnostics = host.gnuDiagnostics;
    c.listing = listing;
    c.source.utf8 = host.utf8;
    c.storage.budget = limits.storageBudget;
}

// The steps that every compilation runs once its source and its output are
// open, whether they are files or memory.
void compileAndGenerate(Compilation& c) {
    compileDefinitions(c);
    if (!c.storage.exhausted) generateProgram(c, c.generator);
}

// A host path in a message on standard error: a name found in a directory can
// hold any byte, and none may act on the terminal.
std::string shownPath(const std::string& path) { return text::shown(path, text::Encoding::utf8); }

void writeLine(std::ostream* stream, const std::string& line) {
    if (stream != nullptr) *stream << line << '\n';
}

// The end of every compilation once its output is finished: the summary, the
// hint that a source read as code page 437 looks like UTF-8 (only when all of
// it was read), and the exit status.
ExitStatus endCompilation(Compilation& c, bool written) {
    if (c.storage.exhausted) return exitNoMemory;
    printSummary(c);
    if (written) warnUnreachableMenus(c);
    const SourceFile& f = c.source;
    if (!f.utf8 && f.endReached && f.validUtf8 && f.highInQuotes) {
        writeLine(c.errors, "menucomp: warning: " + shownPath(f.path) +
                                ": quoted text holds UTF-8 characters, compiled as code page 437 bytes;"
                                " give --utf8 to convert them");
    }
    return written ? exitWritten : exitNotWritten;
}

}  // namespace

std::string loaderTitle() {
    // The loader's banner opens with its title and a CR LF; it is read from
    // the very bytes every program begins with, so it cannot drift.
    const char* bytes = reinterpret_cast<const char*>(loader::LoaderStub.data());
    std::string_view stub(bytes, loader::LoaderStub.size());
    std::size_t start = stub.find("LOADMENU");
    if (start == std::string_view::npos) return "LOADMENU";
    std::size_t end = stub.find('\r', start);
    return std::string(stub.substr(start, end == std::string_view::npos ? 0 : end - start));
}

std::string menucompVersionText() {
    return std::string("menucomp ") + version::projectVersion + " (" + version::projectName + ")\n" +
           "Compiles as the MS-DOS " + dosCompilerTitle + " did; its programs load with " + loaderTitle() + ".\n";
}

void compileDefinitions(Compilation& c) {
    initialiseDefinitions(c.definitions);
    while (!c.reader.endOfSource) {
        // Reading up to the statement first changes nothing DOS showed (the
        // statement would read the same lines before anything else), and gives
        // the place where it begins.
        skipBlanks(c);
        // A source whose finished blocks already make too large an image
        // cannot give a program: from here on a statement's records are let
        // go when the next begins, so a large source costs its labels only.
        if (imageTooLarge(c.definitions)) forgetFinishedRecords(c.definitions, c.storage);
        c.diagnostics.statementPlace = currentPlace(c);
        c.diagnostics.statementAfterError = c.diagnostics.recovering;
        if (!dispatchStatement(c)) {
            reportError(c, "Invalid statement");
            skipItem(c);
        }
        skipBlanks(c);
    }
    if (!c.storage.exhausted) finishDefinitions(c);
}

namespace {

// Compiles one source into one program. `names` are the built names; the
// host's -o, when given, replaces the output name. Gives the exit status.
ExitStatus compileOne(const ProgramNames& names, bool listing, std::ostream& console, const CompilerLimits& limits,
                      const CompilerHostOptions& host) {
    auto compilation = std::make_unique<Compilation>();
    Compilation& c = *compilation;
    setUpCompilation(c, console, listing, limits, host);
    std::string outputName = host.outputPath.empty() ? names.output : host.outputPath;

    if (!openSource(c, names.source)) {
        // DOS said no more; the reason goes to standard error, and a directory,
        // which DOS could never have been given, is named as one in any case.
        printConsole(c, "Input file %s cannot be opened.\n", names.source.c_str());
        if (c.source.openError == EISDIR) {
            hostError(c, names.source, "is a directory, not a menu source", true);
        } else {
            hostError(c, names.source,
                      "Input file " + names.source + " cannot be opened: " + std::strerror(c.source.openError), false);
        }
        return exitNotWritten;
    }
    if (host.outputPath.empty()) {
        std::string problem = dosNameProblem(names.baseName);
        if (!problem.empty()) {
            writeLine(host.errors, "menucomp: warning: " + shownPath(c.source.path) +
                                       ": DOS cannot hold the program name " +
                                       shownPath(outputName.substr(outputName.rfind('/') + 1)) + ": " + problem);
        }
    }
    std::error_code error;
    if (std::filesystem::equivalent(c.source.path, outputName, error)) {
        // Replacing the source with its own program would lose the source.
        endSource(c);
        printConsole(c, "Output file %s cannot be opened.\n", outputName.c_str());
        writeLine(host.errors, "menucomp: " + shownPath(outputName) + " is the source itself; it is left as it is");
        return exitNotWritten;
    }
    hostfile::Replacement output(outputName);
    errno = 0;
    if (!openOutput(output)) {
        std::string reason = errno != 0 ? std::strerror(errno) : "it is not a regular file";
        endSource(c);
        printConsole(c, "Output file %s cannot be opened.\n", outputName.c_str());
        hostError(c, outputName, "Output file " + outputName + " cannot be opened: " + reason, false);
        return exitNotWritten;
    }

    c.generator.output = &output;
    compileAndGenerate(c);
    bool written = finishOutput(c, output);
    return endCompilation(c, written);
}

}  // namespace

ExitStatus runMenuCompiler(const std::vector<std::string>& words, std::istream& input, std::ostream& console,
                           const CompilerLimits& limits, const CompilerHostOptions& host) {
    console << dosCompilerTitle << "\n" << bannerNotice;

    bool listing = false;
    std::vector<std::string> paths;
    for (const std::string& word : words) {
        if (word.empty()) continue;
        switch (kindOfWord(word)) {
        case WK_LISTING:
            listing = true;
            break;
        case WK_UNKNOWN_OPTION:
            console << "Unknown option " << word << "\n";
            if (host.gnuDiagnostics && host.errors != nullptr) {
                console.flush();
                *host.errors << "menucomp: warning: Unknown option " << word
                             << " (passed over; menucomp --help lists the options)\n";
            }
            break;
        case WK_SOURCE:
            paths.push_back(word);
            break;
        }
    }

    std::vector<ProgramNames> sources;
    for (const std::string& path : paths) sources.push_back(namesOfPath(path));
    if (sources.empty()) {
        // The reply keeps the DOS rules: one short line, cut at a blank or period.
        console << "Source filename [.PUD]: ";
        console.flush();
        std::string reply = cutBaseName(readPromptReply(input));
        std::size_t slash = reply.rfind('/');
        std::size_t split = slash == std::string::npos ? 0 : slash + 1;
        sources.push_back(namesOf(reply.substr(0, split), reply.substr(split)));
    }

    ExitStatus worst = exitWritten;
    for (const ProgramNames& names : sources) {
        worst = std::max(worst, compileOne(names, listing, console, limits, host));
        console.flush();
    }
    return worst;
}

ExitStatus runMenucompCommand(const std::vector<std::string>& arguments, std::istream& input, std::ostream& console,
                              std::ostream& errors, const CompilerLimits& limits) {
    CompilerHostOptions host;
    host.errors = &errors;
    bool outputGiven = false;
    bool hostOptionsEnded = false;
    std::vector<std::string> words;
    auto bad = [&](const std::string& problem) {
        errors << "menucomp: " << problem << " (menucomp --help lists the options)\n";
        return exitBadOption;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        // "-h" and "-o" (also "-oFILE") are the host's: DOS knew no option
        // letters but l, and a user who asks for help must not meet the prompt.
        bool hostOption = !hostOptionsEnded && (word.rfind("--", 0) == 0 || word == "-h" || word.rfind("-o", 0) == 0);
        if (!hostOption) {
            words.push_back(word);
            continue;
        }
        if (word == "--") {
            hostOptionsEnded = true;
        } else if (word == "--help" || word == "-h") {
            console << usageText;
            return exitWritten;
        } else if (word == "--version") {
            console << menucompVersionText();
            return exitWritten;
        } else if (word == "--diagnostics=gnu") {
            host.gnuDiagnostics = true;
        } else if (word.rfind("--diagnostics", 0) == 0) {
            return bad("'" + word + "': the one form of diagnostics is --diagnostics=gnu");
        } else if (word == "--utf8") {
            host.utf8 = true;
        } else if (word.rfind("-o", 0) == 0 || word == "--output" || word.rfind("--output=", 0) == 0) {
            std::string file;
            if (word.rfind("--output=", 0) == 0) {
                file = word.substr(9);
            } else if (word.size() > 2 && word[1] == 'o') {
                file = word.substr(2);  // -oFILE, as compilers take it
            } else if (i + 1 < arguments.size()) {
                file = arguments[++i];
            }
            if (file.empty()) return bad("'" + word + "' needs a file name");
            if (outputGiven) return bad("'" + word + "': only one output file may be given");
            outputGiven = true;
            host.outputPath = file;
        } else {
            return bad("unknown option '" + word + "'");
        }
    }
    if (outputGiven) {
        int sources = 0;
        for (const std::string& word : words)
            if (!word.empty() && kindOfWord(word) == WK_SOURCE) ++sources;
        if (sources > 1)
            return bad("-o names the program of one source, and " + std::to_string(sources) + " are given");
    }
    return runMenuCompiler(words, input, console, limits, host);
}

MemoryCompilation compileInMemory(std::string_view source, const CompilerLimits& limits, const MemoryOptions& options) {
    MemoryCompilation result;
    auto compilation = std::make_unique<Compilation>();
    Compilation& c = *compilation;
    std::ostringstream console;
    std::ostringstream errors;
    CompilerHostOptions host;
    host.errors = &errors;
    host.gnuDiagnostics = options.gnuDiagnostics;
    host.utf8 = options.utf8;
    setUpCompilation(c, console, false, limits, host);

    // The source is read by the same reader as a file, so DOS text rules
    // (CR LF, Control-Z) and line lengths apply unchanged; the program is
    // written by the same generator, into memory.
    openSourceBytes(c, source, options.sourceName);
    c.generator.outputBytes = &result.program;
    compileAndGenerate(c);
    endSource(c);
    bool written = c.generator.generated && !c.generator.writeFailed;
    if (!written) result.program.clear();
    result.status = endCompilation(c, written);
    result.messages = console.str();
    result.errors = errors.str();
    for (const MenuDef* menu = c.definitions.menus.head; menu != nullptr; menu = menu->next) {
        result.menuWidths.push_back(menu->width);
    }
    if (written) {
        for (const LabelEntry* entry = c.definitions.labels.head; entry != nullptr; entry = entry->next) {
            if (entry->defined) result.labels.push_back({entry->name, entry->kind, entry->imageOffset});
        }
    }
    return result;
}

}  // namespace menucomp
