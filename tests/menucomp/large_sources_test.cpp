// Sources large enough to reach past the places where the compiler's own
// storage changes shape: the label index grows many times over, the file is
// read through its buffer in several pieces, and texts that menus give back
// serve the menus after them. The program must be the same as for any source.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/menucomp/harness.h"
#include "contract/image_layout.h"

using contract::AB_BUTTON;
using contract::actionBlockSize;
using contract::imageHeaderSize;
using contract::MB_WIDTH;
using contract::menuLinesOffset;

using namespace menucomp;

namespace {

unsigned wordAt(const std::vector<std::uint8_t>& program, std::size_t imageOffset) {
    std::size_t at = 536 + imageOffset;
    return program.at(at) | program.at(at + 1) << 8;
}

// Each button names the next one (the last names the first). Every name has
// the twelve characters that count; some are spelled in capitals, and some
// carry characters past the twelve, which are dropped.
std::string spelling(int i, int variant) {
    char name[16];
    std::snprintf(name, sizeof name, variant % 3 == 1 ? "LBL%09d" : "Lbl%09d", i);
    return std::string(name) + (variant % 2 == 1 ? "_tail" : "");
}

TEST(LargeSources, ThousandsOfLabelsResolveToTheirBlocks) {
    constexpr int count = 3000;  // the index grows from 16 slots to 4096
    std::string source;
    for (int i = 0; i < count; ++i) {
        source += spelling(i, i) + ": button (button (" + spelling((i + 1) % count, i + 1) + "))\n";
    }
    MemoryCompilation result = compileInMemory(source);
    ASSERT_EQ(result.status, exitWritten) << result.messages;
    EXPECT_EQ(result.messages.find("******"), std::string::npos);
    ASSERT_EQ(result.labels.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        std::uint16_t block = static_cast<std::uint16_t>(imageHeaderSize + actionBlockSize * i);
        EXPECT_EQ(result.labels[i].name, spelling(i, i).substr(0, maxLabelName));
        EXPECT_EQ(result.labels[i].imageOffset, block);
        std::uint16_t next = static_cast<std::uint16_t>(imageHeaderSize + actionBlockSize * ((i + 1) % count));
        EXPECT_EQ(wordAt(result.program, block + 2 * AB_BUTTON), next);
    }

    // One name among the thousands that is only ever referred to.
    MemoryCompilation missing = compileInMemory(source + "extra: button (button (Label1500x))\n");
    EXPECT_EQ(missing.status, exitNotWritten);
    EXPECT_NE(missing.messages.find("****** Error: Label Label1500x is not defined  ******"), std::string::npos);
    EXPECT_NE(missing.messages.find("****** Warning: Label extra is not referenced  ******"), std::string::npos);
    EXPECT_NE(missing.messages.find("End Compilation:  1 Error.  1 Warning."), std::string::npos);
}

// Remark lines of CR LF up to `end`, so that the next byte written is at
// offset `end` of the file.
std::string remarksUpTo(std::size_t end) {
    std::string text;
    while (end - text.size() > 200) text += "; " + std::string(96, 'r') + "\r\n";
    std::size_t rest = end - text.size();
    return text + "; " + std::string(rest - 4, 'r') + "\r\n";
}

TEST(LargeSources, SourceReadAcrossTheFileBuffer) {
    constexpr std::size_t buffer = 64 * 1024;  // the reader takes a file in pieces of this size
    struct Case {
        const char* name;
        std::string source;
    };
    const std::string tail = "m: menu (item ('x'))\r\n";
    const Case cases[] = {
        // CR the last byte of one piece, LF the first of the next.
        {"CR LF split", remarksUpTo(buffer - 16) + "comment ('abc')\r\n" + tail},
        // Control-Z the first byte of a piece: nothing after it is read.
        {"Control-Z first", remarksUpTo(buffer) + "\x1A" + "comment ('not read')\r\n"},
        // A line longer than 254 characters across the border, read in pieces.
        {"long line", remarksUpTo(buffer - 100) + "comment ('" + std::string(300, 'y') + "')\r\n" + tail},
        // Two pieces and more of statements.
        {"statements",
         [&] {
             std::string text;
             for (int i = 0; text.size() < 3 * buffer; ++i) text += "comment ('line " + std::to_string(i) + "')\r\n";
             return text + tail;
         }()},
    };
    ASSERT_EQ(cases[0].source.substr(buffer - 3, 3), "')\r");
    ASSERT_EQ(cases[0].source[buffer], '\n');
    ASSERT_EQ(cases[1].source[buffer], '\x1A');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // From memory there is no border at all: the same bytes compile alike.
        MemoryCompilation inMemory = compileInMemory(c.source);
        CompileRun fromFile = compileSource(c.source);
        EXPECT_EQ(banner + inMemory.messages, fromFile.output);
        EXPECT_EQ(inMemory.status, fromFile.status);
        EXPECT_EQ(std::string(inMemory.program.begin(), inMemory.program.end()), fromFile.program);

        CompileRequest request;
        request.source = c.source;
        request.words = {"-l", "TEST"};
        CompileRun listed = compile(request);
        EXPECT_EQ(listed.output.find('\r'), std::string::npos);
        EXPECT_EQ(listed.output.find("not read"), std::string::npos);
    }
    // The listing of the split line: the comment line whole, without its CR.
    CompileRequest request;
    request.source = cases[0].source;
    request.words = {"-l", "TEST"};
    CompileRun listed = compile(request);
    EXPECT_NE(listed.output.find(".\tcomment ('abc')\n"), std::string::npos);
    EXPECT_EQ(listed.status, 0);
}

TEST(LargeSources, GivenBackTextsServeLaterMenus) {
    // Every menu gives back texts of the same lengths as the next one takes.
    constexpr int menus = 40;
    std::string source;
    for (int i = 0; i < menus; ++i) {
        std::string n = std::to_string(100 + i);
        source += "M" + n + ": menu (title ('Title " + n + "') footer ('F" + n + "') item ('Item " + n + "', menu (M" +
                  std::to_string(100 + (i + 1) % menus) + ")))\n";
    }
    MemoryCompilation result = compileInMemory(source);
    ASSERT_EQ(result.status, exitWritten) << result.messages;
    ASSERT_EQ(result.labels.size(), static_cast<std::size_t>(menus));
    std::string image(result.program.begin() + 536, result.program.end());
    for (int i = 0; i < menus; ++i) {
        SCOPED_TRACE(i);
        std::string n = std::to_string(100 + i);
        std::size_t lines = result.labels[i].imageOffset + menuLinesOffset;
        int width = static_cast<int>(wordAt(result.program, result.labels[i].imageOffset + 2 * MB_WIDTH));
        ASSERT_EQ(width, 15);  // "Exit Pop-up" and the frame
        EXPECT_EQ(image.substr(lines, width), "\xDA\xC4 Title " + n + " \xC4\xBF");
        EXPECT_EQ(image.substr(lines + width, width), "\xB3  Item " + n + "   \xB3");
        EXPECT_EQ(image.substr(lines + 2 * width, width), "\xB3 Exit Pop-up \xB3");
        EXPECT_EQ(image.substr(lines + 3 * width, width), "\xC0\xC4\xC4\xC4 F" + n + " \xC4\xC4\xC4\xC4\xD9");
    }
}

}  // namespace
