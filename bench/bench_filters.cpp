// The scaling filters measured on a folder of PNGs scaled to one size:
// - PSNR (alpha-weighted) of each filter against float64 references of every filter (the
//   diagonal is the scaler's own precision; the rest shows how far the
//   filters lie apart);
// - edge energy (the sum of squared differences of neighbouring pixels,
//   composed on white and on black), relative to area averaging (box);
// - ringing: how far a pixel lies beyond the lightest and darkest of the
//   area-averaged pixels around it, in 8-bit levels: the mean, and the share
//   of pixels over 16 levels, a halo one sees;
// and, with SHEET, a contact sheet: the first pictures of NAMES (or of the
// folder) at each filter, magnified 8x, on white and on black.
//
//   bench_filters IN [SIZE] [SHEET.png] [NAMES...]
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "picture/PictureConversion.h"

namespace {

using namespace pictorel;
namespace fs = std::filesystem;

// Box must stay first: main measures edge energy and ringing against own[0], the area-averaged
// result.
constexpr PictureFilter filters[] = {PictureFilter::Box, PictureFilter::Lanczos3,
                                     PictureFilter::Mitchell};
constexpr int Magnification = 8;

// The sRGB transfer curve and its inverse, on values from 0 to 1.
double srgbToLinear(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double v)
{
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

// The two-parameter cubic family; referenceWeights uses B = C = 1/3 when shrinking and B = 0, C =
// 0.5 when enlarging.
double cubic(double b, double c, double x)
{
    x = std::abs(x);
    if (x < 1) {
        return ((12 - 9 * b - 6 * c) * x * x * x + (-18 + 12 * b + 6 * c) * x * x + (6 - 2 * b)) /
               6;
    }
    if (x < 2) {
        return ((-b - 6 * c) * x * x * x + (6 * b + 30 * c) * x * x + (-12 * b - 48 * c) * x +
                (8 * b + 24 * c)) /
               6;
    }
    return 0;
}

double sinc(double x)
{
    // Normalised sinc, defined as 1 at zero so that the division is avoided there.
    return x == 0 ? 1 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
}

// The normalised weights of every source pixel for target pixel `i`, edge
// pixels standing in for those beyond; box as the exact overlap of areas.
std::vector<double> referenceWeights(PictureFilter filter, int source, int target, int i)
{
    // When shrinking, the kernel is widened by 1/scale, so it covers all source pixels that fall
    // under one target pixel. Example: 128 to 32 gives a scale of 0.25; target pixel 0 is centred
    // at source 2.0, and the loop runs from j = -14 to 18.
    const double scale = double(target) / source;
    const bool shrinking = target < source;
    const double stretch = shrinking ? scale : 1.0;
    const double centre = (i + 0.5) / scale;
    std::vector<double> weights(std::size_t(source), 0.0);
    double total = 0;
    for (int j = int(std::floor(centre - 4 / stretch)); j <= int(std::ceil(centre + 4 / stretch));
         ++j) {
        // The distance of source pixel j's centre from the target centre, in kernel units.
        const double x = (j + 0.5 - centre) * stretch;
        double w = 0;
        switch (filter) {
            case PictureFilter::Box:
                // The overlap of source pixel [j, j+1) with the target's footprint of centre ±
                // 0.5/stretch; when enlarging, stretch is 1, so the footprint is one source pixel
                // wide.
                w = std::max(0.0, std::min(j + 1.0, centre + 0.5 / stretch) -
                                      std::max(double(j), centre - 0.5 / stretch));
                break;
            case PictureFilter::Lanczos3:
                w = std::abs(x) < 3 ? sinc(x) * sinc(x / 3) : 0;
                break;
            case PictureFilter::Mitchell:
                w = shrinking ? cubic(1.0 / 3, 1.0 / 3, x) : cubic(0, 0.5, x);
                break;
        }
        // Indices beyond the picture are clamped, so their weight is added to the border pixel.
        weights[std::size_t(std::clamp(j, 0, source - 1))] += w;
        total += w;
    }
    for (double& w : weights) {
        // Divides by the sum of every weight, clamped ones included, so the weights add up to 1.
        w /= total;
    }
    return weights;
}

// Separable, in linear light on alpha-weighted samples, all in double.
RgbaImage referenceScale(const RgbaImage& image, int longerSide, PictureFilter filter)
{
    const PixelSize size = scaledSize({image.width, image.height}, longerSide);
    const std::size_t pixels = std::size_t(image.width) * image.height;
    std::vector<double> linear(pixels * 4);
    for (std::size_t i = 0; i < pixels * 4; i += 4) {
        // Colours are multiplied by alpha in linear light before filtering, so a transparent pixel
        // adds no colour to its neighbours.
        const double alpha = image.pixels[i + 3] / 255.0;
        for (int c = 0; c < 3; ++c) {
            linear[i + c] = alpha * srgbToLinear(image.pixels[i + c] / 255.0);
        }
        linear[i + 3] = alpha;
    }
    // Across into `rows`, then down.
    std::vector<double> rows(std::size_t(image.height) * size.width * 4, 0.0);
    for (int x = 0; x < size.width; ++x) {
        // Weights are computed once per target column and applied over the whole source width of
        // every row.
        const std::vector<double> w = referenceWeights(filter, image.width, size.width, x);
        for (int y = 0; y < image.height; ++y) {
            for (int sx = 0; sx < image.width; ++sx) {
                for (int c = 0; c < 4; ++c) {
                    rows[(std::size_t(y) * size.width + x) * 4 + c] +=
                        w[sx] * linear[(std::size_t(y) * image.width + sx) * 4 + c];
                }
            }
        }
    }
    RgbaImage scaled{size.width, size.height, {}};
    for (int y = 0; y < size.height; ++y) {
        const std::vector<double> w = referenceWeights(filter, image.height, size.height, y);
        for (int x = 0; x < size.width; ++x) {
            double sum[4] = {};
            for (int sy = 0; sy < image.height; ++sy) {
                for (int c = 0; c < 4; ++c) {
                    sum[c] += w[sy] * rows[(std::size_t(sy) * size.width + x) * 4 + c];
                }
            }
            for (int c = 0; c < 3; ++c) {
                // Divides out alpha again; a fully transparent result gets colour 0, and the clamp
                // catches overshoot from Lanczos's negative lobes.
                const double colour = sum[3] > 0 ? std::clamp(sum[c] / sum[3], 0.0, 1.0) : 0.0;
                scaled.pixels.push_back(std::uint8_t(std::lround(255 * linearToSrgb(colour))));
            }
            // Alpha is clamped as well, since negative lobes can push it outside the range from 0
            // to 1.
            scaled.pixels.push_back(std::uint8_t(std::lround(255 * std::clamp(sum[3], 0.0, 1.0))));
        }
    }
    return scaled;
}

// The picture's sRGB values composed on a background of `background`.
std::vector<double> composed(const RgbaImage& image, double background)
{
    std::vector<double> out;
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        const double alpha = image.pixels[i + 3] / 255.0;
        for (int c = 0; c < 3; ++c) {
            // Composes the 0 to 255 sRGB values directly, without converting them to linear light.
            out.push_back(image.pixels[i + c] * alpha + background * (1 - alpha));
        }
    }
    return out;
}

double edgeEnergy(const RgbaImage& image)
{
    double energy = 0;
    // The energies on black and on white add up into one total.
    for (const double background : {0.0, 255.0}) {
        const std::vector<double> v = composed(image, background);
        const auto at = [&](int x, int y, int c) {
            return v[(std::size_t(y) * image.width + x) * 3 + c];
        };
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                for (int c = 0; c < 3; ++c) {
                    // The last column and the last row have no neighbour on that side and add
                    // nothing in that direction.
                    const double right = x + 1 < image.width ? at(x + 1, y, c) - at(x, y, c) : 0;
                    const double down = y + 1 < image.height ? at(x, y + 1, c) - at(x, y, c) : 0;
                    energy += right * right + down * down;
                }
            }
        }
    }
    return energy;
}

