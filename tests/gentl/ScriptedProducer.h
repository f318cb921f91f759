// A producer for the binding tests that answers with whatever a test scripts:
// the shapes of error, string and buffer-information answers that a sound
// producer never gives. Everything about modules, features and traces is
// tested on the simulated producer instead.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gentl/ProducerApi.h"

namespace ScriptedProducer {

inline constexpr const char* fileName = "gentl_scripted.cti";
// The same producer with only the names the library calls; then without the
// two parent queries as well; and without GenapiGetLastError, a called name.
inline constexpr const char* calledOnlyFileName = "gentl_scripted_calledonly.cti";
inline constexpr const char* withoutParentQueriesFileName = "gentl_scripted_noparents.cti";
inline constexpr const char* withoutGenapiLastErrorFileName = "gentl_scripted_nolasterror.cti";

// One string query call as the producer saw it.
struct QueryCall {
    bool nullBuffer;
    size_t sizeIn;
};

struct Script {
    // Set by the test after loading, left alone by a fresh load: tells
    // whether the file was really unloaded in between.
    int marker;

    GC_ERROR initResult;
    int initCalls;
    int closeCalls;

    // GCGetLastError: returns lastErrorResult; writes the first lastErrorBytes
    // of lastErrorText (no more than the buffer holds) and reports
    // lastErrorReportedSize.
    GC_ERROR lastErrorResult;
    GC_ERROR lastErrorCode;
    char lastErrorText[512];
    size_t lastErrorBytes;
    size_t lastErrorReportedSize;
    int lastErrorCalls;

    // TLGetInterfaceID and GenapiGetString: a NULL buffer gets answerBytes as
    // the size; a buffer below answerBytes gets -1016; otherwise the bytes are
    // copied and the size becomes reportedOnSuccess (0: answerBytes).
    char answer[20000];
    size_t answerBytes;
    size_t reportedOnSuccess;
    QueryCall queryCalls[8];
    int queryCallCount;

    // GenapiExecuteCommand returns commandResult. GenapiGetLastError: a NULL
    // buffer gets blockSizeFirst; then blockSizeSecond bytes of block are
    // copied and reported. Each call returns blockResult.
    GC_ERROR commandResult;
    GC_ERROR blockResult;
    unsigned char block[512];
    size_t blockSizeFirst;
    size_t blockSizeSecond;
    int blockCalls;

    // DSGetBufferInfo: returns infoResult with infoType and infoSize; copies
    // min(infoSize, capacity) bytes of infoValue.
    GC_ERROR infoResult;
    INFO_DATATYPE infoType;
    size_t infoSize;
    uint64_t infoValue;

    // GrabberTrace: the calls and what the last one was given.
    int traceCalls;
    char traceLevel;
    uint64_t traceId;
    char traceText[64];
    bool traceDataNull;

    // TLUpdateInterfaceList: sets the flag to `changed`, returns updateResult.
    GC_ERROR updateResult;
    bool8_t changed;

    // CorvaneEventsGetData: returns eventsResult, receives nothing.
    GC_ERROR eventsResult;
    int eventsCalls;

    // The open chain: TLOpen, TLOpenInterface, IFOpenDevice and
    // DevOpenDataStream hand out fixed handles (the addresses of tl, iface,
    // device, stream); DevGetParentIF and DSGetParentDev answer the parent
    // and return parentResult; each close counts its calls.
    char tl, iface, device, stream;
    GC_ERROR parentResult;
    int parentCalls;
    int tlCloseCalls, ifCloseCalls, devCloseCalls, dsCloseCalls;
};

// Exported as "Scripted_Script": the producer's one script, zero-filled at load.
using ScriptFn = Script* (*)();

}  // namespace ScriptedProducer
