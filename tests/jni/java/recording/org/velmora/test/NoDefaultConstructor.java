package org.velmora.test;

/** A class that the analytics pattern cannot instantiate. */
public final class NoDefaultConstructor {
    public NoDefaultConstructor(int value) {
        Calls.record("new NoDefaultConstructor", value);
    }

    public void start(int appId, String appKey) {
        Calls.record("NoDefaultConstructor.start", appId, appKey);
    }
}
