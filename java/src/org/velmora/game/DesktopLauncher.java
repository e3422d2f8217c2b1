package org.velmora.game;

/**
 * Starts the game from Java, the way a phone's activity does: loads the desktop's game library
 * (libvelmora-desktop.so on {@code java.library.path}: the phone's game with the desktop host's
 * loop), whose {@code JNI_OnLoad} binds the natives of the main activity and this class, then
 * hands the host's options to the native entry, which runs the game's loop on this thread until it
 * ends. The exit code is the host's.
 */
public final class DesktopLauncher {
    private DesktopLauncher() {}

    public static void main(String[] args) {
        System.loadLibrary("velmora-desktop");
        System.exit(nativeRun(args));
    }

    /** The host's loop with these command-line options; returns its exit code. */
    static native int nativeRun(String[] args);
}
