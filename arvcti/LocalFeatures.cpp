/*
 * Keeps named features in the order they were added and looks them up by a linear search, so the
 * first of two equal names wins. Reads and writes find the feature and then call its own function;
 * an empty result means success. Integer reads build on the text read and parse what it returns.
 */
#include "arvcti/LocalFeatures.h"

#include <cerrno>
#include <cstdlib>

namespace ArvCti {

bool parseInteger(const std::string& text, int64_t& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an old error would make a valid
    // number fail.
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == nullptr || *end != '\0') return false;
    value = parsed;
    return true;
}

void LocalFeatures::add(std::string name, std::function<std::string()> read) {
    features_.push_back({std::move(name), [read](std::string& value) -> FeatureResult {
                             value = read();
                             return std::nullopt;
                         },
                         {}});
}

void LocalFeatures::add(LocalFeature feature) { features_.push_back(std::move(feature)); }

// The pointer refers into features_, so a later add may invalidate it.
const LocalFeature* LocalFeatures::find(const std::string& name) const {
    for (const LocalFeature& feature : features_) {
        if (feature.name == name) return &feature;
    }
    return nullptr;
}

std::vector<std::string> LocalFeatures::names() const {
    std::vector<std::string> all;
    for (const LocalFeature& feature : features_) all.push_back(feature.name);
    return all;
}

FeatureResult LocalFeatures::read(const std::string& name, std::string& value) const {
    const LocalFeature* feature = find(name);
    if (feature == nullptr) return featureNotFound(name);
    return feature->read(value);
}

FeatureResult LocalFeatures::write(const std::string& name, const std::string& value) const {
    const LocalFeature* feature = find(name);
    if (feature == nullptr) return featureNotFound(name);
    // Calling an empty std::function throws, so a read-only feature is refused here.
    if (!feature->write) return readOnly(name);
    return feature->write(value);
}

FeatureResult LocalFeatures::readInteger(const std::string& name, int64_t& value) const {
    std::string text;
    if (auto failure = read(name, text)) return failure;
    if (!parseInteger(text, value)) return wrongType(name, "an integer");
    return std::nullopt;
}

}  // namespace ArvCti
