/*
 * Downloads the chart into a ".part" file beside the target, then swaps it into place only once it
 * reads as a chart with vendor columns. Each file keeps a ".fetch" file beside it holding the
 * server's ETag and Last-Modified. A part with validators is resumed with a range request; failing
 * that, an existing chart is revalidated. Attempt gathers the answer's head and body through
 * httpGet's callbacks, and the failures it notes decide which error fetchChart throws and whether
 * the part survives.
 */
#include "pack/ChartFetch.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <system_error>

#include "pack/Chart.h"
#include "pack/Messages.h"
#include "platform/Errors.h"
#include "platform/Http.h"
#include "platform/TextFile.h"

namespace pictorel {

namespace {

// Only `text` is lowered, so `prefix` must already be lowercase.
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t k = 0; k < prefix.size(); ++k) {
        const char c = text[k];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != prefix[k]) {
            return false;
        }
    }
    return true;
}

std::string hostOf(std::string_view address)
{
    const std::size_t start = address.find("://");
    address.remove_prefix(start == address.npos ? 0 : start + 3);
    address = address.substr(0, address.find_first_of("/?#"));
    const std::size_t user = address.rfind('@');
    return std::string(user == address.npos ? address : address.substr(user + 1));
}

// What a server said about the copy it sent: sent back to ask whether it
// changed, or to resume it. Kept in a small file beside the copy.
struct Validators {
    std::string etag;
    std::string lastModified;
    bool empty() const { return etag.empty() && lastModified.empty(); }
};

// Appends to the whole name: "chart.html" with ".part" gives "chart.html.part".
std::filesystem::path besides(const std::filesystem::path& file, const char* suffix)
{
    std::filesystem::path other = file;
    other += suffix;
    return other;
}

std::filesystem::path validatorsFile(const std::filesystem::path& file)
{
    return besides(file, ".fetch");
}

// A missing or short file leaves the strings empty, because getline on a failed stream reads
// nothing; the line order matches writeValidators.
Validators readValidators(const std::filesystem::path& file)
{
    Validators validators;
    std::ifstream in(validatorsFile(file), std::ios::binary);
    std::getline(in, validators.etag);
    std::getline(in, validators.lastModified);
    return validators;
}

void writeValidators(const std::filesystem::path& file, const Validators& validators)
{
    std::error_code ignored;
    // An empty pair deletes the file instead of writing two blank lines, so later reads find it
    // empty either way.
    if (validators.empty()) {
        std::filesystem::remove(validatorsFile(file), ignored);
        return;
    }
    std::ofstream out(validatorsFile(file), std::ios::binary | std::ios::trunc);
    out << validators.etag << '\n' << validators.lastModified << '\n';
}

void removeWithValidators(const std::filesystem::path& file)
{
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    std::filesystem::remove(validatorsFile(file), ignored);
}

// How to get the chart without the program, closing every message.
std::string byHand(const FetchRequest& request)
{
    return byHandText(request.address, request.file);
}

// `kept` says whether a part remains to be resumed; a cancel gets no by-hand advice, and
// HttpFailure::Other falls through to the generic message.
[[noreturn]] void refuseTransfer(const FetchRequest& request, const HttpError& error, bool kept)
{
    const std::string host = hostOf(request.address);
    const std::string detail = error.what();
    switch (error.failure()) {
        case HttpFailure::NoNetwork:
            throw PictorelError(noConnectionText(host) + byHand(request));
        case HttpFailure::UnknownHost:
            throw PictorelError(unknownHostText(host) + byHand(request));
        case HttpFailure::Certificate:
            throw PictorelError(certificateText(host, detail) + byHand(request));
        case HttpFailure::Timeout:
            throw PictorelError(timeoutText(host) + resumeText(kept) + byHand(request));
        case HttpFailure::Cut:
            throw PictorelError(connectionCutText(host) + resumeText(kept) + byHand(request));
        case HttpFailure::Cancelled:
            throw PictorelError(fetchCancelledText + resumeText(kept));
        case HttpFailure::Other:
            break;
    }
    throw PictorelError(notLoadedText(request.address, detail) + resumeText(kept) +
                        byHand(request));
}

