package sparkle.jvmtest;

/** The network probe's natives (tests/jvm/probe/NetProbe.cpp). */
final class NetProbe {
    private NetProbe() {}

    /** One GET through the host's client or libcurl's: "status=N bytes=N digest=N error=...". */
    static native String fetch(boolean viaHost, String url, long limit, int stallSeconds);

    /** One download: "" when the file is in place, else the error. */
    static native String download(boolean viaHost, String url, String destination, long limit, int stallSeconds);

    /** A host download shut down while it runs: "" when nothing reported and nothing is left. */
    static native String abandonDownload(String url, String destination);

    /** Whether the running game's HTTP client or downloader still waits for an answer. */
    static native boolean gameNetworkPending();
}
