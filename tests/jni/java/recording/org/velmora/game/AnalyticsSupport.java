package org.velmora.game;

import org.velmora.test.Calls;

/** Records every object the analytics bridge makes and every call on it. */
public final class AnalyticsSupport {
    private final int serial;
    private static int made;

    public AnalyticsSupport() {
        synchronized (AnalyticsSupport.class) {
            serial = ++made;
        }
        Calls.record("new AnalyticsSupport#" + serial);
    }

    public void start(int appId, String appKey) {
        Calls.record("start#" + serial, appId, appKey);
    }

    public void sendEventWithID(int id) {
        Calls.record("sendEventWithID#" + serial, id);
    }
}
