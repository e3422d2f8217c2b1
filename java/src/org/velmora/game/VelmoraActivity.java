package org.velmora.game;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.UUID;

/**
 * The main activity's static services on the desktop. The progress indicator, the interstitial
 * ad and the reward video are drawn by the host through its native overlays: the host binds the
 * {@code native*} methods (and {@code feaver} / {@code feavercancel}) with RegisterNatives.
 * Without a host binding they only print what they would show.
 *
 * <p>The keyboard natives ({@code nativeText*}, {@code nativeKeyboardClosed}) are bound by the
 * host as well, but the desktop types with the host's own keyboard: {@link #showKeyboard} and
 * {@link #setClipboardText} only keep their state for the host and the tests.
 *
 * <p>System property {@code velmora.rewardVideo=none} makes {@link #isPrepared} report that no
 * reward video is ready.
 */
public final class VelmoraActivity {
    static final String REWARD_VIDEO_PROPERTY = "velmora.rewardVideo";

    private static final Notifications NOTIFICATIONS = new Notifications();
    private static boolean videoPlaying;
    private static boolean keyboardShown;
    private static String clipboard = "";

    private VelmoraActivity() {}

    // Progress indicator; the style argument has one value, 0, the plain spinner.
    public static void progressShow(int style) {
        System.out.println("[activity] progress shown (style " + style + ")");
        try {
            nativeShowProgress(true);
        } catch (UnsatisfiedLinkError e) {
            System.out.println("[activity] no host overlay for the progress indicator");
        }
    }

    public static void progressFinish() {
        System.out.println("[activity] progress dismissed");
        try {
            nativeShowProgress(false);
        } catch (UnsatisfiedLinkError e) {
            System.out.println("[activity] no host overlay for the progress indicator");
        }
    }

    /** Registers for push messages: the desktop's device token is made once and kept in a file. */
    public static void sGcmRegister() {
        try {
            Path file = DesktopFolders.sub("push").resolve("device-token.txt");
            if (!Files.exists(file)) {
                Files.writeString(file, UUID.randomUUID().toString() + "\n", StandardCharsets.UTF_8);
            }
            System.out.println("[push] registered, token " + Files.readString(file, StandardCharsets.UTF_8).trim());
        } catch (IOException e) {
            System.out.println("[push] registration failed: " + e.getMessage());
        }
    }

    public static void tweet(String text) {
        share("tweet", text);
    }

    public static void facebook(String text) {
        share("facebook", text);
    }

    public static void showLocalNotification(String text, int seconds, int id) {
        NOTIFICATIONS.schedule(text, seconds, id);
    }

    public static void cancelLocalNotification(int id) {
        NOTIFICATIONS.cancel(id);
    }

    /** The ids of the notifications still waiting for their time, ascending, space separated. */
    public static String pendingNotificationIds() {
        StringBuilder out = new StringBuilder();
        for (int id : NOTIFICATIONS.pendingIds()) {
            out.append(out.length() == 0 ? "" : " ").append(id);
        }
        return out.toString();
    }

    /**
     * Shows now the pending notifications due within {@code seconds}, for a host whose clock runs
     * faster than the wall clock; returns how many were shown.
     */
    public static int deliverDueNotifications(int seconds) {
        return NOTIFICATIONS.deliverDue(seconds);
    }

    /** The text of pending notification {@code id}, or null. */
    public static String pendingNotificationText(int id) {
        return NOTIFICATIONS.pendingText(id);
    }

    /**
     * An interstitial request. As an ad network would, only one request in the stored frequency
     * shows an ad (see {@link InterstitialFrequency}); the others show nothing.
     */
    public static void showIntersAdView() {
        if (!InterstitialFrequency.nextRequestShows()) {
            System.out.println("[ads] interstitial skipped (frequency)");
            return;
        }
        System.out.println("[ads] interstitial");
        try {
            nativeShowInterstitial();
        } catch (UnsatisfiedLinkError e) {
            System.out.println("[ads] no host overlay for the interstitial");
        }
    }

