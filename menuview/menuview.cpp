#include "menuview/menuview.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include <unistd.h>

#include "hostfile/replace.h"
#include "loader/loader_stub.h"
#include "menuview/decompiler.h"
#include "menuview/image_reader.h"
#include "menuview/live_menus.h"
#include "menuview/picture.h"
#include "menuview/run_script.h"
#include "menuview/terminal_run.h"
#include "menuview/show.h"
#include "menuview/source_text.h"
#include "menucomp/front_end.h"
#include "version/project_version.h"
#include "menucomp/source/reader.h"
#include "text/escape.h"

using menucomp::compileInMemory;
using menucomp::exitWritten;
using menucomp::findCaseBlind;
using menucomp::loaderTitle;
using menucomp::MemoryCompilation;

namespace menuview {

using enum contract::HeaderWord;
using contract::imageSignature;

namespace {

const char* const usageText =
    "Usage: menuview [options] FILE\n"
    "Shows a menu program (NAME.COM: the loader and its menu image), a bare menu\n"
    "image, or a menu source (NAME.PUD, compiled in memory as menucomp would).\n"
    "FILE is found without regard to case, and .COM is added to a name without\n"
    "an extension: menuview first reads FIRST.COM.\n"
    "\n"
    "  (no option)        show the settings, the mouse, every definition and every\n"
    "                     menu as its box, in UTF-8, on standard output\n"
    "  --source           write a menu source that menucomp compiles back to the\n"
    "                     same program\n"
    "  --png OUT.png      draw the 80x25 screen with each menu open, one under another\n"
    "  --menus-only       with --png: the boxes alone, tiled\n"
    "  --font FILE        with --png: the PSF console font (default\n"
    "                     /usr/share/consolefonts/default8x16.psf.gz)\n"
    "  -o FILE, -oFILE, --output=FILE\n"
    "                     write the text to FILE instead of standard output\n"
    "  --no-color         no colour (colour is used only on a terminal)\n"
    "  --run              run the menus for real: VARNEL.COM and the menu program on\n"
    "                     a simulated PC, its screen live in this terminal, the\n"
    "                     terminal's mouse as its serial mouse, the keys the driver\n"
    "                     types in a panel below; q or Ctrl-C ends\n"
    "  --script SCRIPT    with --run: no terminal; run the steps of SCRIPT, one a\n"
    "                     line (move DX DY, press BUTTON, release BUTTON, screen,\n"
    "                     keys; # comments), printing what screen and keys show\n"
    "  -h, --help         show this help and end\n"
    "  --version          show the version and end\n"
    "\n"
    "Exit status: 0 done, 1 bad file (or the simulated PC stopped), 2 bad usage\n"
    "(also a bad script line), 128 + N when --run ends by signal N.\n";

// A source can be large (menucomp takes up to 64 MiB of records); a program
// is at most the loader and a 64 KiB image. Anything beyond this is refused.
constexpr std::size_t maxFileSize = 64u * 1024u * 1024u;

enum Mode { MODE_SHOW, MODE_SOURCE, MODE_PICTURE, MODE_RUN };

// The option that chooses each mode, for messages.
const char* const modeOptions[] = {"", "--source", "--png", "--run"};

struct Options {
    Mode mode = MODE_SHOW;
    std::string file;         // the file to read
    std::string outputPath;   // -o: where the text goes; empty for standard output
    PictureOptions picture;   // --png's options
    std::string picturePath;  // --png's file
    std::string scriptPath;   // --script: the steps of --run without a terminal; empty for the terminal
    bool colour = true;       // colour unless --no-color
};

struct Run {
    std::ostream& out;  // standard output
    std::ostream& err;  // standard error: every message
};

// A host path for a message or a terminal line: a name found in a directory
// may hold any byte, and none may act on the terminal or break the line.
std::string shownPath(const std::string& path) { return text::shown(path, text::Encoding::utf8); }

// One message on standard error. `text` is menuview's own; any part of it
// taken from a file has been shown through text::shown where it was taken.
void message(Run& run, const std::string& file, const std::string& text) {
    run.err << "menuview: " << (file.empty() ? "" : shownPath(file) + ": ") << text << "\n";
}

// Text of a file's bytes for a terminal: code page 437 shown through
// text::shown, except the bytes of `kept` (line ends, tabs), which stay as
// they are. menucomp's transcript on standard error keeps its tabs, so that
// a caret still stands under its character; a decompiled source on a terminal
// keeps its line ends (in a file or a pipe it is its exact bytes, which
// compile back).
std::string shownKeeping(const std::string& bytes, const char* kept) {
    std::string shown;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find_first_of(kept, start);
        if (end == std::string::npos) end = bytes.size();
        shown += text::shown(std::string_view(bytes).substr(start, end - start), text::Encoding::cp437);
        if (end < bytes.size()) shown += bytes[end];
        start = end + 1;
    }
    return shown;
}

ExitStatus usageError(Run& run, const std::string& text) {
    message(run, "", text);
    run.err << "Try 'menuview --help'.\n";
    return exitBadUsage;
}

// The file a word names, found as menucomp finds a source: the word as it
// stands, else with .COM added when its last part has no extension, each
// also without regard to case. Gives the word itself when none is there, so
// that the message names what was asked for.
std::string findProgramFile(const std::string& word) {
    std::error_code ignored;
    if (std::filesystem::exists(word, ignored)) return word;
    std::size_t slash = word.find_last_of('/');
    bool hasExtension = word.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
    std::vector<std::string> candidates;
    if (!hasExtension && !word.empty() && word.back() != '/') candidates.push_back(word + ".COM");
    candidates.push_back(word);
    for (const std::string& candidate : candidates) {
        if (std::filesystem::exists(candidate, ignored)) return candidate;
        std::string found = findCaseBlind(candidate);
        if (!found.empty()) return found;
    }
    return word;
}

// Gives exitDone with the options filled, or the status to end with.
ExitStatus parseArguments(Run& run, const std::vector<std::string>& arguments, Options& options, bool& done) {
    done = false;
    bool menusOnly = false;
    bool fontGiven = false;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= arguments.size()) return false;
            into = arguments[++i];
            return true;
        };
        if (word == "--") {
            files.insert(files.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
            break;
        }
        if (word == "--help" || word == "-h") {
            run.out << usageText;
            done = true;
            return exitDone;
        }
        if (word == "--version") {
            run.out << "menuview " << version::projectVersion << " (" << version::projectName << ")\n"
                    << "Has no MS-DOS original; reads and runs the programs of " << loaderTitle()
                    << " that menucomp writes.\n";
            done = true;
            return exitDone;
        }
        // One mode at a time; the message names the two in the order given.
        auto chooseMode = [&](Mode mode) {
            if (options.mode != MODE_SHOW && options.mode != mode) {
                usageError(
                    run, std::string(modeOptions[options.mode]) + " and " + modeOptions[mode] + " do not go together");
                return false;
            }
            options.mode = mode;
            return true;
        };
        if (word == "--source") {
            if (!chooseMode(MODE_SOURCE)) return exitBadUsage;
        } else if (word == "--png") {
            if (!chooseMode(MODE_PICTURE)) return exitBadUsage;
            if (!value(options.picturePath)) return usageError(run, "--png needs a file name");
        } else if (word == "--run") {
            if (!chooseMode(MODE_RUN)) return exitBadUsage;
        } else if (word == "--script") {
            if (!value(options.scriptPath)) return usageError(run, "--script needs a file name");
        } else if (word == "--menus-only") {
            menusOnly = true;
        } else if (word == "--font") {
            if (!value(options.picture.fontPath)) return usageError(run, "--font needs a file name");
            fontGiven = true;
        } else if (word == "-o" || word == "--output") {
            if (!value(options.outputPath) || options.outputPath.empty())
                return usageError(run, word + " needs a file name");
        } else if (word.rfind("--output=", 0) == 0 || (word.size() > 2 && word.rfind("-o", 0) == 0)) {
            options.outputPath = word.substr(word[1] == 'o' ? 2 : 9);
            if (options.outputPath.empty()) return usageError(run, word + " needs a file name");
        } else if (word == "--no-color" || word == "--no-colour") {
            options.colour = false;
        } else if (word.size() > 1 && word[0] == '-') {
            return usageError(run, "unknown option " + word);
        } else {
            files.push_back(word);
        }
    }
    if ((menusOnly || fontGiven) && options.mode != MODE_PICTURE) {
        return usageError(run, std::string(menusOnly ? "--menus-only" : "--font") + " goes only with --png");
    }
    if (!options.scriptPath.empty() && options.mode != MODE_RUN)
        return usageError(run, "--script goes only with --run");
    if (!options.outputPath.empty() && (options.mode == MODE_PICTURE || options.mode == MODE_RUN)) {
        return usageError(run, std::string("-o does not go with ") + modeOptions[options.mode]);
    }
    options.picture.menusOnly = menusOnly;
    if (files.size() != 1) return usageError(run, files.empty() ? "no file given" : "give one file only");
    options.file = findProgramFile(files.front());
    return exitDone;
}

