// Small helpers shared by the binding tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "gentl/Errors.h"
#include "platform/Platform.h"
#include "platform/ToolSupport.h"
#include "tests/gentl/ScriptedProducer.h"

namespace GenTLTests {

inline std::string besideProgram(const std::string& fileName) {
    return Platform::executableDirectory() + "/" + fileName;
}

// Sets (or, with null, removes) an environment variable for one scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name), saved_(Platform::environmentVariable(name)) {
        Platform::setEnvironmentVariable(name, value);
    }
    ~ScopedVariable() { Platform::setEnvironmentVariable(name_, saved_ ? saved_->c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> saved_;
};

// The scripted producer, loaded by the test itself: the binding loading the
// same file shares its script.
class ScriptedFile {
public:
    explicit ScriptedFile(const std::string& fileName = ScriptedProducer::fileName)
        : path_(besideProgram(fileName)) {
        std::string reason;
        module_ = Platform::loadLibrary(path_, reason);
        if (module_ == nullptr) throw std::runtime_error("cannot load " + path_ + ": " + reason);
        auto entry = reinterpret_cast<ScriptedProducer::ScriptFn>(Platform::findSymbol(module_, "Scripted_Script"));
        if (entry == nullptr) throw std::runtime_error(path_ + " has no Scripted_Script");
        script_ = entry();
        *script_ = ScriptedProducer::Script{};
    }
    ~ScriptedFile() { Platform::freeLibrary(module_); }
    ScriptedFile(const ScriptedFile&) = delete;
    ScriptedFile& operator=(const ScriptedFile&) = delete;

    ScriptedProducer::Script& script() { return *script_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    void* module_ = nullptr;
    ScriptedProducer::Script* script_ = nullptr;
};

// Names a parameterised case by the `name` field of its parameter.
struct CaseName {
    template <typename Param>
    std::string operator()(const testing::TestParamInfo<Param>& param) const {
        return param.param.name;
    }
};

// Runs `action`, expects an exception of type E and returns it for closer
// checks of its fields.
template <typename E>
E thrownBy(const std::function<void()>& action) {
    try {
        action();
    } catch (const E& error) {
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "another exception: " << other.what();
        throw;
    }
    ADD_FAILURE() << "nothing was thrown";
    throw std::logic_error("nothing was thrown");
}

}  // namespace GenTLTests
