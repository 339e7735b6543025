// The Language Server Protocol's base layer: messages framed by a
// Content-Length header on a byte stream, and the JSON-RPC error codes.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>

namespace lsp {

// JSON-RPC and LSP error codes, as the protocol numbers them.
constexpr int ERROR_PARSE = -32700;                   // the body is not JSON, or the header is broken
constexpr int ERROR_INVALID_REQUEST = -32600;         // JSON, but not a request or notification
constexpr int ERROR_METHOD_NOT_FOUND = -32601;        // a request the server does not implement
constexpr int ERROR_INVALID_PARAMS = -32602;          // the parameters lack a field or have a wrong type
constexpr int ERROR_SERVER_NOT_INITIALIZED = -32002;  // a request before initialize

// A body larger than this is refused unread: no editor sends a menu source
// of this size, and the server must not hold whatever a broken client claims.
constexpr std::size_t maxBodySize = 64u * 1024u * 1024u;
// A header line longer than this is broken: the real ones are a few dozen bytes.
constexpr std::size_t maxHeaderLine = 4096;

enum FrameResult {
    FR_MESSAGE,     // `body` holds a message
    FR_BAD_HEADER,  // a header block without a usable Content-Length; the block was read
    FR_TOO_LARGE,   // Content-Length above maxBodySize; the body is still to be skipped (skipBody)
    FR_END          // the input ended (between messages or inside one)
};

struct Frame {
    FrameResult result = FR_END;  // what was read
    std::string body;             // the message's bytes, for FR_MESSAGE
    std::size_t length = 0;       // the Content-Length read
};

// Reads the next header block and its body. Header lines end with CR LF (a
// bare LF is taken as well); names are matched in any case; headers other
// than Content-Length are passed over.
Frame readFrame(std::istream& in);

// Reads and drops the body of a frame that was too large.
void skipBody(std::istream& in, const Frame& frame);

// Writes one message with its Content-Length header and flushes.
void writeFrame(std::ostream& out, const std::string& body);

}  // namespace lsp
