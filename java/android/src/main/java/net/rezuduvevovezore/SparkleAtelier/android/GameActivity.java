package net.rezuduvevovezore.SparkleAtelier.android;

import android.content.ActivityNotFoundException;
import android.content.Intent;
import android.net.Uri;
import android.os.Bundle;
import android.util.Log;
import androidx.activity.ComponentActivity;
import androidx.activity.OnBackPressedCallback;
import net.rezuduvevovezore.SparkleAtelier.host.GameHost;
import net.rezuduvevovezore.SparkleAtelier.host.Studio;

/**
 * The game's activity: binds Android's classes to the reference host (GameHost), which holds
 * every decision; each line here only hands a call on.
 */
public final class GameActivity extends ComponentActivity {
    private static final String TAG = "SparkleAtelier";

    static {
        System.loadLibrary("sparkle_jni");
    }

    private GameHost host;
    private GameView view;

    @Override
    protected void onCreate(Bundle state) {
        super.onCreate(state);
        view = new GameView(this);
        GameHost.Ports ports = new GameHost.Ports();
        ports.ui = this::runOnUiThread;
        ports.game = view::queueEvent;
        ports.audio = new AudioTrackSink();
        ports.links = this::openLink;
        ports.exit = this::finish;
        ports.messages = envelope -> Log.d(TAG, "bridge: " + envelope);  // the studio's ads and photo saving go here
        ports.log = line -> Log.i(TAG, line);
        // The APK holds the asset pack under assets/.
        host = new GameHost(ports, getApplicationInfo().sourceDir, getFilesDir().getPath(), studio(), null);
        host.onCreate();
        view.start(host);
        setContentView(view);
        getOnBackPressedDispatcher().addCallback(this, new OnBackPressedCallback(true) {
            @Override
            public void handleOnBackPressed() {
                host.onBackPressed();
            }
        });
    }

    @Override
    protected void onResume() {
        super.onResume();
        host.onResume();
        view.onResume();
    }

    @Override
    protected void onPause() {
        host.onPause();
        view.onPause();
        super.onPause();
    }

    @Override
    protected void onDestroy() {
        host.onDestroy(isFinishing());
        super.onDestroy();
    }

    @Override
    public void onTrimMemory(int level) {
        super.onTrimMemory(level);
        host.onTrimMemory(level);
    }

    private void openLink(String url) {
        try {
            startActivity(new Intent(Intent.ACTION_VIEW, Uri.parse(url)));
        } catch (ActivityNotFoundException e) {
            Log.w(TAG, "no app opens " + url);
        }
    }

    private Studio studio() {
        String promo = getString(R.string.promo_host), privacy = getString(R.string.privacy_host);
        return new Studio(getResources().getBoolean(R.bool.parental_gate), promo.isEmpty() ? null : promo,
                          privacy.isEmpty() ? null : privacy);
    }
}
