// The stages of converting a folder of PNGs to one size, each timed alone in
// CPU seconds over every picture, and their floor: reading the file,
// inflating the image data with libdeflate, scaling, writing the PNG and the
// file. The whole conversion of the same pictures (read, convertPicture(),
// write) is timed beside it, and with COMMAND so is that command's own CPU
// time: pictorel-cli converting the chart the pictures came from into a
// folder inside OUT, say, which is emptied before it runs. Within a round
// the floor's stages and the whole conversion take turns batch by batch,
// and the command runs after them, so that each round's ratios pair figures
// taken under the same load from the rest of the machine; their median is
// printed beside the ratio of the fastest rounds. Every picture is also
// decoded both ways, through libdeflate and by stb_image alone, and the
// pixels compared.
//
//   bench_picture_stages IN OUT [SIZE [ROUNDS [COMMAND...]]]
#include <libdeflate.h>
#include <stb_image.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "picture/PictureConversion.h"

namespace {

using namespace pictorel;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The CPU seconds of `stage` run once for each picture from `begin` to `end`.
double once(std::size_t begin, std::size_t end, const std::function<void(std::size_t)>& stage)
{
    const double start = cpuSeconds();
    for (std::size_t i = begin; i < end; ++i) {
        stage(i);
    }
    return cpuSeconds() - start;
}

// The floor's stages and the whole conversion take turns on batches of this
// many pictures, so that both meet the same load from the rest of the machine.
constexpr std::size_t Batch = 64;

// The fastest of `rounds` runs of `stage`, the others having been slowed
// down by whatever else ran on the machine.
double fastest(int rounds, std::size_t count, const std::function<void(std::size_t)>& stage)
{
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        best = std::min(best, once(0, count, stage));
    }
    return best;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The user and system CPU seconds of `command` run to its end, its output
// thrown away; negative when it could not be run or failed. Spawned, not
// forked: a fork would leave every page of this process copy-on-write, and
// the next round's stages would pay for that.
double commandSeconds(char** command)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t child = 0;
    const bool spawned = posix_spawnp(&child, command[0], &actions, nullptr, command, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (!spawned || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return -1;
    }
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

Bytes readBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& file, const Bytes& bytes)
{
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool stbPixels(const Bytes& png, RgbaImage& image)
{
    int channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(png.data(), int(png.size()), &image.width,
                                            &image.height, &channels, 4);
    if (pixels == nullptr) {
        return false;
    }
    image.pixels.assign(pixels, pixels + std::size_t(image.width) * image.height * 4);
    stbi_image_free(pixels);
    return true;
}

std::uint32_t bigEndian(const std::uint8_t* bytes)
{
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 |
           std::uint32_t(bytes[2]) << 8 | bytes[3];
}

// The image data of a PNG that is not interlaced inflated into `rows` by
// libdeflate, nothing else done: the floor under any reader's inflation.
// False for a PNG whose data does not inflate to the rows its header
// announces.
bool inflateRows(const Bytes& png, Bytes& rows, Bytes& data, libdeflate_decompressor* inflater)
{
    if (png.size() < 33) {
        return false;
    }
    // Samples per pixel by colour type: grey, -, RGB, palette, grey+alpha, -, RGBA.
    constexpr int samples[] = {1, 0, 3, 1, 2, 0, 4};
    const std::uint64_t width = bigEndian(&png[16]);
    const std::uint64_t height = bigEndian(&png[20]);
    const std::uint64_t bits = std::uint64_t(png[24]) * samples[std::min<int>(png[25], 6)];
    rows.resize(height * (1 + (width * bits + 7) / 8));
    data.clear();
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = bigEndian(&png[at]);
        if (length > png.size() - at - 12) {
            return false;
        }
        if (std::equal(&png[at + 4], &png[at + 8], "IDAT")) {
            data.insert(data.end(), &png[at + 8], &png[at + 8 + length]);
        }
        at += 12 + length;
    }
    return libdeflate_zlib_decompress(inflater, data.data(), data.size(), rows.data(), rows.size(),
                                      nullptr) == LIBDEFLATE_SUCCESS;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s IN OUT [SIZE [ROUNDS [COMMAND...]]]\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[2];
    const int size = argc > 3 ? std::stoi(argv[3]) : 32;
    const int rounds = argc > 4 ? std::max(1, std::stoi(argv[4])) : 5;
    char** const command = argc > 5 ? argv + 5 : nullptr;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(argv[1])) {
        if (entry.path().extension() == ".png") {
            files.push_back(entry.path());
        }
    }
    const std::size_t count = files.size();
    std::vector<Bytes> pngs(count);
    std::vector<RgbaImage> images(count);
    std::vector<RgbaImage> scaled(count);
    std::vector<Bytes> written(count);
    Bytes rows;
    Bytes imageData;
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    std::size_t differing = 0;
    for (std::size_t i = 0; i < count; ++i) {
        pngs[i] = readBytes(files[i]);
    }

