// The producer stays loaded from its first load to the end of the process.
// It carries the MinGW threads run-time (winpthread) statically, and that
// run-time takes a thread-local-storage slot at its first use in each loaded
// copy and never gives it back: a host that loads and unloads the producer at
// every Init/Dispose would run the process out of slots (1,088 in all) and
// abort after about a thousand cycles. Kept loaded, the producer is loaded
// once and takes its slot once; a reload finds the same copy. Its state is
// set up again at every GCInitLib, as for a host that keeps it loaded.
#include "platform/WindowsHeaders.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Should this fail, the producer still works; it is then unloaded
        // with its last user, as any DLL.
        HMODULE pinned = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(module), &pinned);
    }
    return TRUE;
}