struct Ringing {
    double sum = 0;
    std::size_t visible = 0;
    std::size_t count = 0;
};

// Beyond the range of the area-averaged pixels within one pixel.
void addRinging(Ringing& ringing, const RgbaImage& image, const RgbaImage& box)
{
    for (const double background : {0.0, 255.0}) {
        const std::vector<double> v = composed(image, background);
        const std::vector<double> b = composed(box, background);
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                for (int c = 0; c < 3; ++c) {
                    // The range spans the 3x3 box neighbourhood, clamped at the edges; image and
                    // box must have the same size, which holds because both are scaled to the same
                    // size.
                    double low = 255;
                    double high = 0;
                    for (int dy = -1; dy <= 1; ++dy) {
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int nx = std::clamp(x + dx, 0, image.width - 1);
                            const int ny = std::clamp(y + dy, 0, image.height - 1);
                            const double n = b[(std::size_t(ny) * image.width + nx) * 3 + c];
                            low = std::min(low, n);
                            high = std::max(high, n);
                        }
                    }
                    const double value = v[(std::size_t(y) * image.width + x) * 3 + c];
                    // Zero inside the range, otherwise the distance to its nearer end.
                    const double beyond = std::max({0.0, value - high, low - value});
                    ringing.sum += beyond;
                    // Counts how many samples lie more than 16 levels outside the range.
                    ringing.visible += beyond > 16;
                    ++ringing.count;
                }
            }
        }
    }
}

