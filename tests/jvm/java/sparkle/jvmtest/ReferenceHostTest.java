package sparkle.jvmtest;

import static sparkle.jvmtest.Checks.check;

import java.awt.image.BufferedImage;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ShortBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.LinkedBlockingQueue;
import javax.imageio.ImageIO;
import net.rezuduvevovezore.SparkleAtelier.GameSurface;
import net.rezuduvevovezore.SparkleAtelier.host.GameHost;
import net.rezuduvevovezore.SparkleAtelier.host.Studio;

/**
 * The reference host (java/.../host) played as Android would drive it, with a fake UI thread, a
 * fake GL view (a GL thread of its own per activity, its calls queued as queueEvent does, Mesa's
 * offscreen GL ES context) and an audio sink that records what it is given. The play is the
 * script the headless runner also played: at its shots the activity goes through what a phone
 * does to it (two recreations with a new GL thread each, a pause and resume, a context loss, a
 * low-memory trim), and still the frames match the runner's shots and the trace tells the same
 * events. The link and the exit go through the host's interfaces on the UI thread.
 *
 * Arguments: the JNI library, the probe library, the asset root, the script, the folder with
 * the runner's shots and trace ("headless.jsonl"), and a work folder.
 */
public final class ReferenceHostTest {
    static final int WIDTH = HostPlayTest.WIDTH;
    static final int HEIGHT = HostPlayTest.HEIGHT;
    static final int RATE = GameSurface.AUDIO_RATE_48000;
    static final long FRAME_NANOS = 1_000_000_000L / 30;
    static final String MAKER_SEARCH = HostPlayTest.MAKER_SEARCH;

    // ---- the fakes of the platform

    /** A thread that runs what is posted to it in order, as a Looper does. */
    static final class Looper {
        final LinkedBlockingQueue<Runnable> queue = new LinkedBlockingQueue<>();
        final Thread thread;
        volatile boolean quit;

        Looper(String name) {
            thread = new Thread(() -> {
                while (!quit) {
                    try {
                        queue.take().run();
                    } catch (InterruptedException e) {
                        return;
                    }
                }
            }, name);
            thread.start();
        }

        void post(Runnable r) {
            queue.add(r);
        }

        /** Runs `r` on this thread after everything posted before, and waits for it. */
        void run(Runnable r) {
            CountDownLatch done = new CountDownLatch(1);
            post(() -> {
                r.run();
                done.countDown();
            });
            await(done);
        }

        void quit() {
            run(() -> quit = true);
            join(thread);
        }
    }

    /** The clock the host reads: one frame of the display passes per drawn frame. */
    static volatile long now = 0;

    /**
     * A GL view as GLSurfaceView runs one: its own GL thread, with a GL ES 2 context kept over
     * pauses; events are queued to the thread, frames drawn while it is resumed.
     */
    static final class FakeGlView implements GameHost.GameThread {
        final Looper gl;
        GameHost host;
        volatile boolean paused = true;
        boolean contextMade;

        FakeGlView(int number) {
            gl = new Looper("gl-thread-" + number);
        }

        @Override
        public void queueEvent(Runnable task) {
            gl.post(task);
        }

        /** The surface comes: a context, then the renderer's surface calls. */
        void attach(GameHost h) {
            host = h;
            gl.run(() -> {
                contextMade = GlProbe.makeContext(WIDTH, HEIGHT);
                if (!contextMade) return;
                host.onSurfaceCreated();
                host.onSurfaceChanged(WIDTH, HEIGHT);
            });
        }

        void onResume() {
            paused = false;
        }

        void onPause() {
            paused = true;
        }

        /** `n` display refreshes: each passes a frame's time and draws when resumed. */
        void draw(long n) {
            for (long i = 0; i < n; i++) {
                gl.post(() -> {
                    if (paused) return;
                    now += FRAME_NANOS;
                    sink.allow(RATE / 30);
                    host.onDrawFrame();
                });
            }
            gl.run(() -> {});
        }

