// A failed feature call: the GenTL code for GCGetLastError, the GenApi code
// and arguments for GenapiGetLastError, and the text of both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "gentl/ProducerApi.h"
#include "producer-common/LastError.h"

namespace ArvCti {

// The GenApi codes are those of the simulated producer, plus one for a
// camera that does not answer.
using ProducerCommon::GenapiCode;
inline constexpr int32_t GenapiTransportFailure = 11;

struct FeatureError {
    GC_ERROR code = GC_ERR_ERROR;
    int32_t genapiCode = ProducerCommon::GenapiInvalidValue;
    std::string feature;
    std::string message;  // "[Width] Value '5000' greater than allowed maximum '2048'"
};

FeatureError featureNotFound(const std::string& name);
FeatureError wrongType(const std::string& name, const std::string& wanted);
FeatureError readOnly(const std::string& name);

using FeatureResult = std::optional<FeatureError>;

// Records the failure for GCGetLastError and GenapiGetLastError and returns
// what every failing Genapi call returns.
GC_ERROR reportFeatureError(const FeatureError& error);

}  // namespace ArvCti
