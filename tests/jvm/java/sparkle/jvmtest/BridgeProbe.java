package sparkle.jvmtest;

/** Drives the game inside the native library for the JVM test (natives in the probe library). */
final class BridgeProbe {
    private BridgeProbe() {}

    /** Boots the engine and the game on its activity demo scene; false when it cannot. */
    static native boolean boot(String assetRoot);
    /** Runs frames of 1/30 s. */
    static native void step(int frames);
    static native void stop();
    /** Sends a message through the game's send path; pairs are keys and values. */
    static native void send(String name, String[] pairs);
    /** Sends `count` messages in one native call on this thread. */
    static native void sendMany(int count);
    /** Sends `count` messages from a new native thread, which the bridge attaches. */
    static native void sendManyFromNativeThread(int count);
    /** Writes one log line, on this thread or on a new native thread the JVM does not know. */
    static native void log(String line, boolean fromNativeThread);
    /** Registers a counting handler for `name`, on the probe's target node or on none. */
    static native void listen(String name, boolean onTarget);
    /** Lets the probe's target node go. */
    static native void dropTarget();
    /** How often the handler for `name` ran. */
    static native int handled(String name);
    /** Entries in the callback registry. */
    static native int entries();
    /** Leaks local references in one native call (the control of the local-reference check). */
    static native void leakLocalReferences(int count);
}