bool readWholeFile(const std::string& path, std::string& bytes, std::string& error) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        error = "cannot be read: it is a directory";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::string("cannot be read: ") + std::strerror(errno);
        return false;
    }
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < 0) {
        error = "cannot be read (not a regular file)";
        return false;
    }
    if (static_cast<std::size_t>(size) > maxFileSize) {
        error = "is too large for a menu program or source";
        return false;
    }
    in.seekg(0);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot be read";
        return false;
    }
    return true;
}

std::string lowerExtension(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot + 1);
    for (char& ch : extension) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return extension;
}

// A .PUD is a source and a .COM a program; any other name is judged by its
// bytes: a bare image starts with the signature, a program with the loader.
bool isSource(const std::string& path, const std::string& bytes) {
    std::string extension = lowerExtension(path);
    if (extension == "pud") return true;
    if (extension == "com") return false;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == (imageSignature & 0xFF) &&
        static_cast<unsigned char>(bytes[1]) == (imageSignature >> 8)) {
        return false;
    }
    constexpr std::size_t loaderStart = 16;  // enough of the loader's first bytes to know it
    return !(bytes.size() >= loader::loaderStubSize &&
             std::memcmp(bytes.data(), loader::LoaderStub.data(), loaderStart) == 0);
}

bool writeText(Run& run, const Options& options, const std::string& text) {
    if (options.outputPath.empty()) {
        run.out << text;
        run.out.flush();
        return static_cast<bool>(run.out);
    }
    // A new file takes the name only once it holds all of the text, so a
    // failed write leaves the user's old file as it was.
    if (!hostfile::replaceFile(options.outputPath, text).empty()) {
        message(run, options.outputPath, "cannot be written");
        return false;
    }
    return true;
}

