// The camera's features through Aravis's GenICam tree: text and typed access,
// commands and the list of feature names. Aravis objects are not thread-safe:
// every call here runs with the device's lock held.
#pragma once

#include <arv.h>

#include <cstdint>
#include <string>
#include <vector>

#include "arvcti/FeatureError.h"

namespace ArvCti {

// Range and access checks on, as GenApi consumers expect.
void enableFeatureChecks(ArvDevice* camera);

FeatureResult readCameraText(ArvDevice* camera, const std::string& name, std::string& value);
FeatureResult writeCameraText(ArvDevice* camera, const std::string& name, const std::string& value);
FeatureResult readCameraInteger(ArvDevice* camera, const std::string& name, int64_t& value);
FeatureResult writeCameraInteger(ArvDevice* camera, const std::string& name, int64_t value);
FeatureResult readCameraFloat(ArvDevice* camera, const std::string& name, double& value);
FeatureResult writeCameraFloat(ArvDevice* camera, const std::string& name, double value);
FeatureResult executeCameraCommand(ArvDevice* camera, const std::string& name);

// Every feature node of the camera's description, those in no category too.
std::vector<std::string> cameraFeatureNames(ArvDevice* camera);
bool cameraHasFeature(ArvDevice* camera, const std::string& name);

}  // namespace ArvCti
