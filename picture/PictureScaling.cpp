// The scaler: separable, in linear light, on alpha-weighted samples. All
// pictures of a pack share their sizes, so the filter weights are computed
// once per thread, filter and size pair; the pixels go through float vectors
// of the four channels, which the compiler maps onto SIMD registers.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "picture/PictureConversion.h"

namespace pictorel {

namespace {

using Float4 = float __attribute__((vector_size(16)));

struct LinearPixel {
    Float4 value;
};

double srgbToLinear(double value)
{
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double value)
{
    return value <= 0.0031308 ? value * 12.92 : 1.055 * std::pow(value, 1 / 2.4) - 0.055;
}

// The 8-bit value the exact formula rounds `value` to.
int roundedSrgb(float value)
{
    return static_cast<int>(std::floor(255 * linearToSrgb(value) + 0.5));
}

// Mitchell-Netravali (B = C = 1/3) for shrinking: smooths without ringing
// much. Catmull-Rom for enlarging: sharp, and exact where the pixels meet.
double mitchell(double x)
{
    x = std::abs(x);
    if (x < 1) {
        return (7 * x * x * x - 12 * x * x + 16.0 / 3) / 6;
    }
    if (x < 2) {
        return (-7.0 / 3 * x * x * x + 12 * x * x - 20 * x + 32.0 / 3) / 6;
    }
    return 0;
}

double catmullRom(double x)
{
    x = std::abs(x);
    if (x < 1) {
        return 1.5 * x * x * x - 2.5 * x * x + 1;
    }
    if (x < 2) {
        return -0.5 * x * x * x + 2.5 * x * x - 4 * x + 2;
    }
    return 0;
}

double sinc(double x)
{
    if (x == 0) {
        return 1;
    }
    x *= std::numbers::pi;
    return std::sin(x) / x;
}

double lanczos3(double x) { return std::abs(x) < 3 ? sinc(x) * sinc(x / 3) : 0; }

// How far from its centre a filter reaches, in target pixels when shrinking.
double filterRadius(PictureFilter filter)
{
    switch (filter) {
        case PictureFilter::Box:
            return 0.5;
        case PictureFilter::Lanczos3:
            return 3;
        case PictureFilter::Mitchell:
            break;
    }
    return 2;
}

// The share of source pixel `j` in a target pixel centred on `centre` (in
// source pixels), before normalising.
double filterWeight(PictureFilter filter, bool shrinking, double filterScale, double centre, int j)
{
    switch (filter) {
        case PictureFilter::Box: {
            // The overlap of the source pixel with the target pixel's area.
            const double halfWidth = 0.5 / filterScale;
            return std::max(0.0, std::min<double>(j + 1, centre + halfWidth) -
                                     std::max<double>(j, centre - halfWidth));
        }
        case PictureFilter::Lanczos3:
            return lanczos3((j + 0.5 - centre) * filterScale);
        case PictureFilter::Mitchell:
            break;
    }
    const double x = (j + 0.5 - centre) * filterScale;
    return shrinking ? mitchell(x) : catmullRom(x);
}

struct ColourTables {
    // 8-bit sRGB to linear light.
    std::array<float, 256> linear;
    // 8-bit alpha to its share, as the product the scaler always took.
    std::array<float, 256> alpha;
    // Linear light to 8-bit sRGB, rounded as the exact formula rounds: value k
    // begins at threshold[k], the linear light of k - 0.5. A bucket of
    // `start` is narrower than the steepest step between two thresholds, so
    // holds at most one of them and one comparison settles the value.
    static constexpr int bucketCount = 4096;
    std::array<float, 257> threshold;
    std::array<std::uint8_t, bucketCount + 1> start;

    ColourTables()
    {
        for (int i = 0; i < 256; ++i) {
            linear[i] = static_cast<float>(srgbToLinear(i / 255.0));
            alpha[i] = static_cast<float>(i) * (1.0f / 255);
        }
        threshold[0] = 0;
        for (int k = 1; k < 256; ++k) {
            // The first float that rounds to k, not just the nearest one to
            // the exact threshold.
            float first = static_cast<float>(srgbToLinear((k - 0.5) / 255.0));
            while (roundedSrgb(first) < k) {
                first = std::nextafter(first, 1.0f);
            }
            while (roundedSrgb(std::nextafter(first, 0.0f)) >= k) {
                first = std::nextafter(first, 0.0f);
            }
            threshold[k] = first;
        }
        threshold[256] = 2;
        int k = 0;
        for (int i = 0; i <= bucketCount; ++i) {
            const float bucket = static_cast<float>(i) / bucketCount;
            while (threshold[k + 1] <= bucket) {
                ++k;
            }
            start[i] = static_cast<std::uint8_t>(k);
        }
    }