// The name DOS would start a program by: the file's name without folder or
// extension, in capitals, at most 8 characters.
std::string programName(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    name = name.substr(0, name.find('.'));
    if (name.size() > 8) name.resize(8);
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return name.empty() ? "MENUS" : name;
}

// --run: the menus on the simulated PC, driven by a script or the terminal.
int runLive(Run& run, const Options& options, const MenuImage& image, bool colourAllowed) {
    const std::string& file = options.file;
    std::vector<ScriptStep> steps;
    if (!options.scriptPath.empty()) {
        std::string script;
        std::string error;
        if (!readWholeFile(options.scriptPath, script, error)) {
            message(run, options.scriptPath, error);
            return exitBadUsage;
        }
        std::vector<std::string> errors;
        steps = readScript(script, options.scriptPath, errors);
        for (const std::string& line : errors) run.err << line << "\n";
        if (!errors.empty()) return exitBadUsage;
    } else if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        return usageError(run, "--run needs a terminal on standard input and output, or --script SCRIPT");
    }
    // A bare image is run as the program menucomp would have made of it.
    std::vector<std::uint8_t> program(loader::loaderStubSize + image.bytes.size());
    std::copy(loader::LoaderStub.begin(), loader::LoaderStub.end(), program.begin());
    std::copy(image.bytes.begin(), image.bytes.end(),
              program.begin() + static_cast<std::ptrdiff_t>(loader::loaderStubSize));
    LiveMenus live;
    std::string error;
    if (!startLiveMenus(live, program, programName(file), error)) {
        message(run, file, error);
        return exitBadFile;
    }
    if (!options.scriptPath.empty()) {
        if (!runScript(live, steps, run.out, error)) {
            run.out.flush();
            message(run, file, error);
            return exitBadFile;
        }
        run.out.flush();
        return exitDone;
    }
    TerminalRunOptions terminal;
    terminal.title =
        "menuview --run " + shownPath(programName(file)) + ": keys the driver types below; q or Ctrl-C ends";
    terminal.colour = options.colour && colourAllowed;
    terminal.countsX = countsPerCell(static_cast<std::int16_t>(image.header[SW_SENSITIVITY_1]));
    terminal.countsY = countsPerCell(static_cast<std::int16_t>(image.header[SW_SENSITIVITY_2]));
    int status = runInTerminal(live, terminal, error);
    if (status == exitBadFile) message(run, file, error);
    return status;
}

