package net.rezuduvevovezore.SparkleAtelier;

/**
 * The host side of the named-message bridge. The native library calls
 * {@link #RecieveCppMessage(String)} with one JSON envelope per message,
 * {"calling_method_name": name, "calling_method_params": {...}}; the host answers through
 * {@link #CPPNativeCallHandler(String)} with envelopes of the same shape, from any thread; the
 * game handles them on its own thread at its next frame.
 *
 * The app decides what a message does (show a banner, load an interstitial, save the photo)
 * by installing a {@link Receiver}; without one, messages are dropped.
 */
public final class AndroidNDKHelper {
    /** What the app does with a message from the native side. */
    public interface Receiver {
        void onMessage(String envelope);
    }

    private static volatile Receiver receiver;

    private AndroidNDKHelper() {}

    /** Installs the app's receiver (null: messages are dropped). */
    public static void setReceiver(Receiver r) {
        receiver = r;
    }

    /** Called by the native library, on any thread, with one envelope. */
    public static void RecieveCppMessage(String envelope) {
        Receiver r = receiver;
        if (r != null) r.onMessage(envelope);
    }

    /** Queues one envelope for the native side's bridge; any thread may call it. */
    public static native void CPPNativeCallHandler(String envelope);

    /** Builds an envelope for a message without parameters and delivers it. */
    public static void sendMessage(String name) {
        CPPNativeCallHandler("{\"calling_method_name\":\"" + escape(name) + "\"}");
    }

    /** Builds an envelope with string parameters (name, value pairs) and delivers it. */
    public static void sendMessage(String name, String... keysAndValues) {
        if (keysAndValues.length % 2 != 0) throw new IllegalArgumentException("keys and values come in pairs");
        StringBuilder b = new StringBuilder("{\"calling_method_name\":\"").append(escape(name)).append('"');
        if (keysAndValues.length > 0) {
            b.append(",\"calling_method_params\":{");
            for (int i = 0; i < keysAndValues.length; i += 2) {
                if (i > 0) b.append(',');
                b.append('"').append(escape(keysAndValues[i])).append("\":\"").append(escape(keysAndValues[i + 1])).append('"');
            }
            b.append('}');
        }
        CPPNativeCallHandler(b.append('}').toString());
    }

    /** A JSON string body: quotes, backslashes and control characters escaped. */
    static String escape(String s) {
        StringBuilder b = new StringBuilder(s.length() + 8);
        for (int i = 0; i < s.length(); i++) {
            char c = s.charAt(i);
            if (c == '"' || c == '\\') b.append('\\').append(c);
            else if (c < 0x20) b.append(String.format("\\u%04x", (int) c));
            else b.append(c);
        }
        return b.toString();
    }
}
