/*
 * Performs one GET with libcurl loaded at run time through dlopen, its functions kept in a Curl
 * table that libcurl() fills once per process. httpGet builds an easy handle with the request
 * headers, redirects, timeouts and three callbacks that share one Transfer. onHeader collects
 * validators, coding and length from each answer's header lines; onBody hands the head to the
 * receiver before the first body piece and then passes the pieces on; onProgress polls goOn. A
 * callback that returns false sets Transfer::cancelled, which httpGet checks before libcurl's
 * result so that a cancel is reported as Cancelled.
 */
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/Http.h"

namespace pictorel {

namespace {

// libcurl's functions, loaded when the first download starts: linked in, it
// would bring its TLS and authentication libraries into every start, also
// of exports that never download.
struct Curl {
    // Each member has the exact type of the libcurl function of the same name, so calls through
    // the table are type-checked as if linked directly.
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
};

template <class Function>
void loadFunction(void* library, const char* name, Function& function)
{
    // dlsym gives void*, cast to the slot's pointer type; a symbol missing from the library throws
    // with its name.
    function = reinterpret_cast<Function>(::dlsym(library, name));
    if (function == nullptr) {
        throw HttpError(HttpFailure::Other, std::string(PICTOREL_CURL_SONAME ": ") + name);
    }
}

Curl loadCurl()
{
    // Never closed: its functions stay in use until the program ends.
    void* library = ::dlopen(PICTOREL_CURL_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // dlerror's text, such as a library not found, becomes the message.
        throw HttpError(HttpFailure::Other, ::dlerror());
    }
    Curl curl{};
    loadFunction(library, "curl_global_init", curl.global_init);
    loadFunction(library, "curl_easy_init", curl.easy_init);
    loadFunction(library, "curl_easy_setopt", curl.easy_setopt);
    loadFunction(library, "curl_easy_perform", curl.easy_perform);
    loadFunction(library, "curl_easy_getinfo", curl.easy_getinfo);
    loadFunction(library, "curl_easy_cleanup", curl.easy_cleanup);
    loadFunction(library, "curl_easy_strerror", curl.easy_strerror);
    loadFunction(library, "curl_slist_append", curl.slist_append);
    loadFunction(library, "curl_slist_free_all", curl.slist_free_all);
    // Initialises libcurl for the process before the first easy handle is made; its result is not
    // checked.
    curl.global_init(CURL_GLOBAL_DEFAULT);
    return curl;
}

// A failed load throws and is tried again by the next download.
const Curl& libcurl()
{
    // C++ runs this initialiser once even when several threads call at the same time; the others
    // wait for it.
    static const Curl curl = loadCurl();
    return curl;
}

// State shared by the three callbacks through their user pointer; it lives on httpGet's stack for
// the whole easy_perform call.
struct Transfer {
    CURL* curl = nullptr;
    const HttpReceiver* receiver = nullptr;
    HttpHead head;
    // Keeps the receiver's head callback to one call, though giveHead is reached from every onBody
    // and again after perform.
    bool headGiven = false;
    bool cancelled = false;

    // Hands the head over once, before the first byte of the last answer.
    bool giveHead()
    {
        if (headGiven) {
            return true;
        }
        headGiven = true;
        // Status and final URL come from the handle, not from header lines, so after redirects
        // they belong to the last answer.
        long status = 0;
        libcurl().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        head.status = static_cast<int>(status);
        char* url = nullptr;
        if (libcurl().easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK &&
            url != nullptr) {
            head.url = url;
        }
        // An empty head callback accepts every answer.
        if (receiver->head && !receiver->head(head)) {
            cancelled = true;
            return false;
        }
        return true;
    }
};

// Cuts leading blanks and tabs and trailing blanks, tabs, CR and LF: a value of two spaces, abc
// and CRLF gives abc; an all-blank value gives an empty string.
std::string trimmed(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(" \t");
    const std::size_t end = text.find_last_not_of(" \t\r\n");
    return start == text.npos ? std::string() : std::string(text.substr(start, end + 1 - start));
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    // Compares only the prefix's length, ignoring ASCII case, so ETag: matches etag:; a text
    // shorter than the prefix does not match.
    return text.size() >= prefix.size() &&
           strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    // libcurl passes one complete header line per call, including its CRLF and without a
    // terminating null.
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // Each answer of a redirect chain starts afresh.
        transfer.head = HttpHead();
    } else if (startsWithNoCase(line, "etag:")) {
        // 5 is the length of etag:, as 14, 17 and 15 below are the lengths of the other header
        // names with their colon.
        transfer.head.etag = trimmed(line.substr(5));
    } else if (startsWithNoCase(line, "last-modified:")) {
        transfer.head.lastModified = trimmed(line.substr(14));
    } else if (startsWithNoCase(line, "content-encoding:")) {
        const std::string coding = trimmed(line.substr(17));
        // A missing header or identity counts as uncompressed; gzip, for example, counts as
        // compressed.
        transfer.head.compressed = !coding.empty() && coding != "identity";
    } else if (startsWithNoCase(line, "content-length:")) {
        // strtoull stops at the first non-digit, so a missing or non-numeric value gives 0.
        transfer.head.length = std::strtoull(trimmed(line.substr(15)).c_str(), nullptr, 10);
    }
    // Returning any other count would make libcurl abort the transfer.
    return size * count;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    if (!transfer.giveHead()) {
        // Returning 0 makes libcurl stop with a write error; the cancelled flag then decides what
        // httpGet throws.
        return 0;
    }
    if (transfer.receiver->body && !transfer.receiver->body(std::string_view(data, size * count))) {
        transfer.cancelled = true;
        return 0;
    }
    return size * count;
}

// libcurl calls this regularly during the transfer, also while no data flows, so a stalled
// download can still be cancelled; a nonzero return aborts it.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto& transfer = *static_cast<Transfer*>(user);
    if (transfer.receiver->goOn && !transfer.receiver->goOn()) {
        transfer.cancelled = true;
        return 1;
    }
    return 0;
}

