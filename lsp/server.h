// The language server for menu sources: one state, the open documents, and
// the protocol's requests and notifications over a pair of streams.
#pragma once

#include <istream>
#include <map>
#include <ostream>
#include <string>

namespace lsp {

struct Server {
    std::map<std::string, std::string> documents;  // text of each open document, by URI
    bool initialized = false;                      // initialize was answered
    bool shutDown = false;                         // shutdown was answered; only exit is awaited
    bool utf8 = false;                             // the sources are UTF-8 (initializationOptions "utf8")
    std::ostream* out = nullptr;                   // where messages go
};

// Reads messages from `in` and answers on `out` until exit or the end of the
// input. Gives the exit status: 0 after shutdown and exit, else 1.
int runServer(std::istream& in, std::ostream& out);

// Handles one message body: replies and notifications go to the server's
// stream. Gives true when the message was exit.
bool handleMessage(Server& server, const std::string& body);

}  // namespace lsp
