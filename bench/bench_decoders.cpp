// Throughput of the character reference and Base64 decoders on generated input.
// Bytes are counted as the input's bytes: two per UTF-16 unit, one per Base64 byte.
#include <benchmark/benchmark.h>

#include <string>

#include "tests/support/ChartBuilder.h"
#include "text/Base64.h"
#include "text/CharacterReferences.h"
#include "text/Encoding.h"

namespace {

using namespace pictorel;

// Each generated input grows to at least ten million units, in UTF-16 units for the reference
// decoder and in bytes for Base64.
constexpr std::size_t textUnits = 10'000'000;

// Chart-like rows: mostly tags, attribute values and Base64, a reference now and then.
std::u16string markup()
{
    // One row with a 3000-symbol Base64 picture from seed 7 and an escaped ampersand; it is
    // converted to UTF-16 once and then repeated.
    const std::u16string row =
        utf8ToUtf16(testing::row("1f600", {testing::imgOfBase64(testing::randomBase64(3000, 7))},
                                 "grinning face &amp; friends"));
    std::u16string text;
    // Whole rows are appended, so the text can exceed textUnits by up to one row.
    while (text.size() < textUnits) {
        text += row;
    }
    return text;
}

std::u16string repeated(std::u16string_view piece)
{
    std::u16string text;
    while (text.size() < textUnits) {
        text += piece;
    }
    return text;
}

void runDecode(benchmark::State& state, const std::u16string& text)
{
    for (auto _ : state) {
        std::u16string decoded = decodeCharacterReferences(text);
        benchmark::DoNotOptimize(decoded.data());
    }
    // Counts two bytes per UTF-16 unit of input, whatever size the decoded text has.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size() * 2));
}

// Copies the same markup without decoding, as the lower bound against which the decoders'
// throughput is compared.
void BM_CopyText(benchmark::State& state)
{
    const std::u16string text = markup();
    for (auto _ : state) {
        std::u16string copy(text);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(BM_CopyText)->Unit(benchmark::kMillisecond);

void BM_DecodeReferences_Markup(benchmark::State& state) { runDecode(state, markup()); }
BENCHMARK(BM_DecodeReferences_Markup)->Unit(benchmark::kMillisecond);

void BM_DecodeReferences_NoAmpersand(benchmark::State& state)
{
    // Base64 contains no '&', so this measures the decoder on text that holds no reference at all.
    const std::string picture = testing::randomBase64(textUnits, 7);
    runDecode(state, std::u16string(picture.begin(), picture.end()));
}
BENCHMARK(BM_DecodeReferences_NoAmpersand)->Unit(benchmark::kMillisecond);

void BM_DecodeReferences_NoSemicolon(benchmark::State& state)
{
    // Numeric references that never end in a semicolon, repeated back to back.
    runDecode(state, repeated(u"&#1"));
}
BENCHMARK(BM_DecodeReferences_NoSemicolon)->Unit(benchmark::kMillisecond);

void BM_DecodeReferences_LongNumber(benchmark::State& state)
{
    // A single reference whose number has ten million leading zeros before the 65.
    runDecode(state, u"&#" + std::u16string(textUnits, u'0') + u"65;");
}
BENCHMARK(BM_DecodeReferences_LongNumber)->Unit(benchmark::kMillisecond);

void BM_DecodeReferences_NamedDense(benchmark::State& state)
{
    // Named references with and without a closing semicolon, including a very long name, packed
    // densely.
    runDecode(state, repeated(u"&amp;&lt;x&nbsp&CounterClockwiseContourIntegral;&notin;"));
}
BENCHMARK(BM_DecodeReferences_NamedDense)->Unit(benchmark::kMillisecond);

void runBase64(benchmark::State& state, const std::string& text)
{
    // The input is written once; each iteration rewinds the source and empties the destination, so
    // every run decodes the same bytes from the start.
    ByteStream source;
    source.write(text.data(), text.size());
    ByteStream destination;
    for (auto _ : state) {
        source.setPosition(0);
        destination.clear();
        decodeBase64(source, destination);
        benchmark::DoNotOptimize(destination.data());
    }
    // One byte counted per Base64 input byte, line breaks included.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_DecodeBase64_Clean(benchmark::State& state)
{
    runBase64(state, testing::randomBase64(textUnits, 7));
}
BENCHMARK(BM_DecodeBase64_Clean)->Unit(benchmark::kMillisecond);

// MIME-style lines: CR LF after every 76 symbols.
void BM_DecodeBase64_Lines(benchmark::State& state)
{
    const std::string clean = testing::randomBase64(textUnits, 7);
    std::string text;
    // The last line may be shorter than 76 symbols; every line, including the last one, ends in CR
    // LF.
    for (std::size_t i = 0; i < clean.size(); i += 76) {
        text += clean.substr(i, 76);
        text += "\r\n";
    }
    runBase64(state, text);
}
BENCHMARK(BM_DecodeBase64_Lines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
