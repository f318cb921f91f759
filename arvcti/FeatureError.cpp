#include "arvcti/FeatureError.h"

namespace ArvCti {

FeatureError featureNotFound(const std::string& name) {
    return {GC_ERR_NOT_AVAILABLE, ProducerCommon::GenapiUnknownFeature, name, "[" + name + "] not found"};
}

FeatureError wrongType(const std::string& name, const std::string& wanted) {
    return {GC_ERR_INVALID_PARAMETER, ProducerCommon::GenapiWrongType, name, "[" + name + "] is not " + wanted};
}

FeatureError readOnly(const std::string& name) {
    return {GC_ERR_ACCESS_DENIED, ProducerCommon::GenapiNotWritable, name, "[" + name + "] Write error on read only feature"};
}

GC_ERROR reportFeatureError(const FeatureError& error) {
    ProducerCommon::GenapiFailure failure;
    failure.code = error.genapiCode;
    failure.arguments.push_back(ProducerCommon::GenapiArgument::ofText(error.feature));
    failure.arguments.push_back(ProducerCommon::GenapiArgument::ofText(error.message));
    failure.message = error.message;
    ProducerCommon::setGenapiError(failure);
    // The GenTL code says what kind of failure it was; the call itself
    // returns what every failing Genapi call returns.
    ProducerCommon::setLastError(error.code, error.message);
    return GC_ERR_GENAPI;
}

}  // namespace ArvCti