        /** The system took the context away; the view makes a new one on the same thread. */
        void loseContext() {
            gl.run(() -> {
                GlProbe.dropContext();
                check("a new GL context", GlProbe.makeContext(WIDTH, HEIGHT), "none was made");
                host.onSurfaceCreated();
                host.onSurfaceChanged(WIDTH, HEIGHT);
            });
        }

        /** The window goes: the surface is destroyed and the GL thread ends. */
        void detach() {
            gl.run(() -> {
                host.onSurfaceDestroyed();
                GlProbe.dropContext();
            });
            gl.quit();
        }

        boolean readPixels(ByteBuffer into) {
            boolean[] read = new boolean[1];
            gl.run(() -> read[0] = GlProbe.readPixels(into));
            return read[0];
        }
    }

    /** An AudioTrack that records: writes block until the display's time has passed for them. */
    static final class RecordingSink implements GameHost.AudioSink {
        long allowed = 2 * 1024;  // the output's own buffer
        long written = 0;
        boolean started = false;
        int loudest = 0;
        int rateStarted = 0;
        long writesWhileStopped = 0;

        @Override
        public int nativeRate() {
            return RATE;
        }

        @Override
        public synchronized void start(int rate) {
            rateStarted = rate;
            started = true;
            notifyAll();
        }

        @Override
        public synchronized void stop() {
            started = false;
            notifyAll();
        }

        synchronized void allow(long frames) {
            allowed += frames;
            notifyAll();
        }

        @Override
        public synchronized void write(ByteBuffer pcm, int frames) {
            if (!started) {
                writesWhileStopped++;
                return;
            }
            while (started && written + frames > allowed) {
                try {
                    wait();
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                    return;
                }
            }
            if (!started) return;
            ShortBuffer s = pcm.asShortBuffer();
            for (int i = 0; i < frames * 2; i++) loudest = Math.max(loudest, Math.abs(s.get(i)));
            written += frames;
        }

        synchronized long written() {
            return written;
        }

        synchronized int takeLoudest() {
            int l = loudest;
            loudest = 0;
            return l;
        }
    }

    static final Looper ui = new Looper("ui-thread");
    static final RecordingSink sink = new RecordingSink();
    static final List<String> urls = Collections.synchronizedList(new ArrayList<>());
    static final List<String> logLines = Collections.synchronizedList(new ArrayList<>());
    static final List<String> messages = Collections.synchronizedList(new ArrayList<>());
    static final List<String> offUiThread = Collections.synchronizedList(new ArrayList<>());
    static final List<String> pendingBanners = new ArrayList<>();  // UI thread
    static volatile int answers = 0;
    static double answeredAt = Double.MAX_VALUE;
    static volatile boolean finished = false;

    static String assets;
    static Path work;
    static Path shots;
    static int activities = 0;
    static FakeGlView view;
    static GameHost host;

    static void onUiThread(String what) {
        if (Thread.currentThread() != ui.thread) offUiThread.add(what + " on " + Thread.currentThread().getName());
    }

    /** An activity made and shown: onCreate, its view's surface, onResume. */
    static void startActivity() {
        activities++;
        GameHost.Ports p = new GameHost.Ports();
        FakeGlView v = new FakeGlView(activities);
        p.ui = ui::post;
        p.game = v;
        p.audio = sink;
        p.links = url -> {
            onUiThread("a link");
            urls.add(url);
        };
        p.exit = () -> {
            onUiThread("the exit");
            finishActivity();
        };
        p.messages = envelope -> {
            onUiThread("a bridge message");
            messages.add(envelope);
            // The banners load slowly here: their heights go back when the exit panel is up,
            // so that the play until then is the runner's, which had no banners.
            if (envelope.contains("\"loadAdMobBanner\"")) pendingBanners.add(envelope);
        };
        p.log = logLines::add;
        p.clock = () -> now;
        GameHost h = new GameHost(p, assets, work.resolve("data").toString(), new Studio(false, null, null),
                                  work.resolve("jvm.jsonl").toString());
        ui.run(h::onCreate);
        view = v;
        host = h;
        v.attach(h);
        ui.run(() -> {
            h.onResume();
            v.onResume();
        });
        // The first frame of a surface redraws it without advancing the game.
        v.draw(1);
    }

