// The features that the producer keeps itself, on the transport layer, the
// interfaces, the devices (the card side) and the data streams: each one a
// name with a reader and, when it is writable, a writer of its text.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "arvcti/FeatureError.h"

namespace ArvCti {

struct LocalFeature {
    std::string name;
    std::function<FeatureResult(std::string&)> read;
    std::function<FeatureResult(const std::string&)> write;  // empty: read-only
};

class LocalFeatures {
public:
    void add(std::string name, std::function<std::string()> read);
    void add(LocalFeature feature);
    const LocalFeature* find(const std::string& name) const;
    std::vector<std::string> names() const;

    FeatureResult read(const std::string& name, std::string& value) const;
    FeatureResult write(const std::string& name, const std::string& value) const;
    FeatureResult readInteger(const std::string& name, int64_t& value) const;

private:
    std::vector<LocalFeature> features_;
};

// Parses a whole decimal integer; false for anything else.
bool parseInteger(const std::string& text, int64_t& value);

}  // namespace ArvCti
