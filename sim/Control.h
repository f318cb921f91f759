// The control commands of SimCti_Control (0 ok, -1 refused with the reason
// as answer, -1016 answer buffer too small with *size set to the need):
//   reset                      settings, faults, log, traces, counts, labels back to defaults
//   log | log reset | log traces
//                              the call log, one line per call, oldest first; "log traces"
//                              lists GrabberTrace calls in it too (until reset; always
//                              with SIMCTI_CALL_LOG_FILE)
//   fail <Entry>[:<name>] <n> <code> [text]
//                              the n-th next call of Entry (naming feature <name>) fails once;
//                              Genapi* entries return <code> with a GenApi block
//                              {code, [name], text}; "fail clear" drops all;
//                              DSGetBufferInfo:<cmd> names one information command;
//                              code 0 answers success without touching the outputs
//                              (a null handle from an open, say)
//   delay <Entry> <n> <ms>     the n-th next call of Entry sleeps first
//   traces | traces raw | traces reset | traces dropped
//                              rendered "<L> <text>" / one line per sink call:
//                              "<L> 0x<id> <letters or text> <words...>" /
//                              "records N texts M" dropped from the kept window
//   counts                     open_handles= announced= queued= produced= delivered= lost= waiters=
//                              outside_calls= (calls while not initialised, see LibraryWindow.h)
//   push                       one frame now into every started stream: "delivered=N lost=N"
//   set <SIMCTI_...> <value>   a setting for the next GCInitLib
//   label <pointer>            the label of a handle ("DS1")
#pragma once

#include <cstddef>
#include <cstdint>

namespace SimCti {

int32_t control(const char* command, char* answer, size_t* size);

}  // namespace SimCti
