package net.rezuduvevovezore.SparkleAtelier.host;

import java.nio.ByteBuffer;
import net.rezuduvevovezore.SparkleAtelier.AndroidNDKHelper;
import net.rezuduvevovezore.SparkleAtelier.GameSurface;
import net.rezuduvevovezore.SparkleAtelier.HostHttp;

/**
 * The activity's side of the game, in plain Java: what an Android activity and its GL view do
 * with the library, with every Android class behind a small interface (the Android layer binds
 * each with a line). One GameHost per activity instance; the game itself lives in the process
 * and outlives activities and their GL threads (docs/host.md, "Recreation").
 *
 * Threads. The activity's calls (onCreate ... onDestroy, onBackPressed, onTouch, onTrimMemory,
 * answer) come on the UI thread; the renderer's (onSurfaceCreated, onSurfaceChanged,
 * onDrawFrame, onSurfaceDestroyed) on the GL thread, which drives the game. Every game call the
 * UI thread makes is posted to the GL thread (GameThread.queueEvent), and what the game asks of
 * the host (links, the exit, bridge messages) is posted back to the UI thread.
 */
public final class GameHost {
    /** The UI thread (Activity.runOnUiThread). */
    public interface UiThread {
        void post(Runnable task);
    }

    /** The thread that drives the game: the GL view's (GLSurfaceView.queueEvent). */
    public interface GameThread {
        void queueEvent(Runnable task);
    }

    /** The audio output: 16-bit stereo PCM at its rate (AudioTrack). */
    public interface AudioSink {
        /** The device's native output rate in Hz. */
        int nativeRate();

        void start(int rate);

        /** Writes frames of pcm, blocking until the output takes them; returns early once stopped. */
        void write(ByteBuffer pcm, int frames);

        void stop();
    }

    /** Opens a link (an ACTION_VIEW intent). */
    public interface Links {
        void open(String url);
    }

    /** Ends the activity (Activity.finish); its onDestroy then ends the game. */
    public interface Exit {
        void finish();
    }

    /** The app's handling of the game's bridge messages, on the UI thread; answers go to answer(). */
    public interface Messages {
        void onMessage(String envelope);
    }

    /** Where log lines go (android.util.Log): the host's own, and the library's. */
    public interface LogSink {
        void line(String text);
    }

    /** Monotonic time (System.nanoTime; tests give a virtual one). */
    public interface Clock {
        long nanoTime();
    }

    /** What the activity binds. */
    public static final class Ports {
        public UiThread ui;
        public GameThread game;
        public AudioSink audio;
        public Links links;
        public Exit exit;
        public Messages messages;
        public LogSink log;
        public Clock clock = System::nanoTime;
    }

    private final Ports ports;
    private final String assetRoot;
    private final String writableDir;
    private final Studio studio;
    private final String tracePath;
    private final AudioPump pump;

    // The newest activity's game thread: answers that come after a recreation (an ad that
    // loaded meanwhile) go to the thread that drives the game now, not to one that has gone.
    private static volatile GameThread current;

    // GL thread only.
    private boolean contextIsNew = true;
    private long lastFrame = -1;

    /**
     * assetRoot: the unpacked assets; writableDir: the app's files folder; tracePath: a trace
     * file for debugging, or null.
     */
    public GameHost(Ports ports, String assetRoot, String writableDir, Studio studio, String tracePath) {
        this.ports = ports;
        this.assetRoot = assetRoot;
        this.writableDir = writableDir;
        this.studio = studio;
        this.tracePath = tracePath;
        this.pump = new AudioPump(ports.audio, ports.audio.nativeRate());
        // The library's own lines go where the host's go (the system log on a phone).
        GameSurface.setLogSink(ports.log::line);
        // A phone's library has no HTTP stack of its own: the game's requests go through the
        // platform's (its TLS and certificate store).
        HostHttp.install();
    }

    // ---- the activity, on the UI thread

    /** The newest activity's host answers the game's calls back. */
    public void onCreate() {
        current = ports.game;
        GameSurface.setHost(new GameSurface.Host() {
            @Override
            public void openUrl(String url) {
                ports.ui.post(() -> ports.links.open(url));
            }

            @Override
            public void exitGame(int status) {
                log("the player left the game (status " + status + ")");
                ports.ui.post(ports.exit::finish);
            }
        });
        AndroidNDKHelper.setReceiver(envelope -> ports.ui.post(() -> ports.messages.onMessage(envelope)));
    }

