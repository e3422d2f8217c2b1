package org.velmora.game;

/** The analytics bridge class without its methods. */
public final class AnalyticsSupport {
    public AnalyticsSupport() {}
}
