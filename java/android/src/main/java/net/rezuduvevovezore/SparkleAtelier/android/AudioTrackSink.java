package net.rezuduvevovezore.SparkleAtelier.android;

import android.media.AudioAttributes;
import android.media.AudioFormat;
import android.media.AudioManager;
import android.media.AudioTrack;
import java.nio.ByteBuffer;
import net.rezuduvevovezore.SparkleAtelier.host.GameHost;

/** The game's mix into an AudioTrack at the device's native rate (its low-latency path). */
final class AudioTrackSink implements GameHost.AudioSink {
    private static final int FRAME_BYTES = 4;  // 16-bit stereo
    private volatile AudioTrack track;

    @Override
    public int nativeRate() {
        return AudioTrack.getNativeOutputSampleRate(AudioManager.STREAM_MUSIC);
    }

    @Override
    public synchronized void start(int rate) {
        if (track != null) track.release();
        int bytes = AudioTrack.getMinBufferSize(rate, AudioFormat.CHANNEL_OUT_STEREO, AudioFormat.ENCODING_PCM_16BIT);
        track = new AudioTrack.Builder()
                    .setAudioAttributes(new AudioAttributes.Builder()
                                            .setUsage(AudioAttributes.USAGE_GAME)
                                            .setContentType(AudioAttributes.CONTENT_TYPE_MUSIC)
                                            .build())
                    .setAudioFormat(new AudioFormat.Builder()
                                        .setSampleRate(rate)
                                        .setEncoding(AudioFormat.ENCODING_PCM_16BIT)
                                        .setChannelMask(AudioFormat.CHANNEL_OUT_STEREO)
                                        .build())
                    .setBufferSizeInBytes(Math.max(bytes, 2 * 1024 * FRAME_BYTES))
                    .setPerformanceMode(AudioTrack.PERFORMANCE_MODE_LOW_LATENCY)
                    .build();
        track.play();
    }

    @Override
    public void write(ByteBuffer pcm, int frames) {
        AudioTrack t = track;
        if (t != null) t.write(pcm, frames * FRAME_BYTES, AudioTrack.WRITE_BLOCKING);
    }

    /** A blocked write returns; the track is let go at the next start. */
    @Override
    public synchronized void stop() {
        if (track == null) return;
        track.pause();
        track.flush();
    }
}
