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
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "app/Discovery.h"
#include "markup/CorvidXML.h"
#include "platform/TextFile.h"

using namespace pictorel;

namespace {

// Steps to the end (past comments without end too), reading "src" of every
// picture, or of every tag.
std::size_t WalkTags(TCorvidXML& parser, bool everyTag)
{
    std::size_t sources = 0;
    while (!parser.Done()) {
        if (parser.GoToNextTag() && (everyTag || parser.CurrentTag() == u"img")) {
            sources += parser.GetAttribute(u"src").size();
        }
    }
    return sources;
}

void ReadBare(benchmark::State& state, const std::string& file)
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

void ReadNormalized(benchmark::State& state, const std::string& file)
{
    for (auto _ : state) {
        std::u16string text = ReadNormalizedTextFile(file);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(file)));
}

void Discover(benchmark::State& state, const std::string& file)
{
    for (auto _ : state) {
        std::unique_ptr<TCorvidXML> parser;
        std::vector<std::u16string> titles;
        DiscoverVendorColumns(file, parser, titles);
        benchmark::DoNotOptimize(titles.data());
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(file)));
}

void WalkChart(benchmark::State& state, const std::string& file)
{
    TCorvidXML parser = TCorvidXML::FromNormalizedText(ReadNormalizedTextFile(file));
    const TCorvidXML::TBookmark start = parser.Mark();
    for (auto _ : state) {
        parser.Restore(start);
        benchmark::DoNotOptimize(WalkTags(parser, false));
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(file)));
}

std::u16string Repeated(std::u16string_view head, std::u16string_view piece, std::size_t bytes)
{
    std::u16string text(head);
    text.reserve(bytes + piece.size());
    while (text.size() < bytes) {
        text += piece;
    }
    return text;
}

// Documents that make a careless tokenizer search the same text again and again.
std::u16string Hostile(int kind, std::size_t bytes)
{
    switch (kind) {
        case 0:  // chart rows with every ">" gone: no ">" after the first tag
            return Repeated(
                u"<table>",
                u"<tr<td class='andr'<img alt='x' class='imga' "
                u"src='data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAEAAAABACAYAAACqaXHe'</td\n",
                bytes);
        case 1:  // valueless attributes and no "=" after them
            return Repeated(u"<a href=x>", u"<td nowrap hidden checked selected>", bytes);
        case 2:  // "<" again and again, no space, no ">"
            return Repeated(u"<p>", u"<", bytes);
        case 3:  // quoted values that swallow the tags after them
            return Repeated(u"<p>", u"<a b='", bytes) + u">";
        default:  // comments that never end
            return Repeated(u"<p>", u"<!-- <a> ", bytes);
    }
}

const char* const HostileNames[] = {"NoGreaterAfterFirstTag", "NoEqualsAfterValuelessAttributes",
                                    "LessThanWithoutSpaceOrGreater", "QuotesSwallowingTags",
                                    "CommentsWithoutEnd"};

void BuildAndWalkHostile(benchmark::State& state, int kind, bool everyTag)
{
    const std::size_t bytes = static_cast<std::size_t>(state.range(0));
    const std::u16string document = Hostile(kind, bytes);
    for (auto _ : state) {
        TCorvidXML parser(document);
        benchmark::DoNotOptimize(WalkTags(parser, everyTag));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

long PeakResidentKilobytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int PeakMemory(const char* file)
{
    const long before = PeakResidentKilobytes();
    TCorvidXML parser = TCorvidXML::FromNormalizedText(ReadNormalizedTextFile(file));
    const std::size_t sources = WalkTags(parser, false);
    const long peak = PeakResidentKilobytes();
    const double fileMegabytes = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);
    std::printf("file %.1f MiB, text %.1f MiB, src read %zu units\n", fileMegabytes,
                static_cast<double>(parser.TextLength()) * 2 / (1 << 20), sources);
    std::printf("peak resident %.1f MiB (%.1f MiB before reading): %.2f times the file\n",
                static_cast<double>(peak) / 1024, static_cast<double>(before) / 1024,
                static_cast<double>(peak) / 1024 / fileMegabytes);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--peak-memory") == 0) {
        return PeakMemory(argv[2]);
    }
    benchmark::Initialize(&argc, argv);
    for (int k = 1; k < argc; ++k) {
        const std::string file = argv[k];
        const std::string name = std::filesystem::path(file).parent_path().filename().string();
        benchmark::RegisterBenchmark(("ReadBare/" + name).c_str(), ReadBare, file)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ReadNormalized/" + name).c_str(), ReadNormalized, file)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Discovery/" + name).c_str(), Discover, file)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("WalkReadingSrc/" + name).c_str(), WalkChart, file)
            ->Unit(benchmark::kMillisecond);
    }
    for (int kind = 0; kind < 5; ++kind) {
        for (const bool everyTag : {false, true}) {
            const std::string name = std::string("Hostile/") + HostileNames[kind] +
                                     (everyTag ? "/SrcOfEveryTag" : "/SrcOfImg");
            benchmark::RegisterBenchmark(name.c_str(), BuildAndWalkHostile, kind, everyTag)
                ->Arg(1 << 20)
                ->Arg(4 << 20)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
