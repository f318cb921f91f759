// What the view learns from the producer itself, beside the library: the
// camera's feature tree from its node map (read once, before the library
// opens the camera, since a producer may refuse a second open of it) and
// the data stream's frame counts (read live from the library's session).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/NodeMapTree.h"
#include "tools/ProducerInventory.h"
#include "tools/StreamCounts.h"

namespace ViewTool {

class ProducerFacts {
public:
    // Reads the camera's node map now; call before the library opens it.
    explicit ProducerFacts(const std::string& producerPath);
    ~ProducerFacts();
    ProducerFacts(const ProducerFacts&) = delete;
    ProducerFacts& operator=(const ProducerFacts&) = delete;

    // Opens the producer a second time beside the library for the counts;
    // call once the library has the camera open.
    void openCounts();
    // Closes it again; before the library disposes of the camera.
    void closeCounts();

    // {"camera": [public feature names], "facts": {name: facts as vantixcam-info
    // --json gives them}, "nodeMap": URL} or, without a node map, the names
    // the producer lists and "noNodeMap": the reason.
    nlohmann::json features(const std::vector<std::string>& listedNames) const;
    // {"started", "delivered", "incomplete", "lost" (for want of a buffer)} or
    // {"countsError"}.
    nlohmann::json counts();

private:
    const std::string path_;
    std::optional<InfoTool::NodeMapTree> tree_;
    std::string noTree_;
    std::mutex countsLock_;
    std::unique_ptr<InfoTool::StreamCountsReader> counts_;
    std::string countsError_;
};

}  // namespace ViewTool
