// A P/Invoke binding of the vantixcam library for .NET and Mono hosts.
//
// The library exports C++ functions, so each one is bound by its exported
// name: the Microsoft-decorated name in vantixcam.dll on Windows, the
// Itanium-mangled name in libvantixcam.so on Linux. DllImport("vantixcam")
// finds either file through the usual search (beside the program or on PATH
// on Windows, LD_LIBRARY_PATH or the linker's folders on Linux).
//
// Every function returns 0 or -1. On -1 the library has written the reason,
// without a line end, on the process's standard output; on Linux this binding
// captures it and gives it in Camera.LastMessage (on Windows it stays on the
// console, where the host's user sees it).
using System;
using System.Runtime.InteropServices;
using System.Text;

namespace Vantixcam
{
    // The exports of vantixcam.dll, by the names an MSVC-built host links against.
    internal static class WindowsExports
    {
        const string Library = "vantixcam";

        [DllImport(Library, EntryPoint = "?Corvane_Init@@YAHH@Z", CallingConvention = CallingConvention.Cdecl)]
        internal static extern int Init(int passiveMode);
        [DllImport(Library, EntryPoint = "?Corvane_Init@@YAHHH@Z", CallingConvention = CallingConvention.Cdecl)]
        internal static extern int Init(int passiveMode, int useStartCycle);
        [DllImport(Library, EntryPoint = "?Corvane_Dispose@@YAHXZ", CallingConvention = CallingConvention.Cdecl)]
        internal static extern int Dispose();
        [DllImport(Library, EntryPoint = "?Corvane_CameraStart@@YAHXZ", CallingConvention = CallingConvention.Cdecl)]
        internal static extern int CameraStart();
        [DllImport(Library, EntryPoint = "?Corvane_CameraStop@@YAHXZ", CallingConvention = CallingConvention.Cdecl)]
        internal static extern int CameraStop();
        [DllImport(Library, EntryPoint = "?Corvane_SetTriggerSoftware@@YAHPEAX_J@Z", CallingConvention = CallingConvention.Cdecl)]
        internal static extern int SetTriggerSoftware(IntPtr destination, long length);
        [DllImport(Library, EntryPoint = "?Corvane_SetExposureTime@@YAHN@Z", CallingConvention = CallingConvention.Cdecl)]
        internal static extern int SetExposureTime(double exposure);
        [DllImport(Library, EntryPoint = "?Corvane_SetConfigration@@YAHPEBD0@Z", CallingConvention = CallingConvention.Cdecl)]
        internal static extern int SetConfigration([MarshalAs(UnmanagedType.LPStr)] string name, [MarshalAs(UnmanagedType.LPStr)] string value);
        [DllImport(Library, EntryPoint = "?Corvane_SetConfigration@@YAHPEBDH@Z", CallingConvention = CallingConvention.Cdecl)]
        internal static extern int SetConfigration([MarshalAs(UnmanagedType.LPStr)] string name, int value);
        [DllImport(Library, EntryPoint = "?Corvane_SetCardConfigration@@YAHPEBD0@Z", CallingConvention = CallingConvention.Cdecl)]
        internal static extern int SetCardConfigration([MarshalAs(UnmanagedType.LPStr)] string name, [MarshalAs(UnmanagedType.LPStr)] string value);
        [DllImport(Library, EntryPoint = "?Corvane_SetCardConfigration@@YAHPEBDH@Z", CallingConvention = CallingConvention.Cdecl)]
        internal static extern int SetCardConfigration([MarshalAs(UnmanagedType.LPStr)] string name, int value);
        [DllImport(Library, EntryPoint = "?Corvane_GetConfigration@@YAHPEBDPEAD@Z", CallingConvention = CallingConvention.Cdecl)]
        internal static extern int GetConfigration([MarshalAs(UnmanagedType.LPStr)] string name, [Out] byte[] destination);
    }

    // The exports of libvantixcam.so, by their mangled names.
    internal static class LinuxExports
    {
        const string Library = "vantixcam";

