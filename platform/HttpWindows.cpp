/*
 * Performs one GET with WinHTTP in asynchronous mode, so that each step can be waited on in
 * one-second slices and cancelled through goOn. httpGet splits the URL, opens session, connection
 * and request handles, sends the conditional and range headers, and after each asynchronous call
 * waits on a Completion that WinHTTP's callback fills from its own thread. When an extra authority
 * is given for HTTPS, the system's unknown-CA check is switched off and whyNotChainedTo verifies
 * the chain against that authority once the headers arrived. The head is then read from the
 * response headers and the body in pieces of what has arrived.
 */
#include <windows.h>
// After <windows.h>, whose types they use.
#include <wincrypt.h>
#include <winhttp.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/Http.h"
#include "platform/WindowsOnly.h"

namespace pictorel {

namespace {

// Deleter that lets unique_ptr close session, connection and request handles at scope end, in
// reverse order of creation.
struct InternetCloser {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, InternetCloser>;

// Converts UTF-8 to UTF-16 in two passes: the first call only measures, the second fills a string
// of that length.
std::wstring wide(const std::string& text)
{
    // Empty input returns at once, since MultiByteToWideChar fails for a length of 0.
    if (text.empty()) {
        return {};
    }
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        length);
    return result;
}

// Maps WinHTTP and socket error codes onto the caller's categories; any code not listed becomes
// Other.
HttpFailure failureOf(DWORD code)
{
    switch (code) {
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            return HttpFailure::UnknownHost;
        case ERROR_WINHTTP_CANNOT_CONNECT:
            return HttpFailure::NoNetwork;
        case ERROR_WINHTTP_TIMEOUT:
        case WSAETIMEDOUT:
            return HttpFailure::Timeout;
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
            return HttpFailure::Certificate;
        case ERROR_WINHTTP_CONNECTION_ERROR:
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        case WSAECONNRESET:
        case WSAECONNABORTED:
            return HttpFailure::Cut;
        default:
            return HttpFailure::Other;
    }
}

// Throws with the code's category and the system's text for it; callers pass GetLastError() or the
// error the callback reported.
[[noreturn]] void fail(DWORD code) { throw HttpError(failureOf(code), winHttpErrorText(code)); }

std::string header(HINTERNET request, DWORD query)
{
    DWORD bytes = 0;
    // First call without a buffer: it fails with ERROR_INSUFFICIENT_BUFFER and sets bytes to the
    // size needed, counted in bytes.
    WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                        &bytes, WINHTTP_NO_HEADER_INDEX);
    // Any other result, such as a header the answer does not have, gives an empty string.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0) {
        return {};
    }
    // bytes counts bytes, so the string gets bytes / 2 characters: 14 bytes is room for 7 wchar_t.
    std::wstring value(bytes / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &bytes,
                             WINHTTP_NO_HEADER_INDEX)) {
        return {};
    }
    // On success bytes is the length without the terminating null, so resizing drops the null's
    // slot.
    value.resize(bytes / sizeof(wchar_t));
    return utf8FromWide(value);
}

// The certificate authority of a PEM file, null when it cannot be read.
PCCERT_CONTEXT readAuthority(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string pem((std::istreambuf_iterator<char>(in)), {});
    // The first call measures the decoded DER size, the second decodes into a buffer of that size.
    DWORD size = 0;
    if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              nullptr, &size, nullptr, nullptr)) {
        return nullptr;
    }
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              der.data(), &size, nullptr, nullptr)) {
        return nullptr;
    }
    // Null when the DER is no certificate; the caller frees the context with
    // CertFreeCertificateContext.
    return CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), size);
}

