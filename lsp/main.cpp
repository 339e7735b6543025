// menucomp-lsp: the language server for menu sources, on standard input and output.
#include <iostream>

#include "lsp/server.h"

int main() {
    std::ios::sync_with_stdio(false);
    return lsp::runServer(std::cin, std::cout);
}
