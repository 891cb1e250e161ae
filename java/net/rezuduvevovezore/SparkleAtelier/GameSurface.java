package net.rezuduvevovezore.SparkleAtelier;

import java.nio.ByteBuffer;

/**
 * The game's surface as the host activity drives it: the natives of libsparkle_jni.so, and the
 * two calls the game makes back into the host. One game runs per process. Every native but
 * {@link #renderAudio} must be called on one thread, the game's thread, which is also the thread that delivers bridge
 * messages ({@link AndroidNDKHelper#CPPNativeCallHandler(String)}); calls from another thread
 * are refused. docs/host.md in the native sources is the whole contract.
 */
public final class GameSurface {
    /** What the host does when the game asks it to open a link or to end the process. */
    public interface Host {
        /** A store page or the privacy page; called on the game's thread, inside a frame call. */
        void openUrl(String url);

        /** The player chose to leave: end the process with this status (0). */
        void exitGame(int status);
    }

    /**
     * Where the library's log lines go once installed, instead of standard error, which a
     * phone's process does not show: a phone's host forwards them to the system log, for
     * example {@code GameSurface.setLogSink(line -> android.util.Log.i("sparkle", line))}.
     */
    public interface LogSink {
        /**
         * One line, without its end of line. Called one line at a time, on the thread that logged
         * it: the game's, the host's audio thread or a thread of the library's own. A line the
         * library logs while this runs (the sink called into it) goes to standard error only.
         */
        void line(String text);
    }

    /** Touch actions for {@link #touch}. */
    public static final int TOUCH_DOWN = 0;
    public static final int TOUCH_MOVE = 1;
    public static final int TOUCH_UP = 2;
    public static final int TOUCH_CANCEL = 3;

    /** The mix that {@link #renderAudio} gives: 16-bit signed stereo at this rate, interleaved. */
    public static final int AUDIO_SAMPLE_RATE = 44100;
    public static final int AUDIO_CHANNELS = 2;

    private static volatile Host host;
    private static volatile LogSink logSink;

    private GameSurface() {}

    /** Installs the host's answers (null: links and the exit are dropped). */
    public static void setHost(Host h) {
        host = h;
    }

    /** Installs the host's log sink (null: the lines go to standard error again). Any thread. */
    public static void setLogSink(LogSink sink) {
        logSink = sink;
        logToHost(sink != null);
    }

    /** Called by the native library, for each line while a log sink is installed. */
    static void logLine(String text) {
        LogSink s = logSink;
        if (s != null) s.line(text);
    }

    private static native void logToHost(boolean on);

    /** Called by the native library. */
    static void openUrl(String url) {
        Host h = host;
        if (h != null) h.openUrl(url);
    }

    /** Called by the native library. */
    static void exitGame(int status) {
        Host h = host;
        if (h != null) h.exitGame(status);
    }

    /**
     * Boots the game and runs its first scene. assetRoot: the unpacked assets; writableDir: the
     * store, settings.conf, downloads and captures (null: nothing is kept); the surface's size in
     * pixels; settings as name, value pairs (may be null); tracePath: a file for the trace, or
     * null. False when a game already runs or it cannot start (the log says why).
     */
    public static native boolean create(String assetRoot, String writableDir, int width, int height,
                                        String[] settings, String tracePath);

    /** The surface has a new size in pixels. */
    public static native boolean surfaceChanged(int width, int height);

    /**
     * Advances the game by the seconds since the previous call and draws into a direct buffer of
     * RGBA8 pixels (width x height from create or surfaceChanged, rows stride bytes apart).
     * Returns 1 when a new picture was written, 0 when nothing changed (the buffer is left as it
     * was: nothing to post), -1 on an error (the log says why). pixels may be null to advance only.
     */
    public static native int frame(double elapsedSeconds, ByteBuffer pixels, int stride);

    /** As frame, but draws onto the GL ES 2 surface current on this thread. */
    public static native int frameGl(double elapsedSeconds);

    /** The GL ES context was destroyed; the next frameGl sets itself up in the new one. */
    public static native void glContextLost();

    /** A touch in surface pixels, origin top left; one of the TOUCH_ actions. */
    public static native void touch(int action, int pointerId, float x, float y);

    /** The back key, pressed and released. */
    public static native void backKey();

    /** The activity goes to the background: the frame loop stops. */
    public static native void pause();

    /** The activity comes back: the frame loop runs again. */
    public static native void resume();

    /**
     * Fills a direct buffer in native byte order with frames of the game's sound: 16-bit signed
     * PCM, AUDIO_CHANNELS interleaved, at AUDIO_SAMPLE_RATE (silence where nothing plays).
     * The one call any thread may make: the host's audio thread pulls the mix here and writes
     * it to its audio output. Returns the frames written, or -1 without a game or for a buffer
     * smaller than frames * 4 bytes.
     */
    public static native int renderAudio(ByteBuffer pcm, int frames);

    /** Frames run since the launch (-1 without a game). */
    public static native long frameCount();

    /** Ends the game and frees it. */
    public static native void destroy();
}
