package sparkle.jvmtest;

import static sparkle.jvmtest.Checks.check;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicInteger;
import net.rezuduvevovezore.SparkleAtelier.AndroidNDKHelper;
import net.rezuduvevovezore.SparkleAtelier.GameSurface;

/**
 * The host bridge in a real JVM: libsparkle_jni.so is loaded as the app loads it, messages
 * out are checked where they arrive ("RecieveCppMessage"), messages in are sent through the
 * native entry. Run under -Xcheck:jni; the ctest script also reads the error stream.
 *
 * Arguments: the JNI library, the probe library, the asset root, and the mode: "bridge" (every
 * check) or "leak-control" (leaks local references on purpose, so the script can see that
 * -Xcheck:jni reports a leak at all).
 */
public final class BridgeJvmTest {
    private static final List<String> received = new ArrayList<>();
    private static final AtomicInteger receivedCount = new AtomicInteger();
    private static volatile boolean keep = true;

    public static void main(String[] args) {
        System.load(args[0]);
        System.load(args[1]);
        AndroidNDKHelper.setReceiver(envelope -> {
            receivedCount.incrementAndGet();
            if (envelope.contains("\"boom\"")) throw new IllegalStateException("the host's receiver failed");
            if (keep) {
                synchronized (received) {
                    received.add(envelope);
                }
            }
        });
        check("boot", BridgeProbe.boot(args[2]), "the game did not start");
        if (args[3].equals("leak-control")) {
            BridgeProbe.leakLocalReferences(100);
            BridgeProbe.send("showAd", new String[0]);  // a JNI call after the leak: the check runs here
            BridgeProbe.stop();
            System.out.println("leak control done");
            return;
        }
        envelopesOut();
        messagesIn();
        targetGone();
        malformed();
        roundTrip();
        adSizeReport();
        javaExceptions();
        manyMessages();
        fromAnotherThread(args[2]);
        hostLog();
        BridgeProbe.stop();
        Checks.finish();
    }

    static List<String> take() {
        synchronized (received) {
            List<String> out = new ArrayList<>(received);
            received.clear();
            return out;
        }
    }

    static void envelopesOut() {
        take();
        String[][] table = {
            // name, key, value (or nothing), the envelope that must arrive
            {"showAd", null, null, "{\"calling_method_name\":\"showAd\"}"},
            {"loadAdMobBanner", "bundleid", "loadADMob",
             "{\"calling_method_name\":\"loadAdMobBanner\",\"calling_method_params\":{\"bundleid\":\"loadADMob\"}}"},
            {"savePhoto", "caption", "Braut \u00e9 \u4e2d \uD83D\uDE00",
             "{\"calling_method_name\":\"savePhoto\",\"calling_method_params\":{\"caption\":\"Braut \\u00E9 \\u4E2D \\uD83D\\uDE00\"}}"},
        };
        for (String[] row : table) {
            BridgeProbe.send(row[0], row[1] == null ? new String[0] : new String[] {row[1], row[2]});
            List<String> got = take();
            check("envelope " + row[0], got.size() == 1 && got.get(0).equals(row[3]), "got " + got);
        }
        BridgeProbe.send("", new String[] {"a", "b"});
        check("an empty name sends nothing", take().isEmpty(), "something arrived");
    }

    static void messagesIn() {
        BridgeProbe.listen("ping", true);
        AndroidNDKHelper.sendMessage("ping");
        check("a handler waits for the next frame", BridgeProbe.handled("ping") == 0, "it ran at once");
        BridgeProbe.step(1);
        check("a handler runs at the next frame", BridgeProbe.handled("ping") == 1,
              "ran " + BridgeProbe.handled("ping") + " times");
        AndroidNDKHelper.sendMessage("nobody");
        BridgeProbe.step(1);
        check("an unregistered name runs nothing", BridgeProbe.handled("nobody") == 0, "it ran");
    }

    static void targetGone() {
        BridgeProbe.listen("gone", true);
        AndroidNDKHelper.sendMessage("gone");
        BridgeProbe.dropTarget();
        BridgeProbe.step(2);
        check("a message whose target is gone runs nothing", BridgeProbe.handled("gone") == 0, "it ran");
    }

    static void malformed() {
        int before = BridgeProbe.entries();
        take();
        AndroidNDKHelper.CPPNativeCallHandler("not json {");
        AndroidNDKHelper.CPPNativeCallHandler(null);
        BridgeProbe.step(1);
        check("malformed text changes nothing",
              BridgeProbe.entries() == before && take().isEmpty() && BridgeProbe.handled("ping") == 1, "something changed");
    }

