package sparkle.jvmtest;

import java.nio.ByteBuffer;

/** Test natives (in the probe library) that stand in for a phone's GL view: an offscreen GL ES 2 context. */
final class GlProbe {
    private GlProbe() {}

    /** Makes a GL ES 2 context with a width x height surface current on this thread; false when there is none. */
    static native boolean makeContext(int width, int height);

    /** Reads the surface back into a direct buffer, top row first, RGBA, rows of width * 4 bytes. */
    static native boolean readPixels(ByteBuffer into);

    /** Destroys the context (as a phone does when its surface goes away). */
    static native void dropContext();
}
