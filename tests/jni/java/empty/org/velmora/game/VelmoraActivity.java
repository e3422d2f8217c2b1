package org.velmora.game;

/** The main activity without any of the methods the bridge calls. */
public final class VelmoraActivity {
    private VelmoraActivity() {}

    /** Same name as a bridged method, other signature: the lookup must still fail. */
    public static void tweet(int text) {}
}
