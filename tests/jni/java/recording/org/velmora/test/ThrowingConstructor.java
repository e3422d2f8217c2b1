package org.velmora.test;

/** A class whose constructor throws. */
public final class ThrowingConstructor {
    public ThrowingConstructor() {
        throw new IllegalStateException("no object today");
    }

    public void start(int appId, String appKey) {
        Calls.record("ThrowingConstructor.start", appId, appKey);
    }
}