    static void roundTrip() {
        BridgeProbe.listen("echo", false);
        String[] texts = {
            "emoji \uD83D\uDE00 \uD83D\uDC69\u200D\uD83D\uDC69\u200D\uD83D\uDC67 flags \uD83C\uDDE9\uD83C\uDDEA",
            "Umlaute \u00e4\u00f6\u00fc\u00df, \u00e9, \u4e2d\u6587, \u0928\u092e\u0938\u094d\u0924\u0947, \u0645\u0631\u062d\u0628\u0627",
            "quotes \" and \\ and / and tab\t and newline\n",
            "\uD800\uDC00 \uDBFF\uDFFF edges of the supplementary planes, \uFFFF, \u0080",
        };
        for (String t : texts) {
            take();
            AndroidNDKHelper.sendMessage("echo", "text", t);
            BridgeProbe.step(1);
            List<String> got = take();
            check("round trip Java -> native -> Java: " + t.length() + " units", got.size() == 1 && got.get(0).equals(t),
                  "got " + got);
            BridgeProbe.send("savePhoto", new String[] {"caption", t});
            got = take();
            String body = got.size() == 1 ? got.get(0) : "";
            String prefix = "{\"calling_method_name\":\"savePhoto\",\"calling_method_params\":{\"caption\":\"";
            boolean ascii = body.chars().allMatch(c -> c < 0x80);
            boolean same = body.startsWith(prefix) && body.endsWith("\"}}")
                && unescape(body.substring(prefix.length(), body.length() - 3)).equals(t);
            check("round trip native -> Java in an escaped envelope", ascii && same, "got " + got);
        }
        take();
        AndroidNDKHelper.sendMessage("echo", "text", "lone \uD800 surrogate");
        BridgeProbe.step(1);
        List<String> got = take();
        check("a lone surrogate becomes U+FFFD", got.size() == 1 && got.get(0).equals("lone \uFFFD surrogate"),
              "got " + got);
    }

    static void adSizeReport() {
        BridgeProbe.listen("returnFromBanner", true);
        take();
        AndroidNDKHelper.sendMessage("returnFromBanner", "bundleid", "48");
        // Like every message in, the report is taken at the game's next frame, and answers
        // from there back into Java.
        check("the ad-size report waits for the next frame", take().isEmpty(), "it answered inside the entry");
        BridgeProbe.step(1);
        List<String> got = take();
        check("the ad-size report hides the banner at the next frame",
              got.size() == 1 && got.get(0).equals("{\"calling_method_name\":\"hideAd\"}"), "got " + got);
        check("the report does not run the handler", BridgeProbe.handled("returnFromBanner") == 0, "it ran");
    }

    static void javaExceptions() {
        int before = receivedCount.get();
        BridgeProbe.send("boom", new String[0]);
        BridgeProbe.send("showAd", new String[0]);
        check("an exception in the host's receiver is cleared", receivedCount.get() == before + 2,
              "received " + (receivedCount.get() - before));
    }

    static void manyMessages() {
        final int n = 100_000;
        keep = false;
        BridgeProbe.listen("count", false);
        String envelope = "{\"calling_method_name\":\"count\",\"calling_method_params\":{\"n\":1}}";
        long start = System.nanoTime();
        // A frame every 1000: the queue between the entry and the game's frame holds at most
        // 1024 messages.
        for (int i = 0; i < n; i++) {
            AndroidNDKHelper.CPPNativeCallHandler(envelope);
            if ((i + 1) % 1000 == 0) BridgeProbe.step(1);
        }
        BridgeProbe.step(1);
        report("in through the native entry, handlers run", start);
        check("100000 messages in", BridgeProbe.handled("count") == n, "handled " + BridgeProbe.handled("count"));

        int before = receivedCount.get();
        start = System.nanoTime();
        BridgeProbe.sendMany(n);
        report("out in one native call", start);
        check("100000 messages out in one native call", receivedCount.get() - before == n,
              "received " + (receivedCount.get() - before));

        before = receivedCount.get();
        start = System.nanoTime();
        BridgeProbe.sendManyFromNativeThread(n);
        report("out from a native thread", start);
        check("100000 messages out from a native thread", receivedCount.get() - before == n,
              "received " + (receivedCount.get() - before));
        boolean stillAttached = Thread.getAllStackTraces().keySet().stream()
            .anyMatch(t -> t.getName().equals("sparkle-native"));
        check("the native thread was detached when it ended", !stillAttached, "it is still known to the JVM");
        keep = true;
    }

