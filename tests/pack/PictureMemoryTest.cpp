// Running out of memory while converting pictures, and the pixel budget the
// conversion threads share. Allocations from a chosen size on fail here, in
// every thread of the test program, while a test asks for it.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

#include <gtest/gtest.h>

#include "pack/PackEngine.h"
#include "picture/PictureConversion.h"
#include "picture/PixelBudget.h"
#include "tests/pack/ExportChart.h"

namespace {

std::atomic<std::size_t> failAllocationsFrom{SIZE_MAX};

}  // namespace

// Memory from malloc(), given back with free(), also under AddressSanitizer.
void* operator new(std::size_t size)
{
    if (size >= failAllocationsFrom.load(std::memory_order_relaxed)) {
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }

void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace pictorel {
namespace {

using namespace pictorel::testing;

class FailingAllocations {
public:
    explicit FailingAllocations(std::size_t from) { failAllocationsFrom = from; }
    ~FailingAllocations() { failAllocationsFrom = SIZE_MAX; }
};

std::string pngOf(int side, std::uint8_t value)
{
    RgbaImage image;
    image.width = side;
    image.height = side;
    image.pixels.assign(std::size_t(side) * side * 4, value);
    std::vector<std::uint8_t> png;
    EXPECT_EQ(encodePng(image, png), PictureFailure::None);
    return {png.begin(), png.end()};
}

std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(PictureMemoryTest, RunningOutOfMemoryIsAFailureOfThatPicture)
{
    const std::string large = pngOf(1000, 0x80);
    const std::string small = pngOf(72, 0x40);
    const FailingAllocations failing(2'000'000);
    EXPECT_EQ(convertPicture(bytesOf(large), {32, true}).failure, PictureFailure::OutOfMemory);
    EXPECT_TRUE(convertPicture(bytesOf(small), {32, true}).ok());
    EXPECT_EQ(failureText(PictureFailure::OutOfMemory),
              "Für das Bild reicht der Arbeitsspeicher nicht.");
}

TEST(PictureMemoryTest, ExportNamesThePictureMemoryRanOutForAndWritesTheOthersWhole)
{
    Scratch scratch;
    const std::string large = pngOf(1000, 0x80);
    writeText(scratch.root / "chart.html",
              chart({"Appl"}, row("1f600", {img(pngOf(72, 0x10))}) + row("263a", {img(large)}) +
                                  row("2764", {img(pngOf(72, 0x20))})));
    std::vector<Chart> charts;
    charts.push_back(openChart(scratch.root / "chart.html"));
    fs::create_directories(scratch.root / "out");
    PackRequest request;
    request.columns = {{0, scratch.root / "out"}};
    request.ucs4 = true;
    request.sizes = {16, 32};
    request.workers = 3;
    PackReport report;
    {
        const FailingAllocations failing(2'000'000);
        report = writePack(charts, request);
    }
    ASSERT_EQ(report.failedCount(), 1u);
    EXPECT_EQ(report.columns[0].failed.front().fileName, "263a.png");
    EXPECT_EQ(report.columns[0].failed.front().reason, failureText(PictureFailure::OutOfMemory));
    EXPECT_EQ(failureSummary(report), "1 Bild konnte nicht umgewandelt werden.");
    for (const char* folder : {"16", "32"}) {
        for (const char* file : {"1f600.png", "2764.png"}) {
            const std::string bytes = readAll(scratch.root / "out" / folder / file);
            RgbaImage image;
            EXPECT_EQ(decodePicture(bytesOf(bytes), image), PictureFailure::None) << file;
        }
        EXPECT_FALSE(fs::exists(scratch.root / "out" / folder / "263a.png"));
    }
}

TEST(PictureMemoryTest, BudgetHoldsARequestBackUntilEnoughIsReleased)
{
    PixelBudget budget(100);
    EXPECT_EQ(budget.acquire(70), 70);
    std::atomic<bool> taken = false;
    std::thread waiting([&] {
        // More than the whole budget takes all of it.
        budget.release(budget.acquire(500));
        taken = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(taken);
    budget.release(70);
    waiting.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(budget.acquire(100), 100);
}

}  // namespace
}  // namespace pictorel