        [DllImport(Library, EntryPoint = "_Z12Corvane_Initi")]
        internal static extern int Init(int passiveMode);
        [DllImport(Library, EntryPoint = "_Z12Corvane_Initii")]
        internal static extern int Init(int passiveMode, int useStartCycle);
        [DllImport(Library, EntryPoint = "_Z15Corvane_Disposev")]
        internal static extern int Dispose();
        [DllImport(Library, EntryPoint = "_Z19Corvane_CameraStartv")]
        internal static extern int CameraStart();
        [DllImport(Library, EntryPoint = "_Z18Corvane_CameraStopv")]
        internal static extern int CameraStop();
        [DllImport(Library, EntryPoint = "_Z26Corvane_SetTriggerSoftwarePvx")]
        internal static extern int SetTriggerSoftware(IntPtr destination, long length);
        [DllImport(Library, EntryPoint = "_Z23Corvane_SetExposureTimed")]
        internal static extern int SetExposureTime(double exposure);
        [DllImport(Library, EntryPoint = "_Z23Corvane_SetConfigrationPKcS0_")]
        internal static extern int SetConfigration([MarshalAs(UnmanagedType.LPStr)] string name, [MarshalAs(UnmanagedType.LPStr)] string value);
        [DllImport(Library, EntryPoint = "_Z23Corvane_SetConfigrationPKci")]
        internal static extern int SetConfigration([MarshalAs(UnmanagedType.LPStr)] string name, int value);
        [DllImport(Library, EntryPoint = "_Z27Corvane_SetCardConfigrationPKcS0_")]
        internal static extern int SetCardConfigration([MarshalAs(UnmanagedType.LPStr)] string name, [MarshalAs(UnmanagedType.LPStr)] string value);
        [DllImport(Library, EntryPoint = "_Z27Corvane_SetCardConfigrationPKci")]
        internal static extern int SetCardConfigration([MarshalAs(UnmanagedType.LPStr)] string name, int value);
        [DllImport(Library, EntryPoint = "_Z23Corvane_GetConfigrationPKcPc")]
        internal static extern int GetConfigration([MarshalAs(UnmanagedType.LPStr)] string name, [Out] byte[] destination);
    }

    // The C library's standard output, redirected into a pipe around a call
    // so that the library's message can be read back (Linux).
    internal sealed class CapturedOutput : IDisposable
    {
        [DllImport("libc", SetLastError = true)] static extern int pipe([Out] int[] descriptors);
        [DllImport("libc", SetLastError = true)] static extern int dup(int descriptor);
        [DllImport("libc", SetLastError = true)] static extern int dup2(int from, int to);
        [DllImport("libc", SetLastError = true)] static extern int close(int descriptor);
        [DllImport("libc", SetLastError = true)] static extern IntPtr read(int descriptor, byte[] buffer, UIntPtr count);
        [DllImport("libc")] static extern int fflush(IntPtr stream);

        const int StandardOutput = 1;
        readonly int saved = -1;
        readonly int readEnd = -1;
        string text;

        internal CapturedOutput()
        {
            var ends = new int[2];
            fflush(IntPtr.Zero);
            if (pipe(ends) != 0) return;
            saved = dup(StandardOutput);
            if (saved < 0 || dup2(ends[1], StandardOutput) < 0)
            {
                close(ends[0]);
                close(ends[1]);
                if (saved >= 0) close(saved);
                saved = -1;
                return;
            }
            close(ends[1]);
            readEnd = ends[0];
        }

        // Ends the capture (at the first call) and returns what was written.
        // A message is one short line, far below what a pipe holds before
        // the writer would wait.
        internal string Text()
        {
            if (text != null) return text;
            if (saved < 0) return text = "";
            fflush(IntPtr.Zero);
            dup2(saved, StandardOutput);
            close(saved);
            var all = new StringBuilder();
            var buffer = new byte[4096];
            for (;;)
            {
                long got = (long)read(readEnd, buffer, (UIntPtr)buffer.Length);
                if (got <= 0) break;
                all.Append(Encoding.UTF8.GetString(buffer, 0, (int)got));
            }
            close(readEnd);
            return text = all.ToString();
        }

