// Running out of memory while converting pictures, the pixel budget the
// conversion threads share, and the memory an export asks for as its chart
// grows. Allocations from a chosen size on fail here, in every thread of the
// test program, while a test asks for it; all of them are counted.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

#include <gtest/gtest.h>

#include "pack/Messages.h"
#include "pack/PackEngine.h"
#include "picture/PictureConversion.h"
#include "picture/PixelBudget.h"
#include "tests/support/ChartBuilder.h"
#include "tests/support/Scratch.h"

namespace {

std::atomic<std::size_t> failAllocationsFrom{SIZE_MAX};
std::atomic<std::size_t> allocatedBytes{0};

}  // namespace

// Memory from malloc(), given back with free(), also under AddressSanitizer.
void* operator new(std::size_t size)
{
    if (size >= failAllocationsFrom.load(std::memory_order_relaxed)) {
        throw std::bad_alloc();
    }
    allocatedBytes.fetch_add(size, std::memory_order_relaxed);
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

// The bytes an export with names asks for: a tag never closed must not
// make every later cell copy the rest of the chart.
std::size_t exportAllocations(const fs::path& file)
{
    std::vector<Chart> charts;
    charts.push_back(openChart(file));
    fs::remove_all(file.parent_path() / "out");
    fs::create_directories(file.parent_path() / "out");
    PackRequest request;
    request.columns = {{0, file.parent_path() / "out"}};
    request.listRows = true;
    request.workers = 1;
    const std::size_t before = allocatedBytes.load();
    writePack(charts, request);
    return allocatedBytes.load() - before;
}

TEST(PictureMemoryTest, AnExportWithNamesGrowsWithItsChartWhateverTagIsLeftOpen)
{
    // Rows whose cells are never closed (as HTML allows), with an open name
    // cell, or behind an open section title.
    const std::string picture = img(std::string("\x89PNG\r\n\x1a\n", 8) + "pixels");
    const struct {
        const char* shape;
        std::string before;
        std::string row;
    } cases[] = {
        {"open name cell", "",
         "<tr><td>1<td><a name='263a'>U+263A</a><td>x<td>" + picture +
             "<td class='name'>smiling face\n"},
        {"open section title", "<tr><th class='bighead'>Smileys &amp; Emotion\n",
         "<tr><td>1</td><td><a name='263a'>U+263A</a></td><td>x</td><td>" + picture +
             "</td><td class='name'>smiling face</td></tr>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        std::size_t allocated[2] = {};
        for (const int scale : {1, 4}) {
            Scratch scratch;
            std::string rows = c.before;
            for (int i = 0; i < 500 * scale; ++i) {
                rows += c.row;
            }
            writeText(scratch.root / "chart.html", chart({"Appl"}, rows));
            allocated[scale == 1 ? 0 : 1] = exportAllocations(scratch.root / "chart.html");
        }
        EXPECT_LE(allocated[1], 6 * allocated[0]) << allocated[0] << " then " << allocated[1];
    }
}

}  // namespace
}  // namespace pictorel
