#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Http.h"

namespace pictorel {

namespace {

void initialiseOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    CURL* curl = nullptr;
    const HttpReceiver* receiver = nullptr;
    HttpHead head;
    bool headGiven = false;
    bool cancelled = false;

    // Hands the head over once, before the first byte of the last answer.
    bool giveHead()
    {
        if (headGiven) {
            return true;
        }
        headGiven = true;
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        head.status = static_cast<int>(status);
        char* url = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url != nullptr) {
            head.url = url;
        }
        if (receiver->head && !receiver->head(head)) {
            cancelled = true;
            return false;
        }
        return true;
    }
};

std::string trimmed(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(" \t");
    const std::size_t end = text.find_last_not_of(" \t\r\n");
    return start == text.npos ? std::string() : std::string(text.substr(start, end + 1 - start));
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // Each answer of a redirect chain starts afresh.
        transfer.head = HttpHead();
    } else if (startsWithNoCase(line, "etag:")) {
        transfer.head.etag = trimmed(line.substr(5));
    } else if (startsWithNoCase(line, "last-modified:")) {
        transfer.head.lastModified = trimmed(line.substr(14));
    } else if (startsWithNoCase(line, "content-encoding:")) {
        const std::string coding = trimmed(line.substr(17));
        transfer.head.compressed = !coding.empty() && coding != "identity";
    } else if (startsWithNoCase(line, "content-length:")) {
        transfer.head.length = std::strtoull(trimmed(line.substr(15)).c_str(), nullptr, 10);
    }
    return size * count;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    if (!transfer.giveHead()) {
        return 0;
    }
    if (transfer.receiver->body && !transfer.receiver->body(std::string_view(data, size * count))) {
        transfer.cancelled = true;
        return 0;
    }
    return size * count;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto& transfer = *static_cast<Transfer*>(user);
    if (transfer.receiver->goOn && !transfer.receiver->goOn()) {
        transfer.cancelled = true;
        return 1;
    }
    return 0;
}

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

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

}  // namespace

HttpHead httpGet(const HttpRequest& request, const HttpReceiver& receiver)
{
    initialiseOnce();
    const CurlHandle curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        throw HttpError(HttpFailure::Other, "libcurl");
    }
    Transfer transfer;
    transfer.curl = curl.get();
    transfer.receiver = &receiver;
    HeaderList headers(nullptr, curl_slist_free_all);
    const auto addHeader = [&headers](const std::string& line) {
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
    };
    if (!request.ifNoneMatch.empty()) {
        addHeader("If-None-Match: " + request.ifNoneMatch);
    }
    if (!request.ifModifiedSince.empty()) {
        addHeader("If-Modified-Since: " + request.ifModifiedSince);
    }
    const std::string range = std::to_string(request.rangeFrom) + "-";
    if (request.rangeFrom > 0) {
        curl_easy_setopt(curl.get(), CURLOPT_RANGE, range.c_str());
        if (!request.ifRange.empty()) {
            addHeader("If-Range: " + request.ifRange);
        }
    }
    char message[CURL_ERROR_SIZE] = {};
    CURL* const handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Every encoding libcurl decodes.
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "Pictorel/" PICTOREL_VERSION);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, request.connectSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, request.stallSeconds);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    const std::string authority = request.extraAuthority.string();
    if (!authority.empty()) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, authority.c_str());
    }
    const CURLcode code = curl_easy_perform(handle);
    if (transfer.cancelled) {
        throw HttpError(HttpFailure::Cancelled, "");
    }
    if (code != CURLE_OK) {
        throw HttpError(failureOf(code), message[0] != '\0' ? message : curl_easy_strerror(code));
    }
    transfer.giveHead();
    return transfer.head;
}

}  // namespace pictorel