        public void Dispose() { Text(); }
    }

    // The twelve functions for a .NET host. Failed calls return -1 as the
    // library does; LastMessage holds the library's reason when it was captured.
    public static class Camera
    {
        static readonly bool OnWindows = Environment.OSVersion.Platform == PlatformID.Win32NT;

        // Large enough for any value a feature can have: the library's read
        // has no size argument.
        public const int FeatureBufferSize = 4096;

        [ThreadStatic] static string lastMessage;
        public static string LastMessage { get { return lastMessage ?? ""; } }

        static int Call(Func<int> function)
        {
            if (OnWindows)
            {
                lastMessage = "";
                return function();
            }
            using (var output = new CapturedOutput())
            {
                int result = function();
                lastMessage = output.Text();
                return result;
            }
        }

        public static int Init(int passiveMode)
        {
            return Call(() => OnWindows ? WindowsExports.Init(passiveMode) : LinuxExports.Init(passiveMode));
        }

        public static int Init(int passiveMode, int useStartCycle)
        {
            return Call(() => OnWindows ? WindowsExports.Init(passiveMode, useStartCycle)
                                        : LinuxExports.Init(passiveMode, useStartCycle));
        }

        public static int Dispose()
        {
            return Call(() => OnWindows ? WindowsExports.Dispose() : LinuxExports.Dispose());
        }

        public static int CameraStart()
        {
            return Call(() => OnWindows ? WindowsExports.CameraStart() : LinuxExports.CameraStart());
        }

        public static int CameraStop()
        {
            return Call(() => OnWindows ? WindowsExports.CameraStop() : LinuxExports.CameraStop());
        }

        // Takes one frame into the whole of frame, which is pinned for the call.
        public static int SetTriggerSoftware(byte[] frame)
        {
            if (frame == null) throw new ArgumentNullException("frame");
            GCHandle pinned = GCHandle.Alloc(frame, GCHandleType.Pinned);
            try
            {
                IntPtr address = pinned.AddrOfPinnedObject();
                long length = frame.LongLength;
                return Call(() => OnWindows ? WindowsExports.SetTriggerSoftware(address, length)
                                            : LinuxExports.SetTriggerSoftware(address, length));
            }
            finally
            {
                pinned.Free();
            }
        }

        public static int SetExposureTime(double exposure)
        {
            return Call(() => OnWindows ? WindowsExports.SetExposureTime(exposure) : LinuxExports.SetExposureTime(exposure));
        }

        public static int SetConfigration(string name, string value)
        {
            return Call(() => OnWindows ? WindowsExports.SetConfigration(name, value) : LinuxExports.SetConfigration(name, value));
        }

        public static int SetConfigration(string name, int value)
        {
            return Call(() => OnWindows ? WindowsExports.SetConfigration(name, value) : LinuxExports.SetConfigration(name, value));
        }

        public static int SetCardConfigration(string name, string value)
        {
            return Call(() => OnWindows ? WindowsExports.SetCardConfigration(name, value)
                                        : LinuxExports.SetCardConfigration(name, value));
        }

        public static int SetCardConfigration(string name, int value)
        {
            return Call(() => OnWindows ? WindowsExports.SetCardConfigration(name, value)
                                        : LinuxExports.SetCardConfigration(name, value));
        }

        // Reads a feature as text; null when the call fails.
        public static string GetConfigration(string name)
        {
            var text = new byte[FeatureBufferSize];
            int result = Call(() => OnWindows ? WindowsExports.GetConfigration(name, text) : LinuxExports.GetConfigration(name, text));
            if (result != 0) return null;
            int length = Array.IndexOf(text, (byte)0);
            return Encoding.UTF8.GetString(text, 0, length < 0 ? text.Length : length);
        }
    }
}