// Empty when the server's certificate chains up to `authority` (whose root
// the system does not trust: that alone is forgiven) and names `host`; else why not.
std::string whyNotChainedTo(HINTERNET request, PCCERT_CONTEXT authority, const std::wstring& host)
{
    // The certificate the server showed in the TLS handshake; freed at the end.
    PCCERT_CONTEXT server = nullptr;
    DWORD size = sizeof server;
    if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &server, &size)) {
        return noCertificateText;
    }
    // A memory store holding only the given authority, searched next to the system's stores when
    // the chain is built.
    HCERTSTORE extra = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
    CertAddCertificateContextToStore(extra, authority, CERT_STORE_ADD_ALWAYS, nullptr);
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    // Stays a failure text unless every check below passes.
    std::string why = noCertificateChainText;
    if (CertGetCertificateChain(nullptr, server, nullptr, extra, &para, 0, nullptr, &chain)) {
        // The first simple chain; its last element is the root the chain ends in.
        const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
        const PCCERT_CONTEXT root = simple->rgpElement[simple->cElement - 1]->pCertContext;
        // An untrusted root is masked out because the given authority need not be in the system's
        // root store; every other trust error still fails.
        const DWORD errors = chain->TrustStatus.dwErrorStatus & ~CERT_TRUST_IS_UNTRUSTED_ROOT;
        HTTPSPolicyCallbackData https{};
        https.cbStruct = sizeof https;
        https.dwAuthType = AUTHTYPE_SERVER;
        // The policy check likewise ignores an unknown CA but still checks the host name given in
        // pwszServerName and the other SSL rules.
        https.fdwChecks = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
        https.pwszServerName = const_cast<wchar_t*>(host.c_str());
        CERT_CHAIN_POLICY_PARA policy{};
        policy.cbSize = sizeof policy;
        policy.pvExtraPolicyPara = &https;
        CERT_CHAIN_POLICY_STATUS status{};
        status.cbSize = sizeof status;
        if (errors != 0) {
            why = certificateChainText(errors);
        } else if (!CertCompareCertificate(X509_ASN_ENCODING, root->pCertInfo,
                                           authority->pCertInfo)) {
            why = unknownAuthorityText;
        } else if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy,
                                                     &status) ||
                   status.dwError != 0) {
            why = certificatePolicyText(status.dwError);
        } else {
            // Empty means the server passed every check.
            why.clear();
        }
        CertFreeCertificateChain(chain);
    }
    CertCloseStore(extra, 0);
    CertFreeCertificateContext(server);
    return why;
}

// What the asynchronous call under way reports from WinHTTP's own thread,
// for the thread that waits on it, and the buffer a read fills. Made by
// watch() and deleted when WinHTTP closes the request: a call that a cancel
// left pending may report into it until then.
class Completion {
public:
    // Not copyable: WinHTTP keeps its address as the request's context value.
    Completion(const Completion&) = delete;
    Completion& operator=(const Completion&) = delete;

    // Reports the calls on `request` from now on.
    static Completion* watch(HINTERNET request)
    {
        // Made on the heap because its life ends when the request handle closes, not at the end of
        // a scope.
        auto* self = new Completion();
        auto context = reinterpret_cast<DWORD_PTR>(self);
        // The HANDLES flag includes the handle-closing event, which report() needs in order to
        // delete the object.
        const DWORD events =
            WINHTTP_CALLBACK_FLAG_SENDREQUEST_COMPLETE | WINHTTP_CALLBACK_FLAG_HEADERS_AVAILABLE |
            WINHTTP_CALLBACK_FLAG_DATA_AVAILABLE | WINHTTP_CALLBACK_FLAG_READ_COMPLETE |
            WINHTTP_CALLBACK_FLAG_REQUEST_ERROR | WINHTTP_CALLBACK_FLAG_HANDLES;
        // The context value tells report() which Completion to fill; when either step fails, the
        // object is deleted here before the throw, since no closing event will reach it.
        if (!WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context) ||
            WinHttpSetStatusCallback(request, report, events, 0) ==
                WINHTTP_INVALID_STATUS_CALLBACK) {
            const DWORD error = GetLastError();
            delete self;
            fail(error);
        }
        return self;
    }

    // Waits for the call started last, asking `goOn` once a second meanwhile;
    // returns the bytes it tells of. Throws its failure, or Cancelled.
    DWORD wait(const std::function<bool()>& goOn)
    {
        // The event is auto-reset: each one-second timeout asks goOn, and a signal ends the wait
        // and clears the event for the next call.
        while (WaitForSingleObject(m_done, 1000) == WAIT_TIMEOUT) {
            if (goOn && !goOn()) {
                // Throws with the call still pending; the object stays alive for its report until
                // the request handle closes.
                throw HttpError(HttpFailure::Cancelled, "");
            }
        }
        // An error that report() stored from the callback is thrown here.
        if (m_error != 0) {
            fail(m_error);
        }
        return m_bytes;
    }

    // The read target for WinHttpReadData, 64 * 1024 = 65536 bytes, kept in this object so it
    // outlives a read that a cancel left pending.
    std::vector<char> buffer = std::vector<char>(64 * 1024);