    /** The activity goes: onPause, onDestroy, and its window with the GL thread. */
    static void stopActivity(boolean finishing) {
        GameHost h = host;
        FakeGlView v = view;
        ui.run(() -> {
            h.onPause();
            v.onPause();
            h.onDestroy(finishing);
        });
        v.detach();
    }

    // Activity.finish() from the exit, on the UI thread: the lifecycle follows on its own.
    static void finishActivity() {
        finished = true;
        host.onPause();
        view.onPause();
        host.onDestroy(true);
    }

    public static void main(String[] args) throws IOException {
        System.load(args[0]);
        System.load(args[1]);
        assets = args[2];
        List<String> script = Files.readAllLines(Path.of(args[3]), StandardCharsets.UTF_8);
        shots = Path.of(args[4]);
        work = Path.of(args[5]);
        Files.createDirectories(work.resolve("data"));
        check("studio settings reach create as pairs",
              String.join(",", new Studio(true, "http://127.0.0.1:1", null).settings())
                  .equals("parental_gate,on,promo_host,http://127.0.0.1:1"),
              String.join(",", new Studio(true, "http://127.0.0.1:1", null).settings()));

        startActivity();
        if (!view.contextMade) {
            System.out.println("SKIP: no GL ES context here");
            return;
        }
        check("create on the first surface; the sink runs at its native rate", framesOnGlThread() == 0 && sink.rateStarted == RATE,
              "frames " + framesOnGlThread() + ", sink started at " + sink.rateStarted);

        for (String raw : script) play(raw.trim());

        check("the exit finished the activity", finished, "no finish()");
        view.detach();
        check("the exit ended the game", GameSurface.frameCount() == -1, "a game is still there");
        ui.quit();

        check("links and the exit on the UI thread, messages too", offUiThread.isEmpty(), offUiThread.toString());
        check("the store link was opened", urls.equals(List.of(MAKER_SEARCH)), "links: " + urls);
        check("bridge messages reached the app and banners were answered",
              answers > 0 && messages.stream().anyMatch(m -> m.contains("\"hideAd\"")), messages.toString());
        // The host's own lines start "host: " and so do some of the library's; the host says
        // "refused" or "could not start" only when a call it made failed.
        List<String> lines;
        synchronized (logLines) {
            lines = new ArrayList<>(logLines);
        }
        List<String> failures = new ArrayList<>();
        for (String l : lines) {
            if (l.contains("refused") || l.contains("could not start")) failures.add(l);
        }
        check("the library's log lines reached the host's log", lines.stream().anyMatch(l -> !l.startsWith("host: ")),
              lines.toString());
        check("no call was refused and nothing went wrong in the host", failures.isEmpty(), failures.toString());
        check("the game's HTTP went through the host", lines.stream().anyMatch(l -> l.contains("HTTP goes through the host")),
              lines.toString());
        check("the exit was logged once", lines.stream().filter(l -> l.equals("host: the player left the game (status 0)")).count() == 1,
              lines.toString());
        check("the pump wrote nothing to a stopped sink", sink.writesWhileStopped == 0, sink.writesWhileStopped + " writes");
        // The play until the answers came is the runner's play; the answers then reached the game.
        for (String l : HostPlayTest.events(work.resolve("jvm.jsonl"))) {
            if (l.contains("\"ev\":\"host_in\"") && l.contains("returnFromBanner")) {
                answeredAt = time(l);
                break;
            }
        }
        check("the answers reached the game", answeredAt < Double.MAX_VALUE, "no host_in event with returnFromBanner");
        HostPlayTest.sameTrace(shots.resolve("headless.jsonl"), work.resolve("jvm.jsonl"), l -> time(l) < answeredAt);
        Checks.finish();
    }

    // The "t" of a trace line.
    static double time(String line) {
        java.util.regex.Matcher m = java.util.regex.Pattern.compile("^\\{\"t\":([0-9.]+),").matcher(line);
        return m.find() ? Double.parseDouble(m.group(1)) : Double.MAX_VALUE;
    }

    // ---- the script

