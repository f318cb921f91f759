// A small .NET host of the vantixcam library, as examples/grab-frames.cpp:
// opens the camera, sizes its frame buffer from the camera's PayloadSize,
// grabs frames one software trigger at a time, checks that each is new, and
// stops. Then shows a refused call with the library's message.
//
// Usage: GrabFrames.exe [FRAMES]   (default 10)
// The producer comes from the environment, e.g. the simulated one:
//   CORVANE_COAXPRESS_GENTL64_CTI=/usr/lib/vantixcam/simcti.cti mono GrabFrames.exe
using System;
using System.Linq;
using Vantixcam;

static class GrabFrames
{
    static bool Succeeded(int result, string call)
    {
        if (result == 0) return true;
        Console.Error.WriteLine("GrabFrames: {0} failed: {1}", call, Camera.LastMessage);
        return false;
    }

    static bool Grab(long frames)
    {
        // Each frame is commanded by SetTriggerSoftware itself.
        if (!Succeeded(Camera.SetConfigration("TriggerSource", "Software"), "TriggerSource") ||
            !Succeeded(Camera.SetConfigration("TriggerMode", "On"), "TriggerMode"))
        {
            return false;
        }
        string payload = Camera.GetConfigration("PayloadSize");
        long frameBytes;
        if (payload == null || !long.TryParse(payload, out frameBytes) || frameBytes <= 0)
        {
            Console.Error.WriteLine("GrabFrames: the camera's PayloadSize is \"{0}\" {1}", payload, Camera.LastMessage);
            return false;
        }
        var frame = new byte[frameBytes];
        byte[] previous = null;

        if (!Succeeded(Camera.CameraStart(), "CameraStart")) return false;
        bool ok = true;
        for (long i = 1; i <= frames && ok; ++i)
        {
            ok = Succeeded(Camera.SetTriggerSoftware(frame), "SetTriggerSoftware");
            // A camera's noise (or the simulated camera's frame number) makes
            // every frame differ: the same bytes twice would be a stale copy.
            if (ok && previous != null && frame.SequenceEqual(previous))
            {
                Console.Error.WriteLine("GrabFrames: frame {0} repeats the one before", i);
                ok = false;
            }
            previous = (byte[])frame.Clone();
        }
        // Stop in any case; the first failure is the one reported.
        bool stopped = Succeeded(Camera.CameraStop(), "CameraStop");
        if (ok) Console.WriteLine("grabbed {0} frames of {1} bytes, each one new", frames, frameBytes);
        return ok && stopped;
    }

    static int Main(string[] arguments)
    {
        long frames = 10;
        if (arguments.Length > 0 && (!long.TryParse(arguments[0], out frames) || frames < 1))
        {
            Console.Error.WriteLine("usage: GrabFrames.exe [FRAMES]   (FRAMES at least 1)");
            return 2;
        }
        // Commanding mode (0): the library sends a trigger for every frame.
        if (!Succeeded(Camera.Init(0), "Init")) return 1;
        bool ok = Grab(frames);
        // A feature the camera does not have: refused, with the library's reason.
        if (Camera.GetConfigration("NoSuchFeature") == null)
        {
            Console.WriteLine("refused as expected: {0}", Camera.LastMessage);
        }
        else
        {
            Console.Error.WriteLine("GrabFrames: reading NoSuchFeature succeeded");
            ok = false;
        }
        bool disposed = Succeeded(Camera.Dispose(), "Dispose");
        return ok && disposed ? 0 : 1;
    }
}
