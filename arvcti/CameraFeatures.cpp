/*
 * Reads, writes, runs and lists camera features by name through Aravis's GenICam nodes. An access
 * looks its node up afresh, refuses kinds it cannot serve, then makes the typed Aravis call inside
 * attempt, which turns a GError into a FeatureError with both a GenTL and a GenApi code. An empty
 * FeatureResult means success. No state is kept here between calls, but the policies that
 * enableFeatureChecks sets on the device decide which bad values and accesses come back as errors.
 */
#include "arvcti/CameraFeatures.h"

#include <array>
#include <string_view>
#include <utility>

namespace ArvCti {
namespace {

// Standard names that older cameras spell differently: the first is served
// by the second when the camera lacks it.
constexpr std::array<std::pair<std::string_view, std::string_view>, 1> olderNames{{
    {"ExposureTime", "ExposureTimeAbs"},
}};

// The name as given is tried first, so the older spelling serves only a camera without the
// standard one: "ExposureTime" then yields the node of "ExposureTimeAbs", while messages keep the
// name the caller used. The node belongs to the camera and must not be released.
ArvGcFeatureNode* findNode(ArvDevice* camera, const std::string& name) {
    ArvGcNode* node = arv_device_get_feature(camera, name.c_str());
    if (node == nullptr) {
        for (const auto& [standard, older] : olderNames) {
            if (name == standard) node = arv_device_get_feature(camera, std::string(older).c_str());
        }
    }
    // A node that is not a feature counts as not found, since the callers use feature calls on the
    // result.
    return node != nullptr && ARV_IS_GC_FEATURE_NODE(node) ? ARV_GC_FEATURE_NODE(node) : nullptr;
}

// Takes over the error and frees it, so it must not be null and the caller must not touch it
// afterwards.
FeatureError fromAravis(const std::string& name, GError* error) {
    FeatureError result;
    result.feature = name;
    result.message = error->message;
    // Aravis names the feature in most texts; keep the name in every one.
    if (result.message.rfind("[", 0) != 0) result.message = "[" + name + "] " + result.message;
    // Error codes are numbered separately in each domain, so the domain has to be settled before
    // the code is compared; the same number means something else in the other domain.
    if (error->domain == arv_gc_error_quark()) {
        switch (error->code) {
            case ARV_GC_ERROR_OUT_OF_RANGE:
                result.code = GC_ERR_INVALID_VALUE;
                result.genapiCode = ProducerCommon::GenapiOutOfRange;
                break;
            case ARV_GC_ERROR_ENUM_ENTRY_NOT_FOUND:
            case ARV_GC_ERROR_INVALID_SYNTAX:
            case ARV_GC_ERROR_EMPTY_ENUMERATION:
                result.code = GC_ERR_INVALID_VALUE;
                result.genapiCode = ProducerCommon::GenapiInvalidValue;
                break;
            case ARV_GC_ERROR_INVALID_LENGTH:
                result.code = GC_ERR_INVALID_VALUE;
                result.genapiCode = ProducerCommon::GenapiTooLong;
                break;
            case ARV_GC_ERROR_READ_ONLY:
                result.code = GC_ERR_ACCESS_DENIED;
                result.genapiCode = ProducerCommon::GenapiNotWritable;
                break;
            case ARV_GC_ERROR_SET_FROM_STRING_UNDEFINED:
            case ARV_GC_ERROR_GET_AS_STRING_UNDEFINED:
                result.code = GC_ERR_INVALID_PARAMETER;
                result.genapiCode = ProducerCommon::GenapiWrongType;
                break;
            case ARV_GC_ERROR_NODE_NOT_FOUND:
                result.code = GC_ERR_NOT_AVAILABLE;
                result.genapiCode = ProducerCommon::GenapiUnknownFeature;
                break;
            default:
                result.code = GC_ERR_ERROR;
                result.genapiCode = ProducerCommon::GenapiInvalidValue;
                break;
        }
    } else if (error->domain == arv_device_error_quark()) {
        switch (error->code) {
            // A timeout keeps its own GenTL code, so a caller can tell it from other transport
            // trouble; the GenApi code is the same for both.
            case ARV_DEVICE_ERROR_TIMEOUT:
                result.code = GC_ERR_TIMEOUT;
                result.genapiCode = GenapiTransportFailure;
                break;
            case ARV_DEVICE_ERROR_NOT_CONTROLLER:
            case ARV_DEVICE_ERROR_PROTOCOL_ERROR_ACCESS_DENIED:
            case ARV_DEVICE_ERROR_PROTOCOL_ERROR_WRITE_PROTECT:
                result.code = GC_ERR_ACCESS_DENIED;
                result.genapiCode = ProducerCommon::GenapiAccessDenied;
                break;
            case ARV_DEVICE_ERROR_FEATURE_NOT_FOUND:
                result.code = GC_ERR_NOT_AVAILABLE;
                result.genapiCode = ProducerCommon::GenapiUnknownFeature;
                break;
            case ARV_DEVICE_ERROR_WRONG_FEATURE:
                result.code = GC_ERR_INVALID_PARAMETER;
                result.genapiCode = ProducerCommon::GenapiWrongType;
                break;
            default:
                result.code = GC_ERR_IO;
                result.genapiCode = GenapiTransportFailure;
                break;
        }
    } else {
        // Errors from any other domain are reported as transport failures.
        result.code = GC_ERR_IO;
        result.genapiCode = GenapiTransportFailure;
    }
    g_error_free(error);
    return result;
}

// Runs one Aravis call that reports through a GError.
template <typename Call>
FeatureResult attempt(const std::string& name, Call&& call) {
    // GLib requires the pointer to start as null. Success is judged by this pointer alone, because
    // a returned 0 or null may be a real value.
    GError* error = nullptr;
    call(&error);
    if (error != nullptr) return fromAravis(name, error);
    return std::nullopt;
}

}  // namespace

// With these policies on, Aravis itself refuses an out-of-range value or a forbidden access, and
// fromAravis maps the refusal, for instance out of range to GC_ERR_INVALID_VALUE.
void enableFeatureChecks(ArvDevice* camera) {
    arv_device_set_range_check_policy(camera, ARV_RANGE_CHECK_POLICY_ENABLE);
    arv_device_set_access_check_policy(camera, ARV_ACCESS_CHECK_POLICY_ENABLE);
}

FeatureResult readCameraText(ArvDevice* camera, const std::string& name, std::string& value) {
    ArvGcFeatureNode* node = findNode(camera, name);
    if (node == nullptr) return featureNotFound(name);
    // A command is a feature node too, but it has no value to read.
    if (ARV_IS_GC_COMMAND(node)) return wrongType(name, "a feature with a value");
    return attempt(name, [&](GError** error) {
        const char* text = arv_gc_feature_node_get_value_as_string(node, error);
        // The text belongs to Aravis, so it is copied at once. On failure the caller's value stays
        // as it was; a null text without an error becomes an empty one.
        if (*error == nullptr) value = text != nullptr ? text : "";
    });
}

FeatureResult writeCameraText(ArvDevice* camera, const std::string& name, const std::string& value) {
    ArvGcFeatureNode* node = findNode(camera, name);
    if (node == nullptr) return featureNotFound(name);
    if (ARV_IS_GC_COMMAND(node)) return wrongType(name, "a feature with a value");
    // The node's kind decides how the text is parsed: a float takes "12.5", an enumeration the
    // name of an entry.
    return attempt(name, [&](GError** error) { arv_gc_feature_node_set_value_from_string(node, value.c_str(), error); });
}

// Unlike the text read, a failed call may overwrite value with whatever Aravis returned, so check
// the result before using it.
FeatureResult readCameraInteger(ArvDevice* camera, const std::string& name, int64_t& value) {
    ArvGcFeatureNode* node = findNode(camera, name);
    if (node == nullptr) return featureNotFound(name);
    if (ARV_IS_GC_INTEGER(node)) {
        return attempt(name, [&](GError** error) { value = arv_gc_integer_get_value(ARV_GC_INTEGER(node), error); });
    }
    // The number is the entry's value in the camera description, not its position in the list.
    if (ARV_IS_GC_ENUMERATION(node)) {
        return attempt(name, [&](GError** error) {
            value = arv_gc_enumeration_get_int_value(ARV_GC_ENUMERATION(node), error);
        });
    }
    if (ARV_IS_GC_BOOLEAN(node)) {
        return attempt(name, [&](GError** error) { value = arv_gc_boolean_get_value(ARV_GC_BOOLEAN(node), error); });
    }
    return wrongType(name, "an integer, enumeration or boolean");
}

FeatureResult writeCameraInteger(ArvDevice* camera, const std::string& name, int64_t value) {
    ArvGcFeatureNode* node = findNode(camera, name);
    if (node == nullptr) return featureNotFound(name);
    if (ARV_IS_GC_INTEGER(node)) {
        return attempt(name, [&](GError** error) { arv_gc_integer_set_value(ARV_GC_INTEGER(node), value, error); });
    }
    // With entries valued 0 and 5, passing 5 selects the second one; 1 is no index.
    if (ARV_IS_GC_ENUMERATION(node)) {
        return attempt(name, [&](GError** error) {
            arv_gc_enumeration_set_int_value(ARV_GC_ENUMERATION(node), value, error);
        });
    }
    // Any non-zero number sets the feature to true, so -1 and 2 act like 1.
    if (ARV_IS_GC_BOOLEAN(node)) {
        return attempt(name,
                       [&](GError** error) { arv_gc_boolean_set_value(ARV_GC_BOOLEAN(node), value != 0, error); });
    }
    return wrongType(name, "an integer, enumeration or boolean");
}

FeatureResult readCameraFloat(ArvDevice* camera, const std::string& name, double& value) {
    ArvGcFeatureNode* node = findNode(camera, name);
    if (node == nullptr) return featureNotFound(name);
    if (ARV_IS_GC_FLOAT(node)) {
        return attempt(name, [&](GError** error) { value = arv_gc_float_get_value(ARV_GC_FLOAT(node), error); });
    }
    // Integers are widened so that callers may read either numeric kind; beyond 2^53 the double
    // can no longer hold each integer exactly.
    if (ARV_IS_GC_INTEGER(node)) {
        return attempt(name, [&](GError** error) {
            value = static_cast<double>(arv_gc_integer_get_value(ARV_GC_INTEGER(node), error));
        });
    }
    return wrongType(name, "a float or integer");
}

// Stricter than the read: an integer feature is refused, so 12.7 is never silently cut to 12.
FeatureResult writeCameraFloat(ArvDevice* camera, const std::string& name, double value) {
    ArvGcFeatureNode* node = findNode(camera, name);
    if (node == nullptr) return featureNotFound(name);
    if (ARV_IS_GC_FLOAT(node)) {
        return attempt(name, [&](GError** error) { arv_gc_float_set_value(ARV_GC_FLOAT(node), value, error); });
    }
    return wrongType(name, "a float");
}

// Success means that Aravis issued the command without an error; whether the camera has finished
// the action is not polled here.
FeatureResult executeCameraCommand(ArvDevice* camera, const std::string& name) {
    ArvGcFeatureNode* node = findNode(camera, name);
    if (node == nullptr) return featureNotFound(name);
    if (!ARV_IS_GC_COMMAND(node)) return wrongType(name, "a command");
    return attempt(name, [&](GError** error) { arv_gc_command_execute(ARV_GC_COMMAND(node), error); });
}

std::vector<std::string> cameraFeatureNames(ArvDevice* camera) {
    // The feature nodes are the children of the description's root element;
    // a walk from "Root" through the categories would miss those in none.
    std::vector<std::string> names;
    // Without a description the walk below does not start and the list gets no names from it.
    ArvGc* genicam = arv_device_get_genicam(camera);
    ArvDomNode* description = genicam != nullptr ? arv_dom_node_get_first_child(ARV_DOM_NODE(genicam)) : nullptr;
    // Two steps down: the first child of the document is the root element, and that element's
    // children are walked in document order.
    for (ArvDomNode* child = description != nullptr ? arv_dom_node_get_first_child(description) : nullptr;
         child != nullptr; child = arv_dom_node_get_next_sibling(child)) {
        // The children also include nodes that are not features, which have no feature name to ask
        // for.
        if (!ARV_IS_GC_FEATURE_NODE(child)) continue;
        const char* name = arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(child));
        if (name != nullptr && *name != '\0') names.emplace_back(name);
    }
    // Lists the standard names that findNode serves through an older spelling, so that a listed
    // name can be used. A camera with only "ExposureTimeAbs" shows both names; one that has
    // "ExposureTime" itself gets no duplicate.
    for (const auto& [standard, older] : olderNames) {
        const std::string served(standard);
        if (arv_device_get_feature(camera, served.c_str()) == nullptr &&
            arv_device_get_feature(camera, std::string(older).c_str()) != nullptr) {
            names.push_back(served);
        }
    }
    return names;
}

// Uses the same lookup as the accesses, so it is also true for a name served by its older
// spelling. It says nothing about whether the feature can be read or written now.
bool cameraHasFeature(ArvDevice* camera, const std::string& name) { return findNode(camera, name) != nullptr; }

}  // namespace ArvCti
