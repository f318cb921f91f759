/*
 * Builds typed features and keeps them in a list indexed by name, with values passed in as text
 * and read back as text or integer. The factory functions fill the fields that belong to one type,
 * add() stores the result, and the other operations look it up through find(). A write takes two
 * steps: checkWrite() decides without changing anything, then store() puts the value in place.
 * Reads and checks return nullopt for success, or a GenapiFailure with code, message and
 * arguments. The set takes no lock of its own, so its users must serialise access.
 */
#include "sim/Features.h"

#include "sim/TextValues.h"

namespace SimCti {
namespace {

const char* typeName(FeatureType type) {
    switch (type) {
        case FeatureType::Integer: return "integer";
        case FeatureType::Float: return "float";
        case FeatureType::Enumeration: return "enumeration";
        case FeatureType::String: return "string";
        case FeatureType::Command: return "command";
    }
    return "?";
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

GenapiFailure failure(int32_t code, std::string message, std::vector<GenapiArgument> arguments) {
    return GenapiFailure{code, std::move(arguments), std::move(message)};
}

// The arguments carry the name, the value offered and the actual type. Reads and command checks
// pass an empty value, as they have none to offer.
GenapiFailure wrongType(const std::string& module, const Feature& feature, const std::string& value,
                        const char* wanted) {
    return failure(GenapiWrongType,
                   module + " feature " + quoted(feature.name) + " is of type " +
                       typeName(feature.type) + ", not " + wanted,
                   {GenapiArgument::ofText(feature.name), GenapiArgument::ofText(value),
                    GenapiArgument::ofText(typeName(feature.type))});
}

}  // namespace

// Enumerations and strings both live in text. A command would yield that field too, but read()
// refuses commands before asking.
std::string Feature::valueText() const {
    switch (type) {
        case FeatureType::Integer: return std::to_string(integer);
        case FeatureType::Float: return formatFloat(real);
        default: return text;
    }
}

// With the default limits 0 and 0 a writable feature accepts only 0, so writable integers need a
// real range; read-only ones are refused before the range is looked at.
Feature integerFeature(std::string name, int64_t value, bool writable, int64_t minimum, int64_t maximum) {
    Feature feature;
    feature.name = std::move(name);
    feature.type = FeatureType::Integer;
    feature.writable = writable;
    feature.integerMinimum = minimum;
    feature.integerMaximum = maximum;
    feature.integer = value;
    return feature;
}

Feature floatFeature(std::string name, double value, double minimum, double maximum) {
    Feature feature;
    feature.name = std::move(name);
    feature.type = FeatureType::Float;
    feature.writable = true;
    feature.floatMinimum = minimum;
    feature.floatMaximum = maximum;
    feature.real = value;
    return feature;
}

// The initial value is stored without comparing it to the entries; only checkWrite() looks at
// them.
Feature enumerationFeature(std::string name, std::string value, std::vector<std::string> entries) {
    Feature feature;
    feature.name = std::move(name);
    feature.type = FeatureType::Enumeration;
    feature.writable = true;
    feature.entries = std::move(entries);
    feature.text = std::move(value);
    return feature;
}

// A maximumLength of 0 means no limit.
Feature stringFeature(std::string name, std::string value, bool writable, size_t maximumLength) {
    Feature feature;
    feature.name = std::move(name);
    feature.type = FeatureType::String;
    feature.writable = writable;
    feature.maximumLength = maximumLength;
    feature.text = std::move(value);
    return feature;
}

Feature commandFeature(std::string name) {
    Feature feature;
    feature.name = std::move(name);
    feature.type = FeatureType::Command;
    feature.writable = true;
    return feature;
}

// The position is taken before push_back(), when size() is the index the new feature will get.
// emplace() keeps an existing key, so a second feature of the same name is listed by names() but
// not reachable through find().
void FeatureSet::add(Feature feature) {
    positions_.emplace(feature.name, features_.size());
    features_.push_back(std::move(feature));
}

// The pointer leads into the vector and becomes invalid after an add() that reallocates it.
Feature* FeatureSet::find(const std::string& name) {
    const auto found = positions_.find(name);
    return found == positions_.end() ? nullptr : &features_[found->second];
}

// The cast only shares the lookup; the other find() changes nothing, and the result is const
// again.
const Feature* FeatureSet::find(const std::string& name) const {
    return const_cast<FeatureSet*>(this)->find(name);
}

std::vector<std::string> FeatureSet::names() const {
    std::vector<std::string> all;
    for (const Feature& feature : features_) all.push_back(feature.name);
    return all;
}

GenapiFailure FeatureSet::unknownFeature(const std::string& module, const std::string& name) {
    return failure(GenapiUnknownFeature, module + " has no feature " + quoted(name),
                   {GenapiArgument::ofText(name)});
}

// Reports the first failure in a fixed order: unknown name, command, read-only, then the value by
// type. Since nothing is changed, the caller can still refuse the write for its own reasons before
// store().
std::optional<GenapiFailure> FeatureSet::checkWrite(const std::string& module, const std::string& name,
                                                    const std::string& value) const {
    const Feature* feature = find(name);
    if (feature == nullptr) return unknownFeature(module, name);
    if (feature->type == FeatureType::Command) return wrongType(module, *feature, value, "a value");
    if (!feature->writable) {
        return failure(GenapiNotWritable,
                       module + " feature " + quoted(name) + " is read-only (value " + quoted(value) + ")",
                       {GenapiArgument::ofText(name), GenapiArgument::ofText(value)});
    }
    auto invalid = [&](const std::string& expected) {
        return failure(GenapiInvalidValue,
                       module + " feature " + quoted(name) + ": " + quoted(value) + " is not " + expected,
                       {GenapiArgument::ofText(name), GenapiArgument::ofText(value)});
    };
    switch (feature->type) {
        case FeatureType::Integer: {
            const auto parsed = parseInteger(value);
            if (!parsed) return invalid("an integer");
            // Both limits are allowed: with 1..4096, "4096" passes and "5000" fails. The limits go
            // along as arguments after the name and the value.
            if (*parsed < feature->integerMinimum || *parsed > feature->integerMaximum) {
                return failure(GenapiOutOfRange,
                               module + " feature " + quoted(name) + ": " + value + " is out of range " +
                                   std::to_string(feature->integerMinimum) + ".." +
                                   std::to_string(feature->integerMaximum),
                               {GenapiArgument::ofText(name), GenapiArgument::ofText(value),
                                GenapiArgument::ofInteger(feature->integerMinimum),
                                GenapiArgument::ofInteger(feature->integerMaximum)});
            }
            return std::nullopt;
        }
        case FeatureType::Float: {
            const auto parsed = parseFloat(value);
            if (!parsed) return invalid("a number");
            // Same inclusive test as for integers, with the limits printed by formatFloat() as
            // valueText() does for values.
            if (*parsed < feature->floatMinimum || *parsed > feature->floatMaximum) {
                return failure(GenapiOutOfRange,
                               module + " feature " + quoted(name) + ": " + value + " is out of range " +
                                   formatFloat(feature->floatMinimum) + ".." +
                                   formatFloat(feature->floatMaximum),
                               {GenapiArgument::ofText(name), GenapiArgument::ofText(value),
                                GenapiArgument::ofFloat(feature->floatMinimum),
                                GenapiArgument::ofFloat(feature->floatMaximum)});
            }
            return std::nullopt;
        }
        case FeatureType::Enumeration: {
            // Entries must match exactly, including case. With the entries Off and On, "auto" is
            // answered by "is not one of Off, On".
            for (const std::string& entry : feature->entries) {
                if (entry == value) return std::nullopt;
            }
            std::string entries;
            for (const std::string& entry : feature->entries) entries += (entries.empty() ? "" : ", ") + entry;
            return invalid("one of " + entries);
        }
        case FeatureType::String:
            if (feature->maximumLength != 0 && value.size() > feature->maximumLength) {
                return failure(GenapiTooLong,
                               module + " feature " + quoted(name) + ": a text of " +
                                   std::to_string(value.size()) + " characters is longer than " +
                                   std::to_string(feature->maximumLength),
                               {GenapiArgument::ofText(name), GenapiArgument::ofText(value),
                                GenapiArgument::ofInteger(static_cast<int64_t>(feature->maximumLength))});
            }
            return std::nullopt;
        // Not reached, as commands were refused above; it keeps the switch complete.
        case FeatureType::Command: break;
    }
    return std::nullopt;
}

// Does not repeat the checks: access, range, entries and length are ignored here, an unknown name
// does nothing, and a number that does not parse leaves the old value.
void FeatureSet::store(const std::string& name, const std::string& value) {
    Feature* feature = find(name);
    if (feature == nullptr) return;
    switch (feature->type) {
        case FeatureType::Integer: feature->integer = parseInteger(value).value_or(feature->integer); break;
        case FeatureType::Float: feature->real = parseFloat(value).value_or(feature->real); break;
        case FeatureType::Enumeration:
        case FeatureType::String: feature->text = value; break;
        case FeatureType::Command: break;
    }
}

// The output value is written only on success; on a failure it keeps what the caller had.
std::optional<GenapiFailure> FeatureSet::read(const std::string& module, const std::string& name,
                                              std::string& value) const {
    const Feature* feature = find(name);
    if (feature == nullptr) return unknownFeature(module, name);
    if (feature->type == FeatureType::Command) return wrongType(module, *feature, "", "a value");
    value = feature->valueText();
    return std::nullopt;
}

// Hands out the stored number without the detour through text; a float feature is refused, not
// rounded.
std::optional<GenapiFailure> FeatureSet::readInteger(const std::string& module, const std::string& name,
                                                     int64_t& value) const {
    const Feature* feature = find(name);
    if (feature == nullptr) return unknownFeature(module, name);
    if (feature->type != FeatureType::Integer) return wrongType(module, *feature, "", "integer");
    value = feature->integer;
    return std::nullopt;
}

// Success means only that the name exists and is a command; nothing is executed or recorded here.
std::optional<GenapiFailure> FeatureSet::checkCommand(const std::string& module,
                                                      const std::string& name) const {
    const Feature* feature = find(name);
    if (feature == nullptr) return unknownFeature(module, name);
    if (feature->type != FeatureType::Command) return wrongType(module, *feature, "", "command");
    return std::nullopt;
}

}  // namespace SimCti