    // `value` in [0, 1].
    std::uint8_t toSrgb(float value) const
    {
        const int k = start[static_cast<int>(value * bucketCount)];
        return static_cast<std::uint8_t>(k + (value >= threshold[k + 1]));
    }
};

const ColourTables& colourTables()
{
    static const ColourTables tables;
    return tables;
}

// For every target pixel along one axis, `taps` weights of the source pixels
// from `first` on. Edge pixels stand in for the pixels beyond the edge.
struct AxisWeights {
    PictureFilter filter = PictureFilter::Mitchell;
    int source = 0;
    int target = 0;
    int taps = 0;
    std::vector<int> first;
    std::vector<float> weights;
};

void computeWeights(AxisWeights& axis, PictureFilter filter, int source, int target)
{
    const bool shrinking = target < source;
    const double scale = double(target) / source;
    // Shrinking stretches the filter over the source pixels of one target pixel.
    const double filterScale = shrinking ? scale : 1.0;
    const double radius = filterRadius(filter) / filterScale;
    std::vector<double> sums(std::size_t(source), 0.0);
    std::vector<std::vector<double>> rows(target);
    std::vector<int> firsts(target);
    int taps = 1;
    for (int i = 0; i < target; ++i) {
        std::fill(sums.begin(), sums.end(), 0.0);
        const double centre = (i + 0.5) / scale;
        const int from = static_cast<int>(std::floor(centre - radius));
        const int to = static_cast<int>(std::ceil(centre + radius));
        for (int j = from; j <= to; ++j) {
            sums[std::clamp(j, 0, source - 1)] +=
                filterWeight(filter, shrinking, filterScale, centre, j);
        }
        int low = 0;
        int high = source - 1;
        while (low < high && sums[low] == 0) {
            ++low;
        }
        while (high > low && sums[high] == 0) {
            --high;
        }
        double total = 0;
        for (int j = low; j <= high; ++j) {
            total += sums[j];
        }
        rows[i].assign(sums.begin() + low, sums.begin() + high + 1);
        for (double& weight : rows[i]) {
            weight /= total;
        }
        firsts[i] = low;
        taps = std::max(taps, high - low + 1);
    }
    axis.filter = filter;
    axis.source = source;
    axis.target = target;
    axis.taps = taps;
    axis.first.assign(target, 0);
    axis.weights.assign(std::size_t(target) * taps, 0.0f);
    for (int i = 0; i < target; ++i) {
        // Every target pixel reads `taps` source pixels; near the far edge
        // the window moves left, with zero weights in front.
        const int first = std::min(firsts[i], source - taps);
        axis.first[i] = first;
        float* weights = &axis.weights[std::size_t(i) * taps + (firsts[i] - first)];
        for (std::size_t j = 0; j < rows[i].size(); ++j) {
            weights[j] = static_cast<float>(rows[i][j]);
        }
    }
}

const AxisWeights& weightsFor(AxisWeights& cached, PictureFilter filter, int source, int target)
{
    if (cached.filter != filter || cached.source != source || cached.target != target) {
        computeWeights(cached, filter, source, target);
    }
    return cached;
}

// Per thread, kept from picture to picture unless a large one made them large.
struct ScaleScratch {
    AxisWeights horizontal;
    AxisWeights vertical;
    std::vector<LinearPixel> row;
    std::vector<LinearPixel> columns;
    std::vector<LinearPixel> result;

