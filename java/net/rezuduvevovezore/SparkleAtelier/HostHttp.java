package net.rezuduvevovezore.SparkleAtelier;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.HttpURLConnection;
import java.net.MalformedURLException;
import java.net.SocketTimeoutException;
import java.net.URL;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Paths;
import java.nio.file.StandardOpenOption;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.RejectedExecutionException;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * The game's HTTP requests and downloads carried by the host, over {@link HttpURLConnection}
 * (the phone's TLS and certificate store). {@link #install} before {@link GameSurface#create}
 * makes the game use it. The library calls {@link #start} and {@link #cancel} on the game's
 * thread; each request runs on this class's own threads and ends with exactly one
 * {@link #complete} call, from one of them. docs/host.md in the native sources is the contract.
 */
public final class HostHttp {
    private static final int THREADS = 4;
    private static final int BUFFER = 16 * 1024;

    private static final Object LOCK = new Object();
    private static ExecutorService executor;
    private static final Map<Long, Call> CALLS = new ConcurrentHashMap<>();

    private HostHttp() {}

    /** Makes the games created from now on send their HTTP through this class. */
    public static void install() {
        synchronized (LOCK) {
            if (executor == null) {
                AtomicInteger count = new AtomicInteger();
                executor = Executors.newFixedThreadPool(THREADS, r -> {
                    Thread t = new Thread(r, "sparkle-http-" + count.incrementAndGet());
                    t.setDaemon(true);
                    return t;
                });
            }
        }
        nativeInstall(true);
    }

    /** Games created from now on use the library's own client; running requests are cancelled. */
    public static void uninstall() {
        nativeInstall(false);
        ExecutorService old;
        synchronized (LOCK) {
            old = executor;
            executor = null;
        }
        for (Call call : CALLS.values()) call.cancel();
        if (old != null) old.shutdown();
    }

    /** One request as the library describes it. */
    private static final class Call implements Runnable {
        final long id;
        final String url;
        final String[] headers;
        final int connectMillis;
        final long stallFloor;
        final int stallSeconds;
        final long bodyLimit;
        final int maxRedirects;
        final String file;
        volatile boolean cancelled;
        volatile HttpURLConnection connection;

        Call(long id, String url, String[] headers, int connectMillis, long stallFloor, int stallSeconds,
             long bodyLimit, int maxRedirects, String file) {
            this.id = id;
            this.url = url;
            this.headers = headers == null ? new String[0] : headers;
            this.connectMillis = connectMillis;
            this.stallFloor = stallFloor;
            this.stallSeconds = stallSeconds;
            this.bodyLimit = bodyLimit;
            this.maxRedirects = maxRedirects;
            this.file = file;
        }

        void cancel() {
            cancelled = true;
            HttpURLConnection c = connection;
            if (c != null) c.disconnect();
        }

        @Override
        public void run() {
            try {
                perform();
            } catch (Failure f) {
                finish(0, null, 0, f.getMessage(), f.limitHit);
            } catch (SocketTimeoutException e) {
                String message = String.valueOf(e.getMessage());
                String why = message.toLowerCase(java.util.Locale.ROOT).contains("connect")
                        ? "connection timed out after " + connectMillis + " ms"
                        : "transfer stalled: nothing received for " + stallSeconds + " s";
                finish(0, null, 0, cancelled ? "cancelled" : why + " (" + message + ")", false);
            } catch (IOException | RuntimeException e) {
                finish(0, null, 0, cancelled ? "cancelled" : describe(e), false);
            } catch (OutOfMemoryError e) {
                // The request still gets its one reply; the library would wait for it forever.
                finish(0, null, 0, "out of memory for the body", false);
            } finally {
                HttpURLConnection c = connection;
                if (c != null) c.disconnect();
            }
        }

        private void finish(int status, byte[] body, long written, String error, boolean limitHit) {
            if (CALLS.remove(id) == null) return;  // cancelled: the library no longer waits
            complete(id, status, body, written, error, limitHit);
        }

        private void perform() throws IOException {
            URL current;
            try {
                current = new URL(url);
            } catch (MalformedURLException e) {
                throw new Failure("malformed URL: " + e.getMessage(), false);
            }
            int redirects = 0;
            for (;;) {
                checkScheme(current);
                if (cancelled) throw new Failure("cancelled", false);
                HttpURLConnection c = (HttpURLConnection) current.openConnection();
                connection = c;
                c.setInstanceFollowRedirects(false);  // followed here, also between http and https
                c.setUseCaches(false);
                c.setRequestMethod("GET");
                if (connectMillis > 0) c.setConnectTimeout(connectMillis);
                if (stallSeconds > 0) c.setReadTimeout(stallSeconds * 1000);
                for (int i = 0; i + 1 < headers.length; i += 2) c.setRequestProperty(headers[i], headers[i + 1]);
                int status = c.getResponseCode();
                if (status < 100) throw new Failure("no HTTP status in the answer", false);
                if (isRedirect(status)) {
                    String location = c.getHeaderField("Location");
                    if (location != null) {
                        if (++redirects > maxRedirects) {
                            throw new Failure("too many redirects (more than " + maxRedirects + ")", false);
                        }
                        c.disconnect();
                        try {
                            current = new URL(current, location);
                        } catch (MalformedURLException e) {
                            throw new Failure("malformed redirect: " + e.getMessage(), false);
                        }
                        continue;
                    }
                }
                long announced = c.getContentLengthLong();
                if (bodyLimit > 0 && announced > bodyLimit) {
                    throw new Failure("body larger than the limit of " + bodyLimit + " bytes", true);
                }
                InputStream in = status >= 400 ? c.getErrorStream() : c.getInputStream();
                if (file != null) {
                    // Only a complete answer with status 200 is written; the library judges the rest.
                    if (status != 200) {
                        finish(status, null, 0, "", false);
                        return;
                    }
                    long written;
                    // The file exists (the library made it); it is never created here, so a
                    // cancelled download whose file was removed cannot bring it back.
                    try (OutputStream out = Files.newOutputStream(Paths.get(file), StandardOpenOption.WRITE,
                                                                  StandardOpenOption.TRUNCATE_EXISTING)) {
                        written = copy(in, out, announced);
                    } catch (NoSuchFileException e) {
                        throw new Failure("the temporary file is gone: " + file, false);
                    }
                    finish(status, null, written, "", false);
                } else {
                    ByteArrayOutputStream body = new ByteArrayOutputStream();
                    copy(in, body, announced);
                    finish(status, body.toByteArray(), 0, "", false);
                }
                return;
            }
        }

        // Copies the body, held to the limit, the announced length and the stall floor; the bytes copied.
        private long copy(InputStream in, OutputStream out, long announced) throws IOException {
            long total = 0;
            if (in == null) return total;
            byte[] buffer = new byte[BUFFER];
            long windowStart = System.nanoTime();
            long windowBytes = 0;
            try (InputStream source = in) {
                for (;;) {
                    int n = source.read(buffer);
                    if (n < 0) break;
                    if (cancelled) throw new Failure("cancelled", false);
                    if (bodyLimit > 0 && total + n > bodyLimit) {
                        throw new Failure("body larger than the limit of " + bodyLimit + " bytes", true);
                    }
                    out.write(buffer, 0, n);
                    total += n;
                    windowBytes += n;
                    if (stallSeconds > 0 && stallFloor > 0) {
                        long now = System.nanoTime();
                        if (now - windowStart >= stallSeconds * 1_000_000_000L) {
                            if (windowBytes < stallFloor * stallSeconds) {
                                throw new Failure("transfer stalled: slower than " + stallFloor + " bytes a second for "
                                        + stallSeconds + " s", false);
                            }
                            windowStart = now;
                            windowBytes = 0;
                        }
                    }
                }
            }
            if (announced >= 0 && total != announced) {
                throw new Failure("answer cut short: " + total + " of " + announced + " bytes", false);
            }
            return total;
        }
    }

    /** A failure with the text the library reports. */
    private static final class Failure extends IOException {
        private static final long serialVersionUID = 1L;
        final boolean limitHit;

        Failure(String message, boolean limitHit) {
            super(message);
            this.limitHit = limitHit;
        }
    }

    private static boolean isRedirect(int status) {
        return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }

    private static void checkScheme(URL u) throws Failure {
        String scheme = u.getProtocol();
        if (!"http".equalsIgnoreCase(scheme) && !"https".equalsIgnoreCase(scheme)) {
            throw new Failure("refused: only http and https URLs are fetched", false);
        }
    }

    private static String describe(Throwable e) {
        String message = e.getMessage();
        return e.getClass().getSimpleName() + (message == null ? "" : ": " + message);
    }

    /**
     * Called by the library on the game's thread: starts a GET. headers: name, value pairs;
     * timeouts in milliseconds and seconds (0: none); bodyLimit in bytes (0: none); file: the
     * existing temporary file to write the body into, or null to hand the body back.
     */
    static void start(long id, String url, String[] headers, int connectMillis, long stallFloor, int stallSeconds,
                      long bodyLimit, int maxRedirects, String file) {
        Call call = new Call(id, url, headers, connectMillis, stallFloor, stallSeconds, bodyLimit, maxRedirects, file);
        CALLS.put(id, call);
        ExecutorService e;
        synchronized (LOCK) {
            e = executor;
        }
        try {
            if (e == null) throw new RejectedExecutionException("not installed");
            e.execute(call);
        } catch (RejectedExecutionException rejected) {
            // Reported from another thread: the library never takes a reply inside start.
            Thread t = new Thread(() -> call.finish(0, null, 0, "the host's HTTP is shut down", false),
                                  "sparkle-http-refused");
            t.setDaemon(true);
            t.start();
        }
    }

    /** Called by the library on the game's thread: the request is no longer wanted. */
    static void cancel(long id) {
        Call call = CALLS.remove(id);
        if (call != null) call.cancel();
    }

    private static native void nativeInstall(boolean on);

    private static native void complete(long id, int status, byte[] body, long written, String error,
                                        boolean limitHit);
}
