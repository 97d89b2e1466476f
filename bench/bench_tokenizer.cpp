// Reading the chart and walking its tags.
//
//   bench_tokenizer [benchmark flags] [CHART...]
//   bench_tokenizer --peak-memory CHART
//
// For every chart given: the bare read of the file (the floor), the read into
// the tokenizer's text, the discovery, and the whole tag walk reading every
// picture's "src". Always: walks over generated hostile documents of 1 and
// 4 MB; equal MB/s at both sizes means linear time. --peak-memory reads one
// chart, builds the tokenizer, walks it and prints the peak resident memory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "markup/HtmlTokenizer.h"
#include "pack/Chart.h"
#include "platform/TextFile.h"

using namespace pictorel;

namespace {

// Steps to the end (past comments without end too), reading "src" of every
// picture, or of every tag.
std::size_t walkTags(HtmlTokenizer& parser, bool everyTag)
{
    std::size_t sources = 0;
    while (!parser.done()) {
        if (parser.goToNextTag() && (everyTag || parser.currentTag() == u"img")) {
            sources += parser.getAttribute(u"src").size();
        }
    }
    return sources;
}

void readBare(benchmark::State& state, const std::string& file)
{
    std::vector<char> chunk(1 << 20);
    for (auto _ : state) {
        const int descriptor = ::open(file.c_str(), O_RDONLY);
        std::size_t total = 0;
        for (ssize_t got = 0; (got = ::read(descriptor, chunk.data(), chunk.size())) > 0;) {
            total += static_cast<std::size_t>(got);
        }
        ::close(descriptor);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(file)));
}

void readNormalized(benchmark::State& state, const std::string& file)
{
    for (auto _ : state) {
        const FileBytes chart = mapFileBytes(file);
        std::u16string text = HtmlTokenizer::fromDocumentBytes(chart.bytes, chart.owner).text();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(file)));
}

void discover(benchmark::State& state, const std::string& file)
{
    for (auto _ : state) {
        const Chart chart = openChart(file);
        benchmark::DoNotOptimize(chart.titles.data());
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(file)));
}

void walkChart(benchmark::State& state, const std::string& file)
{
    const FileBytes chart = mapFileBytes(file);
    HtmlTokenizer parser = HtmlTokenizer::fromDocumentBytes(chart.bytes, chart.owner);
    const HtmlTokenizer::Bookmark start = parser.mark();
    for (auto _ : state) {
        parser.restore(start);
        benchmark::DoNotOptimize(walkTags(parser, false));
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(file)));
}

std::u16string repeated(std::u16string_view head, std::u16string_view piece, std::size_t bytes)
{
    std::u16string text(head);
    text.reserve(bytes + piece.size());
    while (text.size() < bytes) {
        text += piece;
    }
    return text;
}

// Documents that make a careless tokenizer search the same text again and again.
std::u16string hostile(int kind, std::size_t bytes)
{
    switch (kind) {
        case 0:  // chart rows with every ">" gone: no ">" after the first tag
            return repeated(
                u"<table>",
                u"<tr<td class='andr'<img alt='x' class='imga' "
                u"src='data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAEAAAABACAYAAACqaXHe'</td\n",
                bytes);
        case 1:  // valueless attributes and no "=" after them
            return repeated(u"<a href=x>", u"<td nowrap hidden checked selected>", bytes);
        case 2:  // "<" again and again, no space, no ">"
            return repeated(u"<p>", u"<", bytes);
        case 3:  // quoted values that swallow the tags after them
            return repeated(u"<p>", u"<a b='", bytes) + u">";
        case 4:  // comments that never end
            return repeated(u"<p>", u"<!-- <a> ", bytes);
        case 5:  // "<" again and again, each name running to one far ">"
            return repeated(u"<p>", u"<", bytes) + u">";
        default:  // tags whose one name runs to a ">" they all share
            return repeated(u"<p>", u"<a x", bytes) + u">";
    }
}

const char* const hostileNames[] = {"NoGreaterAfterFirstTag",
                                    "NoEqualsAfterValuelessAttributes",
                                    "LessThanWithoutSpaceOrGreater",
                                    "QuotesSwallowingTags",
                                    "CommentsWithoutEnd",
                                    "LessThanRunBeforeOneGreater",
                                    "TagsSharingOneFarGreater"};

void buildAndWalkHostile(benchmark::State& state, int kind, bool everyTag)
{
    const std::size_t bytes = static_cast<std::size_t>(state.range(0));
    const std::u16string document = hostile(kind, bytes);
    for (auto _ : state) {
        HtmlTokenizer parser(document);
        benchmark::DoNotOptimize(walkTags(parser, everyTag));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

long peakResidentKilobytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int peakMemory(const char* file)
{
    const long before = peakResidentKilobytes();
    const FileBytes chart = mapFileBytes(file);
    HtmlTokenizer parser = HtmlTokenizer::fromDocumentBytes(chart.bytes, chart.owner);
    const std::size_t sources = walkTags(parser, false);
    const long peak = peakResidentKilobytes();
    const double fileMegabytes = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);
    std::printf("file %.1f MiB, src read %zu units\n", fileMegabytes, sources);
    std::printf("peak resident %.1f MiB (%.1f MiB before reading): %.2f times the file\n",
                static_cast<double>(peak) / 1024, static_cast<double>(before) / 1024,
                static_cast<double>(peak) / 1024 / fileMegabytes);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--peak-memory") == 0) {
        return peakMemory(argv[2]);
    }
    benchmark::Initialize(&argc, argv);
    for (int k = 1; k < argc; ++k) {
        const std::string file = argv[k];
        const std::string name = std::filesystem::path(file).parent_path().filename().string();
        benchmark::RegisterBenchmark(("ReadBare/" + name).c_str(), readBare, file)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ReadNormalized/" + name).c_str(), readNormalized, file)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Discovery/" + name).c_str(), discover, file)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("WalkReadingSrc/" + name).c_str(), walkChart, file)
            ->Unit(benchmark::kMillisecond);
    }
    for (int kind = 0; kind < static_cast<int>(std::size(hostileNames)); ++kind) {
        for (const bool everyTag : {false, true}) {
            const std::string name = std::string("Hostile/") + hostileNames[kind] +
                                     (everyTag ? "/SrcOfEveryTag" : "/SrcOfImg");
            benchmark::RegisterBenchmark(name.c_str(), buildAndWalkHostile, kind, everyTag)
                ->Arg(1 << 20)
                ->Arg(4 << 20)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
