// A yardstick for the export's speed on two cores: the least work an export
// of one vendor column can do, with reading and decoding on one thread and
// the file system's work on another. It maps the chart, steps from tag to
// tag, counts a row's cells, takes each row's anchor and decodes the picture
// in the chosen cell; a second thread creates, writes and closes each file.
// Nothing is checked beyond that, so its output is only as right as the chart
// is plain: compare its time, not its files.
//
// usage: floor_two_threads CHART VENDOR OUTDIR
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

struct File {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// Files handed from the reading thread to the writing one, a few at a time.
class Handoff {
public:
    void put(File file)
    {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [&] { return m_files.size() < maxFiles; });
        m_files.push_back(std::move(file));
        m_ready.notify_one();
    }
    void close()
    {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
        m_ready.notify_one();
    }
    bool take(File& file)
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return !m_files.empty() || m_closed; });
        if (m_files.empty()) {
            return false;
        }
        file = std::move(m_files.front());
        m_files.pop_front();
        m_room.notify_one();
        return true;
    }

private:
    static constexpr std::size_t maxFiles = 64;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_room;
    std::deque<File> m_files;
    bool m_closed = false;
};

std::array<std::uint8_t, 256> decodeTable()
{
    std::array<std::uint8_t, 256> table{};
    table.fill(0xFF);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    }
    return table;
}

void decode(std::string_view text, std::vector<std::uint8_t>& out)
{
    static const std::array<std::uint8_t, 256> table = decodeTable();
    out.resize(text.size() / 4 * 3 + 3);
    std::size_t n = 0;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const std::uint8_t v = table[static_cast<unsigned char>(c)];
        if (v == 0xFF) {
            continue;
        }
        bits = bits << 6 | v;
        if (++count == 4) {
            out[n++] = static_cast<std::uint8_t>(bits >> 16);
            out[n++] = static_cast<std::uint8_t>(bits >> 8);
            out[n++] = static_cast<std::uint8_t>(bits);
            bits = 0;
            count = 0;
        }
    }
    if (count >= 2) {
        out[n++] = static_cast<std::uint8_t>(bits >> (count == 2 ? 4 : 10));
    }
    if (count == 3) {
        out[n++] = static_cast<std::uint8_t>(bits >> 2);
    }
    out.resize(n);
}

// The quoted value after `prefix` ("name=") in the tag's text.
std::string_view attribute(std::string_view tag, std::string_view prefix)
{
    const std::size_t at = tag.find(prefix);
    if (at == std::string_view::npos || at + prefix.size() >= tag.size()) {
        return {};
    }
    const char quote = tag[at + prefix.size()];
    const std::size_t begin = at + prefix.size() + 1;
    const std::size_t end = tag.find(quote, begin);
    return end == std::string_view::npos ? std::string_view() : tag.substr(begin, end - begin);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s CHART VENDOR OUTDIR\n", argv[0]);
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
    const std::string_view chart(static_cast<const char*>(mapped), size);
    const long vendor = std::strtol(argv[2], nullptr, 10);
    const std::string folder = argv[3];

    Handoff handoff;
    std::thread writer([&] {
        File file;
        while (handoff.take(file)) {
            const std::string path = folder + "/" + file.name;
            const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (out < 0 || ::write(out, file.bytes.data(), file.bytes.size()) < 0) {
                std::perror(path.c_str());
            }
            ::close(out);
        }
    });

    long cell = 0;
    std::string anchor;
    std::size_t at = 0;
    std::size_t pictures = 0;
    while ((at = chart.find('<', at)) != std::string_view::npos) {
        const std::size_t close = chart.find('>', at);
        if (close == std::string_view::npos) {
            break;
        }
        const std::string_view tag = chart.substr(at + 1, close - at - 1);
        if (tag.starts_with("tr")) {
            cell = -4;
        } else if (tag.starts_with("td")) {
            ++cell;
        } else if (tag.starts_with("a ")) {
            const std::string_view name = attribute(tag, " name=");
            if (!name.empty()) {
                anchor = name;
            }
        } else if (tag.starts_with("img") && cell == vendor && !anchor.empty()) {
            const std::string_view src = attribute(tag, " src=");
            const std::size_t comma = src.find(',');
            if (comma != std::string_view::npos) {
                File file{anchor + ".png", {}};
                decode(src.substr(comma + 1), file.bytes);
                handoff.put(std::move(file));
                ++pictures;
            }
        } else if (tag.starts_with("/table")) {
            break;
        }
        at = close + 1;
    }
    handoff.close();
    writer.join();
    std::printf("%zu pictures\n", pictures);
    return 0;
}