[[noreturn]] void refuseStatus(const FetchRequest& request, int status)
{
    const std::string code = httpCodeText(status);
    // Gone pages, server errors and every other unexpected status get different messages.
    if (status == 404 || status == 410) {
        throw PictorelError(pageNotFoundText(request.address, code) + byHand(request));
    }
    if (status >= 500) {
        throw PictorelError(serverErrorText(hostOf(request.address), code) + byHand(request));
    }
    throw PictorelError(pageRefusedText(hostOf(request.address), request.address, code) +
                        byHand(request));
}

// One GET into FILE.part: appended when the server resumes, else from the
// start. Returns the status.
struct Attempt {
    const FetchRequest& request;
    std::filesystem::path part;
    std::ofstream out;
    // Bytes already in the part when resuming; reset to 0 when the server sends the whole file.
    std::uint64_t kept = 0;
    HttpHead head;
    FetchProgress progress;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    bool tooLarge = false;
    bool writeFailed = false;

    // A status other than 200 or 206 leaves `out` closed, so onBody skips that error page's body.
    // Validators are written before any byte, so a transfer cut short can still be resumed.
    bool onHead(const HttpHead& answer)
    {
        head = answer;
        if (answer.status != 200 && answer.status != 206) {
            return true;
        }
        const bool resumed = answer.status == 206;
        if (!resumed) {
            kept = 0;
        }
        writeValidators(part, {answer.etag, answer.lastModified});
        out.open(part, std::ios::binary | (resumed ? std::ios::app : std::ios::trunc));
        if (!out) {
            writeFailed = true;
            return false;
        }
        progress.received = kept;
        // On a 206 the length covers only the remainder: 1000 kept plus 500 sent gives a total of
        // 1500. A compressed or unsized answer leaves the total unknown (0).
        progress.total = answer.compressed || answer.length == 0 ? 0 : kept + answer.length;
        if (progress.total > documentSizeLimit) {
            tooLarge = true;
            return false;
        }
        return true;
    }

    bool onBody(std::string_view bytes)
    {
        if (!out.is_open()) {
            return true;  // an error page's body
        }
        // `received` counts the whole file including kept bytes and is checked against the limit
        // before writing; `transferred` grows by this response's bytes.
        progress.received += bytes.size();
        progress.transferred += bytes.size();
        if (progress.received > documentSizeLimit) {
            tooLarge = true;
            return false;
        }
        if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
            writeFailed = true;
            return false;
        }
        progress.elapsed = std::chrono::steady_clock::now() - start;
        if (request.progress) {
            request.progress(progress);
        }
        // Returning false stops the transfer: on cancel, too much data or a failed write.
        return !request.goOn || request.goOn();
    }
};

// Whether what arrived is a chart with vendor columns; its version.
std::optional<std::string> chartVersionOf(const std::filesystem::path& file)
{
    // A read error caught as runtime_error counts the same as a page without vendor titles; an
    // empty version is still a chart, which the optional tells apart.
    try {
        const Chart chart = openChart(file, ChartReading::Map);
        if (!chart.titles.empty()) {
            return chart.version;
        }
    } catch (const std::runtime_error&) {
    }
    return std::nullopt;
}

}  // namespace

int fetchPercent(const FetchProgress& progress)
{
    // -1 means the total is unknown. 750 of 1500 gives 50; received is capped at total so the
    // result never exceeds 100.
    if (progress.total == 0) {
        return -1;
    }
    return static_cast<int>(std::min<std::uint64_t>(progress.received, progress.total) * 100 /
                            progress.total);
}

std::string chartAddress() { return std::string(chartFolderAddress) + chartFileName; }

std::string skinToneChartAddress()
{
    return std::string(chartFolderAddress) + skinToneChartFileName;
}

bool isWebAddress(std::string_view text)
{
    return startsWithNoCase(text, "http://") || startsWithNoCase(text, "https://");
}

std::string fileNameOfAddress(std::string_view address)
{
    address = address.substr(0, address.find_first_of("?#"));
    const std::size_t scheme = address.find("://");
    if (scheme != address.npos) {
        address.remove_prefix(scheme + 3);
    }
    const std::size_t slash = address.rfind('/');
    const std::string_view name =
        slash == address.npos ? std::string_view() : address.substr(slash + 1);
    const bool plain = !name.empty() && name != "." && name != ".." &&
                       name.find_first_of("%\\:*?\"<>|") == name.npos;
    return plain ? std::string(name) : std::string(chartFileName);
}

