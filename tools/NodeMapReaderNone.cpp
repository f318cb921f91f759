// Builds without a GenApi parser (the Windows tools): no node maps, so the
// tools show the flat feature list that the producer's feature calls give.
#include "tools/NodeMapTree.h"

namespace InfoTool {

bool nodeMapsReadable() { return false; }

std::optional<NodeMapTree> readNodeMap(Corvane::GenTL&, void*, std::string* whyNot) {
    *whyNot = "this build of the tools has no GenApi parser";
    return std::nullopt;
}

}  // namespace InfoTool