// squares and samples add up across calls; main ignores the returned value and computes its own
// PSNR from the totals.
double psnr(const RgbaImage& a, const RgbaImage& b, double& squares, std::size_t& samples)
{
    // Colours weighted by their alpha: the colour of an almost transparent
    // pixel is all but invisible, however far it lies off.
    for (std::size_t i = 0; i < a.pixels.size(); i += 4) {
        for (std::size_t c = 0; c < 4; ++c) {
            // Alpha is compared without weighting, since 255 × 255 / 255 leaves its difference in
            // levels; colours become alpha-weighted differences in the same 0 to 255 scale.
            const double alphaA = c == 3 ? 255 : a.pixels[i + 3];
            const double alphaB = c == 3 ? 255 : b.pixels[i + 3];
            const double d = (a.pixels[i + c] * alphaA - b.pixels[i + c] * alphaB) / 255;
            squares += d * d;
            ++samples;
        }
    }
    // The 1e-12 floor keeps the logarithm finite when the two pictures are identical.
    return 10 * std::log10(255.0 * 255.0 / std::max(squares / double(samples), 1e-12));
}

RgbaImage readPng(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // Reads the whole file into bytes for decodePicture.
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    RgbaImage image;
    decodePicture(bytes, image);
    return image;
}

// Rows: the filters; columns: each picture on white, then on black.
void writeSheet(const fs::path& file, const std::vector<RgbaImage>& pictures, int size)
{
    // Each cell is size × 8 pixels square; the sheet starts as opaque white, and only its colour
    // channels are written.
    const int cell = size * Magnification;
    RgbaImage sheet;
    sheet.width = cell * int(pictures.size()) * 2;
    sheet.height = cell * int(std::size(filters));
    sheet.pixels.assign(std::size_t(sheet.width) * sheet.height * 4, 255);
    for (std::size_t f = 0; f < std::size(filters); ++f) {
        for (std::size_t p = 0; p < pictures.size(); ++p) {
            const RgbaImage scaled = scalePicture(pictures[p], size, filters[f]);
            for (int background = 0; background < 2; ++background) {
                // Background index 0 composes on white and index 1 on black, in the order of the
                // columns.
                const std::vector<double> v = composed(scaled, background ? 0.0 : 255.0);
                const int left = int(p * 2 + std::size_t(background)) * cell;
                for (int y = 0; y < scaled.height * Magnification; ++y) {
                    for (int x = 0; x < scaled.width * Magnification; ++x) {
                        // Nearest-neighbour magnification: each scaled pixel fills an 8×8 block.
                        const std::size_t from =
                            (std::size_t(y / Magnification) * scaled.width + x / Magnification) * 3;
                        std::uint8_t* to =
                            &sheet
                                 .pixels[(std::size_t(int(f) * cell + y) * sheet.width + left + x) *
                                         4];
                        for (int c = 0; c < 3; ++c) {
                            to[c] = std::uint8_t(std::lround(v[from + c]));
                        }
                    }
                }
            }
        }
    }
    std::vector<std::uint8_t> png;
    encodePng(sheet, png);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s IN [SIZE] [SHEET.png] [NAMES...]\n", argv[0]);
        return 2;
    }
    // SIZE defaults to 32; std::stoi throws on text that is not a number.
    const int size = argc > 2 ? std::stoi(argv[2]) : 32;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(argv[1])) {
        if (entry.path().extension() == ".png") {
            files.push_back(entry.path());
        }
    }
    // Sorted so that the order of the pictures, and the folder's pictures on the sheet, do not
    // depend on the order of the directory.
    std::sort(files.begin(), files.end());

    constexpr std::size_t n = std::size(filters);
    double squares[n][n] = {};
    std::size_t samples[n][n] = {};
    double energy[n] = {};
    Ringing ringing[n];
    for (const fs::path& file : files) {
        const RgbaImage image = readPng(file);
        // Files that decode to no pixels are left out of every total.
        if (image.pixels.empty()) {
            continue;
        }
        RgbaImage own[n];
        for (std::size_t f = 0; f < n; ++f) {
            own[f] = scalePicture(image, size, filters[f]);
            energy[f] += edgeEnergy(own[f]);
        }
        // Each float64 reference is built once and compared with every filter's own result;
        // squares[f][r] holds filter f measured against reference r.
        for (std::size_t r = 0; r < n; ++r) {
            const RgbaImage reference = referenceScale(image, size, filters[r]);
            for (std::size_t f = 0; f < n; ++f) {
                psnr(own[f], reference, squares[f][r], samples[f][r]);
            }
        }
        for (std::size_t f = 0; f < n; ++f) {
            // own[0] is the Box result, the base against which every filter's ringing is measured.
            addRinging(ringing[f], own[f], own[0]);
        }
    }
    std::printf("%zu pictures to %d px\n%-10s", files.size(), size, "filter");
    for (const PictureFilter reference : filters) {
        std::printf(" %9s dB", filterName(reference));
    }
    std::printf(" %8s %10s %9s\n", "edges", "ringing", "halo");
    for (std::size_t f = 0; f < n; ++f) {
        std::printf("%-10s", filterName(filters[f]));
        for (std::size_t r = 0; r < n; ++r) {
            // Pooled over all pictures: total squared error over total samples, not an average of
            // each picture's PSNR.
            std::printf(" %12.1f", 10 * std::log10(255.0 * 255.0 * double(samples[f][r]) /
                                                   std::max(squares[f][r], 1e-12)));
        }
        // Edge energy is given as a ratio to Box, so Box's own row shows 1.000.
        std::printf(" %8.3f %10.3f %8.3f%%\n", energy[f] / energy[0],
                    ringing[f].sum / double(ringing[f].count),
                    100.0 * double(ringing[f].visible) / double(ringing[f].count));
    }

    if (argc > 3) {
        std::vector<RgbaImage> pictures;
        // NAMES start at argv[4] and are given without ".png"; the folder's first files then fill
        // the sheet until it has four pictures.
        for (int i = 4; i < argc; ++i) {
            pictures.push_back(readPng(fs::path(argv[1]) / (std::string(argv[i]) + ".png")));
        }
        for (std::size_t i = 0; pictures.size() < 4 && i < files.size(); ++i) {
            pictures.push_back(readPng(files[i]));
        }
        // argv[3] is the path of the contact sheet.
        writeSheet(argv[3], pictures, size);
    }
    return 0;
}