FetchResult fetchChart(const FetchRequest& request)
{
    const std::filesystem::path part = besides(request.file, ".part");
    // At most two passes: the second only after a 416 on the first.
    for (int tries = 0;; ++tries) {
        HttpRequest http;
        http.url = request.address;
        http.extraAuthority = request.extraAuthority;
        http.connectSeconds = request.connectSeconds;
        http.stallSeconds = request.stallSeconds;
        Attempt attempt{request, part, {}, 0, {}, {}};
        std::error_code error;
        const Validators partValidators = readValidators(part);
        const std::uint64_t partSize = std::filesystem::file_size(part, error);
        const bool havePart = !error && partSize > 0;
        const bool haveChart = std::filesystem::is_regular_file(request.file, error);
        // Resuming needs a non-empty part, its validators, and the first pass; If-Range prefers
        // the ETag over the date.
        if (havePart && !partValidators.empty() && tries == 0) {
            http.rangeFrom = partSize;
            http.ifRange =
                partValidators.etag.empty() ? partValidators.lastModified : partValidators.etag;
            attempt.kept = partSize;
        } else if (haveChart) {
            const Validators chartValidators = readValidators(request.file);
            http.ifNoneMatch = chartValidators.etag;
            http.ifModifiedSince = chartValidators.lastModified;
        }
        HttpHead head;
        try {
            head = httpGet(http,
                           {[&attempt](const HttpHead& answer) { return attempt.onHead(answer); },
                            [&attempt](std::string_view bytes) { return attempt.onBody(bytes); },
                            request.goOn});
        } catch (const HttpError& failure) {
            // Closing first flushes the stream, so the good() and size checks below see what was
            // written.
            attempt.out.close();
            if (attempt.tooLarge) {
                removeWithValidators(part);
                throw fileTooLargeError(request.file, documentSizeLimit);
            }
            if (attempt.writeFailed) {
                // errno is taken before the removals, which could change it.
                const int number = errno;
                removeWithValidators(part);
                throw fileWriteError(part, number);
            }
            // The part survives only with a sound stream, validators and at least one byte, so a
            // later run can resume it.
            const bool kept = attempt.out.good() && !readValidators(part).empty() &&
                              std::filesystem::file_size(part, error) > 0 && !error;
            // Status 0 means no head arrived, so this attempt never touched the part and an older
            // one is left alone.
            if (!kept && attempt.head.status != 0) {
                removeWithValidators(part);
            }
            refuseTransfer(request, failure, kept);
        }
        attempt.out.close();
        // Unchanged on the server: the existing chart's size is returned with no version.
        if (head.status == 304 && haveChart) {
            return {true, std::filesystem::file_size(request.file, error), ""};
        }
        // The stored range no longer fits the file, so the part is dropped and the next pass
        // starts from scratch; since tries is then 1, it cannot resume or loop again.
        if (head.status == 416 && tries == 0) {
            removeWithValidators(part);
            continue;
        }
        if (head.status != 200 && head.status != 206) {
            refuseStatus(request, head.status);
        }
        if (!attempt.out) {
            removeWithValidators(part);
            throw fileWriteError(part, EIO);
        }
        // Checked before the rename, so a page that is not a chart never replaces a good one.
        const std::optional<std::string> version = chartVersionOf(part);
        if (!version) {
            removeWithValidators(part);
            throw PictorelError(notAChartText(request.address, request.file, haveChart) +
                                byHand(request));
        }
        // Read before the rename because they sit beside the part and are removed with it.
        const Validators validators = readValidators(part);
        std::filesystem::rename(part, request.file, error);
        if (error) {
            throw fileWriteError(request.file, error.value());
        }
        writeValidators(request.file, validators);
        removeWithValidators(part);
        // Counts kept bytes too, so a resumed fetch reports the full file size.
        return {false, attempt.progress.received, *version};
    }
}

}  // namespace pictorel
