/*
 * Gives the page two sets of facts as JSON: the camera's features, from a node map read once in
 * the constructor, and the stream's frame counts, from a reader that exists only between
 * openCounts() and closeCounts(). The node map does not change after construction, so features()
 * takes no lock; countsLock_ guards the reader and its error text, so that closing waits for a
 * read under way.
 */
#include "tools/view/ProducerFacts.h"

#include <exception>

namespace ViewTool {

ProducerFacts::ProducerFacts(const std::string& producerPath)
    : path_(producerPath), tree_(InfoTool::readCameraNodeMap(producerPath, &noTree_)) {}

ProducerFacts::~ProducerFacts() { closeCounts(); }

void ProducerFacts::openCounts() {
    std::lock_guard<std::mutex> lock(countsLock_);
    try {
        counts_ = std::make_unique<InfoTool::StreamCountsReader>(path_);
    } catch (const std::exception& error) {
        // Kept as text and not thrown, so the view runs on without counts and counts() can give
        // the reason.
        countsError_ = std::string("the producer's counts cannot be read: ") + error.what();
    }
}

void ProducerFacts::closeCounts() {
    std::lock_guard<std::mutex> lock(countsLock_);
    counts_.reset();
}

nlohmann::json ProducerFacts::features(const std::vector<std::string>& listedNames) const {
    if (!tree_) return {{"camera", listedNames}, {"noNodeMap", noTree_}};
    nlohmann::json names = nlohmann::json::array();
    nlohmann::json facts = nlohmann::json::object();
    for (const InfoTool::FeatureFacts* feature : InfoTool::leafFeatures(tree_->root)) {
        // A feature in two categories is listed once.
        if (facts.contains(feature->name)) continue;
        names.push_back(feature->name);
        facts[feature->name] = InfoTool::featureJson(*feature);
    }
    return {{"camera", names}, {"facts", facts}, {"nodeMap", tree_->url}};
}

nlohmann::json ProducerFacts::counts() {
    std::lock_guard<std::mutex> lock(countsLock_);
    if (!counts_) return {{"countsError", countsError_.empty() ? "the producer is not open" : countsError_}};
    try {
        const InfoTool::StreamCounts counts = counts_->read();
        return {{"started", counts.started},
                {"delivered", counts.delivered},
                {"incomplete", counts.incomplete},
                {"lost", counts.underrun}};
    } catch (const std::exception& error) {
        // The reader stays in place, so the next call tries again.
        return {{"countsError", std::string("the producer has no frame counts: ") + error.what()}};
    }
}

}  // namespace ViewTool
