package net.rezuduvevovezore.SparkleAtelier.host;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import net.rezuduvevovezore.SparkleAtelier.GameSurface;

/**
 * The host's audio thread: pulls the game's mix (GameSurface.renderAudio) buffer by buffer and
 * writes it to the sink, whose blocking write paces the loop. It runs while the activity is in
 * the foreground: stop() on pause halts the sink and ends the thread; start() on resume makes a
 * new one.
 */
final class AudioPump {
    /** About 21 ms at 48 kHz: short enough for a tap's sound to follow the tap. */
    static final int BUFFER_FRAMES = 1024;
    /** How long the pump waits for a game (before create, after destroy) before it asks again. */
    private static final long NO_GAME_WAIT_MS = 10;

    private final GameHost.AudioSink sink;
    private final int rate;
    private Thread thread;
    private volatile boolean running;

    AudioPump(GameHost.AudioSink sink, int rate) {
        this.sink = sink;
        this.rate = rate;
    }

    synchronized void start() {
        if (thread != null) return;
        running = true;
        sink.start(rate);
        thread = new Thread(this::run, "game-audio");
        thread.start();
    }

    synchronized void stop() {
        if (thread == null) return;
        running = false;
        sink.stop();  // a blocked write returns
        thread.interrupt();
        try {
            thread.join();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
        thread = null;
    }

    private void run() {
        ByteBuffer pcm = ByteBuffer.allocateDirect(BUFFER_FRAMES * GameSurface.AUDIO_CHANNELS * 2).order(ByteOrder.nativeOrder());
        while (running) {
            int frames = GameSurface.renderAudio(pcm, BUFFER_FRAMES);
            if (frames > 0) {
                sink.write(pcm, frames);
                continue;
            }
            try {
                Thread.sleep(NO_GAME_WAIT_MS);
            } catch (InterruptedException e) {
                return;
            }
        }
    }
}