    static void play(String line) throws IOException {
        if (line.isEmpty() || line.startsWith("#")) return;
        String[] w = line.split("\\s+");
        switch (w[0]) {
            case "wait":
                view.draw(HostPlayTest.framesFor(Double.parseDouble(w[1])));
                break;
            case "tap": {
                float x = HostPlayTest.px(Double.parseDouble(w[1])), y = HostPlayTest.py(Double.parseDouble(w[2]));
                // The tap as MotionEvents give it, with a second finger that comes and goes.
                float x2 = HostPlayTest.px(40), y2 = HostPlayTest.py(40);
                ui.run(() -> {
                    host.onMotionEvent(GameHost.MOTION_DOWN, 0, new int[] {0}, new float[] {x}, new float[] {y});
                    host.onMotionEvent(GameHost.MOTION_POINTER_DOWN, 1, new int[] {0, 1}, new float[] {x, x2}, new float[] {y, y2});
                    host.onMotionEvent(GameHost.MOTION_POINTER_UP, 1, new int[] {0, 1}, new float[] {x, x2}, new float[] {y, y2});
                });
                view.draw(1);
                ui.run(() -> host.onMotionEvent(GameHost.MOTION_UP, 0, new int[] {0}, new float[] {x}, new float[] {y}));
                view.draw(1);
                break;
            }
            case "key":
                ui.run(() -> host.onBackPressed());
                view.draw(1);
                break;
            case "shot":
                shot(w[1]);
                break;
            default:
                throw new IllegalArgumentException("the harness does not play '" + line + "'");
        }
    }

    static void shot(String name) throws IOException {
        if (finished) return;
        ByteBuffer frame = ByteBuffer.allocateDirect(WIDTH * 4 * HEIGHT);
        BufferedImage expected = ImageIO.read(shots.resolve(name).toFile());
        boolean same = view.readPixels(frame) && HostPlayTest.matches(frame, WIDTH * 4, expected);
        check("frame matches " + name + " (" + HostPlayTest.mismatch + ")", same, HostPlayTest.mismatch);
        switch (name) {
            case "host-0-menu.png":
                check("the jingle and the menu's music were heard", sink.takeLoudest() > 1000, "silence");
                recreate("first");
                break;
            case "host-1-hub.png":
                pauseAndResume();
                break;
            case "host-shop-1-book-in.png":
                view.loseContext();
                view.draw(1);
                break;
            case "host-shop-2-page-turned.png":
                ui.run(() -> host.onTrimMemory(15));
                break;
            case "host-shop-3-tick.png":
                recreate("second");
                break;
            case "host-shop-5-popup.png":
                check("sound after the second recreation", sink.takeLoudest() > 1000, "silence");
                break;
            case "host-exit-panel.png":
                ui.run(() -> {
                    for (int i = 0; i < pendingBanners.size(); i++) {
                        answers++;
                        GameHost.answer("{\"calling_method_name\":\"returnFromBanner\",\"calling_method_params\":{\"bundleid\":\"150\"}}");
                    }
                    pendingBanners.clear();
                });
                break;
            default:
                break;
        }
    }

    // A rotation: the activity and its GL thread go, new ones come, the game goes on.
    static void recreate(String which) {
        Thread old = view.gl.thread;
        stopActivity(false);
        check("the " + which + " recreation ended the old GL thread", !old.isAlive(), "it still runs");
        startActivity();
        check("the " + which + " recreation has a new GL thread", view.gl.thread != old, "the same thread");
    }

    // The app in the background and back: no sound is pulled meanwhile.
    static void pauseAndResume() {
        ui.run(() -> {
            host.onPause();
            view.onPause();
        });
        long before = sink.written();
        view.draw(30);  // the display keeps refreshing; the paused view draws nothing
        check("the audio pump stops on pause", sink.written() == before, (sink.written() - before) + " frames written");
        ui.run(() -> {
            host.onResume();
            view.onResume();
        });
        view.draw(1);
    }

    static long framesOnGlThread() {
        long[] n = new long[1];
        view.gl.run(() -> n[0] = GameSurface.frameCount());
        return n[0];
    }

    static void await(CountDownLatch latch) {
        try {
            latch.await();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    static void join(Thread t) {
        try {
            t.join();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }
}
