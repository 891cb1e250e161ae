package net.rezuduvevovezore.SparkleAtelier;

import java.nio.ByteBuffer;

/**
 * The game's surface as the host activity drives it: the natives of libsparkle_jni.so, and the
 * two calls the game makes back into the host. One game runs per process, and outlives the
 * activity and the threads that drive it. One thread at a time drives it, the game's thread:
 * every native but {@link #renderAudio} and {@link #destroy} must be called there, and it
 * delivers bridge messages too ({@link AndroidNDKHelper#CPPNativeCallHandler(String)}). The
 * game's thread is the one that called create, then, once that thread has called
 * {@link #detach} or ended, the next thread that calls. Calls from another thread while the
 * game's thread lives are refused. docs/host.md in the native sources is the whole contract.
 */
public final class GameSurface {
    /** What the host does when the game asks it to open a link or to leave. */
    public interface Host {
        /** A store page or the privacy page; called on the game's thread, inside a frame call. */
        void openUrl(String url);

        /**
         * The player chose to leave (status 0), called once on the game's thread inside a frame
         * call: finish the activity, whose end then calls {@link GameSurface#destroy}. The
         * process is not ended; frame calls return 0 until destroy.
         */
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

    /**
     * The output rates phones run at; the host passes its device's native one to create
     * ({@code AudioTrack.getNativeOutputSampleRate}), and {@link #renderAudio} mixes at it.
     */
    public static final int AUDIO_RATE_44100 = 44100;
    public static final int AUDIO_RATE_48000 = 48000;
    /** The mix is 16-bit signed PCM, this many channels interleaved. */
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
     * Boots the game and runs its first scene; called when the first surface comes, on the
     * thread that will drive the game. assetRoot: the asset pack, a folder or a zip archive (the
     * APK itself, the pack under assets/); writableDir: the store,
     * settings.conf, downloads and captures (null: nothing is kept); the surface's size in
     * pixels; outputRate: the audio output's rate in Hz (8000 to 192000; phones: 44100 or
     * 48000); settings as name, value pairs (may be null); tracePath: a file for the trace, or
     * null. False when a game already runs or it cannot start, among others when the asset pack
     * is missing, incomplete or damaged (the log says why, naming it).
     */
    public static native boolean create(String assetRoot, String writableDir, int width, int height, int outputRate,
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
     * PCM, AUDIO_CHANNELS interleaved, at the output rate given to create (silence where nothing
     * plays).
     * The one call any thread may make: the host's audio thread pulls the mix here and writes
     * it to its audio output. Returns the frames written, or -1 without a game or for a buffer
     * smaller than frames * 4 bytes.
     */
    public static native int renderAudio(ByteBuffer pcm, int frames);

    /**
     * The system asks for memory back (the level of onTrimMemory: 5, 10, 15 while running, 20
     * when the UI is hidden, 40 to 80 in the background). From 5 the pictures no node shows go;
     * from 15 the decoded sounds not playing and the font faces go too. All of it is made
     * again when needed; the scene and what plays are untouched.
     */
    public static native void trimMemory(int level);

    /** Frames run since the launch (-1 without a game). */
    public static native long frameCount();

    /**
     * Ends the game and frees it. Any thread may call it while no other call of the game's runs;
     * from inside openUrl or exitGame it takes effect when the frame call returns.
     */
    public static native void destroy();

    /**
     * The calling thread stops driving the game (its surface and the thread are going away, as
     * a GL thread's are when the activity is made again): the next thread to call drives it,
     * the game going on where it was. A thread that has ended hands the game over by itself.
     */
    public static native void detach();
}
