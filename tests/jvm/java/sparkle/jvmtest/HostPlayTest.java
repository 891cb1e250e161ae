package sparkle.jvmtest;

import static sparkle.jvmtest.Checks.check;

import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.ShortBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicLong;
import java.util.concurrent.atomic.AtomicLongArray;
import javax.imageio.ImageIO;
import net.rezuduvevovezore.SparkleAtelier.AndroidNDKHelper;
import net.rezuduvevovezore.SparkleAtelier.GameSurface;

/**
 * Stands in for the phone's activity: loads libsparkle_jni.so and plays the jewelry shop from
 * the launch through GameSurface alone, at 1080 x 1920 pixels and 30 frames a second of its own
 * clock, with touches at pixel positions. The play is the script that the headless runner also
 * played; each of the runner's shots is compared with the frame the harness received at the
 * same moment, and the two traces must tell the same events.
 *
 * Arguments: the JNI library, the probe library (GL ES context for the GL path), the asset
 * root, the script, the folder with the runner's shots and trace ("headless.jsonl"), and a
 * work folder of the harness's own.
 */
public final class HostPlayTest {
    static final int WIDTH = 1080;
    static final int HEIGHT = 1920;
    // A padded row, as surface locks give: the library must honour the stride.
    static final int STRIDE = WIDTH * 4 + 64;
    static final double FRAME = 1.0 / 30;
    static final String MAKER_SEARCH = "market://search?q=pub:Brightfern+Studio";

    static final List<String> urls = new ArrayList<>();
    static final List<Integer> exits = new ArrayList<>();
    static final List<String> messages = new ArrayList<>();
    static final ByteBuffer pixels = ByteBuffer.allocateDirect(STRIDE * HEIGHT);
    static boolean checkResumed = false;
    static long framesAtPause = 0;
    static boolean glChecked = false;
    static Path shots;
    static boolean glAvailable = false;
    static volatile boolean destroyInExit = false;
    static int nestedFrame = 0;
    static boolean aliveInside = false;

    // The host's audio thread: it pulls the mix as an AudioTrack's writer would.
    static final AtomicInteger peak = new AtomicInteger();
    static final AtomicLong audioFrames = new AtomicLong();
    static final AtomicInteger audioRefusals = new AtomicInteger();
    static volatile boolean audioRunning = true;
    static final Thread audio = new Thread(() -> {
        ByteBuffer pcm = ByteBuffer.allocateDirect(1024 * 4).order(ByteOrder.nativeOrder());
        ShortBuffer samples = pcm.asShortBuffer();
        while (audioRunning) {
            int n = GameSurface.renderAudio(pcm, 1024);
            if (n > 0) {
                int loudest = 0;
                for (int i = 0; i < n * 2; i++) loudest = Math.max(loudest, Math.abs(samples.get(i)));
                final int l = loudest;
                peak.accumulateAndGet(l, Math::max);
                audioFrames.addAndGet(n);
            } else if (n < 0) {
                audioRefusals.incrementAndGet();
            }
            try {
                Thread.sleep(2);
            } catch (InterruptedException e) {
                return;
            }
        }
    }, "host-audio");

