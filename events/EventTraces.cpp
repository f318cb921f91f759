// Compile-time checks of the trace catalogue: the consumer behind the sink
// tells messages apart only by their identifiers.
#include "events/EventTraces.h"

#include <cstddef>
#include <string_view>

namespace Corvane::Traces {

namespace {

// Compares each pair once and rejects a repeated format text as well as a repeated identifier.
constexpr bool identifiersDistinctAndNonzero() {
    for (std::size_t i = 0; i < std::size(catalogue); ++i) {
        if (catalogue[i].id == 0) return false;
        for (std::size_t j = i + 1; j < std::size(catalogue); ++j) {
            if (catalogue[i].id == catalogue[j].id || catalogue[i].format == catalogue[j].format) return false;
        }
    }
    return true;
}

// One "%_" per argument; "i+" is one 64-bit argument.
constexpr bool placeholdersMatchArguments() {
    // Letters such as "ii+" stand for two arguments, because the plus only widens the letter
    // before it, so the format must hold exactly two placeholders. The search resumes two
    // characters on, past the placeholder just counted.
    for (const CatalogueEntry& entry : catalogue) {
        std::size_t placeholders = 0;
        for (std::size_t at = entry.format.find("%_"); at != std::string_view::npos;
             at = entry.format.find("%_", at + 2))
            ++placeholders;
        std::size_t arguments = 0;
        for (char letter : entry.letters) {
            if (letter != '+') ++arguments;
        }
        if (placeholders != arguments) return false;
    }
    return true;
}

constexpr bool levelsKnown() {
    for (const CatalogueEntry& entry : catalogue) {
        if (std::string_view("EWIDV").find(entry.level) == std::string_view::npos) return false;
    }
    return true;
}

// The total includes the traces generated for each event kind, so adding a kind or a single
// message stops the build until this number is updated.
static_assert(std::size(catalogue) == 71, "the catalogue holds 71 trace messages");
// These checks run during compilation, so a bad catalogue entry never reaches a running program.
static_assert(identifiersDistinctAndNonzero(), "every trace message needs its own nonzero identifier");
static_assert(placeholdersMatchArguments(), "a trace message needs one argument per placeholder");
static_assert(levelsKnown(), "a trace level is one of E, W, I, D, V");

}  // namespace

}  // namespace Corvane::Traces