    const double stbDecoding =
        fastest(rounds, count, [&](std::size_t i) { stbPixels(pngs[i], images[i]); });
    const double decoding =
        fastest(rounds, count, [&](std::size_t i) { decodePicture(pngs[i], scaled[i]); });
    for (std::size_t i = 0; i < count; ++i) {
        differing += scaled[i].pixels != images[i].pixels;
    }
    PictureHeader header;
    const double headers =
        fastest(rounds, count, [&](std::size_t i) { readPictureHeader(pngs[i], header); });

    // Files are written new into empty folders each round: replacing files
    // still being written back to disk waits for the disk.
    const auto emptyOut = [&] {
        fs::remove_all(out);
        fs::create_directories(out / "floor");
        fs::create_directories(out / "whole");
    };
    enum Stage { Read, Inflate, Scale, Encode, Write, Floor, Whole, Command, Stages };
    std::vector<std::array<double, Stages>> times(rounds);
    for (std::array<double, Stages>& time : times) {
        time.fill(0);
        emptyOut();
        for (std::size_t begin = 0; begin < count; begin += Batch) {
            const std::size_t end = std::min(count, begin + Batch);
            time[Read] += once(begin, end, [&](std::size_t i) { pngs[i] = readBytes(files[i]); });
            time[Inflate] += once(begin, end, [&](std::size_t i) {
                inflateRows(pngs[i], rows, imageData, inflater);
            });
            time[Scale] +=
                once(begin, end, [&](std::size_t i) { scaled[i] = scalePicture(images[i], size); });
            time[Encode] +=
                once(begin, end, [&](std::size_t i) { encodePng(scaled[i], written[i]); });
            time[Write] += once(begin, end, [&](std::size_t i) {
                writeBytes(out / "floor" / files[i].filename(), written[i]);
            });
            time[Whole] += once(begin, end, [&](std::size_t i) {
                const Bytes bytes = readBytes(files[i]);
                writeBytes(out / "whole" / files[i].filename(),
                           convertPicture(bytes, {size, true}).bytes);
            });
        }
        time[Floor] = time[Read] + time[Inflate] + time[Scale] + time[Encode] + time[Write];
        emptyOut();
        time[Command] = command ? commandSeconds(command) : 0;
        if (time[Command] < 0) {
            std::fprintf(stderr, "%s failed\n", command[0]);
            return 1;
        }
    }
    libdeflate_free_decompressor(inflater);
    std::array<double, Stages> best;
    best.fill(1e300);
    std::vector<double> wholeRatios;
    std::vector<double> commandRatios;
    for (const std::array<double, Stages>& time : times) {
        for (int stage = 0; stage < Stages; ++stage) {
            best[stage] = std::min(best[stage], time[stage]);
        }
        wholeRatios.push_back(time[Whole] / time[Floor]);
        commandRatios.push_back(time[Command] / time[Floor]);
    }
    best[Floor] = best[Read] + best[Inflate] + best[Scale] + best[Encode] + best[Write];

    // The PNG writer's trade-off: every scaled picture's rows (unfiltered,
    // as chat-sized pictures are written) at each libdeflate level.
    std::printf("libdeflate level: CPU seconds, KiB of image data\n");
    for (int level = 1; level <= 9; ++level) {
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
        std::size_t total = 0;
        Bytes raw;
        Bytes packed;
        const double seconds = fastest(rounds, count, [&](std::size_t i) {
            const RgbaImage& image = scaled[i];
            const std::size_t stride = std::size_t(image.width) * 4;
            raw.clear();
            for (int y = 0; y < image.height; ++y) {
                raw.push_back(0);
                raw.insert(raw.end(), image.pixels.begin() + std::ptrdiff_t(y * stride),
                           image.pixels.begin() + std::ptrdiff_t((y + 1) * stride));
            }
            packed.resize(libdeflate_zlib_compress_bound(compressor, raw.size()));
            total += libdeflate_zlib_compress(compressor, raw.data(), raw.size(), packed.data(),
                                              packed.size());
        });
        libdeflate_free_compressor(compressor);
        std::printf("  %2d: %.3f s %8.1f KiB\n", level, seconds, total / 1024.0 / rounds);
    }

    std::printf("%zu pictures to %d px, CPU seconds, fastest of %d rounds\n", count, size, rounds);
    std::printf("  read %.3f  inflate (libdeflate) %.3f  scale %.3f  encode %.3f  write %.3f\n",
                best[Read], best[Inflate], best[Scale], best[Encode], best[Write]);
    std::printf(
        "  decode: stb_image alone %.3f, libdeflate + stb_image %.3f (header %.3f); "
        "%zu differ\n",
        stbDecoding, decoding, headers, differing);
    std::printf("  floor %.3f, whole conversion %.3f: %.2fx the floor; paired rounds %.2fx\n",
                best[Floor], best[Whole], best[Whole] / best[Floor], median(wholeRatios));
    if (command) {
        std::printf("  %s %.3f: %.2fx the floor; paired rounds %.2fx\n", command[0], best[Command],
                    best[Command] / best[Floor], median(commandRatios));
    }
    return differing == 0 ? 0 : 1;
}
