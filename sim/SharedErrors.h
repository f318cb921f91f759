// The per-thread last errors and the GenApi error codes are the producers'
// shared pieces; the simulated producer uses them under its own names.
#pragma once

#include "producer-common/LastError.h"

namespace SimCti {

using ProducerCommon::GenapiArgument;
using ProducerCommon::GenapiCode;
using ProducerCommon::GenapiFailure;
using ProducerCommon::getGenapiError;
using ProducerCommon::getLastError;
using ProducerCommon::setGenapiError;
using ProducerCommon::setLastError;
using enum ProducerCommon::GenapiCode;

}  // namespace SimCti
