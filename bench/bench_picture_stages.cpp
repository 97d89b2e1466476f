// The stages of converting a folder of PNGs to one size, each timed alone in
// CPU seconds over every picture, and their floor: inflating the image data
// with libdeflate, scaling, writing the PNG and the file. The whole
// conversion of the same pictures is timed beside it, with its ratio to the
// floor; each the fastest of five rounds. Every picture is also decoded
// both ways, through libdeflate and by stb_image alone, and the pixels
// compared.
//
//   bench_picture_stages IN OUT [SIZE]
#include <libdeflate.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "pack/PictureConversion.h"
#include "pack/PngInflate.h"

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

// Rounds of every timing; the fastest counts, the others having been
// slowed down by whatever else ran on the machine.
constexpr int Rounds = 5;

// The CPU seconds of `stage` run once per picture, the fastest of Rounds;
// `prepare` runs untimed before each round.
double timed(
    std::size_t count, const std::function<void(std::size_t)>& stage,
    const std::function<void()>& prepare = [] {})
{
    double best = 1e300;
    for (int round = 0; round < Rounds; ++round) {
        prepare();
        const double start = cpuSeconds();
        for (std::size_t i = 0; i < count; ++i) {
            stage(i);
        }
        best = std::min(best, cpuSeconds() - start);
    }
    return best;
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

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s IN OUT [SIZE]\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[2];
    const int size = argc == 4 ? std::stoi(argv[3]) : 32;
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
    std::size_t differing = 0;

    const double reading = timed(count, [&](std::size_t i) { pngs[i] = readBytes(files[i]); });
    const double stbDecoding = timed(count, [&](std::size_t i) { stbPixels(pngs[i], images[i]); });
    const double decoding = timed(count, [&](std::size_t i) { decodePicture(pngs[i], scaled[i]); });
    for (std::size_t i = 0; i < count; ++i) {
        differing += scaled[i].pixels != images[i].pixels;
    }
    PictureHeader header;
    const double headers = timed(count, [&](std::size_t i) { readPictureHeader(pngs[i], header); });
    const double inflating = timed(count, [&](std::size_t i) { inflatePngRows(pngs[i], rows); });
    const double scaling =
        timed(count, [&](std::size_t i) { scaled[i] = scalePicture(images[i], size); });
    const double encoding = timed(count, [&](std::size_t i) { encodePng(scaled[i], written[i]); });
    // Files are written new into an empty folder each round: replacing
    // files still being written back to disk waits for the disk.
    const auto emptyOut = [&] {
        fs::remove_all(out);
        fs::create_directories(out);
    };
    const double writing = timed(
        count, [&](std::size_t i) { writeBytes(out / files[i].filename(), written[i]); }, emptyOut);
    const double whole = timed(
        count,
        [&](std::size_t i) {
            const Bytes bytes = readBytes(files[i]);
            writeBytes(out / files[i].filename(), convertPicture(bytes, {size, true}).bytes);
        },
        emptyOut);

    // The PNG writer's trade-off: every scaled picture's rows (unfiltered,
    // as chat-sized pictures are written) at each libdeflate level.
    std::printf("libdeflate level: CPU seconds, KiB of image data\n");
    for (int level = 1; level <= 9; ++level) {
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
        std::size_t total = 0;
        Bytes raw;
        Bytes packed;
        const double seconds = timed(count, [&](std::size_t i) {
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
        std::printf("  %2d: %.3f s %8.1f KiB\n", level, seconds, total / 1024.0 / Rounds);
    }

    const double floor = reading + inflating + scaling + encoding + writing;
    std::printf("%zu pictures to %d px, CPU seconds\n", count, size);
    std::printf("  read %.3f  inflate (libdeflate) %.3f  scale %.3f  encode %.3f  write %.3f\n",
                reading, inflating, scaling, encoding, writing);
    std::printf(
        "  decode: stb_image alone %.3f, libdeflate + stb_image %.3f (header %.3f); "
        "%zu differ\n",
        stbDecoding, decoding, headers, differing);
    std::printf("  floor %.3f, whole conversion %.3f: %.2fx the floor\n", floor, whole,
                whole / floor);
    return differing == 0 ? 0 : 1;
}
