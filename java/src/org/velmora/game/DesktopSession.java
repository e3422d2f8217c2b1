package org.velmora.game;

import java.io.File;
import java.io.IOException;

/**
 * The user's desktop session: whether one is there and how to hand things to it. The system
 * property {@code velmora.desktopSession=off} keeps the Java side from starting desktop programs
 * (tests and headless runs set it).
 */
final class DesktopSession {
    static final String SESSION_PROPERTY = "velmora.desktopSession";

    private DesktopSession() {}

    static boolean present() {
        if ("off".equals(System.getProperty(SESSION_PROPERTY))) {
            return false;
        }
        return notEmpty(System.getenv("DISPLAY")) || notEmpty(System.getenv("WAYLAND_DISPLAY"));
    }

    /** True when {@code program} is an executable file in one of the PATH folders. */
    static boolean hasProgram(String program) {
        String path = System.getenv("PATH");
        if (path == null) {
            return false;
        }
        for (String dir : path.split(File.pathSeparator)) {
            if (!dir.isEmpty() && new File(dir, program).canExecute()) {
                return true;
            }
        }
        return false;
    }

    /** Starts a desktop program and does not wait for it; true when it could be started. */
    static boolean launch(String... command) {
        if (!present() || !hasProgram(command[0])) {
            return false;
        }
        try {
            new ProcessBuilder(command).redirectErrorStream(true)
                    .redirectOutput(ProcessBuilder.Redirect.DISCARD).start();
            return true;
        } catch (IOException e) {
            System.out.println("[desktop] could not start " + command[0] + ": " + e.getMessage());
            return false;
        }
    }

    private static boolean notEmpty(String s) {
        return s != null && !s.isEmpty();
    }
}
