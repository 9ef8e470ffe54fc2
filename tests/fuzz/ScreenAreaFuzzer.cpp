// libFuzzer target over the reading rules of the size files: ParseScreenArea and ReadSettledPrefix.
//  - every input gives a ScreenArea or raises EStringListError or EConvertError, nothing else;
//  - reading the input in small chunks through ReadSettledPrefix changes nothing: the same size, or the same
//    failure class with the same message;
//  - ReadSettledPrefix returns a prefix of the input and stops as soon as the first two lines are settled;
//  - a size that was read is written back and read again unchanged.
#include "logic/Exceptions.h"
#include "logic/ScreenAreaFormat.h"
#include "logic/TextLines.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Outcome {
    bool parsed = false;
    ScreenArea area{};
    std::string failureClass;
    std::string message;

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

[[noreturn]] void Fail(const char* what, std::string_view input) {
    std::fprintf(stderr, "%s (input of %zu bytes)\n", what, input.size());
    std::abort();
}

Outcome Parse(std::string_view bytes) {
    try {
        return {.parsed = true, .area = ParseScreenArea(bytes), .failureClass = {}, .message = {}};
    } catch (const EStringListError& failure) {
        return {.failureClass = failure.ClassName(), .message = failure.Message()};
    } catch (const EConvertError& failure) {
        return {.failureClass = failure.ClassName(), .message = failure.Message()};
    } catch (const Exception& failure) {
        std::fprintf(stderr, "%s: %s\n", failure.ClassName(), failure.Message().c_str());
        Fail("ParseScreenArea raised a failure of another class", bytes);
    } catch (...) {
        Fail("ParseScreenArea let out something that is not one of our failures", bytes);
    }
}

// Hands the input out in chunks of 1 to 7 bytes, whatever size is asked for, and notes where each ended.
struct ChunkedSource {
    std::string_view input;
    std::size_t offset = 0;
    std::size_t step;
    std::vector<std::size_t> ends;
    bool endReported = false;

    std::size_t operator()(char* buffer, std::size_t size) {
        if (endReported) Fail("ReadSettledPrefix read on after the end of the input", input);
        const std::size_t give = std::min({size, input.size() - offset, 1 + step++ % 7});
        std::memcpy(buffer, input.data() + offset, give);
        offset += give;
        if (give == 0)
            endReported = true;
        else
            ends.push_back(offset);
        return give;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const Outcome whole = Parse(input);

    // The chunk sizes depend on the input's length, so that the corpus meets many different cuts.
    ChunkedSource source{.input = input, .step = size, .ends = {}};
    const std::string prefix = ReadSettledPrefix(std::ref(source), 2);
    if (input.substr(0, prefix.size()) != prefix || prefix.size() != source.offset)
        Fail("ReadSettledPrefix returned something other than the bytes it read", input);
    if (prefix.size() < input.size()) {
        if (!FirstLinesSettled(prefix, 2)) Fail("ReadSettledPrefix stopped before the lines were settled", input);
        const std::size_t before = source.ends.size() >= 2 ? source.ends[source.ends.size() - 2] : 0;
        if (FirstLinesSettled(input.substr(0, before), 2))
            Fail("ReadSettledPrefix read another chunk after the lines were settled", input);
    }
    if (Parse(prefix) != whole) Fail("reading in chunks changed the outcome", input);

    if (whole.parsed && ParseScreenArea(FormatScreenArea(whole.area)) != whole.area)
        Fail("a size written and read back changed", input);
    return 0;
}