private:
    // Private constructor and destructor: only watch() creates one, and only report() deletes it.
    Completion() = default;
    ~Completion() { CloseHandle(m_done); }

    static void CALLBACK report(HINTERNET /*handle*/, DWORD_PTR context, DWORD status, void* info,
                                DWORD length)
    {
        auto* self = reinterpret_cast<Completion*>(context);
        // A null context gives nothing to report into.
        if (self == nullptr) {
            return;
        }
        switch (status) {
            case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
                // The last event for the request; nothing reports into the object after it.
                delete self;
                return;
            case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
                // DATA_AVAILABLE passes the byte count through info; READ_COMPLETE gives it in
                // length.
                self->m_bytes = *static_cast<const DWORD*>(info);
                break;
            case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
                self->m_bytes = length;
                break;
            case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
                self->m_error = static_cast<const WINHTTP_ASYNC_RESULT*>(info)->dwError;
                break;
            case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
            case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
                // These steps carry no count; 0 keeps an earlier count from being taken for them.
                self->m_bytes = 0;
                break;
            // Other events do not complete a waited call, so the event stays unset.
            default:
                return;
        }
        SetEvent(self->m_done);
    }

    // Auto-reset event (second argument FALSE), set once for each completed call.
    HANDLE m_done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DWORD m_bytes = 0;
    DWORD m_error = 0;
};

}  // namespace

