package org.velmora.game;

/** The platform-support class without any of the methods the bridge calls. */
public final class PlatformSupport {
    private PlatformSupport() {}

    /** Same name as a bridged method, other result type: the lookup must still fail. */
    public static int getAppVer() {
        return 1;
    }
}
