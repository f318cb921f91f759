// The named features of one module (camera, card or data stream), read and
// written as text with their types, ranges and access checked here. What a
// command does, and which writes are refused while acquiring, is decided by
// the producer that owns the set.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/SharedErrors.h"

namespace SimCti {

enum class FeatureType { Integer, Float, Enumeration, String, Command };

struct Feature {
    std::string name;
    FeatureType type = FeatureType::Integer;
    bool writable = false;
    bool changesPayload = false;
    int64_t integerMinimum = 0;
    int64_t integerMaximum = 0;
    double floatMinimum = 0;
    double floatMaximum = 0;
    std::vector<std::string> entries;  // enumeration entries
    size_t maximumLength = 0;          // strings

    int64_t integer = 0;
    double real = 0;
    std::string text;  // enumeration entry or string value

    std::string valueText() const;
};

Feature integerFeature(std::string name, int64_t value, bool writable, int64_t minimum = 0,
                       int64_t maximum = 0);
Feature floatFeature(std::string name, double value, double minimum, double maximum);
Feature enumerationFeature(std::string name, std::string value, std::vector<std::string> entries);
Feature stringFeature(std::string name, std::string value, bool writable, size_t maximumLength = 0);
Feature commandFeature(std::string name);

class FeatureSet {
public:
    void add(Feature feature);
    Feature* find(const std::string& name);
    const Feature* find(const std::string& name) const;
    std::vector<std::string> names() const;

    // The checks of a write without its effect: type, access, range.
    // moduleLabel names the module in messages ("PORT1").
    std::optional<GenapiFailure> checkWrite(const std::string& moduleLabel, const std::string& name,
                                            const std::string& value) const;
    // Stores a value that checkWrite accepted.
    void store(const std::string& name, const std::string& value);

    std::optional<GenapiFailure> read(const std::string& moduleLabel, const std::string& name,
                                      std::string& value) const;
    std::optional<GenapiFailure> readInteger(const std::string& moduleLabel, const std::string& name,
                                             int64_t& value) const;
    std::optional<GenapiFailure> checkCommand(const std::string& moduleLabel,
                                              const std::string& name) const;

    static GenapiFailure unknownFeature(const std::string& moduleLabel, const std::string& name);

private:
    std::vector<Feature> features_;
    // Position in features_ by name (the first of equal names): the camera
    // looks features up on every frame and every command.
    std::unordered_map<std::string, size_t> positions_;
};

}  // namespace SimCti
