// The trace sink: every diagnostic goes to the producer's GrabberTrace entry
// as a level letter, a 64-bit format identifier and packed arguments. Format
// texts are never substituted here; the consumer behind the sink does that.
//
// A trace site is a type (see TraceCatalogue.h) carrying its level, format,
// argument letters and identifier. trace<Site>(logger, args...) checks at
// compile time that the arguments match the site's letters:
//   64-bit integers and pointers -> "i+" (low word, then high word)
//   32-bit integers              -> "i"
//   texts (and bools, sent as "true"/"false") -> "s" (a registered reference)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "gentl/ProducerApi.h"

namespace Corvane {

using TraceSink = GrabberTraceFn;

// FNV-1a over the format text; 0 is reserved for text registrations.
constexpr uint64_t traceFormatId(std::string_view format) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (char c : format) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash == 0 ? 1 : hash;
}

namespace TraceDetail {

template <typename T>
using Plain = std::remove_cvref_t<std::decay_t<T>>;

template <typename T>
constexpr bool isText = std::is_same_v<Plain<T>, std::string> ||
                        std::is_same_v<Plain<T>, std::string_view> ||
                        std::is_same_v<Plain<T>, const char*> || std::is_same_v<Plain<T>, char*> ||
                        std::is_same_v<Plain<T>, bool>;

template <typename T>
constexpr bool isWide =
    !isText<T> && (std::is_pointer_v<Plain<T>> || std::is_null_pointer_v<Plain<T>> ||
                   (std::is_integral_v<Plain<T>> && sizeof(Plain<T>) == 8));

template <typename T>
constexpr bool isNarrow = !isText<T> && std::is_integral_v<Plain<T>> && sizeof(Plain<T>) == 4;

template <typename T>
constexpr std::string_view letterOf() {
    static_assert(isText<T> || isWide<T> || isNarrow<T>, "unsupported trace argument type");
    if constexpr (isText<T>) return "s";
    else if constexpr (isWide<T>) return "i+";
    else return "i";
}

template <typename... Args>
constexpr auto lettersOf() {
    std::array<char, 2 * sizeof...(Args) + 1> letters{};
    std::size_t n = 0;
    for (std::string_view part : {std::string_view{}, letterOf<Args>()...}) {
        for (char c : part) letters[n++] = c;
    }
    letters[n] = '\0';
    return letters;
}

template <typename... Args>
constexpr bool lettersMatch(std::string_view expected) {
    constexpr auto letters = lettersOf<Args...>();
    return std::string_view(letters.data()) == expected;
}

inline std::string_view textOf(const std::string& v) { return v; }
inline std::string_view textOf(std::string_view v) { return v; }
inline std::string_view textOf(const char* v) { return v != nullptr ? v : ""; }
inline std::string_view textOf(bool v) { return v ? "true" : "false"; }

inline uint64_t wideOf(const void* v) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(v)); }
inline uint64_t wideOf(std::nullptr_t) { return 0; }
template <typename T>
    requires std::is_integral_v<T>
uint64_t wideOf(T v) {
    return static_cast<uint64_t>(v);
}

}  // namespace TraceDetail

// Emits one message of Site through the sink that `logger` points at.
template <typename Site, typename... Args>
void trace(const TraceSink* logger, const Args&... args) {
    static_assert(TraceDetail::lettersMatch<Args...>(Site::letters),
                  "trace arguments do not match the letters of this site");
    if (logger == nullptr || *logger == nullptr) return;
    const TraceSink sink = *logger;
    constexpr auto letters = TraceDetail::lettersOf<Args...>();
    constexpr std::size_t words = Site::letters.size();
    if constexpr (words == 0) {
        sink(Site::level, Site::id, letters.data(), nullptr);
    } else {
        std::array<uint32_t, words> packed{};
        std::size_t n = 0;
        // Text registrations come first, in argument order, then the message.
        auto pack = [&](const auto& arg) {
            using T = std::remove_cvref_t<decltype(arg)>;
            if constexpr (TraceDetail::isText<T>) {
                const std::string text(TraceDetail::textOf(arg));
                packed[n++] = static_cast<uint32_t>(sink(Site::level, 0, text.c_str(), nullptr));
            } else if constexpr (TraceDetail::isWide<T>) {
                const uint64_t value = TraceDetail::wideOf(arg);
                packed[n++] = static_cast<uint32_t>(value & 0xffffffffu);
                packed[n++] = static_cast<uint32_t>(value >> 32);
            } else {
                packed[n++] = static_cast<uint32_t>(arg);
            }
        };
        (pack(args), ...);
        sink(Site::level, Site::id, letters.data(), packed.data());
    }
}

}  // namespace Corvane
