// One HTTP(S) GET through the system's own client: libcurl on Linux,
// WinHTTP on Windows (each with the system's certificates and proxies).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Errors.h"

namespace pictorel {

struct HttpRequest {
    std::string url;
    // Conditional request: the validators of the copy already here.
    std::string ifNoneMatch;
    std::string ifModifiedSince;
    // Resume: ask for the bytes from `rangeFrom` on, if the resource still
    // matches `ifRange` (an ETag or a date); a server may answer whole (200).
    std::uint64_t rangeFrom = 0;
    std::string ifRange;
    // A certificate authority (PEM) trusted besides the system's; empty for
    // the system's alone.
    std::filesystem::path extraAuthority;
    // Seconds to connect, and seconds without a byte before giving up.
    long connectSeconds = 30;
    long stallSeconds = 60;
};

// What the server said before the body.
struct HttpHead {
    int status = 0;
    std::string etag;
    std::string lastModified;
    // Content-Length of this answer (after decoding it is unknown: 0), and
    // the address after redirects.
    std::uint64_t length = 0;
    bool compressed = false;
    std::string url;
};

// Why a transfer failed, for the caller's message.
enum class HttpFailure {
    NoNetwork,
    UnknownHost,
    Certificate,
    Timeout,
    Cut,
    Cancelled,
    Other,
};

class HttpError : public PictorelError {
public:
    HttpError(HttpFailure failure, const std::string& detail)
        : PictorelError(detail), m_failure(failure)
    {
    }
    HttpFailure failure() const { return m_failure; }

private:
    HttpFailure m_failure;
};

// Receives the head once, then the (decoded) body in pieces; returning
// false from either, or from `goOn` (asked about once a second while
// waiting), cancels the transfer (HttpFailure::Cancelled). Each may be empty.
struct HttpReceiver {
    std::function<bool(const HttpHead&)> head;
    std::function<bool(std::string_view)> body;
    std::function<bool()> goOn;
};

// Runs the request, following redirects. Every status is returned in the
// head (a 404 body goes to the receiver as well); throws HttpError when no
// complete answer arrived.
HttpHead httpGet(const HttpRequest& request, const HttpReceiver& receiver);

}  // namespace pictorel
