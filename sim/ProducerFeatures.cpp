// The features of the camera (behind the device's port), the card (the
// device) and the data stream, and what the commands do.
#include "sim/Call.h"
#include "sim/Outputs.h"
#include "sim/Producer.h"
#include "sim/Services.h"
#include "sim/TextValues.h"

namespace SimCti {
namespace {

constexpr size_t maximumUserTextLength = 4096;
const std::string featureListQuery = "@!features";

// The text goes in twice, as the failure's only argument and as its message. The entry points use
// it for null pointers before they take the lock or turn a C string into std::string, which must
// not be built from null.
GenapiFailure invalidArgument(const std::string& what) {
    return GenapiFailure{GenapiInvalidArgument, {GenapiArgument::ofText(what)}, what};
}

}  // namespace

// initLib calls this with mutex_ held, once settings_ has been loaded. The three sets are replaced
// rather than updated, so values written before the last close do not carry over into the next
// initialisation.
void Producer::buildFeaturesLocked() {
    camera_ = FeatureSet();
    Feature width = integerFeature("Width", settings_.width, true, minimumWidth, maximumWidth);
    // Marks a feature whose value writeLocked must not change during acquisition. Height and
    // PixelFormat carry the same mark; ExposureTime does not and stays writable while frames run.
    width.changesPayload = true;
    camera_.add(width);
    Feature height = integerFeature("Height", settings_.height, true, minimumHeight, maximumHeight);
    height.changesPayload = true;
    camera_.add(height);
    // Every format the tools read: the frames keep their byte pattern
    // (sim/SimFrame.h) whatever the format, so each one is checked exactly.
    std::vector<std::string> formats;
    for (const auto& pixel : PixelFormats::all) formats.emplace_back(pixel.name);
    Feature format = enumerationFeature("PixelFormat", settings_.pixelFormat, std::move(formats));
    format.changesPayload = true;
    camera_.add(format);
    // The 0 only holds the place until the end of the camera set, where the real size is filled
    // in.
    camera_.add(integerFeature("PayloadSize", 0, false));
    camera_.add(floatFeature("ExposureTime", settings_.exposureUs, minimumExposureUs, maximumExposureUs));
    camera_.add(floatFeature("AcquisitionFrameRate", settings_.frameRate, minimumFrameRate, maximumFrameRate));
    camera_.add(enumerationFeature("TriggerMode", "Off", {"Off", "On"}));
    // executeLocked compares the texts of TriggerMode and TriggerSource literally, so an entry
    // renamed here has to be renamed there too, or its triggers are silently ignored.
    camera_.add(enumerationFeature("TriggerSource", "Software", {"Software", "CycleControl"}));
    camera_.add(commandFeature("TriggerSoftware"));
    camera_.add(commandFeature("AcquisitionStart"));
    camera_.add(commandFeature("AcquisitionStop"));
    camera_.add(stringFeature("DeviceVendorName", "Simulated Vision", false));
    camera_.add(stringFeature("DeviceModelName", "SimCam 640", false));
    camera_.add(stringFeature("DeviceSerialNumber", "SIM-00000001", false));
    camera_.add(stringFeature("DeviceFirmwareVersion", "1.0.0", false));
    camera_.add(stringFeature("DeviceUserText", "", true, maximumUserTextLength));
    // Computed only now that the geometry and pixel format are in the set. writeLocked repeats
    // this after a camera write, which keeps the read-only value in step.
    camera_.find("PayloadSize")->integer = payloadSizeLocked();

    card_ = FeatureSet();
    card_.add(commandFeature("StartCycle"));
    card_.add(floatFeature("CycleMinimumPeriod", 100, 1, 1000000));
    card_.add(enumerationFeature("LineTermination", "On", {"Off", "On"}));
    card_.add(stringFeature("DeviceVendorName", "Simulated Vision", false));
    card_.add(stringFeature("DeviceModelName", "SimCti Card", false));

    streamFeatures_ = FeatureSet();
    // These zeros are not meant to be read: moduleLocked refreshes the stream's values from the
    // camera each time a stream handle is looked up.
    streamFeatures_.add(integerFeature("Width", 0, false));
    streamFeatures_.add(integerFeature("Height", 0, false));
    streamFeatures_.add(integerFeature("PayloadSize", 0, false));
    // The feature exists only when the setting asks for it, so code that looks it up must expect
    // null.
    if (settings_.bufferHeight) streamFeatures_.add(integerFeature("BufferHeight", 0, false));
    buildNodeMapsLocked();
}

// The stream's values are copies of the camera's, pulled on demand instead of pushed on each
// camera write. The camera set must have been built, as its lookups are dereferenced untested.
void Producer::refreshStreamFeaturesLocked() {
    const int64_t height = camera_.find("Height")->integer;
    streamFeatures_.find("Width")->integer = camera_.find("Width")->integer;
    streamFeatures_.find("Height")->integer = height;
    streamFeatures_.find("PayloadSize")->integer = payloadSizeLocked();
    if (Feature* bufferHeight = streamFeatures_.find("BufferHeight")) bufferHeight->integer = height;
}

// Turns a handle into the feature set behind it, with the kind that decides what its commands and
// writes do. The result points into the producer's own sets, so it is to be used only while mutex_
// stays held. An unknown handle gives nullopt, which the callers report as an invalid handle.
std::optional<Producer::Module> Producer::moduleLocked(void* handle) {
    // Shared by transport layer and interface handles: they are valid modules, but have no
    // features to list.
    static FeatureSet none;
    const std::string label = services().labels.of(handle);
    if (ports_.count(handle) != 0) return Module{&camera_, label, Module::Camera};
    if (findDev(handle) != nullptr) return Module{&card_, label, Module::Card};
    if (findDs(handle) != nullptr) {
        refreshStreamFeaturesLocked();
        return Module{&streamFeatures_, label, Module::DataStream};
    }
    if (findTl(handle) != nullptr || findIf(handle) != nullptr) return Module{&none, label, Module::Card};
    return std::nullopt;
}

namespace {

GenapiFailure invalidModule(const void* handle) {
    const std::string label = services().labels.of(handle);
    return GenapiFailure{GenapiInvalidHandle,
                         {GenapiArgument::ofText(label),
                          GenapiArgument::ofInteger(static_cast<int64_t>(reinterpret_cast<uintptr_t>(handle)))},
                         "module handle " + label + " is not open"};
}

}  // namespace

// Checks first and stores last, so a refused write leaves the feature as it was. checkWrite has to
// reject unknown names, because the find after it is dereferenced without a test.
std::optional<GenapiFailure> Producer::writeLocked(const Module& module, const std::string& name,
                                                   const std::string& value) {
    if (auto failure = module.features->checkWrite(module.label, name, value)) return failure;
    const Feature* feature = module.features->find(name);
    // Only a real change is refused. With Width at 640 during acquisition, writing "640" passes
    // and "800" is denied; the parsed comparison also lets through another spelling of the same
    // integer.
    if (feature->changesPayload && acquiringLocked() && feature->valueText() != value &&
        !(feature->type == FeatureType::Integer && parseInteger(value) == feature->integer)) {
        return GenapiFailure{GenapiAccessDenied,
                             {GenapiArgument::ofText(name), GenapiArgument::ofText(value)},
                             module.label + " feature \"" + name + "\" cannot change to \"" + value +
                                 "\" while acquisition runs"};
    }
    module.features->store(name, value);
    if (module.kind == Module::Camera) {
        camera_.find("PayloadSize")->integer = payloadSizeLocked();
        updateFreeRunLocked();  // trigger mode, frame rate and exposure time steer the camera thread
    }
    return std::nullopt;
}

// Success means the command was accepted, not that a frame will come: TriggerSoftware with
// TriggerMode "Off", or with the source set to "CycleControl", does nothing and still returns no
// failure. wakeCamera is only ever set to true here, so the caller must start it at false.
std::optional<GenapiFailure> Producer::executeLocked(const Module& module, const std::string& name,
                                                     bool& wakeCamera) {
    if (auto failure = module.features->checkCommand(module.label, name)) return failure;
    bool anyStreamStarted = false;
    for (const auto& [handle, stream] : streams_) anyStreamStarted = anyStreamStarted || stream.started;
    const bool triggered = camera_.find("TriggerMode")->text == "On";
    const std::string& source = camera_.find("TriggerSource")->text;
    auto trigger = [&] {
        // An exposure starts now; the frame arrives after exposure and transfer.
        if (cameraStarted_ && anyStreamStarted) {
            // The entry is the time the frame is due, not the time of the trigger. Without a
            // started camera and at least one started stream nothing is queued, and the command
            // still succeeds.
            triggers_.push_back(Clock::now() + frameLatencyLocked());
            wakeCamera = true;
        }
    };
    if (module.kind == Module::Camera) {
        if (name == "AcquisitionStart") {
            cameraStarted_ = true;
            updateFreeRunLocked();
        } else if (name == "AcquisitionStop") {
            cameraStarted_ = false;
            // Drops exposures that are not due yet. AcquisitionStart does not empty the queue, so
            // entries left here would still be waiting after a restart.
            triggers_.clear();
            updateFreeRunLocked();
        } else if (name == "TriggerSoftware" && triggered && source == "Software") {
            trigger();
        }
    } else if (module.kind == Module::Card && name == "StartCycle" && triggered && source == "CycleControl" &&
               settings_.remoteDevice) {
        // The card's cycle reaches the camera only with the remote device enabled in the settings
        // and the camera set to take its triggers from "CycleControl".
        trigger();
    }
    return std::nullopt;
}

GC_ERROR Producer::genapiSetString(void* module, const char* name, const char* value) {
    Call call("GenapiSetString");
    call.handle(module).text(name).text(value);
    // An injected result is returned before the arguments are checked or the lock is taken, so the
    // feature stays unchanged.
    if (auto injected = call.begin(name)) return *injected;
    if (name == nullptr || value == nullptr) return call.genapiFail(invalidArgument("null feature name or value"));
    std::lock_guard<std::mutex> guard(mutex_);
    const auto target = moduleLocked(module);
    if (!target) return call.genapiFail(invalidModule(module));
    if (auto failure = writeLocked(*target, name, value)) return call.genapiFail(*failure);
    return call.ok();
}

// Only query and size must be non-null here; buffer is handed to writeString as it came. A leading
// '@' marks a query, and other text, even empty, is read as a feature name.
GC_ERROR Producer::genapiGetString(void* module, const char* query, char* buffer, size_t* size) {
    Call call("GenapiGetString");
    call.handle(module).text(query);
    if (auto injected = call.begin(query)) return *injected;
    if (query == nullptr || size == nullptr) return call.genapiFail(invalidArgument("null query or size"));
    std::lock_guard<std::mutex> guard(mutex_);
    const auto target = moduleLocked(module);
    if (!target) return call.genapiFail(invalidModule(module));
    const std::string text = query;
    std::string value;
    if (!text.empty() && text[0] == '@') {
        // "@!features" lists every feature; "@!features =? NAME" answers
        // "NAME\n" when the module has it and "" when not.
        const std::string askOne = featureListQuery + " =? ";
        if (text == featureListQuery) {
            for (const std::string& feature : target->features->names()) value += feature + "\n";
        } else if (text.compare(0, askOne.size(), askOne) == 0) {
            // For "@!features =? Width" the prefix is 14 characters long, so wanted becomes
            // "Width". A text shorter than the prefix compares unequal and ends as an unknown
            // query.
            const std::string wanted = text.substr(askOne.size());
            if (target->features->find(wanted) != nullptr) value = wanted + "\n";
        } else {
            return call.genapiFail(GenapiFailure{GenapiUnknownQuery, {GenapiArgument::ofText(text)},
                                                 "unknown query \"" + text + "\""});
        }
    } else if (auto failure = target->features->read(target->label, text, value)) {
        return call.genapiFail(*failure);
    }
    return writeString(call, value, buffer, size);
}

GC_ERROR Producer::genapiGetInteger(void* module, const char* name, int64_t* value) {
    Call call("GenapiGetInteger");
    call.handle(module).text(name);
    if (auto injected = call.begin(name)) return *injected;
    if (name == nullptr || value == nullptr) return call.genapiFail(invalidArgument("null feature name or value"));
    std::lock_guard<std::mutex> guard(mutex_);
    const auto target = moduleLocked(module);
    if (!target) return call.genapiFail(invalidModule(module));
    if (auto failure = target->features->readInteger(target->label, name, *value)) return call.genapiFail(*failure);
    return call.ok();
}

GC_ERROR Producer::genapiExecuteCommand(void* module, const char* name) {
    Call call("GenapiExecuteCommand");
    call.handle(module).text(name);
    if (auto injected = call.begin(name)) return *injected;
    if (name == nullptr) return call.genapiFail(invalidArgument("null command name"));
    // Carries the request to wake the camera thread out of the locked block.
    bool wakeCamera = false;
    GC_ERROR result;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        const auto target = moduleLocked(module);
        if (!target) return call.genapiFail(invalidModule(module));
        const auto failure = executeLocked(*target, name, wakeCamera);
        result = failure ? call.genapiFail(*failure) : call.ok();
    }
    // Notified after the lock is released, so the woken thread does not run straight into a held
    // mutex. The wake-up still finds its trigger, which was queued under that mutex.
    if (wakeCamera) cameraChanged_.notify_all();
    return result;
}

}  // namespace SimCti