    public void onResume() {
        pump.start();
        ports.game.queueEvent(() -> {
            lastFrame = -1;  // the time away is not played
            if (GameSurface.frameCount() >= 0) GameSurface.resume();
        });
    }

    public void onPause() {
        pump.stop();
        ports.game.queueEvent(() -> {
            if (GameSurface.frameCount() >= 0) GameSurface.pause();
        });
    }

    /** From the activity's OnBackPressedCallback. */
    public void onBackPressed() {
        ports.game.queueEvent(GameSurface::backKey);
    }

    /** A MotionEvent's masked actions (the platform's values). */
    public static final int MOTION_DOWN = 0;
    public static final int MOTION_UP = 1;
    public static final int MOTION_MOVE = 2;
    public static final int MOTION_CANCEL = 3;
    public static final int MOTION_POINTER_DOWN = 5;
    public static final int MOTION_POINTER_UP = 6;

    /**
     * A MotionEvent (onTouchEvent): its masked action, the index of the pointer the action is
     * about, and every pointer's id and position in surface pixels (copied: the event is reused).
     * A move moves every pointer; other actions (hover, scroll) are ignored.
     */
    public void onMotionEvent(int action, int actionIndex, int[] ids, float[] xs, float[] ys) {
        switch (action) {
            case MOTION_DOWN:
            case MOTION_POINTER_DOWN:
                onTouch(GameSurface.TOUCH_DOWN, ids[actionIndex], xs[actionIndex], ys[actionIndex]);
                break;
            case MOTION_UP:
            case MOTION_POINTER_UP:
                onTouch(GameSurface.TOUCH_UP, ids[actionIndex], xs[actionIndex], ys[actionIndex]);
                break;
            case MOTION_MOVE:
                for (int i = 0; i < ids.length; i++) onTouch(GameSurface.TOUCH_MOVE, ids[i], xs[i], ys[i]);
                break;
            case MOTION_CANCEL:
                onTouch(GameSurface.TOUCH_CANCEL, ids[actionIndex], xs[actionIndex], ys[actionIndex]);
                break;
            default:
                break;
        }
    }

    /** One pointer of a MotionEvent, its action already one of GameSurface's TOUCH_ values. */
    public void onTouch(int action, int pointerId, float x, float y) {
        ports.game.queueEvent(() -> GameSurface.touch(action, pointerId, x, y));
    }

    public void onTrimMemory(int level) {
        ports.game.queueEvent(() -> GameSurface.trimMemory(level));
    }

    /**
     * The activity ends. Finishing (the exit, or the player left for good) ends the game on the
     * GL thread; otherwise the activity is only being made again and the game waits for the new
     * one's surface.
     */
    public void onDestroy(boolean finishing) {
        pump.stop();
        if (finishing) ports.game.queueEvent(GameSurface::destroy);
    }

    /** An answer to a bridge message (any thread), delivered on the thread that drives the game now. */
    public static void answer(String envelope) {
        GameThread game = current;
        if (game != null) game.queueEvent(() -> AndroidNDKHelper.CPPNativeCallHandler(envelope));
    }

    // ---- the renderer, on the GL thread

    /** A new GL context (the first, or one made again after the old was lost). */
    public void onSurfaceCreated() {
        contextIsNew = true;
    }

    /** The surface's size: the game starts with the first one, and is told of every later one. */
    public void onSurfaceChanged(int width, int height) {
        lastFrame = -1;
        if (GameSurface.frameCount() < 0) {
            if (!GameSurface.create(assetRoot, writableDir, width, height, ports.audio.nativeRate(), studio.settings(),
                                    tracePath)) {
                log("the game could not start (the library's log says why)");
            }
        } else {
            if (contextIsNew) GameSurface.glContextLost();
            if (!GameSurface.surfaceChanged(width, height)) log("the surface size " + width + "x" + height + " was refused");
        }
        contextIsNew = false;
    }

    public void onDrawFrame() {
        long now = ports.clock.nanoTime();
        double elapsed = lastFrame < 0 ? 0 : (now - lastFrame) / 1e9;
        lastFrame = now;
        if (GameSurface.frameGl(elapsed) < 0) log("a frame was refused (the library's log says why)");
    }

    /** The surface is going away, and this GL thread with it: the next thread drives the game. */
    public void onSurfaceDestroyed() {
        GameSurface.detach();
        contextIsNew = true;
    }

    private void log(String text) {
        ports.log.line("host: " + text);
    }
}