std::string describe(const MenuImage& image, const std::string& file, bool source) {
    std::string what = source ? "menu source, compiled in memory" : image.withLoader ? "menu program" : "menu image";
    return shownPath(file) + ": " + what + "; image of " + std::to_string(image.bytes.size()) +
           " bytes, memory requirement " + std::to_string(image.header[HW_MEMORY_REQUIREMENT]) + " bytes";
}

}  // namespace

int runMenuview(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, bool colourAllowed,
                bool outputIsTerminal) {
    Run run{out, err};
    Options options;
    bool done = false;
    int status = parseArguments(run, arguments, options, done);
    if (status != exitDone || done) return status;
    const std::string& file = options.file;

    std::string bytes;
    std::string error;
    if (!readWholeFile(file, bytes, error)) {
        message(run, file, error);
        return exitBadFile;
    }
    bool source = isSource(file, bytes);
    std::vector<PlacedLabel> labels;
    if (source) {
        MemoryCompilation compiled = compileInMemory(bytes);
        if (compiled.status != exitWritten) {
            message(run, file, "the source does not compile; menucomp says:");
            run.err << shownKeeping(compiled.messages, "\t\n");
            return exitBadFile;
        }
        bytes.assign(compiled.program.begin(), compiled.program.end());
        labels = std::move(compiled.labels);
    }

    MenuImage image;
    if (!readMenuImage(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), image, error)) {
        message(run, file, error);
        return exitBadFile;
    }
    if (options.mode == MODE_RUN) return runLive(run, options, image, colourAllowed);
    DefinitionNames names = nameDefinitions(image, labels);

    if (options.mode == MODE_SOURCE) {
        DecompiledSource decompiled = decompileImage(image, names);
        for (const std::string& note : decompiled.notes) message(run, file, "not carried over: " + note);
        // The source is checked by compiling it back; a difference that no note
        // explains is reported too rather than passed over.
        MemoryCompilation again = compileInMemory(decompiled.text);
        std::vector<std::uint8_t> originalImage = image.bytes;
        bool same = again.status == exitWritten && again.program.size() >= loader::loaderStubSize &&
                    std::equal(again.program.begin() + loader::loaderStubSize, again.program.end(),
                               originalImage.begin(), originalImage.end());
        if (!same && decompiled.notes.empty())
            message(run, file, "the written source does not compile back to the same image");
        if (!same && !decompiled.notes.empty()) message(run, file, "the written source compiles to a different image");
        bool onTerminal = outputIsTerminal && options.outputPath.empty();
        const std::string& shownText = onTerminal ? shownKeeping(decompiled.text, "\n") : decompiled.text;
        return writeText(run, options, shownText) ? exitDone : exitBadFile;
    }

    for (const std::string& note : image.notes) message(run, file, "note: " + note);
    if (options.mode == MODE_PICTURE) {
        TextScreen screen = composeScreen(image, options.picture.menusOnly);
        if (!writePicture(screen, options.picture, options.picturePath, error)) {
            message(run, options.picturePath, error);
            return exitBadFile;
        }
        return exitDone;
    }
    ShowOptions show;
    show.colour = options.colour && colourAllowed && options.outputPath.empty();
    show.description = describe(image, file, source);
    return writeText(run, options, showImage(image, names, show)) ? exitDone : exitBadFile;
}

}  // namespace menuview