HttpHead httpGet(const HttpRequest& request, const HttpReceiver& receiver)
{
    // WinHTTP takes wide strings, so the URL is converted from UTF-8 first.
    std::wstring url = wide(request.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // Lengths of -1 make WinHttpCrackUrl point into url instead of copying, so host and path are
    // read as pointer and length while url lives.
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) {
        fail(GetLastError());
    }
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    // The query string is appended to the path: /a/b with ?x=1 gives /a/b?x=1.
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    // Any scheme but https is sent without TLS.
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

    // The system's proxy settings; older systems (and Wine) know only the default one.
    const std::wstring agent = L"Pictorel/" + wide(PICTOREL_VERSION);
    // Asynchronous: a synchronous call waits for the network without a way
    // to cancel it, and a cancel must end a stalled download at once.
    Internet session(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                 WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                                 WINHTTP_FLAG_ASYNC));
    if (!session) {
        session.reset(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                  WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                                  WINHTTP_FLAG_ASYNC));
    }
    if (!session) {
        fail(GetLastError());
    }
    // Example: connectSeconds 30 gives 30000 ms for both name resolution and connect; stallSeconds
    // 60 gives 60000 ms for each send and each receive.
    const int connectMs = static_cast<int>(request.connectSeconds * 1000);
    const int stallMs = static_cast<int>(request.stallSeconds * 1000);
    WinHttpSetTimeouts(session.get(), connectMs, connectMs, stallMs, stallMs);
    // Lets WinHTTP decode compressed bodies itself, so receiver.body gets decoded bytes.
    DWORD decompress = WINHTTP_DECOMPRESSION_FLAG_ALL;
    WinHttpSetOption(session.get(), WINHTTP_OPTION_DECOMPRESSION, &decompress, sizeof decompress);
    // parts.nPort holds the URL's port, or the scheme's default when the URL names none.
    const Internet connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
    if (!connection) {
        fail(GetLastError());
    }
    const Internet handle(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr,
                                             WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                             secure ? WINHTTP_FLAG_SECURE : 0));
    if (!handle) {
        fail(GetLastError());
    }
    // Each header line ends in CRLF; the length -1 passed below tells WinHTTP the string is
    // null-terminated.
    std::wstring headers;
    if (!request.ifNoneMatch.empty()) {
        headers += L"If-None-Match: " + wide(request.ifNoneMatch) + L"\r\n";
    }
    if (!request.ifModifiedSince.empty()) {
        headers += L"If-Modified-Since: " + wide(request.ifModifiedSince) + L"\r\n";
    }
    if (request.rangeFrom > 0) {
        // Example: rangeFrom 1000 sends Range: bytes=1000-, asking for everything from byte 1000
        // on.
        headers += L"Range: bytes=" + std::to_wstring(request.rangeFrom) + L"-\r\n";
        if (!request.ifRange.empty()) {
            headers += L"If-Range: " + wide(request.ifRange) + L"\r\n";
        }
    }
    // A file that cannot be read gives null, and then the system's own checks apply unchanged.
    const std::unique_ptr<const CERT_CONTEXT, decltype(&CertFreeCertificateContext)> authority(
        request.extraAuthority.empty() ? nullptr : readAuthority(request.extraAuthority),
        CertFreeCertificateContext);
    if (authority && secure) {
        // Checked below against the given authority instead.
        DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
        WinHttpSetOption(handle.get(), WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
    }
    // Not used once the request is closed.
    Completion& completion = *Completion::watch(handle.get());
    // The Completion's address goes along as context too; WinHTTP reports the end of the send or
    // an error through report().
    if (!WinHttpSendRequest(handle.get(),
                            headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            headers.empty() ? 0 : static_cast<DWORD>(-1), WINHTTP_NO_REQUEST_DATA,
                            0, 0, reinterpret_cast<DWORD_PTR>(&completion))) {
        fail(GetLastError());
    }
    // The send has to finish before the response may be asked for.
    completion.wait(receiver.goOn);
    if (!WinHttpReceiveResponse(handle.get(), nullptr)) {
        fail(GetLastError());
    }
    // Only after the headers arrived are the server certificate, status and headers read.
    completion.wait(receiver.goOn);
    if (authority && secure) {
        // Checked before any head or body reaches the receiver, so a rejected server delivers
        // nothing.
        const std::string why = whyNotChainedTo(handle.get(), authority.get(), host);
        if (!why.empty()) {
            throw HttpError(HttpFailure::Certificate, why);
        }
    }

    HttpHead head;
    DWORD status = 0;
    DWORD size = sizeof status;
    // QUERY_FLAG_NUMBER returns the status as a DWORD, such as 304, instead of text.
    WinHttpQueryHeaders(handle.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    head.status = static_cast<int>(status);
    head.etag = header(handle.get(), WINHTTP_QUERY_ETAG);
    head.lastModified = header(handle.get(), WINHTTP_QUERY_LAST_MODIFIED);
    const std::string coding = header(handle.get(), WINHTTP_QUERY_CONTENT_ENCODING);
    // Any coding but identity counts as compressed, as on the libcurl path.
    head.compressed = !coding.empty() && coding != "identity";
    // A missing or non-numeric Content-Length gives 0, which turns off the length check at the
    // end.
    head.length =
        std::strtoull(header(handle.get(), WINHTTP_QUERY_CONTENT_LENGTH).c_str(), nullptr, 10);
    // Room for 2048 characters; when the query fails, head.url stays empty.
    std::wstring finalUrl(2048, L'\0');
    DWORD urlBytes = static_cast<DWORD>(finalUrl.size() * sizeof(wchar_t));
    if (WinHttpQueryOption(handle.get(), WINHTTP_OPTION_URL, finalUrl.data(), &urlBytes)) {
        finalUrl.resize(urlBytes / sizeof(wchar_t));
        head.url = utf8FromWide(finalUrl);
    }
    if (receiver.head && !receiver.head(head)) {
        throw HttpError(HttpFailure::Cancelled, "");
    }
    std::uint64_t received = 0;
    // Each round asks how much has arrived, reads that much up to the buffer's size and hands it
    // on; a read of 0 bytes ends the body.
    for (;;) {
        if (receiver.goOn && !receiver.goOn()) {
            throw HttpError(HttpFailure::Cancelled, "");
        }
        // Only what has arrived, so that every piece is handed on (and a
        // cancel seen) as soon as it is here.
        if (!WinHttpQueryDataAvailable(handle.get(), nullptr)) {
            fail(GetLastError());
        }
        const DWORD available = completion.wait(receiver.goOn);
        // When 0 is available, 1 byte is asked for, so the read either waits for more or returns 0
        // at the end; 100000 available bytes are read as 65536.
        const DWORD wanted =
            available == 0
                ? 1
                : std::min<DWORD>(available, static_cast<DWORD>(completion.buffer.size()));
        if (!WinHttpReadData(handle.get(), completion.buffer.data(), wanted, nullptr)) {
            fail(GetLastError());
        }
        // The read's length comes from READ_COMPLETE; 0 means the response has ended.
        const DWORD read = completion.wait(receiver.goOn);
        if (read == 0) {
            break;
        }
        received += read;
        if (receiver.body && !receiver.body(std::string_view(completion.buffer.data(), read))) {
            throw HttpError(HttpFailure::Cancelled, "");
        }
    }
    // The connection ended before the length the server announced.
    if (!head.compressed && head.length > 0 && received < head.length) {
        throw HttpError(HttpFailure::Cut, "");
    }
    return head;
}

}  // namespace pictorel
