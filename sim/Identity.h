// The names and identities of the simulated modules, as the information
// queries and the modules' node maps answer them.
#pragma once

#include <string>

namespace SimCti {

inline constexpr const char* transportLayerType = "CXP";
inline constexpr const char* vendorName = "Simulated Vision";
inline constexpr const char* producerId = "SimCti";
inline constexpr const char* producerModel = "SimCti producer";
inline constexpr const char* producerVersion = "1.0";
inline constexpr const char* interfaceDisplayName = "Simulated card slot 0";
inline constexpr const char* cardModel = "SimCti Card";
inline constexpr const char* cardSerialNumber = "SC-000001";

// The full path of the loaded simcti.cti (its bare name if the system does not say).
std::string producerPath();

}  // namespace SimCti