    void trim()
    {
        constexpr std::size_t keptCapacity = std::size_t(1) << 16;
        for (std::vector<LinearPixel>* buffer : {&row, &columns, &result}) {
            if (buffer->capacity() > keptCapacity) {
                *buffer = {};
            }
        }
    }
};

// One row filtered to the target width. The usual tap counts (2 for halving
// with the box) are known to the compiler, which then unrolls the sum; the
// sum is taken in the same order either way, so the result is the same.
template <int Taps>
void filterAcross(const LinearPixel* row, const AxisWeights& across, LinearPixel* out)
{
    const int taps = Taps > 0 ? Taps : across.taps;
    for (int x = 0; x < across.target; ++x) {
        const float* weights = &across.weights[std::size_t(x) * taps];
        const LinearPixel* from = row + across.first[x];
        Float4 sum = {0, 0, 0, 0};
        for (int k = 0; k < taps; ++k) {
            sum += from[k].value * weights[k];
        }
        out[x].value = sum;
    }
}

void resample(const RgbaImage& image, RgbaImage& scaled, PictureFilter filter)
{
    thread_local ScaleScratch scratch;
    const ColourTables& tables = colourTables();
    const int sourceWidth = image.width;
    const int sourceHeight = image.height;
    const int width = scaled.width;
    const int height = scaled.height;
    const AxisWeights& across = weightsFor(scratch.horizontal, filter, sourceWidth, width);
    const AxisWeights& down = weightsFor(scratch.vertical, filter, sourceHeight, height);
    scratch.row.resize(std::size_t(sourceWidth));
    scratch.columns.resize(std::size_t(sourceHeight) * width);
    scratch.result.resize(std::size_t(height) * width);
    LinearPixel* row = scratch.row.data();
    LinearPixel* columns = scratch.columns.data();
    LinearPixel* result = scratch.result.data();

    // Across: each source row in linear light, weighted by alpha, filtered to
    // the target width.
    for (int y = 0; y < sourceHeight; ++y) {
        const std::uint8_t* in = &image.pixels[std::size_t(y) * sourceWidth * 4];
        for (int x = 0; x < sourceWidth; ++x, in += 4) {
            row[x].value =
                Float4{tables.linear[in[0]], tables.linear[in[1]], tables.linear[in[2]], 1.0f} *
                tables.alpha[in[3]];
        }
        LinearPixel* out = &columns[std::size_t(y) * width];
        switch (across.taps) {
            case 2:
                filterAcross<2>(row, across, out);
                break;
            case 3:
                filterAcross<3>(row, across, out);
                break;
            case 4:
                filterAcross<4>(row, across, out);
                break;
            default:
                filterAcross<0>(row, across, out);
                break;
        }
    }
    // Down: whole rows at a time.
    for (int y = 0; y < height; ++y) {
        LinearPixel* out = &result[std::size_t(y) * width];
        const float* weights = &down.weights[std::size_t(y) * down.taps];
        for (int x = 0; x < width; ++x) {
            out[x].value = Float4{0, 0, 0, 0};
        }
        for (int k = 0; k < down.taps; ++k) {
            const LinearPixel* in = &columns[std::size_t(down.first[y] + k) * width];
            const float weight = weights[k];
            for (int x = 0; x < width; ++x) {
                out[x].value += in[x].value * weight;
            }
        }
    }
    // Back to straight alpha and sRGB. The filter's negative lobes can
    // overshoot, hence the clamping.
    std::uint8_t* out = scaled.pixels.data();
    for (std::size_t i = 0; i < std::size_t(width) * height; ++i, out += 4) {
        const Float4 sum = result[i].value;
        const float alpha = std::clamp(sum[3], 0.0f, 1.0f);
        // Alpha is never negative here, so adding a half rounds.
        out[3] =
            static_cast<std::uint8_t>(alpha * 255 + 0.5f);  // NOLINT(bugprone-incorrect-roundings)
        // Far below what rounds to alpha 1, and the division could overflow.
        if (sum[3] < 1e-6f) {
            out[0] = out[1] = out[2] = 0;
            continue;
        }
        const Float4 colour = sum * (1.0f / sum[3]);
        for (int c = 0; c < 3; ++c) {
            out[c] = tables.toSrgb(std::clamp(colour[c], 0.0f, 1.0f));
        }
    }
    scratch.trim();
}

}  // namespace

PixelSize scaledSize(PixelSize size, int longerSide)
{
    const bool wide = size.width >= size.height;
    const std::int64_t longer = wide ? size.width : size.height;
    const std::int64_t shorter = wide ? size.height : size.width;
    if (longer <= 0) {
        return {};
    }
    const int scaled = static_cast<int>(
        std::max<std::int64_t>(1, (2 * shorter * longerSide + longer) / (2 * longer)));
    return wide ? PixelSize{longerSide, scaled} : PixelSize{scaled, longerSide};
}

const char* filterName(PictureFilter filter)
{
    switch (filter) {
        case PictureFilter::Box:
            return "box";
        case PictureFilter::Lanczos3:
            return "lanczos3";
        case PictureFilter::Mitchell:
            break;
    }
    return "mitchell";
}

bool parseFilterName(const std::string& name, PictureFilter& filter)
{
    for (const PictureFilter candidate :
         {PictureFilter::Box, PictureFilter::Lanczos3, PictureFilter::Mitchell}) {
        if (name == filterName(candidate)) {
            filter = candidate;
            return true;
        }
    }
    return false;
}

RgbaImage scalePicture(const RgbaImage& image, int longerSide, PictureFilter filter)
{
    const PixelSize size = scaledSize({image.width, image.height}, longerSide);
    if (size == PixelSize{image.width, image.height}) {
        return image;
    }
    RgbaImage scaled;
    scaled.width = size.width;
    scaled.height = size.height;
    scaled.pixels.resize(std::size_t(size.width) * size.height * 4);
    resample(image, scaled, filter);
    return scaled;
}

}  // namespace pictorel
