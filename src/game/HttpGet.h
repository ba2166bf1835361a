#pragma once
// A plain HTTP GET to the game's REST server on this machine. The body of the request lives in a
// platform file (libcurl on Linux, WinINet on Windows); callers see only this result.
#include <cstddef>
#include <string>

struct HttpTimeouts {
    long connectMs;  // the TCP connection must be up within this time
    long totalMs;    // the whole request, body included, ends within this time
};

enum class HttpGetStatus {
    Ok,             // an answer came; `body` holds what was read (possibly empty)
    SessionFailed,  // the HTTP client itself could not be set up
    OpenFailed,     // no answer: refused, timed out before the reply, bad port
};

struct HttpGetResult {
    HttpGetStatus status = HttpGetStatus::OpenFailed;
    std::string body;
};

// Bodies are kept up to this size; anything beyond it is not read. The game's answers are a few
// hundred kilobytes at most, and this bounds memory if something else answers on the port.
inline constexpr std::size_t kHttpMaxBodyBytes = 32u * 1024u * 1024u;

// GET http://127.0.0.1:<port><path> with user agent "Rimtor", no proxy and no cached copy.
// `readChunk` is the size of one read from the connection. A read that fails after the reply
// has started ends the body there, the way a short read would. Never throws.
HttpGetResult HttpGet(int port, const std::string& path, std::size_t readChunk, const HttpTimeouts& timeouts);