    /**
     * Plays the reward video through the host's overlay; when it ends, {@link #rewardVideoEnded}
     * reports the outcome to the game. Without a host overlay no video can play, and the player
     * gets no reward.
     */
    public static void showMovieReward() {
        synchronized (VelmoraActivity.class) {
            if (videoPlaying) {
                return;
            }
            videoPlaying = true;
        }
        System.out.println("[ads] reward video");
        try {
            nativeShowRewardVideo();
        } catch (UnsatisfiedLinkError e) {
            System.out.println("[ads] no host overlay for the reward video");
            rewardVideoEnded(false);
        }
    }

    public static boolean isPrepared() {
        synchronized (VelmoraActivity.class) {
            if (videoPlaying) {
                return false;
            }
        }
        return !"none".equals(System.getProperty(REWARD_VIDEO_PROPERTY));
    }

    /** Called by the host's overlay on the game-loop thread when the reward video ends. */
    static void rewardVideoEnded(boolean completed) {
        synchronized (VelmoraActivity.class) {
            videoPlaying = false;
        }
        System.out.println("[ads] reward video " + (completed ? "watched" : "closed"));
        try {
            if (completed) {
                feaver();
            } else {
                feavercancel();
            }
        } catch (UnsatisfiedLinkError e) {
            System.out.println("[ads] the game's reward entry points are not bound");
        }
    }

    /**
     * A short message over the game that neither waits nor takes a touch, as a phone's toast; drawn
     * by the host's overlay. Without a host binding it is only printed.
     */
    static void showToast(String text) {
        System.out.println("[toast] " + text);
        try {
            nativeShowToast(text == null ? "" : text);
        } catch (UnsatisfiedLinkError e) {
            System.out.println("[toast] no host overlay for the message");
        }
    }

    /**
     * A text field took the focus. The desktop host types with SDL's keyboard, so there is no soft
     * keyboard to show: this only keeps that one is wanted. A secure field's text arrives empty.
     */
    public static void showKeyboard(String text, int maxLength, boolean secure, int keyboardKind) {
        synchronized (VelmoraActivity.class) {
            keyboardShown = true;
        }
    }

    public static void hideKeyboard() {
        synchronized (VelmoraActivity.class) {
            keyboardShown = false;
        }
    }

    /** Whether a text field asked for the keyboard and has not given it up since. */
    public static boolean keyboardShown() {
        synchronized (VelmoraActivity.class) {
            return keyboardShown;
        }
    }

    /**
     * Keeps the text in memory as the desktop's clipboard. It may be a transfer code, so it is
     * neither printed nor written to a file.
     */
    public static boolean setClipboardText(String text) {
        synchronized (VelmoraActivity.class) {
            clipboard = text == null ? "" : text;
        }
        return true;
    }

    /** The text last put on the clipboard, "" before the first. */
    public static String clipboardText() {
        synchronized (VelmoraActivity.class) {
            return clipboard;
        }
    }

    /**
     * Types the text as a phone's soft keyboard would commit it, for tests and tools. Throws
     * UnsatisfiedLinkError when the host has not bound the keyboard natives.
     */
    public static void typeForTest(String text) {
        nativeTextInsert(text);
    }

    /** The player closed the soft keyboard, as a phone would report it; for tests and tools. */
    public static void closeKeyboardForTest() {
        hideKeyboard();
        nativeKeyboardClosed();
    }

    private static void share(String service, String text) {
        try {
            Path file = DesktopFolders.sub("shares").resolve(DesktopFolders.uniqueName(service, ".txt"));
            Files.writeString(file, text == null ? "" : text, StandardCharsets.UTF_8);
            System.out.println("[share] " + service + " written to " + file);
        } catch (IOException e) {
            System.out.println("[share] " + service + " failed: " + e.getMessage());
        }
    }

    public static native void feaver();

    public static native void feavercancel();

    static native void nativeShowProgress(boolean visible);

    static native void nativeShowInterstitial();

    static native void nativeShowRewardVideo();

    static native void nativeShowToast(String text);

    static native void nativeTextInsert(String text);

    static native void nativeTextComposing(String text, int cursor);

    static native void nativeTextDeleteBackward();

    static native void nativeTextSubmit();

    static native void nativeKeyboardClosed();
}
