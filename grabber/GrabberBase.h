// What every grabber offers to the objects that work through it, such as an
// acquired buffer: the GenTL it reaches the producer with.
#pragma once

namespace Corvane {
class GenTL;
}

namespace Corvane::Internal {

class GrabberBase {
public:
    virtual ~GrabberBase() = default;
    virtual GenTL& genTL() = 0;
};

}  // namespace Corvane::Internal
