// Every half-typed state of a real source: the source cut at each position
// is checked, read for labels and asked what may be written at every cut,
// as the server does on each keystroke. Nothing may crash, hang or point
// outside the text (the sanitizer build runs this too).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "lsp/checks.h"
#include "lsp/document.h"

namespace {

TEST(HalfTyped, EveryCutOfTheExample) {
    std::ifstream file(std::string(PROJECT_SOURCE) + "/examples/plain.pud", std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    // The example's code page 437 bytes stand for the editor's text as they
    // are: they need not be valid UTF-8, which the server must survive too.
    // Every other cut is checked as a --utf8 source.
    std::string source = bytes.str();
    ASSERT_GT(source.size(), 1000u);
    for (std::size_t cut = 0; cut <= source.size(); ++cut) {
        std::string text = source.substr(0, cut);
        lsp::LineIndex lines = lsp::indexLines(text);
        for (const lsp::Diagnostic& diagnostic : lsp::checkDocument(text, cut % 2 == 0)) {
            ASSERT_LT(diagnostic.range.start.line, lines.starts.size()) << cut;
            ASSERT_LE(lsp::offsetOf(text, lines, diagnostic.range.end), text.size());
        }
        for (const lsp::LabelUse& use : lsp::labelUses(text)) {
            ASSERT_LT(use.begin, use.end);
            ASSERT_LE(use.end, text.size());
        }
        lsp::CompletionPlace place = lsp::completionPlace(text, text.size());
        ASSERT_LE(place.wordBegin, text.size());
    }
}

}  // namespace
