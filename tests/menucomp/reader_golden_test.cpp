// Reading and listing the source, the echo and caret of messages, the
// recovery across lines, and the scanner's tokens as whole compilations see
// them.
#include <gtest/gtest.h>

#include "tests/menucomp/golden.h"

using namespace menucomp;

namespace {

using namespace golden;

// Command words of the cases that want the listing on. A case that leaves words out gets no
// listing, so the same source can appear twice in a table with two expected outputs.
const std::vector<std::string> listing = {"-l", "TEST"};

// Columns given to echo and caret are offsets from 0 into the source line. With the listing off, a
// message first echoes its line, marked at that offset. With it on, the line has already been
// printed, so only the caret line follows. The caret line repeats the tabs of the source so that
// the mark stays in place: for a line of tab, blank, tab and foo it is four blanks and a tab, then
// the same tab, blank and tab, then the caret. An error met after the last character of the source
// has no line left to show and prints its text alone.
TEST(ReaderGolden, ListingEchoAndCaret) {
    const std::string a253(253, 'a');
    const std::string a46(46, 'a');
    checkAll({
        {.name = "blank and comment lines are listed",
         .source = "; menus for tests\n\nsensitivity(5)\n",
         .expected =
             listed(1, "; menus for tests\n") + listed(2, "\n") + listed(3, "sensitivity(5)\n") + summary(0, 0, 57),
         .status = 0,
         .words = listing},
        {.name = "error with the listing off echoes the line",
         .source = "sensitivity(5)\nfoo\n",
         .expected = echo(2, "foo", 0) + error("Invalid statement") + summary(1, 0)},
        {.name = "error with the listing on prints only the caret",
         .source = "sensitivity(5)\nfoo\n",
         .expected = listed(1, "sensitivity(5)\n") + listed(2, "foo\n") + caret("foo", 0) + error("Invalid statement") +
                     summary(1, 0),
         .words = listing},
        {.name = "skipped lines marked with an asterisk",
         .source = "foo\nbar\nbaz\nsensitivity(5)\n",
         .expected = listed(1, "foo\n") + caret("foo", 0) + error("Invalid statement") + skipped(2, "bar\n") +
                     skipped(3, "baz\n") + skipped(4, "sensitivity(5)\n") + caret("sensitivity(5)", 11) +
                     warning("Compilation continued after skipping 3 lines") + summary(1, 1),
         .words = listing},
        {.name = "echo of a skipped line has a period",
         .source = "foo\nbar\nbaz\nsensitivity(5)\n",
         .expected = echo(1, "foo", 0) + error("Invalid statement") + echo(4, "sensitivity(5)", 11) +
                     warning("Compilation continued after skipping 3 lines") + summary(1, 1)},
        {.name = "two skipped lines",
         .source = "foo\nbar\nsensitivity(5)\n",
         .expected = echo(1, "foo", 0) + error("Invalid statement") + echo(3, "sensitivity(5)", 11) +
                     warning("Compilation continued after skipping 2 lines") + summary(1, 1)},
        {.name = "keyword on the very next line: no skip warning",
         .source = "foo\nsensitivity(5)\n",
         .expected = echo(1, "foo", 0) + error("Invalid statement") + summary(1, 0)},
        {.name = "statement resumes on the faulty line",
         .source = "foo sensitivity(5)\n",
         .expected = echo(1, "foo sensitivity(5)", 0) + error("Invalid statement") + summary(1, 0)},
        {.name = "tabs before the caret",
         .source = "\t \tfoo\n",
         .expected = listed(1, "\t \tfoo\n") + "    \t\t \t^\n" + error("Invalid statement") + summary(1, 0)},
        {.name = "tab in the middle of a line",
         .source = "sensitivity(\tx)\n",
         .expected = echo(1, "sensitivity(\tx)", 13) + error("Missing required )") + summary(1, 0)},
        {.name = "error after the end of the source: no echo",
         .source = "sensitivity(5",
         .expected = error("Missing required )") + summary(1, 0)},
        {.name = "error after the end of the source with the listing on",
         .source = "sensitivity(5",
         .expected = listed(1, "sensitivity(5") + error("Missing required )") + summary(1, 0),
         .words = listing},
        {.name = "a second error of a statement is neither printed nor counted",
         .source = "menucenter(,)\n",
         .expected = echo(1, "menucenter(,)", 11) + error("No column definition") + summary(1, 0)},
        {.name = "a warning while recovering is neither printed nor counted",
         .source = "M: menu(width() title('a') title('b'))\n",
         .expected = echo(1, "M: menu(width() title('a') title('b'))", 14) + error("Invalid Menu Width") +
                     lateWarning("Label M is not referenced") + summary(1, 1)},
        {.name = "300-character line read as two lines (listing)",
         .source = ";" + a253 + a46 + "\n",
         .expected =
             listed(1, ";" + a253) + listed(2, a46 + "\n") + caret(a46, 0) + error("Invalid statement") + summary(1, 0),
         .words = listing},
        {.name = "300-character line read as two lines",
         .source = ";" + a253 + a46 + "\n",
         .expected = echo(2, a46, 0) + error("Invalid statement") + summary(1, 0)},
        {.name = "254 characters and a line end: the line end is a line of its own",
         .source = ";" + a253 + "\nfoo\n",
         .expected = echo(3, "foo", 0) + error("Invalid statement") + summary(1, 0)},
        {.name = "254 characters and a line end (listing)",
         .source = ";" + a253 + "\nfoo\n",
         .expected = listed(1, ";" + a253) + listed(2, "\n") + listed(3, "foo\n") + caret("foo", 0) +
                     error("Invalid statement") + summary(1, 0),
         .words = listing},
        {.name = "253 characters and a line end are one line",
         .source = ";" + std::string(252, 'a') + "\nfoo\n",
         .expected = echo(2, "foo", 0) + error("Invalid statement") + summary(1, 0)},
        {.name = "carriage returns before line feeds dropped",
         .source = "sensitivity(5)\r\nfoo\r\n",
         .expected = echo(2, "foo", 0) + error("Invalid statement") + summary(1, 0)},
        {.name = "0x1A ends the file",
         .source = "sensitivity(5)\n\x1A"
                   "foo\n",
         .expected = summary(0, 0, 57),
         .status = 0},
        {.name = "high bit cleared outside quotes",
         .source = "\xD3"
                   "ENSITIVITY(5)\n",
         .expected = summary(0, 0, 57),
         .status = 0},
        {.name = "the echo shows the byte as read",
         .source = "\xC6OO\n",
         .expected = echo(1, "\xC6OO", 0) + error("Invalid statement") + summary(1, 0)},
        {.name = "control characters are blanks",
         .source = "sensitivity(\x0C"
                   "5\x01)\n",
         .expected = summary(0, 0, 57),
         .status = 0},
        {.name = "semicolon starts a comment",
         .source = "sensitivity(5) ; foo bar\n",
         .expected = summary(0, 0, 57),
         .status = 0},
        {.name = "semicolon inside quotes is text",
         .source = "comment('a;b') ; trailing\n",
         .expected = summary(0, 0, 60),
         .status = 0},
        {.name = "quote left open keeps the line end (echo shows an empty line)",
         .source = "comment('abc\n",
         .expected = echo(1, "comment('abc\n", 13) + error("String terminated incorrectly") + summary(1, 0)},
        {.name = "quote left open (listing)",
         .source = "comment('abc\n",
         .expected = listed(1, "comment('abc\n") + caret("comment('abc\n", 13) +
                     error("String terminated incorrectly") + summary(1, 0),
         .words = listing},
        {.name = "quote left open on a last line without line end",
         .source = "comment('abc",
         .expected = echo(1, "comment('abc", 12) + error("String terminated incorrectly") + summary(1, 0)},
        {.name = "a quote in a comment still opens quoted text and keeps the line end",
         .source = "foo ; it's\n",
         .expected = echo(1, "foo ; it's\n", 0) + error("Invalid statement") + summary(1, 0)},
    });
}

// Most of these cases fix where the scan position stands when a message is printed, since the
// caret shows it. A failed match leaves the position before the text it refused: menus, menu2 and
// menu_ are not the keyword menu and are marked at 0. What was taken stays taken: in menucenter(-)
// the sign is consumed without a number, which puts the caret at 10 + 1 + 1 = 12, on the closing
// parenthesis.
TEST(ScannerGolden, Tokens) {
    // The longest string accepted. In the image it takes 80 bytes plus CR and LF, then the closing
    // dollar sign, hence 54 + 82 + 1.
    const std::string x80(80, 'x');
    // One character over the limit. The opening text comment(' is 9 characters long, so after 80
    // accepted letters the caret stands at 9 + 80 = 89, on the 81st.
    const std::string x81(81, 'x');
    // A single group that skipItem must pass over whole after the error at foo. The parenthesis
    // inside the quotes does not close it, the nested (b) does not end it early, and cursor()
    // inside it is not taken for a statement. Compilation resumes at button, whose missing label
    // is warned about at offset 32, just past the word.
    const std::string group = "foo (a 'x)' (b) cursor()) button()";
    // An image without menus, cursors or buttons is 54 header bytes, the comment text, CR, LF and
    // a dollar sign; with no text that is 54 + 3 = 57. When a group is still open at the end of
    // the source, the message counts the lines read after the one that opened it: foo ( followed
    // by 1, 2 and 3 gives 3, and foo ( on the last line gives 0. That message is printed and
    // counted although the compiler is recovering, which is why those summaries show two errors.
    checkAll({
        {.name = "keyword in upper case", .source = "SENSITIVITY(5)\n", .expected = summary(0, 0, 57), .status = 0},
        {.name = "keyword with blanks and line ends before its parenthesis",
         .source = "Sensitivity \n(\n5\n)\n",
         .expected = summary(0, 0, 57),
         .status = 0},
        {.name = "keyword followed by a letter",
         .source = "menus(x)\n",
         .expected = echo(1, "menus(x)", 0) + error("Invalid statement") + summary(1, 0)},
        {.name = "keyword followed by a digit",
         .source = "menu2(x)\n",
         .expected = echo(1, "menu2(x)", 0) + error("Invalid statement") + summary(1, 0)},
        {.name = "keyword followed by an underscore",
         .source = "menu_(x)\n",
         .expected = echo(1, "menu_(x)", 0) + error("Invalid statement") + summary(1, 0)},
        {.name = "skipItem: nested groups and a quoted parenthesis",
         .source = group + "\n",
         .expected = echo(1, group, 0) + error("Invalid statement") + echo(1, group, after(group, "button")) +
                     warning("Unlabeled Button definition") + summary(1, 1)},
        {.name = "skipItem: group never closed",
         .source = "foo (a (b)\nc\n",
         .expected = echo(1, "foo (a (b)", 0) + error("Invalid statement") +
                     lateError("Eof Encountered - 1 Lines Ignored") + summary(2, 0)},
        {.name = "skipItem: group never closed, three lines",
         .source = "foo (\n1\n2\n3\n",
         .expected = echo(1, "foo (", 0) + error("Invalid statement") + lateError("Eof Encountered - 3 Lines Ignored") +
                     summary(2, 0)},
        {.name = "skipItem: group opened on the last line",
         .source = "foo (",
         .expected = echo(1, "foo (", 0) + error("Invalid statement") + lateError("Eof Encountered - 0 Lines Ignored") +
                     summary(2, 0)},
        {.name = "skipItem: group never closed (listing)",
         .source = "foo (\nx )\n",
         .expected = listed(1, "foo (\n") + caret("foo (", 0) + error("Invalid statement") + skipped(2, "x )\n") +
                     summary(1, 0),
         .words = listing},
        {.name = "skipItem: end message printed even while recovering",
         .source = "foo (\nx\n",
         .expected = listed(1, "foo (\n") + caret("foo (", 0) + error("Invalid statement") + skipped(2, "x\n") +
                     lateError("Eof Encountered - 1 Lines Ignored") + summary(2, 0),
         .words = listing},
        {.name = "sign without digits is consumed",
         .source = "menucenter(-)\n",
         .expected = echo(1, "menucenter(-)", 12) + error("No column definition") + summary(1, 0)},
        {.name = "string of 80 characters",
         .source = "comment('" + x80 + "')\n",
         .expected = summary(0, 0, 54 + 82 + 1),
         .status = 0},
        {.name = "string of 81 characters",
         .source = "comment('" + x81 + "')\n",
         .expected = echo(1, "comment('" + x81 + "')", 89) + error("String space exhausted") + summary(1, 0)},
        {.name = "81 characters with doubled quotes",
         .source = "comment('" + x80 + "''')\n",
         // The first of the doubled quotes is consumed before the count is tested.
         .expected = echo(1, "comment('" + x80 + "''')", 90) + error("String space exhausted") + summary(1, 0)},
        {.name = "no string where a string may stand",
         .source = "comment(x)\n",
         .expected = echo(1, "comment(x)", 8) + error("Missing required )") + summary(1, 0)},
        {.name = "identifier cannot begin with a digit",
         .source = "mouse(left(1B))\n",
         .expected = echo(1, "mouse(left(1B))", 11) + error("Required label not found") + summary(1, 0)},
        {.name = "two opening parentheses: one accepted",
         .source = "sensitivity((5))\n",
         .expected = echo(1, "sensitivity((5))", 12) + error("Missing required )") + summary(1, 0)},
    });
}

// One row checks one 16-bit word of the image, so a source with two numbers of interest has two
// rows and is compiled twice.
struct WordCheck {
    std::string source;
    // Byte offset in the image. Offsets 4 and 6 hold the two sensitivity numbers.
    std::size_t offset;
    // The word read as unsigned, so a negative setting is written in two's complement: -5 is
    // 0xFFFB.
    unsigned value;
};

// Follows numbers and strings from the source into the image bytes, where wrapping, defaults and
// quote handling show without any message.
TEST(ScannerGolden, NumbersAndStringsInTheImage) {
    // Signs may repeat, with blanks and line ends between them, and each minus flips the result: -
    // -5 is 5 and -+5 is -5. Values keep their low 16 bits: 70000 - 65536 = 4464, which is 0x1170,
    // and no error is reported. In (-, 5) the lone sign yields no number, so the first word keeps
    // its default 10 and the 5 goes to the second. A control character separates like a blank, so
    // 5 and 7 around 0x0C are two numbers.
    const std::vector<WordCheck> checks = {
        {"sensitivity(- -5, +-+-5)", 4, 5},
        {"sensitivity(- -5, +-+-5)", 6, 5},
        {"sensitivity(-+5)", 4, 0xFFFB},
        {"sensitivity(- \n - \n 6)", 4, 6},
        {"sensitivity(40000, 70000)", 4, 0x9C40},
        {"sensitivity(40000, 70000)", 6, 0x1170},
        {"sensitivity(65535 -32768)", 4, 0xFFFF},
        {"sensitivity(65535 -32768)", 6, 0x8000},
        {"sensitivity(-, 5)", 4, 10},
        {"sensitivity(-, 5)", 6, 5},
        {"sensitivity(007)", 4, 7},
        {"sensitivity(5\x0C"
         "7)",
         6, 7},
    };
    for (const WordCheck& check : checks) {
        SCOPED_TRACE(check.source);
        // The row's text has no line end; adding one keeps the source clear of the cases where the
        // file stops in the middle of a line.
        CompileRun run = compileSource(check.source + "\n");
        // A status other than 0 means that the word compared next does not come from a good image.
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(imageWord(run, check.offset), check.value);
    }

    // Pairs a source with the whole text area expected behind the header, closing dollar sign
    // included.
    struct CommentCheck {
        std::string source;
        std::string text;  // the comment text of the image
    };
    // Each comment with a string ends in CR LF, and one dollar sign closes them together. An empty
    // string still makes an empty line, but comment() without a string between two others adds
    // nothing: one and two follow each other directly. A doubled quote of the enclosing kind
    // becomes one character, while the other kind of quote is plain text. Inside quotes the bytes
    // 0xE9 and 0x01 are kept as they are, unlike outside, where the high bit is cleared and
    // control characters count as blanks.
    const std::vector<CommentCheck> comments = {
        {"comment('It''s')", "It's\r\n$"},
        {"comment(\"a\"\"b\")", "a\"b\r\n$"},
        {"comment('a\"b')", "a\"b\r\n$"},
        {"comment(\"\")", "\r\n$"},
        {"comment('a;b') ; trailing", "a;b\r\n$"},
        {"comment('\tT\xE9\x01')", "\tT\xE9\x01\r\n$"},
        {"comment('one') comment() comment('two')", "one\r\ntwo\r\n$"},
    };
    for (const CommentCheck& check : comments) {
        SCOPED_TRACE(check.source);
        CompileRun run = compileSource(check.source + "\n");
        EXPECT_EQ(run.status, 0);
        std::string image = imageOf(run);
        // substr throws when its start lies beyond the end, so the start is limited to the image
        // size. A short or missing image then fails this comparison instead of ending the test
        // with an exception.
        EXPECT_EQ(image.substr(std::min<std::size_t>(54, image.size())), check.text);
        // The word at 42 is the offset of the comment text. These sources define nothing else, so
        // the text starts right behind the 54-byte header.
        EXPECT_EQ(imageWord(run, 42), 54u);
        // The word at 44 points just past the closing dollar sign. For a;b the text is 6 bytes
        // long and the word is 60.
        EXPECT_EQ(imageWord(run, 44), 54u + check.text.size());
    }
}

}  // namespace
