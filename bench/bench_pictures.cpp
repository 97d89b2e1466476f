// Chat-sized pictures: how fast pictures are decoded, scaled and written as PNG.
//
//   bench_pictures                    stages on generated pictures (Google Benchmark)
//   bench_pictures IN OUT [SIZE]      every file of folder IN converted to SIZE
//                                     (default 32) into folder OUT, timed as a whole
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "picture/PictureConversion.h"

namespace {

using namespace pictorel;
namespace fs = std::filesystem;

// A 72-pixel emoji stand-in: a shaded disc with a soft edge on transparency.
RgbaImage syntheticEmoji(int side)
{
    // The picture is square, side by side pixels, with no other setup beyond the three fields and
    // the pixel buffer.
    RgbaImage image;
    image.width = side;
    image.height = side;
    // Four bytes per pixel in RGBA order, rows one after another. The size_t cast keeps the
    // product out of int range for large sides.
    image.pixels.resize(std::size_t(side) * side * 4);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Offset of the pixel's centre from the picture's centre. For side 72 and x = 0 this
            // is 0.5 - 36 = -35.5.
            const double dx = x + 0.5 - side / 2.0;
            const double dy = y + 0.5 - side / 2.0;
            // How far the pixel lies inside a circle of radius 0.45 * side. It is positive inside
            // the circle and negative outside.
            const double edge = side * 0.45 - std::sqrt(dx * dx + dy * dy);
            std::uint8_t* p = &image.pixels[(std::size_t(y) * side + x) * 4];
            // Colour gradients that, for side 72, stay within 0..255 without wrapping: 255 - 2*71
            // = 113 and 200 - 71 = 129.
            p[0] = static_cast<std::uint8_t>(255 - y * 2);
            p[1] = static_cast<std::uint8_t>(200 - x);
            p[2] = static_cast<std::uint8_t>((x * y) & 0x3F);
            // Alpha rises from 0 at the circle to 255 one pixel inside it. For example, edge 0.5
            // gives 127.5, stored as 127; everything outside is fully transparent.
            p[3] = static_cast<std::uint8_t>(std::clamp(edge * 255.0, 0.0, 255.0));
        }
    }
    return image;
}

// The encoded PNG of the 72-pixel disc, used as decoder input.
std::vector<std::uint8_t> syntheticPng()
{
    std::vector<std::uint8_t> png;
    encodePng(syntheticEmoji(72), png);
    return png;
}

void decodeStage(benchmark::State& state)
{
    // Built before the loop so that only decoding is timed. The output image is reused by every
    // iteration.
    const std::vector<std::uint8_t> png = syntheticPng();
    RgbaImage image;
    for (auto _ : state) {
        // DoNotOptimize keeps the result alive so that the call cannot be dropped.
        benchmark::DoNotOptimize(decodePicture(png, image));
    }
}
BENCHMARK(decodeStage);

void scaleStage(benchmark::State& state)
{
    const RgbaImage image = syntheticEmoji(72);
    for (auto _ : state) {
        benchmark::DoNotOptimize(scalePicture(image, static_cast<int>(state.range(0))));
    }
}
// Scales from 72 pixels down to 32 and 16 and up to 128, passed through state.range(0).
BENCHMARK(scaleStage)->Arg(32)->Arg(16)->Arg(128);

void encodeStage(benchmark::State& state)
{
    // Encodes the 32-pixel picture, the size a chat shows.
    const RgbaImage image = scalePicture(syntheticEmoji(72), 32);
    std::vector<std::uint8_t> png;
    for (auto _ : state) {
        benchmark::DoNotOptimize(encodePng(image, png));
    }
}
BENCHMARK(encodeStage);

void wholeConversion(benchmark::State& state)
{
    const std::vector<std::uint8_t> png = syntheticPng();
    for (auto _ : state) {
        // The same settings as the folder mode at its default size.
        benchmark::DoNotOptimize(convertPicture(png, {32, true}));
    }
}
BENCHMARK(wholeConversion);

// Reads each PNG of the folder, converts it and writes it under the same file name into `out`,
// which must exist. It prints counts and totals and returns 1 if any picture failed.
int convertFolder(const fs::path& in, const fs::path& out, int size)
{
    const auto start = std::chrono::steady_clock::now();
    std::size_t converted = 0;
    std::size_t failed = 0;
    std::size_t bytesIn = 0;
    std::size_t bytesOut = 0;
    std::vector<std::uint8_t> bytes;
    for (const auto& entry : fs::directory_iterator(in)) {
        // Only regular files ending in exactly ".png" (case as written) are read; subfolders are
        // not entered.
        if (!entry.is_regular_file() || entry.path().extension() != ".png") {
            continue;
        }
        std::ifstream file(entry.path(), std::ios::binary);
        // One buffer serves every file, resized to each file's length.
        bytes.resize(entry.file_size());
        file.read(reinterpret_cast<char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        const ConvertedPicture result = convertPicture(bytes, {size, true});
        // A failed picture is reported and counted but neither written nor added to the byte
        // totals.
        if (!result.ok()) {
            std::fprintf(stderr, "%s: %s\n", entry.path().c_str(),
                         failureText(result.failure).c_str());
            ++failed;
            continue;
        }
        std::ofstream(out / entry.path().filename(), std::ios::binary)
            .write(reinterpret_cast<const char*>(result.bytes.data()),
                   static_cast<std::streamsize>(result.bytes.size()));
        ++converted;
        // The totals cover converted pictures only.
        bytesIn += bytes.size();
        bytesOut += result.bytes.size();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Time per picture in microseconds, for example 0.5 s over 1000 pictures gives 500 us. With
    // nothing converted it prints 0 instead of dividing by zero.
    std::printf(
        "%zu pictures to %d px in %.3f s (%.1f us each), %zu failed; %.1f KiB -> %.1f KiB\n",
        converted, size, seconds, converted ? seconds * 1e6 / converted : 0.0, failed,
        bytesIn / 1024.0, bytesOut / 1024.0);
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // Two or three arguments select the folder mode; any other count goes to Google Benchmark with
    // its flags. std::stoi throws on a SIZE that is not a number.
    if (argc == 3 || argc == 4) {
        return convertFolder(argv[1], argv[2], argc == 4 ? std::stoi(argv[3]) : 32);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
