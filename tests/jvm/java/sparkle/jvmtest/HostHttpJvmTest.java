package sparkle.jvmtest;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.net.HttpURLConnection;
import java.net.URL;
import java.net.URLEncoder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Set;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

import net.rezuduvevovezore.SparkleAtelier.GameSurface;
import net.rezuduvevovezore.SparkleAtelier.HostHttp;

/**
 * The engine's HTTP carried by HostHttp (HttpURLConnection) against the local promotion server,
 * held to the libcurl client on the same requests: the promotion's rules and images, redirects,
 * error statuses, a held answer (the stall limit fires), cut and oversized bodies, and a
 * download shut down mid-way.
 *
 * First the game itself is played through GameSurface for ten seconds of its time, once with its
 * own client and once through HostHttp: the promotion's requests and downloads must end the same.
 *
 * Arguments: the JNI library, the probe library, the promo-server program, a scratch folder,
 * the asset root.
 */
public final class HostHttpJvmTest {
    private static final long LIMIT = 256 * 1024;
    private static final String START_RULES = "/rezuduvevovezore_extra/universal/start_universal_portrait.txt";
    private static final String EXIT_RULES = "/rezuduvevovezore_extra/universal/back_exit.xml";

    private static String base;

    public static void main(String[] args) throws Exception {
        System.load(args[0]);
        System.load(args[1]);
        Path work = Paths.get(args[3]);
        Files.createDirectories(work);
        Process server = new ProcessBuilder(args[2], "--port", "0", "--quiet").redirectErrorStream(true).start();
        try {
            BufferedReader out = new BufferedReader(new InputStreamReader(server.getInputStream(), StandardCharsets.UTF_8));
            base = out.readLine();
            if (base == null || !base.startsWith("http://")) throw new IllegalStateException("promo-server said: " + base);
            List<String> viaCurl = playPromotion(false, args[4], work);
            List<String> viaHost = playPromotion(true, args[4], work);
            check("the game fetched its promotion", viaCurl.stream().filter(l -> l.contains("download_done")
                  && l.contains("\"ok\":true")).count() >= 3, viaCurl.toString());
            check("the game's promotion through the host ends as with libcurl", viaHost.equals(viaCurl),
                  "host " + viaHost + "\n     libcurl " + viaCurl);
            run(work);
        } finally {
            server.destroy();
            server.waitFor();
            HostHttp.uninstall();
        }
        Checks.finish();
    }

    private static void run(Path work) throws Exception {
        // The promotion as the game fetches it: both rule files, then every picture they name.
        Set<String> images = new LinkedHashSet<>();
        for (String rules : Arrays.asList(START_RULES, EXIT_RULES)) {
            String host = same("rules " + rules, base + rules, LIMIT, 5);
            check("rules " + rules + " fetched", host.startsWith("status=200 "), host);
            images.addAll(imageUrls(body(base + rules)));
        }
        check("the rules name pictures", !images.isEmpty(), "none found");
        int n = 0;
        for (String image : images) {
            Path viaHost = work.resolve("host-" + n + ".png");
            Path viaCurl = work.resolve("curl-" + n + ".png");
            n++;
            String hostError = NetProbe.download(true, image, viaHost.toString(), LIMIT, 5);
            String curlError = NetProbe.download(false, image, viaCurl.toString(), LIMIT, 5);
            check("download " + image, hostError.isEmpty() && curlError.isEmpty(), hostError + " / " + curlError);
            check("the same bytes as libcurl's for " + image,
                  Files.exists(viaHost) && Arrays.equals(Files.readAllBytes(viaHost), Files.readAllBytes(viaCurl)),
                  "differ");
            same("GET " + image, image, LIMIT, 5);
        }

        // Redirects: a chain of five is followed, a sixth fails, as with libcurl.
        for (int i = 1; i <= 6; i++) {
            String next = i == 6 ? base + START_RULES : base + "/hop" + (i + 1);
            control("fault?path=" + enc("/hop" + i) + "&redirect=" + enc(next));
        }
        String five = same("five redirects", base + "/hop2", LIMIT, 5);
        check("five redirects are followed", five.startsWith("status=200 "), five);
        String six = same("six redirects", base + "/hop1", LIMIT, 5);
        check("a sixth redirect fails", six.startsWith("status=0 ") && six.contains("redirect"), six);

        // Statuses and broken answers.
        control("fault?path=/missing&status=404");
        String missing = same("404", base + "/missing", LIMIT, 5);
        check("404 is an answer", missing.startsWith("status=404 "), missing);
        String downloadMissing = NetProbe.download(true, base + "/missing", work.resolve("missing.png").toString(), LIMIT, 5);
        check("a 404 download fails", downloadMissing.contains("HTTP status 404"), downloadMissing);
        String picture = "/images/new_apps.png";
        control("fault?path=" + enc(picture) + "&cut=1");
        String cut = same("cut short", base + picture, LIMIT, 5);
        check("a cut answer fails", cut.startsWith("status=0 "), cut);
        String cutDownload = NetProbe.download(true, base + picture, work.resolve("missing-cut.png").toString(), LIMIT, 5);
        check("a cut download fails", !cutDownload.isEmpty(), cutDownload);
        control("clear?path=" + enc(picture));

        // The size limit, announced and not, for requests and downloads.
        control("fault?path=/big&oversize=" + (LIMIT + 1));
        control("fault?path=/bigannounced&oversize=" + (LIMIT + 1) + "&announce=1");
        control("fault?path=/fits&oversize=" + LIMIT);
        for (String path : Arrays.asList("/big", "/bigannounced")) {
            String big = same("over the limit " + path, base + path, LIMIT, 5);
            check("over the limit fails " + path, big.startsWith("status=0 ") && big.contains("limit of " + LIMIT), big);
            String error = NetProbe.download(true, base + path, work.resolve("big.png").toString(), LIMIT, 5);
            check("an oversized download fails " + path, error.contains("limit of " + LIMIT), error);
        }
        String fits = same("at the limit", base + "/fits", LIMIT, 5);
        check("a body at the limit passes", fits.startsWith("status=200 bytes=" + LIMIT + " "), fits);

        // A held answer: the stall limit ends the request; then shutdown mid-download.
        control("fault?path=/held&hold=1");
        String held = NetProbe.fetch(true, base + "/held", LIMIT, 1);
        check("a held answer stalls out", held.startsWith("status=0 ") && held.contains("stalled"), held);
        String heldCurl = NetProbe.fetch(false, base + "/held", LIMIT, 1);
        check("libcurl's client stalls out too", heldCurl.startsWith("status=0 "), heldCurl);
        String abandoned = NetProbe.abandonDownload(base + "/held", work.resolve("held.png").toString());
        check("shutdown drops a running download", abandoned.isEmpty(), abandoned);
        control("release");

        List<String> left = new ArrayList<>();
        try (java.util.stream.Stream<Path> files = Files.list(work)) {
            files.forEach(p -> {
                String name = p.getFileName().toString();
                if (name.contains(".partial-") || name.startsWith("big") || name.startsWith("missing")
                        || name.startsWith("held")) left.add(name);
            });
        }
        check("no failed download left a file", left.isEmpty(), left.toString());
    }