    public static void main(String[] args) throws IOException {
        System.load(args[0]);
        System.load(args[1]);
        String assets = args[2];
        List<String> script = Files.readAllLines(Path.of(args[3]), StandardCharsets.UTF_8);
        shots = Path.of(args[4]);
        Path work = Path.of(args[5]);
        Files.createDirectories(work.resolve("data"));
        Path trace = work.resolve("jvm.jsonl");

        AndroidNDKHelper.setReceiver(envelope -> messages.add(envelope));
        GameSurface.setHost(new GameSurface.Host() {
            @Override
            public void openUrl(String url) {
                urls.add(url);
            }

            @Override
            public void exitGame(int status) {
                exits.add(status);
                if (destroyInExit) {
                    // A host that ends the game at once, from inside the callback.
                    nestedFrame = GameSurface.frame(FRAME, pixels, STRIDE);
                    aliveInside = GameSurface.frameCount() >= 0;
                    GameSurface.destroy();
                }
            }
        });

        check("no game yet", GameSurface.frame(FRAME, pixels, STRIDE) == -1 && GameSurface.frameCount() == -1,
              "calls without a game must be refused");
        check("create", GameSurface.create(assets, work.resolve("data").toString(), WIDTH, HEIGHT, GameSurface.AUDIO_RATE_48000, new String[0],
                                           trace.toString()), "the game did not start");
        check("a second create is refused",
              !GameSurface.create(assets, null, WIDTH, HEIGHT, GameSurface.AUDIO_RATE_44100, null, null), "two games in one process");
        check("frameGl without a GL context is refused", GameSurface.frameGl(0) == -1, "it drew somewhere");
        silentAtFirst();
        audio.start();
        glAvailable = GlProbe.makeContext(WIDTH, HEIGHT);
        if (!glAvailable) System.out.println("note: no GL ES context here; the GL path is not compared");
        badInput();
        otherThread();

        for (String raw : script) play(raw.trim());

        check("yes reached exitGame(0) once", exits.equals(List.of(0)), "exitGame calls: " + exits);
        long ended = GameSurface.frameCount();
        check("no frames after the end", GameSurface.frame(FRAME, pixels, STRIDE) == 0 && GameSurface.frameCount() == ended,
              "the game went on after yes");
        check("the store link reached openUrl", urls.equals(List.of(MAKER_SEARCH)), "openUrl calls: " + urls);
        check("the GL path was compared", glChecked || !glAvailable, "no shot was drawn on the GL path");
        GlProbe.dropContext();
        // The host's UI thread ends the game while the game's thread is between calls.
        onThread(() -> {
            GameSurface.destroy();
            return new int[0];
        });
        check("destroy from another thread ends the game", GameSurface.frameCount() == -1, "a game is still there");
        // The audio thread went on through destroy: it is refused from then on, nothing worse.
        sleep(50);
        audioRunning = false;
        try {
            audio.join();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
        check("the audio thread was refused after destroy", audioRefusals.get() > 0 && audioFrames.get() > 0,
              audioFrames.get() + " frames pulled, " + audioRefusals.get() + " refusals");
        // The activity made again in the same process (a child reopening the app), left at
        // once through the main menu's exit panel by a host that destroys the game inside
        // exitGame: the game ends when the frame call that made the callback returns.
        check("create again after destroy",
              GameSurface.create(assets, work.resolve("data").toString(), WIDTH, HEIGHT, GameSurface.AUDIO_RATE_44100, null, null), "no second game");
        destroyInExit = true;
        exits.clear();
        for (String line : new String[] {"wait 9", "key back", "wait 0.7", "key back", "wait 0.7", "tap 200 360"})
            play(line);
        check("destroy inside exitGame waits for the frame call to end",
              exits.equals(List.of(0)) && aliveInside && nestedFrame == -1 && GameSurface.frameCount() == -1,
              "exits " + exits + ", alive inside " + aliveInside + ", nested frame " + nestedFrame
                  + ", frames after " + GameSurface.frameCount());

        sameTrace(shots.resolve("headless.jsonl"), trace);
        Checks.finish();
    }

    // ---- the script, played through the surface

    static void frames(long n) {
        for (long i = 0; i < n; i++) {
            long before = GameSurface.frameCount();
            int drawn = GameSurface.frame(FRAME, pixels, STRIDE);
            if (checkResumed) {
                checkResumed = false;
                check("resume restarts frames", drawn == 1 && GameSurface.frameCount() == before + 1,
                      "after resume: result " + drawn + ", frames " + before + " -> " + GameSurface.frameCount());
            }
            // Once the host has destroyed the game, frames are refused as they should be.
            boolean gone = destroyInExit && GameSurface.frameCount() == -1;
            if (drawn < 0 && !gone) check("frame " + before, false, "the frame call failed");
        }
    }

    static float px(double x) {
        return (float) (x * WIDTH / 640.0);
    }

    static float py(double y) {
        return (float) ((960.0 - y) * HEIGHT / 960.0);
    }

    static void touch(int action, double x, double y) {
        GameSurface.touch(action, 0, px(x), py(y));
        frames(1);
    }

    static long framesFor(double seconds) {
        return seconds > 0 ? (long) Math.ceil(seconds * 30 - 1e-6) : 0;
    }

    static void play(String line) throws IOException {
        if (line.isEmpty() || line.startsWith("#")) return;
        String[] w = line.split("\\s+");
        switch (w[0]) {
            case "wait":
                frames(framesFor(Double.parseDouble(w[1])));
                break;
            case "tap": {
                double x = Double.parseDouble(w[1]), y = Double.parseDouble(w[2]);
                int urlsBefore = urls.size();
                // A second finger that comes and goes during the tap must change nothing.
                GameSurface.touch(GameSurface.TOUCH_DOWN, 0, px(x), py(y));
                GameSurface.touch(GameSurface.TOUCH_DOWN, 1, px(40), py(40));
                GameSurface.touch(GameSurface.TOUCH_UP, 1, px(40), py(40));
                frames(1);
                touch(GameSurface.TOUCH_UP, x, y);
                if (x == 529 && y == 132) {
                    check("more fun opens the store at the tap",
                          urls.size() == urlsBefore + 1 && MAKER_SEARCH.equals(urls.get(urls.size() - 1)),
                          "openUrl calls: " + urls);
                }
                break;
            }
            case "key":
                messages.clear();
                GameSurface.backKey();
                frames(1);
                break;
            case "shot":
                shot(w[1]);
                break;
            default:
                throw new IllegalArgumentException("the harness does not play '" + line + "'");
        }
    }

    // ---- what is checked at the runner's shots

    static void shot(String name) throws IOException {
        BufferedImage expected = ImageIO.read(shots.resolve(name).toFile());
        boolean same = matches(pixels, STRIDE, expected);
        check("frame matches " + name + " (" + mismatch + ")", same, mismatch);
        switch (name) {
            case "host-shop-3-tick.png":
                pauseAndResume();
                break;
            case "host-shop-5-popup.png":
                if (glAvailable) glPath(expected);
                break;
            case "host-0-menu.png":
                // The splash's jingle and the main menu's music have played: the audio thread heard them.
                check("the game's sound (the jingle, the menu's music) reaches the mix (loudest " + peak.get() + ")", peak.get() > 1000, "loudest sample " + peak.get());
                break;
            case "host-exit-panel.png":
                check("the back key opened the exit panel (hideAd)",
                      messages.contains("{\"calling_method_name\":\"hideAd\"}"), "messages: " + messages);
                break;
            case "host-1-hub.png": {
                // The comparison tells pictures apart: the menu's frame is not the hub's.
                BufferedImage menu = ImageIO.read(shots.resolve("host-0-menu.png").toFile());
                check("another moment's picture does not match", !matches(pixels, STRIDE, menu),
                      "the hub's frame matched the menu's shot");
                break;
            }
            default:
                break;
        }
    }

    // In the background no frame runs and nothing is drawn, however long the host calls.
    static void pauseAndResume() {
        framesAtPause = GameSurface.frameCount();
        long sum = checksum(pixels);
        GameSurface.pause();
        int drawn = 0;
        for (int i = 0; i < 30; i++) drawn += GameSurface.frame(FRAME, pixels, STRIDE);
        check("pause stops frames", drawn == 0 && GameSurface.frameCount() == framesAtPause && checksum(pixels) == sum,
              "while paused: " + drawn + " pictures, frames " + framesAtPause + " -> " + GameSurface.frameCount());
        GameSurface.resume();
        checkResumed = true;
    }

    // The same moment on the GL ES path: drawn into the probe's pbuffer and read back.
    static void glPath(BufferedImage expected) {
        ByteBuffer gl = ByteBuffer.allocateDirect(WIDTH * 4 * HEIGHT);
        for (int round = 0; round < 2; round++) {
            GameSurface.surfaceChanged(WIDTH, HEIGHT);  // a new surface: its picture must be drawn again
            int drawn = GameSurface.frameGl(0);
            boolean read = GlProbe.readPixels(gl);
            check("GL frame drawn (context " + (round + 1) + ")", drawn == 1 && read, "frameGl gave " + drawn);
            // The GL ES canvas draws what the software canvas draws; they differ only by rounding
            // and outline placement (additive particles most), and both are stretched bilinearly.
            check("GL frame matches the buffer frame (context " + (round + 1) + ")",
                  close(gl, WIDTH * 4, pixels, STRIDE, 16, 0.001), mismatch);
            check("GL frame matches the runner's shot (context " + (round + 1) + ")", matches(gl, WIDTH * 4, expected), mismatch);
            if (round == 0) {
                // The phone destroys the surface and makes a new one (pause, rotation).
                GameSurface.glContextLost();
                GlProbe.dropContext();
                check("a new GL context", GlProbe.makeContext(WIDTH, HEIGHT), "no second context");
            }
        }
        glChecked = true;
    }

    static void sleep(long ms) {
        try {
            Thread.sleep(ms);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    // Before the first frame nothing plays: the mix is silence. Buffers it cannot fill are refused.
    static void silentAtFirst() {
        ByteBuffer pcm = ByteBuffer.allocateDirect(4096 * 4).order(ByteOrder.nativeOrder());
        int n = GameSurface.renderAudio(pcm, 4096);
        boolean silent = true;
        for (int i = 0; i < 4096 * 4; i++) silent &= pcm.get(i) == 0;
        check("the mix is silence before anything plays", n == 4096 && silent, "renderAudio gave " + n);
        check("refused: audio into a heap buffer", GameSurface.renderAudio(ByteBuffer.allocate(4096), 1024) == -1, "taken");
        check("refused: more audio frames than the buffer holds", GameSurface.renderAudio(pcm, 4097) == -1, "taken");
    }

    // ---- bad input and the wrong thread

    static void badInput() {
        long frames = GameSurface.frameCount();
        Object[][] cases = {
            {"a heap buffer", ByteBuffer.allocate(STRIDE * HEIGHT), STRIDE},
            {"a buffer one row short", ByteBuffer.allocateDirect(STRIDE * (HEIGHT - 1)), STRIDE},
            {"a stride shorter than a row", ByteBuffer.allocateDirect(STRIDE * HEIGHT), WIDTH * 4 - 4},
            {"a stride that is not whole pixels", ByteBuffer.allocateDirect(STRIDE * HEIGHT), WIDTH * 4 + 2},
            {"a negative stride", ByteBuffer.allocateDirect(STRIDE * HEIGHT), -STRIDE},
        };
        for (Object[] c : cases) {
            GameSurface.surfaceChanged(WIDTH, HEIGHT);  // the picture must be drawn again
            int result = GameSurface.frame(0, (ByteBuffer) c[1], (Integer) c[2]);
            check("refused: " + c[0], result == -1, "frame gave " + result);
        }
        check("refused: a surface of no size", !GameSurface.surfaceChanged(0, HEIGHT), "0 x 1920 was taken");
        GameSurface.touch(7, 0, 10, 10);
        GameSurface.touch(GameSurface.TOUCH_DOWN, 0, Float.NaN, 10);
        check("bad input runs no frame", GameSurface.frameCount() == frames, "frames moved");
        // The buffer path after a refusal: a whole frame drawn, at zero elapsed time.
        check("drawn after refusals", GameSurface.frame(0, pixels, STRIDE) == 1 && GameSurface.frameCount() == frames,
              "the picture was not drawn again");
    }

    // Another thread is refused while this one drives the game; once this one hands the game
    // over, or the thread that took it has ended, the next thread drives it, the game unmoved
    // (no elapsed time passes, so the play stays in step with the runner's).
    static void otherThread() {
        long frames = GameSurface.frameCount();
        int[] refused = onThread(() -> new int[] {GameSurface.frame(FRAME, pixels, STRIDE), (int) GameSurface.frameCount()});
        check("another thread is refused", refused[0] == -1 && refused[1] == -1 && GameSurface.frameCount() == frames,
              "from another thread: frame " + refused[0] + ", frameCount " + refused[1]);

        // detach: a new thread drives (it redraws the new surface), and this one is refused
        // while that thread lives.
        CountDownLatch called = new CountDownLatch(1), tried = new CountDownLatch(1);
        AtomicLongArray taken = new AtomicLongArray(2);
        Thread next = new Thread(() -> {
            taken.set(0, GameSurface.frameCount());
            taken.set(1, GameSurface.surfaceChanged(WIDTH, HEIGHT) ? GameSurface.frame(0, pixels, STRIDE) : -2);
            called.countDown();
            await(tried);
        }, "next-gl-thread");
        GameSurface.detach();
        next.start();
        await(called);
        long whileAlive = GameSurface.frameCount();
        tried.countDown();
        join(next);
        check("after detach the next thread drives the game where it was",
              taken.get(0) == frames && taken.get(1) == 1 && whileAlive == -1,
              "next thread: frameCount " + taken.get(0) + ", redraw " + taken.get(1) + "; this thread meanwhile " + whileAlive);
        // That thread has ended without a word: this one takes the game back on its next call.
        check("once the driving thread has ended, the next caller drives", GameSurface.frameCount() == frames,
              "frameCount " + GameSurface.frameCount());
    }

    static void await(CountDownLatch latch) {
        try {
            latch.await();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    interface Calls {
        int[] run();
    }

    static int[] onThread(Calls calls) {
        int[][] out = new int[1][];
        Thread t = new Thread(() -> out[0] = calls.run());
        t.start();
        join(t);
        return out[0];
    }

    static void join(Thread t) {
        try {
            t.join();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    // ---- pictures

    static String mismatch = "";

    static long checksum(ByteBuffer b) {
        long sum = 0;
        for (int i = 0; i < b.capacity(); i += 4) sum = sum * 31 + b.getInt(i);
        return sum;
    }

    static int channel(int argb, int c) {
        return (argb >> (16 - 8 * c)) & 0xff;  // c: 0 red, 1 green, 2 blue
    }

    // Whether the frame shows the runner's 640 x 960 shot stretched: at a grid of design pixels
    // whose 3 x 3 neighbourhood is flat in the shot (so filtering cannot move them), the frame's
    // pixel over that point must have the shot's colour within 8 per channel.
    static boolean matches(ByteBuffer frame, int stride, BufferedImage shot) {
        int flat = 0, bad = 0, worst = 0;
        String first = "";
        for (int dy = 4; dy < 956; dy += 8) {
            for (int dx = 4; dx < 636; dx += 8) {
                int centre = shot.getRGB(dx, dy);
                boolean isFlat = true;
                for (int oy = -1; oy <= 1 && isFlat; oy++)
                    for (int ox = -1; ox <= 1 && isFlat; ox++)
                        for (int c = 0; c < 3; c++)
                            if (Math.abs(channel(shot.getRGB(dx + ox, dy + oy), c) - channel(centre, c)) > 2) isFlat = false;
                if (!isFlat) continue;
                flat++;
                int fx = (int) ((dx + 0.5) * WIDTH / 640), fy = (int) ((dy + 0.5) * HEIGHT / 960);
                int at = fy * stride + fx * 4;
                for (int c = 0; c < 3; c++) {
                    int d = Math.abs((frame.get(at + c) & 0xff) - channel(centre, c));
                    worst = Math.max(worst, d);
                    if (d > 8) {
                        if (bad == 0) first = "design (" + dx + ", " + dy + ") channel " + c + " differs by " + d;
                        bad++;
                        break;
                    }
                }
            }
        }
        mismatch = flat + " flat points, " + bad + " differ (worst " + worst + ")" + (bad > 0 ? "; first at " + first : "");
        return flat > 1000 && bad == 0;
    }

    // Whether two frames of the same size agree: at most `share` of the channel values differ
    // by more than `tolerance`.
    static boolean close(ByteBuffer a, int strideA, ByteBuffer b, int strideB, int tolerance, double share) {
        int worst = 0;
        long over = 0;
        for (int y = 0; y < HEIGHT; y++) {
            for (int x = 0; x < WIDTH * 4; x++) {
                if (x % 4 == 3) continue;
                int d = Math.abs((a.get(y * strideA + x) & 0xff) - (b.get(y * strideB + x) & 0xff));
                worst = Math.max(worst, d);
                if (d > tolerance) over++;
            }
        }
        mismatch = over + " channel values differ by more than " + tolerance + " (worst " + worst + ")";
        System.out.println("     GL against buffer: " + mismatch);
        return over <= share * WIDTH * HEIGHT * 3;
    }

    // ---- the traces

    // The events of both plays, but for log lines (the library logs its own), must be the same.
    static void sameTrace(Path headless, Path jvm) throws IOException {
        List<String> a = events(headless), b = events(jvm);
        int n = Math.min(a.size(), b.size());
        int at = 0;
        while (at < n && a.get(at).equals(b.get(at))) at++;
        check("the same events as the headless play (" + a.size() + ")", at == n && a.size() == b.size(),
              at < n ? "first difference at event " + at + ":\n  headless " + a.get(at) + "\n  jvm      " + b.get(at)
                     : "headless has " + a.size() + " events, jvm " + b.size());
        check("coins paid: 5, then 10",
              b.contains(kvCoins(a, 5)) && b.contains(kvCoins(a, 10)), "no kCollectedCoins writes of 5 and 10");
        check("the level popup's voice line",
              b.stream().anyMatch(l -> l.contains("\"ev\":\"effect\"") && l.contains("\"file\":\"sounds/level/level1.mp3\"")),
              "no level voice line in the trace");
    }

    static String kvCoins(List<String> events, int value) {
        for (String l : events)
            if (l.contains("\"key\":\"kCollectedCoins\",\"value\":" + value + "}")) return l;
        return "missing";
    }

    static List<String> events(Path p) throws IOException {
        List<String> out = new ArrayList<>();
        for (String l : Files.readAllLines(p, StandardCharsets.UTF_8))
            if (!l.contains("\"ev\":\"log\"")) out.add(l);
        return out;
    }
}