// Maps libcurl's result codes onto the caller's categories; any code not listed becomes Other.
HttpFailure failureOf(CURLcode code)
{
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return HttpFailure::UnknownHost;
        case CURLE_COULDNT_CONNECT:
            return HttpFailure::NoNetwork;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpFailure::Timeout;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_ISSUER_ERROR:
            return HttpFailure::Certificate;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_BAD_CONTENT_ENCODING:
            return HttpFailure::Cut;
        default:
            return HttpFailure::Other;
    }
}

using CurlHandle = std::unique_ptr<CURL, decltype(&::curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&::curl_slist_free_all)>;

}  // namespace

HttpHead httpGet(const HttpRequest& request, const HttpReceiver& receiver)
{
    const Curl& lib = libcurl();
    // easy_cleanup runs when curl leaves scope, also when something below throws.
    const CurlHandle curl(lib.easy_init(), lib.easy_cleanup);
    if (!curl) {
        throw HttpError(HttpFailure::Other, "libcurl");
    }
    Transfer transfer;
    transfer.curl = curl.get();
    transfer.receiver = &receiver;
    HeaderList headers(nullptr, lib.slist_free_all);
    const auto addHeader = [&headers, &lib](const std::string& line) {
        // release() gives up the old list before slist_append takes it, so reset only owns the
        // head that slist_append returns.
        headers.reset(lib.slist_append(headers.release(), line.c_str()));
    };
    if (!request.ifNoneMatch.empty()) {
        addHeader("If-None-Match: " + request.ifNoneMatch);
    }
    if (!request.ifModifiedSince.empty()) {
        addHeader("If-Modified-Since: " + request.ifModifiedSince);
    }
    // Example: rangeFrom 1000 gives "1000-", the bytes from 1000 to the end; the option is only
    // set when rangeFrom is above 0.
    const std::string range = std::to_string(request.rangeFrom) + "-";
    if (request.rangeFrom > 0) {
        lib.easy_setopt(curl.get(), CURLOPT_RANGE, range.c_str());
        if (!request.ifRange.empty()) {
            addHeader("If-Range: " + request.ifRange);
        }
    }
    // libcurl writes its detailed failure message here; it has to live until easy_perform returns.
    char message[CURL_ERROR_SIZE] = {};
    CURL* const handle = curl.get();
    lib.easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    // A null list, when no header was added, sends no extra headers.
    lib.easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    lib.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    // At most 10 redirects, and with the two lines below only to http or https, so a Location with
    // another scheme fails.
    lib.easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    lib.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    lib.easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Every encoding libcurl decodes.
    lib.easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    lib.easy_setopt(handle, CURLOPT_USERAGENT, "Pictorel/" PICTOREL_VERSION);
    lib.easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, request.connectSeconds);
    // With a limit of 1 byte per second, stallSeconds without any byte ends the transfer as a
    // timeout.
    lib.easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    lib.easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, request.stallSeconds);
    // Keeps libcurl from using signals for its timeouts, which a multi-threaded program needs.
    lib.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    lib.easy_setopt(handle, CURLOPT_ERRORBUFFER, message);
    lib.easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
    lib.easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    lib.easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
    lib.easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    // Progress callbacks are off unless this is 0; enabling them is what makes onProgress run.
    lib.easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    lib.easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
    lib.easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    const std::string authority = request.extraAuthority.string();
    // Only set when a file is given; otherwise libcurl keeps its default authorities.
    if (!authority.empty()) {
        lib.easy_setopt(handle, CURLOPT_CAINFO, authority.c_str());
    }
    const CURLcode code = lib.easy_perform(handle);
    // Checked first: a cancel makes perform fail with a write or abort code, which must not be
    // reported as that failure.
    if (transfer.cancelled) {
        throw HttpError(HttpFailure::Cancelled, "");
    }
    if (code != CURLE_OK) {
        throw HttpError(failureOf(code), message[0] != '\0' ? message : lib.easy_strerror(code));
    }
    // An answer without a body, such as 304, never reached onBody, so the head is read here; when
    // it was given already, nothing changes.
    transfer.giveHead();
    return transfer.head;
}

}  // namespace pictorel