    /**
     * Plays the game for ten seconds of its time against the server, waiting out each answer; the trace's request and download outcomes, sorted, with the data folder's path cut.
     */
    private static List<String> playPromotion(boolean viaHost, String assets, Path work) throws Exception {
        if (viaHost) {
            HostHttp.install();
        } else {
            HostHttp.uninstall();
        }
        Path dir = work.resolve(viaHost ? "game-host" : "game-curl");
        Path data = dir.resolve("data");
        Files.createDirectories(data);
        Path trace = dir.resolve("trace.jsonl");
        boolean created = GameSurface.create(assets, data.toString(), 640, 960, GameSurface.AUDIO_RATE_44100, new String[] {"promo_host", base},
                                             trace.toString());
        check("the game starts " + (viaHost ? "through the host" : "with its own client"), created, "create failed");
        if (!created) return new ArrayList<>();
        final long deadline = System.nanoTime() + 30_000_000_000L;
        int frames = 0;
        // No frame runs while an answer is on its way, so both runs see every answer at the
        // same point of the game (the splash ending cancels requests still out).
        while (System.nanoTime() < deadline) {
            if (NetProbe.gameNetworkPending()) {
                Thread.sleep(1);
                continue;
            }
            if (frames++ == 300) break;
            GameSurface.frame(1.0 / 30, null, 0);
        }
        GameSurface.destroy();
        List<String> outcomes = new ArrayList<>();
        for (String line : Files.readAllLines(trace, StandardCharsets.UTF_8)) {
            if (!line.contains("\"ev\":\"http_done\"") && !line.contains("\"ev\":\"download_done\"")) continue;
            outcomes.add(line.substring(line.indexOf(",\"ev\":")).replace(data.toString(), "<data>"));
        }
        outcomes.sort(null);
        return outcomes;
    }

    /** Fetches through both clients; checks they agree on status and body; the host's summary. */
    private static String same(String what, String url, long limit, int stallSeconds) {
        String host = NetProbe.fetch(true, url, limit, stallSeconds);
        String curl = NetProbe.fetch(false, url, limit, stallSeconds);
        check(what + ": the host's answer matches libcurl's", withoutError(host).equals(withoutError(curl)),
              host + " / " + curl);
        return host;
    }

    private static String withoutError(String summary) {
        int at = summary.indexOf(" error=");
        return at < 0 ? summary : summary.substring(0, at);
    }

    private static List<String> imageUrls(String rules) {
        List<String> urls = new ArrayList<>();
        Matcher m = Pattern.compile(Pattern.quote(base) + "/images/[A-Za-z0-9_./-]+\\.png").matcher(rules);
        while (m.find()) urls.add(m.group());
        return urls;
    }

    private static String body(String url) throws IOException {
        HttpURLConnection c = (HttpURLConnection) new URL(url).openConnection();
        try (InputStream in = c.getInputStream()) {
            return new String(in.readAllBytes(), StandardCharsets.UTF_8);
        } finally {
            c.disconnect();
        }
    }

    private static void control(String what) throws IOException {
        HttpURLConnection c = (HttpURLConnection) new URL(base + "/_control/" + what).openConnection();
        try {
            if (c.getResponseCode() != 200) throw new IOException("control " + what + ": " + c.getResponseCode());
        } finally {
            c.disconnect();
        }
    }

    private static String enc(String s) {
        return URLEncoder.encode(s, StandardCharsets.UTF_8);
    }

    private static void check(String what, boolean ok, String why) {
        Checks.check(what, ok, why);
    }
}
