// Downloading a chart: resumed where a cut download ended, not fetched again
// while unchanged, and replacing the file only with a chart.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace pictorel {

// Unicode's chart pages: the list, and the emoji with skin tones.
inline constexpr char chartFolderAddress[] = "https://unicode.org/emoji/charts/";
inline constexpr char skinToneChartFileName[] = "full-emoji-modifiers.html";
// Their whole addresses.
std::string chartAddress();
std::string skinToneChartAddress();

// Whether `text` is an http:// or https:// address rather than a file name.
bool isWebAddress(std::string_view text);

// The file name an address's last path segment gives ("full-emoji-list.html"
// for a folder address or one whose segment is no plain file name).
std::string fileNameOfAddress(std::string_view address);

struct FetchProgress {
    // Bytes of the chart here so far, resumed ones included, and its whole
    // size when the server said it (else 0).
    std::uint64_t received = 0;
    std::uint64_t total = 0;
    // Bytes of this transfer and its time so far, for the rate.
    std::uint64_t transferred = 0;
    std::chrono::steady_clock::duration elapsed{};
};

// The percentage done, or -1 while the size is unknown.
int fetchPercent(const FetchProgress& progress);

struct FetchRequest {
    std::string address;
    std::filesystem::path file;
    // A certificate authority trusted besides the system's (tests only).
    std::filesystem::path extraAuthority;
    long connectSeconds = 30;
    long stallSeconds = 60;
    // Told as bytes arrive; may be empty.
    std::function<void(const FetchProgress&)> progress;
    // Asked as bytes arrive and once a second: false cancels. May be empty.
    std::function<bool()> goOn;
};

struct FetchResult {
    // The file was there and the server says it has not changed.
    bool unchanged = false;
    std::uint64_t bytes = 0;
    // The emoji version the chart's title names ("16.0"), or empty.
    std::string version;
};

// Brings `request.file` up to date with the address. A cut or cancelled
// download keeps what arrived in FILE.part, and the next call resumes it
// when the server still has the same page. The file is replaced whole, and
// only by a chart with vendor columns. Throws PictorelError with a German
// message that names the address and how to fetch it by hand.
FetchResult fetchChart(const FetchRequest& request);

}  // namespace pictorel
