// Converts an X window dump (xwd, true colour, 24 or 32 bits per pixel) to PNG.
//   xwd2png IN.xwd OUT.png
#include <QFile>
#include <QImage>

#include <bit>
#include <cstdint>
#include <cstdio>

namespace {

// The header is read as 25 big-endian 32-bit words, so a dump shorter than 100 bytes is rejected
// before any field is read.
constexpr int HeaderWords = 25;
constexpr int ColourEntrySize = 12;

enum THeaderWord {
    HeaderSize = 0,
    PixmapFormat = 2,
    Width = 4,
    Height = 5,
    ByteOrder = 7,
    BitsPerPixel = 11,
    BytesPerLine = 12,
    RedMask = 14,
    GreenMask = 15,
    BlueMask = 16,
    ColourCount = 19,
};

// The header and colour map are big-endian whatever the server's byte order.
std::uint32_t BigEndian(const uchar* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Scales the masked field to 0..255. For example, with mask 0xF800 the field runs 0..31, so a
// field of 16 gives 16*255/31 = 131.
int Channel(std::uint32_t pixel, std::uint32_t mask)
{
    if (mask == 0) {
        return 0;
    }
    const std::uint32_t value = (pixel & mask) >> std::countr_zero(mask);
    const std::uint32_t max = mask >> std::countr_zero(mask);
    return int(value * 255 / max);
}

int Fail(const char* why)
{
    std::fprintf(stderr, "xwd2png: %s\n", why);
    return 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        return Fail("usage: xwd2png IN.xwd OUT.png");
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        return Fail("cannot read the dump");
    }
    const QByteArray data = in.readAll();
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    if (data.size() < qsizetype(HeaderWords) * 4) {
        return Fail("dump too short");
    }
    std::uint32_t header[HeaderWords];
    for (int i = 0; i < HeaderWords; ++i) {
        header[i] = BigEndian(bytes + std::ptrdiff_t(4) * i);
    }
    const qint64 width = header[Width];
    const qint64 height = header[Height];
    const qint64 stride = header[BytesPerLine];
    // Pixel data starts after the header's stated size and the colour map. For example, a 100-byte
    // header with 0 colours puts the first row at byte 100.
    const qint64 pixels =
        qint64(header[HeaderSize]) + qint64(header[ColourCount]) * ColourEntrySize;
    if (header[PixmapFormat] != 2 || (header[BitsPerPixel] != 24 && header[BitsPerPixel] != 32)) {
        return Fail("only true-colour ZPixmap dumps are supported");
    }
    if (width <= 0 || height <= 0) {
        return Fail("empty dump");
    }
    const qint64 step = header[BitsPerPixel] / 8;
    // Each row must hold width pixels, and all height rows from the pixel offset must lie inside
    // the file; otherwise the loop below would read past the data.
    if (stride < width * step || pixels + stride * height > data.size()) {
        return Fail("dump is truncated or malformed");
    }

    QImage image(int(width), int(height), QImage::Format_RGB32);
    // A non-zero byte order means the most significant byte of each pixel comes first in the file.
    const bool bigEndianPixels = header[ByteOrder] != 0;
    for (qint64 y = 0; y < height; ++y) {
        const uchar* row = bytes + pixels + y * stride;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (qint64 x = 0; x < width; ++x) {
            const uchar* p = row + step * x;
            std::uint32_t pixel = 0;
            for (qint64 i = 0; i < step; ++i) {
                // Assembles the pixel value from the file's byte order. For example, step 3 with
                // least-significant-first bytes 11 22 33 reads p[2] first and gives 0x332211.
                pixel |= std::uint32_t(p[bigEndianPixels ? i : step - 1 - i])
                         << (8 * (step - 1 - i));
            }
            line[x] = qRgb(Channel(pixel, header[RedMask]), Channel(pixel, header[GreenMask]),
                           Channel(pixel, header[BlueMask]));
        }
    }
    // The format is named, so the output file's extension does not choose the encoder.
    if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        return Fail("cannot write the PNG");
    }
    return 0;
}
