package net.rezuduvevovezore.SparkleAtelier.android;

import android.content.Context;
import android.opengl.GLSurfaceView;
import android.view.MotionEvent;
import android.view.SurfaceHolder;
import javax.microedition.khronos.egl.EGLConfig;
import javax.microedition.khronos.opengles.GL10;
import net.rezuduvevovezore.SparkleAtelier.host.GameHost;

/** The game's surface: a GL ES 2 view whose GL thread drives the game through the host. */
final class GameView extends GLSurfaceView {
    private GameHost host;

    GameView(Context context) {
        super(context);
        setEGLContextClientVersion(2);
        setPreserveEGLContextOnPause(true);
    }

    void start(GameHost h) {
        host = h;
        setRenderer(new Renderer() {
            @Override
            public void onSurfaceCreated(GL10 unused, EGLConfig config) {
                host.onSurfaceCreated();
            }

            @Override
            public void onSurfaceChanged(GL10 unused, int width, int height) {
                host.onSurfaceChanged(width, height);
            }

            @Override
            public void onDrawFrame(GL10 unused) {
                host.onDrawFrame();
            }
        });
    }

    @Override
    public void surfaceDestroyed(SurfaceHolder holder) {
        // Queued before the GL thread lets the surface go: the thread hands the game over.
        queueEvent(host::onSurfaceDestroyed);
        super.surfaceDestroyed(holder);
    }

    @Override
    public boolean onTouchEvent(MotionEvent e) {
        int n = e.getPointerCount();
        int[] ids = new int[n];
        float[] xs = new float[n], ys = new float[n];
        for (int i = 0; i < n; i++) {
            ids[i] = e.getPointerId(i);
            xs[i] = e.getX(i);
            ys[i] = e.getY(i);
        }
        host.onMotionEvent(e.getActionMasked(), e.getActionIndex(), ids, xs, ys);
        return true;
    }
}
