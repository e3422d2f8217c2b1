package org.velmora.game;

import org.velmora.test.Calls;

/** Records every call the native bridge makes on the platform-support class. */
public final class PlatformSupport {
    private PlatformSupport() {}

    public static String getAppVer() {
        Calls.record("getAppVer");
        return Calls.version();
    }

    public static void openMailer(String to, int count, String userId, String version, String extra) {
        Calls.record("openMailer", to, count, userId, version, extra);
    }

    public static void screenShot() {
        Calls.record("screenShot");
    }
}