    /**
     * A host's UI thread sends while the game's thread frames: every message is handled on the
     * game's thread, in the order sent. Then the game ends and starts again while it sends.
     */
    static void fromAnotherThread(String assets) {
        final int n = 300;
        take();
        Thread ui = new Thread(() -> {
            for (int i = 0; i < n; i++) AndroidNDKHelper.sendMessage("echo", "text", Integer.toString(i));
        }, "host-ui");
        ui.start();
        while (ui.isAlive()) BridgeProbe.step(1);
        join(ui);
        BridgeProbe.step(1);
        List<String> got = take();
        got.removeIf(m -> m.startsWith("{"));  // what the scene itself sends meanwhile
        List<String> expected = new ArrayList<>();
        for (int i = 0; i < n; i++) expected.add(Integer.toString(i));
        check("messages from another Java thread arrive in order", got.equals(expected),
              "got " + got.size() + " messages: " + (got.size() > 10 ? got.subList(0, 10) + "..." : got));

        final AtomicInteger sent = new AtomicInteger();
        final AtomicBoolean sending = new AtomicBoolean(true);
        Thread sender = new Thread(() -> {
            while (sending.get() && sent.get() < 20_000) {
                AndroidNDKHelper.sendMessage("onCloseReturn");
                AndroidNDKHelper.sendMessage("echo", "text", "late");
                sent.incrementAndGet();
            }
        }, "host-ui-2");
        sender.start();
        for (int cycle = 0; cycle < 3; cycle++) {
            BridgeProbe.step(3);
            BridgeProbe.stop();
            check("the game starts again while the host sends", BridgeProbe.boot(assets), "boot failed");
        }
        sending.set(false);
        join(sender);
        BridgeProbe.step(1);
        take();
    }

    static void join(Thread t) {
        try {
            t.join();
        } catch (InterruptedException e) {
            throw new IllegalStateException(e);
        }
    }

    /**
     * The library's log lines reach the host's sink from any thread, as they were written;
     * a sink that fails or that logs through the library does not stop the lines after it.
     * The ctest script checks the error stream: it has the line written after the sink was
     * removed, and none of those the sink took.
     */
    static void hostLog() {
        List<String> lines = new ArrayList<>();
        GameSurface.setLogSink(line -> {
            synchronized (lines) {
                lines.add(line);
            }
            if (line.equals("host log: sink fails")) throw new IllegalStateException("the host's log failed");
            if (line.equals("host log: sink logs")) BridgeProbe.log("host log: logged by the sink", false);
        });
        String[] written = {
            "host log: caller's thread", "host log: Braut \u00e9 \u4e2d \uD83D\uDE00", "host log: sink fails",
            "host log: after the failure", "host log: sink logs", "host log: after the sink logged",
        };
        for (String line : written) BridgeProbe.log(line, false);
        BridgeProbe.log("host log: native thread", true);
        GameSurface.setLogSink(null);
        BridgeProbe.log("host log: after the sink was removed", false);

        List<String> expected = new ArrayList<>(List.of(written));
        expected.add("host log: native thread");
        List<String> got;
        synchronized (lines) {
            got = new ArrayList<>(lines);
        }
        check("the host's sink gets each line once, in order, from any thread", got.equals(expected), "got " + got);
        boolean stillAttached = Thread.getAllStackTraces().keySet().stream()
            .anyMatch(t -> t.getName().equals("sparkle-log"));
        check("the native thread that logged was detached", !stillAttached, "it is still known to the JVM");
    }

    static void report(String what, long startNanos) {
        System.out.printf("time 100000 messages %s: %.0f ms%n", what, (System.nanoTime() - startNanos) / 1e6);
    }

    /** The characters of a JSON string body. */
    static String unescape(String s) {
        StringBuilder b = new StringBuilder();
        for (int i = 0; i < s.length(); i++) {
            char c = s.charAt(i);
            if (c != '\\') {
                b.append(c);
                continue;
            }
            char e = s.charAt(++i);
            switch (e) {
                case 'u': b.append((char) Integer.parseInt(s.substring(i + 1, i + 5), 16)); i += 4; break;
                case 'n': b.append('\n'); break;
                case 't': b.append('\t'); break;
                case 'r': b.append('\r'); break;
                case 'b': b.append('\b'); break;
                case 'f': b.append('\f'); break;
                default: b.append(e);
            }
        }
        return b.toString();
    }
}
