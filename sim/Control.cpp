// SimCti_Control: the test suite's handle on the producer. One command per
// call, answered as text; see Control.h for the commands.
#include "sim/Control.h"

#include <cstring>
#include <sstream>

#include "sim/Producer.h"
#include "sim/Services.h"
#include "sim/TextValues.h"

namespace SimCti {
namespace {

// Thrown by run() and its helpers and turned by control() into result -1 with the reason as the
// answer. It does not derive from std::exception, hence its own catch there.
struct Refused {
    std::string reason;
};

// Skips leading blanks and keeps the inner ones, so a value or error text may hold several words.
// With nothing left it gives an empty string.
std::string rest(std::istringstream& in) {
    std::string text;
    std::getline(in >> std::ws, text);
    return text;
}

int64_t integerArgument(std::istringstream& in, const char* what) {
    std::string word;
    in >> word;
    const auto value = parseInteger(word);
    if (!value) throw Refused{std::string("expected ") + what + ", got \"" + word + "\""};
    return *value;
}

// Each branch returns its answer or throws Refused; an empty string means done with nothing to
// tell. Words beyond those a command reads are ignored.
std::string run(const std::string& command) {
    std::istringstream in(command);
    std::string verb;
    in >> verb;
    if (verb == "reset") {
        producer().reset();
        return "";
    }
    if (verb == "log") {
        std::string word;
        in >> word;
        // Extraction at the end of the input leaves word empty, which is how a bare "log" is told
        // from its subcommands.
        if (word.empty()) return services().log.text();
        if (word == "reset") {
            services().log.clear();
            return "";
        }
        if (word == "traces") {
            services().log.listTraces();
            return "";
        }
        throw Refused{"unknown log command \"" + word + "\""};
    }
    if (verb == "traces") {
        std::string word;
        in >> word;
        if (word.empty()) return services().traces.rendered();
        if (word == "raw") return services().traces.raw();
        if (word == "dropped") {
            const auto dropped = services().traces.dropped();
            return "records " + std::to_string(dropped.records) + " texts " + std::to_string(dropped.texts);
        }
        if (word == "reset") {
            services().traces.clear();
            return "";
        }
        throw Refused{"unknown traces command \"" + word + "\""};
    }
    if (verb == "fail") {
        std::string target;
        in >> target;
        if (target == "clear") {
            services().faults.clear();
            return "";
        }
        if (target.empty()) throw Refused{"fail needs an entry point"};
        const size_t colon = target.find(':');
        // Without a colon, npos makes substr() take the whole target and name stays empty.
        // "GenapiGetInteger:Width" splits into "GenapiGetInteger" and "Width".
        const std::string entry = target.substr(0, colon);
        const std::string name = colon == std::string::npos ? "" : target.substr(colon + 1);
        const int64_t nth = integerArgument(in, "a call number (1 = the next call)");
        if (nth < 1) throw Refused{"the call number must be 1 or more"};
        const int64_t code = integerArgument(in, "an error code");
        // nth and code are already read, so rest() gets only the optional text. When that is
        // empty, Call::begin() puts together a text of its own from the entry name.
        services().faults.addFailure(entry, name, nth, static_cast<GC_ERROR>(code), rest(in));
        return "";
    }
    if (verb == "delay") {
        std::string entry;
        in >> entry;
        if (entry.empty()) throw Refused{"delay needs an entry point"};
        const int64_t nth = integerArgument(in, "a call number (1 = the next call)");
        const int64_t milliseconds = integerArgument(in, "milliseconds");
        if (nth < 1 || milliseconds < 0 || milliseconds > 600000) {
            throw Refused{"delay needs a call number of 1 or more and 0 to 600000 ms"};
        }
        services().faults.addDelay(entry, nth, static_cast<uint32_t>(milliseconds));
        return "";
    }
    if (verb == "counts") return producer().counts();
    if (verb == "push") {
        if (auto answer = producer().push()) return *answer;
        throw Refused{"push needs an initialised producer (GCInitLib)"};
    }
    if (verb == "set") {
        std::string name;
        in >> name;
        const std::string value = rest(in);
        if (auto error = producer().setOverride(name, value)) throw Refused{*error};
        return "";
    }
    if (verb == "label") {
        std::string word;
        in >> word;
        // from_chars takes no "0x" in base 16, so the prefix goes first: "0x1F" is read as "1F",
        // which is 31.
        const std::string digits = word.rfind("0x", 0) == 0 ? word.substr(2) : word;
        unsigned long long value = 0;
        const char* end = digits.data() + digits.size();
        auto [stop, error] = std::from_chars(digits.data(), end, value, 16);
        // stop must reach end, or "12zz" would pass as 0x12.
        if (digits.empty() || error != std::errc() || stop != end) throw Refused{"not a pointer: \"" + word + "\""};
        const void* handle = reinterpret_cast<const void*>(static_cast<uintptr_t>(value));
        if (auto label = services().labels.find(handle)) return *label;
        throw Refused{"no handle " + word + " was issued since the last reset"};
    }
    throw Refused{"unknown command \"" + command + "\""};
}

// need counts the terminating zero, so "DS1" needs 4. A null or short buffer gets *size set to
// that and -1016, except that a refusal keeps its -1 so that it is not taken for a mere lack of
// room.
int32_t answerWith(const std::string& text, char* answer, size_t* size, int32_t result) {
    if (size == nullptr) return -1;
    const size_t need = text.size() + 1;
    if (answer == nullptr || *size < need) {
        // A short buffer is left holding an empty string; with *size 0 there is no byte to write.
        if (answer != nullptr && *size > 0) answer[0] = '\0';
        *size = need;
        return result == 0 ? -1016 : result;
    }
    std::memcpy(answer, text.c_str(), need);
    *size = need;
    return result;
}

}  // namespace

// run() has finished before answerWith() looks at the buffer, so repeating a command with a larger
// one carries it out again: a second "push" makes another frame.
int32_t control(const char* command, char* answer, size_t* size) {
    if (command == nullptr) return answerWith("no command", answer, size, -1);
    try {
        return answerWith(run(command), answer, size, 0);
    } catch (const Refused& refused) {
        return answerWith(refused.reason, answer, size, -1);
    } catch (const std::exception& error) {
        return answerWith(error.what(), answer, size, -1);
    }
}

}  // namespace SimCti
