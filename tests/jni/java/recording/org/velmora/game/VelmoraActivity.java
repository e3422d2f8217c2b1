package org.velmora.game;

import org.velmora.test.Calls;

/** Records every call the native bridge makes on the main activity. */
public final class VelmoraActivity {
    private VelmoraActivity() {}

    public static void progressShow(int style) {
        Calls.record("progressShow", style);
    }

    public static void progressFinish() {
        Calls.record("progressFinish");
    }

    public static void sGcmRegister() {
        Calls.record("sGcmRegister");
    }

    public static void tweet(String text) {
        Calls.record("tweet", text);
    }

    public static void facebook(String text) {
        Calls.record("facebook", text);
    }

    public static void showLocalNotification(String text, int seconds, int id) {
        Calls.record("showLocalNotification", text, seconds, id);
    }

    public static void cancelLocalNotification(int id) {
        Calls.record("cancelLocalNotification", id);
    }

    public static void showIntersAdView() {
        Calls.record("showIntersAdView");
    }

    /** Plays no video: reports the outcome the test chose through the native entry points. */
    public static void showMovieReward() {
        Calls.record("showMovieReward");
        if (Calls.rewardOutcome() == 1) {
            feaver();
        } else if (Calls.rewardOutcome() == 2) {
            feavercancel();
        }
    }

    public static boolean isPrepared() {
        Calls.record("isPrepared");
        return Calls.prepared();
    }

    public static void showKeyboard(String text, int maxLength, boolean secure, int keyboardKind) {
        Calls.record("showKeyboard", text, maxLength, secure, keyboardKind);
    }

    public static void hideKeyboard() {
        Calls.record("hideKeyboard");
    }

    public static boolean setClipboardText(String text) {
        Calls.record("setClipboardText", text);
        return Calls.clipboardAccepts();
    }

    public static native void feaver();

    public static native void feavercancel();

    static native void nativeTextInsert(String text);

    static native void nativeTextComposing(String text, int cursor);

    static native void nativeTextDeleteBackward();

    static native void nativeTextSubmit();

    static native void nativeKeyboardClosed();
}
